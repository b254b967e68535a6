/*
 * Opens the line the simulated device talks on, either a new pseudo-terminal or an existing serial
 * device, sets it to raw 8O1 at 1200 baud, and owns its descriptors until Close or destruction.
 * Each factory fills a local Line step by step. On any failure it returns an empty Line, and the
 * local is destroyed, closing whatever it had already opened. Moves hand the descriptors over and
 * set the source's to -1, so only one object ever closes them.
 */
#include "sim/line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace hartsim {

namespace {

std::string Failure(const char *what, const std::string &path)
{
    // Gives "what path: reason", with the path left out when empty. It reads errno, so it must run
    // right after the call that failed.
    return std::string(what) + (path.empty() ? "" : " " + path) + ": " + std::strerror(errno);
}

// Raw 8O1 at 1200 baud: no echo, no line editing, no CR/LF mapping, no flow control.
bool MakeRaw(int fd)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return false;
    // Input parity checking (INPCK) is off, so bytes with bad parity still reach the reader.
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON
                           | IXOFF | IXANY | INPCK);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // With CSTOPB cleared there is one stop bit. With HUPCL cleared, closing does not drop the
    // modem lines.
    t.c_cflag &= ~tcflag_t(CSIZE | CSTOPB | HUPCL);
    t.c_cflag |= CS8 | PARENB | PARODD | CREAD | CLOCAL;
    // A blocking read would wait for at least one byte, with no inter-byte timer.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B1200);
    cfsetospeed(&t, B1200);
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

bool MakeNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

} // namespace

Line::Line(Line &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_keptSlave(std::exchange(other.m_keptSlave, -1))
    , m_path(std::move(other.m_path))
{
}

Line &Line::operator=(Line &&other) noexcept
{
    // Without this guard, a self-move would close the very descriptors it then copies back.
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_keptSlave = std::exchange(other.m_keptSlave, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

Line::~Line()
{
    Close();
}

int Line::Unsent() const
{
    int count = 0;
    // On a pty the replies wait in the slave's input queue until the master's client reads them.
    if (m_keptSlave >= 0 ? ::ioctl(m_keptSlave, FIONREAD, &count) != 0
                         : m_fd < 0 || ::ioctl(m_fd, TIOCOUTQ, &count) != 0)
        return 0;
    return count;
}

void Line::Close()
{
    if (m_keptSlave >= 0)
        ::close(m_keptSlave);
    if (m_fd >= 0)
        ::close(m_fd);
    m_keptSlave = -1;
    m_fd = -1;
}

Line Line::OpenPseudoTerminal(std::string &error)
{
    Line line;
    // O_NOCTTY keeps the pty from becoming the simulator's controlling terminal.
    line.m_fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (line.m_fd < 0) {
        error = Failure("posix_openpt", {});
        return {};
    }
    if (grantpt(line.m_fd) != 0 || unlockpt(line.m_fd) != 0) {
        error = Failure("grantpt/unlockpt", {});
        return {};
    }
    const char *name = ptsname(line.m_fd);
    if (!name) {
        error = Failure("ptsname", {});
        return {};
    }
    line.m_path = name;
    line.m_keptSlave = ::open(name, O_RDWR | O_NOCTTY);
    if (line.m_keptSlave < 0) {
        error = Failure("open", line.m_path);
        return {};
    }
    // Raw mode is set through the kept slave descriptor, so it is in place before any client opens
    // the path.
    if (!MakeRaw(line.m_keptSlave)) {
        error = Failure("tcsetattr", line.m_path);
        return {};
    }
    // The master is made non-blocking so that the poll loop's reads and writes return at once.
    if (!MakeNonBlocking(line.m_fd)) {
        error = Failure("fcntl", {});
        return {};
    }
    return line;
}

Line Line::OpenSerialDevice(const std::string &path, std::string &error)
{
    Line line;
    line.m_path = path;
    line.m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (line.m_fd < 0) {
        error = Failure("open", path);
        return {};
    }
    if (!MakeRaw(line.m_fd)) {
        error = Failure("tcsetattr", path);
        return {};
    }
    // Drops anything queued in either direction from before the settings took hold.
    tcflush(line.m_fd, TCIOFLUSH);
    return line;
}

} // namespace hartsim
