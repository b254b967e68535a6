// The serial port link to the HART modem, over QSerialPort.
#pragma once

#include "hart/links/link.h"

#include <QSerialPort>
#include <QString>

namespace hart {

// The device behind "COM<n>": on Windows COM<n> itself; elsewhere the path in the environment
// variable HART_COM<n> when set, else /dev/ttyS<n-1>.
QString PortDevice(int portNumber);

// Opens a port the way the tool always does (1200 8O1, no flow control, DTR and RTS off) and
// raises the port messages users know: "Specified device not found (COM3)." and
// "Can't open specified device COM3 (Error 13, Permission denied)". Failures to switch a modem
// line are raised too, except on devices that have none (pseudo-terminals).
class SerialLink final : public Link {
public:
    SerialLink() = default;
    ~SerialLink() override { Close(); }

    void Open(int portNumber) override;
    // Opens `device` (a path such as /dev/ttyUSB0) under the name `name` in messages.
    void OpenDevice(const QString &name, const QString &device);
    void Close() override;
    bool Active() const override { return m_port.isOpen(); }
    void SetRTS(bool on) override;
    void WriteBuf(std::span<const Byte> bytes) override;
    void Wait(std::chrono::milliseconds duration) override;
    int ReadBufUsed() override;
    void ReadBuf(std::span<Byte> bytes) override;
    std::string Describe() const override;

    QSerialPort &port() { return m_port; }

private:
    enum class ModemLine { Dtr, Rts };

    [[noreturn]] void fail(const char *operation);
    // Clears a timeout left by a zero wait; raises any other port error.
    void takeTimeout(const char *operation);
    void setModemLine(ModemLine line, bool on);
#ifdef Q_OS_UNIX
    // Throws the system's own reason why `device` cannot be opened as a terminal, if any.
    void explainOpenFailure(const QString &device) const;
#endif
    bool hungUp() const;

    QSerialPort m_port;
    QString m_name;
    QString m_device;
};

} // namespace hart
