/*
 * Formats and writes the traffic log. TraceTimestamp and TraceLine build each line's text.
 * DescribeRequestFrame and DescribeLocatedReply turn raw frame bytes into a one-line summary by
 * walking delimiter, address, command and byte count. TraceFile appends lines to a file or to
 * standard error; on the first failed write it reports the failure and drops the file, so later
 * writes do nothing.
 */
#include "hart/engine/trace.h"

#include "hart/catalogue/explain.h"
#include "hart/protocol/format.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace hart {

namespace {

// Uses the platform's reentrant local-time call, so concurrent callers do not share the static
// result that std::localtime returns.
std::tm LocalTime(std::time_t seconds)
{
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    return local;
}

} // namespace

std::string TraceTimestamp(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto since = when.time_since_epoch();
    auto secs = duration_cast<seconds>(since);
    auto millis = duration_cast<milliseconds>(since - secs).count();
    // duration_cast truncates toward zero, so before the epoch the remainder is negative: -1.250 s
    // gives secs -1 and millis -250, which this corrects to secs -2 and millis 750.
    if (millis < 0) {
        millis += 1000;
        secs -= seconds(1);
    }
    const std::tm local = LocalTime(std::time_t(secs.count()));
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    char offset[8];
    std::strftime(offset, sizeof offset, "%z", &local); // +0100
    std::string text = stamp;
    char ms[8];
    std::snprintf(ms, sizeof ms, ".%03d", int(millis));
    text += ms;
    const std::string_view z(offset);
    // %z yields five characters such as +0100, which are rewritten as +01:00; any other length,
    // including empty, leaves the offset out.
    if (z.size() == 5)
        text += std::string(z.substr(0, 3)) + ":" + std::string(z.substr(3));
    return text;
}

std::string TraceLine(std::chrono::system_clock::time_point when, std::string_view event,
                      std::string_view text)
{
    std::string line = TraceTimestamp(when);
    line += ' ';
    line += event;
    if (!text.empty()) {
        line += ' ';
        line += text;
    }
    return line;
}

std::string DescribeRequestFrame(std::span<const Byte> frame)
{
    // Leading FF bytes are preambles, so d stops on the delimiter, whose bit 7 selects the
    // five-byte long address over the one-byte short one.
    std::size_t d = 0;
    while (d < frame.size() && frame[d] == 0xFF)
        ++d;
    if (d >= frame.size())
        return "no frame";
    const bool isLong = (frame[d] & 0x80) != 0;
    const std::size_t addressLength = isLong ? 5 : 1;
    const std::size_t commandAt = d + 1 + addressLength;
    // Both the command byte and the byte count after it must be present.
    if (commandAt + 1 >= frame.size())
        return "short frame";
    return "command " + Decimal(frame[commandAt]) + ", " + (isLong ? "long " : "short ")
         + HexBytes(frame.subspan(d + 1, addressLength)) + ", " + Decimal(frame[commandAt + 1])
         + " data bytes";
}

std::string DescribeLocatedReply(std::span<const Byte> reply, std::size_t available)
{
    const bool isLong = (reply[0] & 0x80) != 0;
    const std::size_t addressLength = isLong ? 5 : 1;
    // countAt lies past the delimiter, the address and the command: 7 for a short frame, 3 for a
    // long one is wrong, it is 3 short and 7 long.
    const std::size_t countAt = 1 + addressLength + 1;
    std::string text = "delimiter " + Hex2(reply[0]);
    if (available <= countAt)
        return text + ", cut short after " + Decimal(std::int64_t(available)) + " bytes";
    text += ", " + std::string(isLong ? "long " : "short ") + HexBytes(reply.subspan(1, addressLength));
    const Byte command = reply[countAt - 1];
    text += ", command " + Decimal(command);
    const std::size_t count = reply[countAt];
    text += ", byte count " + Decimal(std::int64_t(count));
    // The response code and device status are shown only when the byte count covers them and they
    // were actually received.
    if (count >= 1 && available > countAt + 1)
        text += ", response code " + Decimal(reply[countAt + 1]) + " ("
              + ResponseCodeShort(command, reply[countAt + 1]) + ")";
    if (count >= 2 && available > countAt + 2)
        text += ", device status " + Hex2(reply[countAt + 2]) + " (" + DeviceStatusShort(reply[countAt + 2]) + ")";
    // The checksum follows the byte count and its count bytes; it is the XOR of every byte from
    // the delimiter up to it.
    const std::size_t checksumAt = countAt + 1 + count;
    if (checksumAt >= available)
        return text + ", cut short: " + Decimal(std::int64_t(available)) + " of "
             + Decimal(std::int64_t(checksumAt + 1)) + " bytes";
    Byte x = 0;
    for (std::size_t i = 0; i < checksumAt; ++i)
        x ^= reply[i];
    return text + (x == reply[checksumAt] ? ", checksum right" : ", checksum wrong (" + Hex2(reply[checksumAt])
                                                                   + ", expected " + Hex2(x) + ")");
}

TraceFile::~TraceFile()
{
    if (m_file && m_ownsFile)
        std::fclose(m_file);
}

std::optional<std::string> TraceFile::Open(const std::string &path, std::string program)
{
    m_program = std::move(program);
    m_path = path;
    // "-" writes to standard error, which the log never owns, so neither the destructor nor a
    // failed write closes it.
    if (path == "-") {
        m_file = stderr;
        m_ownsFile = false;
        return std::nullopt;
    }
    m_file = std::fopen(path.c_str(), "a");
    if (!m_file)
        return std::string(std::strerror(errno));
    m_ownsFile = true;
    return std::nullopt;
}

void TraceFile::Write(std::string_view event, std::string_view text)
{
    if (!m_file)
        return;
    std::string line = TraceLine(std::chrono::system_clock::now(), event, text);
    line += '\n';
    // errno is cleared so that the message below reports only an error set by this write or flush;
    // if none was set, it says "write failed".
    errno = 0;
    const bool written = std::fwrite(line.data(), 1, line.size(), m_file) == line.size()
                      && std::fflush(m_file) == 0;
    if (written)
        return;
    const int error = errno;
    std::fprintf(stderr, "%s: traffic log %s: %s; the log stops here\n", m_program.c_str(),
                 m_path == "-" ? "(standard error)" : m_path.c_str(),
                 error ? std::strerror(error) : "write failed");
    // Once the file is dropped, every later Write returns at once, so the failure is reported a
    // single time.
    if (m_ownsFile)
        std::fclose(m_file);
    m_file = nullptr;
}

} // namespace hart
