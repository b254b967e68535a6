// The traffic log: one plain-text line per event, with a local ISO-8601 time stamp.
#pragma once

#include "hart/links/link.h"
#include "hart/protocol/encoding.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace hart {

// "2026-12-13T09:41:07.123+01:00": local time with milliseconds and the UTC offset.
std::string TraceTimestamp(std::chrono::system_clock::time_point when);

// "<time stamp> <event> <text>", no line end. Both the tool and the simulator write this form,
// so their logs read side by side.
std::string TraceLine(std::chrono::system_clock::time_point when, std::string_view event,
                      std::string_view text);

// What a request frame is: "command 1, long A6 7C 03 14 39, 0 data bytes" (preambles skipped).
std::string DescribeRequestFrame(std::span<const Byte> frame);

// What the reply located at buffer position `at` holds, with `available` bytes of it received
// in this exchange (from the delimiter on): address, command, byte count, response code,
// device status, and whether its checksum matches or where it was cut short.
std::string DescribeLocatedReply(std::span<const Byte> reply, std::size_t available);

// Where the log goes; the links write their own events to it too.
class TraceSink : public LinkLog {
};

// A log file appended to, each line flushed as it is written. "-" is standard error.
// A failed write is told once on standard error; the program goes on without the log.
class TraceFile final : public TraceSink {
public:
    TraceFile() = default;
    ~TraceFile() override;
    TraceFile(const TraceFile &) = delete;
    TraceFile &operator=(const TraceFile &) = delete;

    // Opens `path` for appending; on failure returns the reason ("No such file or directory").
    std::optional<std::string> Open(const std::string &path, std::string program);
    bool IsOpen() const { return m_file != nullptr; }
    void Write(std::string_view event, std::string_view text) override;

private:
    std::FILE *m_file = nullptr;
    bool m_ownsFile = false;
    std::string m_path;
    std::string m_program;
};

} // namespace hart
