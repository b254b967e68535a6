#include "hart/links/serial_link.h"

#include <QDeadlineTimer>
#include <QtGlobal>

#include <algorithm>
#include <thread>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace hart {

namespace {

constexpr int kQueueSize = 1024;
// waitForReadyRead(0) pulls what the driver holds; a bound keeps a babbling line from
// holding the exchange forever.
constexpr int kMaxDrainRounds = 64;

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
    const QByteArray variable = "HART_COM" + QByteArray::number(portNumber);
    const QByteArray configured = qgetenv(variable.constData());
    if (!configured.isEmpty())
        return QString::fromLocal8Bit(configured);
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
#endif
}

void SerialLink::Open(int portNumber)
{
    OpenDevice(PortName(portNumber), PortDevice(portNumber));
}

void SerialLink::OpenDevice(const QString &name, const QString &device)
{
    if (m_port.isOpen())
        return;
    m_name = name;
    m_device = device;

    m_port.setPortName(device);
    // Line settings go in before the open: a pseudo-terminal may refuse some of them after.
    m_port.setBaudRate(1200);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::OddParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    m_port.setReadBufferSize(kQueueSize);
    // The device is opened once, here: every open of a real port may key its modem lines, so
    // the system's own reason for a failure is looked up only after QSerialPort has given up.
    if (!m_port.open(QIODevice::ReadWrite)) {
        const auto error = m_port.error();
        const QString text = m_port.errorString();
        m_port.clearError();
        if (error == QSerialPort::DeviceNotFoundError)
            throw LinkError(NotFound(m_name));
#ifdef Q_OS_UNIX
        explainOpenFailure(device);
        // The device opens and is a terminal, so what stops QSerialPort is another program's
        // lock on it.
        if (error == QSerialPort::PermissionError)
            throw LinkError(OpenFailure(m_name, EBUSY, QString::fromLocal8Bit(std::strerror(EBUSY))));
#endif
        throw LinkError(OpenFailure(m_name, int(error), text));
    }
    // The kernel (or the Windows driver) may have raised DTR and RTS on the open; lower them
    // before anything else happens on the line.
    try {
        setModemLine(ModemLine::Dtr, false);
        setModemLine(ModemLine::Rts, false);
    } catch (...) {
        Close();
        throw;
    }
}

#ifdef Q_OS_UNIX
void SerialLink::explainOpenFailure(const QString &device) const
{
    const QByteArray path = device.toLocal8Bit();
    const int probe = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (probe < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            throw LinkError(NotFound(m_name));
        throw LinkError(OpenFailure(m_name, error, QString::fromLocal8Bit(std::strerror(error))));
    }
    const bool terminal = ::isatty(probe);
    const int notTerminal = errno;
    ::close(probe);
    if (!terminal)
        throw LinkError(OpenFailure(m_name, notTerminal, QString::fromLocal8Bit(std::strerror(notTerminal))));
}
#endif

std::string SerialLink::Describe() const
{
    if (m_name == m_device)
        return m_name.toStdString();
    return QStringLiteral("%1 (%2)").arg(m_name, m_device).toStdString();
}

void SerialLink::Close()
{
    if (m_port.isOpen())
        m_port.close();
    m_port.clearError();
}

void SerialLink::setModemLine(ModemLine line, bool on)
{
    const char *operation = line == ModemLine::Dtr ? "DTR" : "RTS";
#ifdef Q_OS_UNIX
    int bits = line == ModemLine::Dtr ? TIOCM_DTR : TIOCM_RTS;
    if (::ioctl(int(m_port.handle()), on ? TIOCMBIS : TIOCMBIC, &bits) == 0)
        return;
    const int error = errno;
    // A pseudo-terminal has no modem lines (ENOTTY, or EINVAL from some drivers): nothing to
    // switch there. On a real port the failure is the user's to see.
    if (error == ENOTTY || error == EINVAL)
        return;
    throw LinkError(QStringLiteral("%1 error on %2: %3")
                        .arg(QLatin1String(operation), m_name,
                             QString::fromLocal8Bit(std::strerror(error))).toStdString());
#else
    const bool done = line == ModemLine::Dtr ? m_port.setDataTerminalReady(on)
                                             : m_port.setRequestToSend(on);
    if (!done)
        fail(operation);
#endif
}

void SerialLink::SetRTS(bool on)
{
    setModemLine(ModemLine::Rts, on);
}

void SerialLink::fail(const char *operation)
{
    // A device that went away reads as end of file; QSerialPort then words whatever errno was
    // left over. Say what happened instead.
    const QString text = m_port.error() == QSerialPort::ResourceError || hungUp()
                             ? QString::fromLocal8Bit(std::strerror(EIO))
                             : m_port.errorString();
    m_port.clearError();
    throw LinkError(QStringLiteral("%1 error on %2: %3")
                        .arg(QLatin1String(operation), m_name, text).toStdString());
}

bool SerialLink::hungUp() const
{
#ifdef Q_OS_UNIX
    pollfd line{int(m_port.handle()), POLLIN | POLLOUT, 0};
    return ::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR)) != 0;
#else
    return false;
#endif
}

void SerialLink::WriteBuf(std::span<const Byte> bytes)
{
    const auto written = m_port.write(reinterpret_cast<const char *>(bytes.data()),
                                      qint64(bytes.size()));
    if (written != qint64(bytes.size()))
        fail("Write");
    // Hand the bytes to the driver now without waiting for them to go out: on Unix this writes
    // to the descriptor when it is ready, on Windows it starts the overlapped write. At 1200
    // baud a 38-byte request takes over 300 ms on the line; that time belongs to the reply wait.
    if (!m_port.waitForBytesWritten(0))
        takeTimeout("Write");
}

void SerialLink::Wait(std::chrono::milliseconds duration)
{
    // The wait is spent inside the port's own waiting rather than in a sleep. On Unix either
    // would do, since the bytes stay in the driver until read. On Windows QSerialPort receives
    // through overlapped reads (ReadFileEx) whose completion routines run only while the thread
    // waits alertably: waitForReadyRead() waits with SleepEx(..., TRUE), a plain sleep does not.
    // After a plain sleep one waitForReadyRead(0) completes at most the pending line event and
    // starts the read behind it, so a reply that came during the sleep would be counted only by
    // the next exchange. Waiting here until the deadline also completes the write started by
    // WriteBuf(). The deadline is the same whatever arrives, so the reply shows after exactly
    // the wait.
    const QDeadlineTimer deadline(duration, Qt::PreciseTimer);
    while (!deadline.hasExpired()) {
        const qint64 left = deadline.remainingTime();
        if (m_port.waitForReadyRead(int(std::max<qint64>(left, 0))))
            continue;
        if (m_port.error() == QSerialPort::TimeoutError) {
            m_port.clearError();
            continue;
        }
        // The port stopped taking bytes in (its buffer is full, or the line failed): sit out
        // the rest of the wait. A line failure is reported by the count that follows, or by
        // the next exchange when bytes came in before it.
        const auto rest = deadline.remainingTimeAsDuration();
        if (rest.count() > 0)
            std::this_thread::sleep_for(rest);
        break;
    }
}

void SerialLink::takeTimeout(const char *operation)
{
    const auto error = m_port.error();
    if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError)
        fail(operation);
    m_port.clearError();
}

int SerialLink::ReadBufUsed()
{
    for (int round = 0; round < kMaxDrainRounds; ++round) {
        if (m_port.bytesAvailable() >= kQueueSize || !m_port.waitForReadyRead(0))
            break;
    }
    // Bytes that came in before the line failed are this exchange's reception, as they would be
    // in a driver's queue; the failure is reported by the next use of the port, which meets it
    // again. With nothing received it is reported now.
    if (m_port.bytesAvailable() > 0)
        m_port.clearError();
    takeTimeout("Read");
    return int(m_port.bytesAvailable());
}

void SerialLink::ReadBuf(std::span<Byte> bytes)
{
    const auto got = m_port.read(reinterpret_cast<char *>(bytes.data()), qint64(bytes.size()));
    if (got < 0)
        fail("Read");
}

} // namespace hart
