/*
 * Builds commands at run time from a command number and raw data bytes, turns hex words into
 * bytes, and works out how long to wait for a reply. BuiltCommand hands the number and data to
 * catalogue::Carry, splits the carried data into constant request fields, and assembles a
 * long-frame Command that shows ten header rows in the grid it names.
 */
#include "hart/engine/built_command.h"

#include "hart/catalogue/catalogue.h"
#include "hart/links/reply_wait.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace hart {

namespace {

// The header rows of a long reply: delimiter, address (5), command, byte count, response code,
// device status.
constexpr int kHeaderRows = 10;

// Splits the data into constant fields of at most six bytes each: 14 bytes give fields of 6, 6 and
// 2.
std::vector<RequestField> Chunks(std::span<const Byte> data)
{
    std::vector<RequestField> fields;
    for (std::size_t at = 0; at < data.size(); at += 6) {
        RequestField field{Entry::Constant};
        field.constantSize = int(std::min<std::size_t>(6, data.size() - at));
        std::copy_n(data.begin() + std::ptrdiff_t(at), field.constantSize, field.constant.begin());
        fields.push_back(field);
    }
    return fields;
}

} // namespace

// m_fields is declared before m_command, so it is filled before m_command is built from it. Carry
// is called a second time with no data only to get the command it carries.
BuiltCommand::BuiltCommand(int number, std::span<const Byte> data, std::string_view grid)
    : m_fields(Chunks(catalogue::Carry(number, data).data)),
      m_command{catalogue::Carry(number, {}).command,
                FrameForm::Long,
                DisplayMode::Full,
                GridPolicy::Keep,
                {},
                grid,
                m_fields,
                kHeaderRows,
                {},
                {}}
{
    // The limit is checked on the carried data, which includes whatever Carry places in front of
    // the caller's bytes.
    if (m_command.dataCount() > kMaxDataBytes)
        throw std::length_error("a request frame carries at most " + std::to_string(kMaxDataBytes) + " data bytes");
}

std::optional<std::vector<Byte>> ParseHexWords(std::span<const std::string> words)
{
    std::vector<Byte> bytes;
    for (const std::string &word : words) {
        // An empty or odd-length word rejects the whole input: "0A0" fails, while "0A0B" gives 0A
        // and 0B.
        if (word.empty() || word.size() % 2 != 0)
            return std::nullopt;
        for (std::size_t i = 0; i < word.size(); i += 2) {
            unsigned value = 0;
            const auto [end, error] = std::from_chars(word.data() + i, word.data() + i + 2, value, 16);
            // Each pair must be two hex digits used up in full; any other character, such as a
            // sign, fails.
            if (error != std::errc() || end != word.data() + i + 2)
                return std::nullopt;
            bytes.push_back(Byte(value));
        }
    }
    return bytes;
}

std::chrono::milliseconds UntilReplyWait(const Command &command, const Link &link, std::chrono::milliseconds wait,
                                         std::size_t longest)
{
    // Over a link that does not follow line timing, the given wait is used as it is.
    if (!link.FollowsLineTiming())
        return wait;
    // 20 preambles plus the longer of the command's display reach and `longest`: a reach of 30
    // with the default 40 gives 60 bytes.
    const std::size_t reply = 20 + std::max(std::size_t(DisplayReach(command)), longest);
    return LongestAnswer(command.frameLength(), reply);
}

} // namespace hart
