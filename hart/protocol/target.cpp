/*
 * Reads a long address as hex digits packed two per byte, the first digit of each pair high,
 * skipping blanks and tabs; any other character, an eleventh digit or fewer than ten fail.
 */
#include "hart/protocol/target.h"

namespace hart {

std::optional<LongAddress> ParseLongAddress(std::string_view text)
{
    LongAddress address{};
    std::size_t digits = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\t')
            continue;
        int value = -1;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        if (value < 0 || digits == 2 * address.size())
            return std::nullopt;
        // "95" gives 09 after its first digit, then 95.
        address[digits / 2] = Byte((address[digits / 2] << 4) | value);
        ++digits;
    }
    if (digits != 2 * address.size())
        return std::nullopt;
    return address;
}

} // namespace hart
