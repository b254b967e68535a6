// The line the simulated device talks on: a pseudo-terminal or an existing serial device.
#pragma once

#include <string>

namespace hartsim {

// An open line: the descriptor the device reads requests from and writes replies to.
class Line
{
public:
    Line() = default;
    Line(const Line &) = delete;
    Line &operator=(const Line &) = delete;
    Line(Line &&other) noexcept;
    Line &operator=(Line &&other) noexcept;
    ~Line();

    // A new pseudo-terminal in raw mode; Path() is its slave side. The simulator keeps a
    // descriptor of the slave open itself, so that the master never sees a hang-up while no
    // client has the slave open. Empty (IsOpen() false) with error set on failure.
    static Line OpenPseudoTerminal(std::string &error);
    // An existing serial device, set to 1200 baud, 8 data bits, odd parity, 1 stop bit, raw.
    static Line OpenSerialDevice(const std::string &path, std::string &error);

    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    const std::string &Path() const { return m_path; }
    // Bytes written to the line that the other side has not taken yet (0 when unknown).
    int Unsent() const;
    void Close();

private:
    int m_fd = -1;
    int m_keptSlave = -1;
    std::string m_path;
};

} // namespace hartsim
