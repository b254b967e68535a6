/*
 * SerialLink drives a serial port at 1200 baud, 8 data bits, odd parity, one stop bit, through
 * QSerialPort. Open first probes the device with the system's own open to report the exact errno,
 * then configures and opens it with DTR and RTS low. WriteBuf blocks until the driver has sent
 * everything. ReadBufUsed drains what the driver holds and returns the count that ReadBuf then
 * copies out. Every failure goes through fail, which clears the port's error and throws LinkError
 * naming the COM port.
 */
#include "hart/serial_link.h"

#include <QtGlobal>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace hart {

namespace {

// Also the cap at which ReadBufUsed stops draining.
constexpr int kQueueSize = 1024;
// Applies to each wait for the output queue to empty.
constexpr int kWriteTimeoutMs = 2000;
// waitForReadyRead(0) pulls what the driver holds; a bound keeps a babbling line from
// holding the exchange forever.
constexpr int kMaxDrainRounds = 64;

// Messages always name the port COMn, whatever device path it opens.
QString PortName(int portNumber) { return QStringLiteral("COM%1").arg(portNumber); }

std::string OpenFailure(const QString &name, int error, const QString &text)
{
    return QStringLiteral("Can't open specified device %1 (Error %2, %3)")
        .arg(name).arg(error).arg(text).toStdString();
}

std::string NotFound(const QString &name)
{
    return QStringLiteral("Specified device not found (%1).").arg(name).toStdString();
}

} // namespace

QString PortDevice(int portNumber)
{
#ifdef Q_OS_WIN
    return PortName(portNumber);
#else
    // HART_COMn in the environment overrides the path; otherwise port 1 is /dev/ttyS0.
    const QByteArray variable = "HART_COM" + QByteArray::number(portNumber);
    const QByteArray configured = qgetenv(variable.constData());
    if (!configured.isEmpty())
        return QString::fromLocal8Bit(configured);
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
#endif
}

void SerialLink::Open(int portNumber)
{
    // A second Open on an open port keeps the name and device already set.
    if (m_port.isOpen())
        return;
    m_name = PortName(portNumber);
    const QString device = PortDevice(portNumber);
    m_device = device;

#ifdef Q_OS_UNIX
    // Learn the system's own answer first: QSerialPort folds errno into a few classes.
    const QByteArray path = device.toLocal8Bit();
    // O_NOCTTY keeps the device from becoming the controlling terminal; O_NONBLOCK keeps open from
    // waiting for the modem lines.
    const int probe = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (probe < 0) {
        const int error = errno;
        // A missing path, or a path through a non-directory, reads as not found rather than as an
        // open failure.
        if (error == ENOENT || error == ENOTDIR)
            throw LinkError(NotFound(m_name));
        throw LinkError(OpenFailure(m_name, error, QString::fromLocal8Bit(std::strerror(error))));
    }
    const bool terminal = ::isatty(probe);
    // errno is taken before close can change it; isatty sets it when it returns 0.
    const int notTerminal = errno;
    ::close(probe);
    if (!terminal)
        throw LinkError(OpenFailure(m_name, notTerminal, QString::fromLocal8Bit(std::strerror(notTerminal))));
#endif

    m_port.setPortName(device);
    // Line settings go in before the open: a pseudo-terminal may refuse some of them after.
    m_port.setBaudRate(1200);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::OddParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    m_port.setReadBufferSize(kQueueSize);
    // The error and its text are read before clearError wipes them.
    if (!m_port.open(QIODevice::ReadWrite)) {
        const auto error = m_port.error();
        const QString text = m_port.errorString();
        m_port.clearError();
        if (error == QSerialPort::DeviceNotFoundError)
            throw LinkError(NotFound(m_name));
#ifdef Q_OS_UNIX
        // The device opened above, so what stops QSerialPort is another program's lock on it.
        if (error == QSerialPort::PermissionError)
            throw LinkError(OpenFailure(m_name, EBUSY, QString::fromLocal8Bit(std::strerror(EBUSY))));
#endif
        throw LinkError(OpenFailure(m_name, int(error), text));
    }
    // Both modem lines start low; RTS is switched later through SetRTS.
    m_port.setDataTerminalReady(false);
    ignoreModemLineError();
    m_port.setRequestToSend(false);
    ignoreModemLineError();
}

std::string SerialLink::Describe() const
{
    return QStringLiteral("%1 (%2)").arg(m_name, m_device).toStdString();
}

void SerialLink::Close()
{
    // Closing a closed port still clears a left-over error.
    if (m_port.isOpen())
        m_port.close();
    m_port.clearError();
}

void SerialLink::ignoreModemLineError()
{
    // A pseudo-terminal has no modem lines and answers ENOTTY: nothing to switch there.
    m_port.clearError();
}

void SerialLink::SetRTS(bool on)
{
    m_port.setRequestToSend(on);
    ignoreModemLineError();
}

void SerialLink::fail(const char *operation)
{
    // A device that went away reads as end of file; QSerialPort then words whatever errno was
    // left over. Say what happened instead.
    const QString text = m_port.error() == QSerialPort::ResourceError || hungUp()
                             ? QString::fromLocal8Bit(std::strerror(EIO))
                             : m_port.errorString();
    m_port.clearError();
    // Gives, for example, "Read error on COM3: Input/output error".
    throw LinkError(QStringLiteral("%1 error on %2: %3")
                        .arg(QLatin1String(operation), m_name, text).toStdString());
}

bool SerialLink::hungUp() const
{
#ifdef Q_OS_UNIX
    pollfd line{int(m_port.handle()), POLLIN | POLLOUT, 0};
    // A zero timeout makes the poll immediate; only a hang-up or error flag counts, so a quiet,
    // healthy line gives false.
    return ::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR)) != 0;
#else
    return false;
#endif
}

void SerialLink::WriteBuf(std::span<const Byte> bytes)
{
    const auto written = m_port.write(reinterpret_cast<const char *>(bytes.data()),
                                      qint64(bytes.size()));
    // A write that the port queues only in part fails at once.
    if (written != qint64(bytes.size()))
        fail("Write");
    // Each round waits up to two seconds; a round that times out throws.
    while (m_port.bytesToWrite() > 0) {
        if (!m_port.waitForBytesWritten(kWriteTimeoutMs))
            fail("Write");
    }
}

int SerialLink::ReadBufUsed()
{
    for (int round = 0; round < kMaxDrainRounds; ++round) {
        // Each round takes only what is already there without waiting, and stops early once the
        // queue reaches its cap.
        if (m_port.bytesAvailable() >= kQueueSize || !m_port.waitForReadyRead(0))
            break;
    }
    const auto error = m_port.error();
    // TimeoutError is what a zero wait reports when nothing more came, so it is not a failure.
    if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError)
        fail("Read");
    m_port.clearError();
    return int(m_port.bytesAvailable());
}

void SerialLink::ReadBuf(std::span<Byte> bytes)
{
    // Only a negative result counts as failure.
    const auto got = m_port.read(reinterpret_cast<char *>(bytes.data()), qint64(bytes.size()));
    if (got < 0)
        fail("Read");
}

} // namespace hart
