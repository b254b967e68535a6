// Requests made at run time from data bytes, for the catalogue's commands and `raw`: the
// command engine sends them as it sends the window's commands, and shows their header rows.
#pragma once

#include "hart/engine/command.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace cli {

// Data bytes a request frame carries: the request area ends at position 49.
inline constexpr int kMaxDataBytes = int(hart::kMaxRequestData);

// A long-frame command with fixed data bytes; a number above 255 travels in command 31 with
// the 16-bit number in front of the data. The reply display shows the header rows 0-9 with
// their explanations (delimiter to device status). `data` must fit kMaxDataBytes (34 above 255).
class BuiltCommand {
public:
    BuiltCommand(int number, std::span<const hart::Byte> data);
    BuiltCommand(const BuiltCommand &) = delete;
    BuiltCommand &operator=(const BuiltCommand &) = delete;

    const hart::Command &command() const { return m_command; }

    // The grid the display writes to (no window has it).
    static constexpr std::string_view kGrid = "catalogue";

private:
    std::vector<hart::RequestField> m_fields;
    hart::Command m_command;
};

// Hexadecimal data bytes from words ("01", "0A0B", "0a 0b"); nothing when a word is not whole
// bytes of hexadecimal digits.
std::optional<std::vector<hart::Byte>> ParseHexWords(std::span<const std::string> words);

} // namespace cli
