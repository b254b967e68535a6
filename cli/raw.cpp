/*
 * Builds a long-frame request at run time from a command number and data bytes, and turns hex
 * words from the command line into those bytes. The constructor passes the bytes through the
 * catalogue's Carry, splits the result into constant fields with Chunks, and refuses a request
 * whose data count passes kMaxDataBytes.
 */
#include "cli/raw.h"

#include "hart/catalogue/catalogue.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace cli {

namespace {

// The header rows of a long reply: delimiter, address (5), command, byte count, response code,
// device status.
constexpr int kHeaderRows = 10;

// Splits the data into constant request fields of six bytes each, the last one shorter: 14 bytes
// give fields of 6, 6 and 2 bytes, and no bytes give no fields.
std::vector<hart::RequestField> Chunks(std::span<const hart::Byte> data)
{
    std::vector<hart::RequestField> fields;
    for (std::size_t at = 0; at < data.size(); at += 6) {
        hart::RequestField field{hart::Entry::Constant};
        field.constantSize = int(std::min<std::size_t>(6, data.size() - at));
        std::copy_n(data.begin() + std::ptrdiff_t(at), field.constantSize, field.constant.begin());
        fields.push_back(field);
    }
    return fields;
}

} // namespace

BuiltCommand::BuiltCommand(int number, std::span<const hart::Byte> data)
    : m_fields(Chunks(hart::catalogue::Carry(number, data).data)),
      m_command{hart::catalogue::Carry(number, {}).command,
                hart::FrameForm::Long,
                hart::DisplayMode::Full,
                hart::GridPolicy::Keep,
                {},
                kGrid,
                m_fields,
                kHeaderRows,
                {},
                {}}
{
    if (m_command.dataCount() > kMaxDataBytes)
        throw std::length_error("a request frame carries at most " + std::to_string(kMaxDataBytes) + " data bytes");
}

std::optional<std::vector<hart::Byte>> ParseHexWords(std::span<const std::string> words)
{
    std::vector<hart::Byte> bytes;
    for (const std::string &word : words) {
        // Each word must be a nonempty run of hex digit pairs: "0a1F" gives 0x0A, 0x1F, while
        // "ABC" or a non-hex pair fails the whole parse. No words at all give an empty list, not a
        // failure.
        if (word.empty() || word.size() % 2 != 0)
            return std::nullopt;
        for (std::size_t i = 0; i < word.size(); i += 2) {
            unsigned value = 0;
            const auto [end, error] = std::from_chars(word.data() + i, word.data() + i + 2, value, 16);
            if (error != std::errc() || end != word.data() + i + 2)
                return std::nullopt;
            bytes.push_back(hart::Byte(value));
        }
    }
    return bytes;
}

} // namespace cli
