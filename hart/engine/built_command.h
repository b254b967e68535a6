// Requests made at run time from data bytes, for the catalogue's commands and raw commands: the
// command engine sends them as it sends the window's commands, and shows their header rows.
#pragma once

#include "hart/engine/command.h"
#include "hart/links/link.h"

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hart {

// Data bytes a request frame carries: the request area ends at position 49.
inline constexpr int kMaxDataBytes = int(kMaxRequestData);

// A long-frame command with fixed data bytes; a number above 255 travels in command 31 with
// the 16-bit number in front of the data. The reply display shows the header rows 0-9 with
// their explanations (delimiter to device status) in the grid `grid`. `data` must fit
// kMaxDataBytes (34 above 255): std::length_error else.
class BuiltCommand {
public:
    BuiltCommand(int number, std::span<const Byte> data, std::string_view grid = kGrid);
    BuiltCommand(const BuiltCommand &) = delete;
    BuiltCommand &operator=(const BuiltCommand &) = delete;

    const Command &command() const { return m_command; }

    // The grid the display writes to when none is named (no window has it).
    static constexpr std::string_view kGrid = "catalogue";

private:
    std::vector<RequestField> m_fields;
    Command m_command;
};

// Hexadecimal data bytes from words ("01", "0A0B", "0a 0b"); nothing when a word is not whole
// bytes of hexadecimal digits.
std::optional<std::vector<Byte>> ParseHexWords(std::span<const std::string> words);

// The reply wait of an exchange that ends as soon as the reply is in (ReplyWaitLink): on a
// line, the longest a device may take to answer with the command's longest reply (20
// preambles, and room for a HART 7 identity, or `longest`); over a gateway, whose timing the
// line does not set, `wait`.
std::chrono::milliseconds UntilReplyWait(const Command &command, const Link &link, std::chrono::milliseconds wait,
                                         std::size_t longest = 40);

} // namespace hart
