// Shape checks of the texts a reply display shows: byte texts, fixed-point floats, packed text.
#pragma once

#include <regex>
#include <string>
#include <string_view>

namespace fuzz {

// Exactly two upper-case hexadecimal digits.
inline bool IsByteText(std::string_view text)
{
    auto digit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    return text.size() == 2 && digit(text[0]) && digit(text[1]);
}

// Well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
inline bool IsUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Continuation bytes after the lead byte.
        const std::size_t n = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : 4;
        if (n == 4)
            return false;
        unsigned cp = n == 0 ? b : b & (0x3F >> n);
        for (std::size_t k = 1; k <= n; ++k) {
            if (i + k >= text.size())
                return false;
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        static constexpr unsigned kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

// Plain decimal without sign or leading zeros ("0", "1900", "16777215").
inline bool IsPlainDecimal(std::string_view text)
{
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0'))
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The float display: "0.000"-style fixed text with `decimals` places (no "-0.000": a value that
// rounds to zero has no sign), the general form of large magnitudes ("1E18", "-3.4028234663853E38",
// at most 15 significant digits, no trailing zeros), or INF, -INF, NAN.
inline bool IsFloatDisplay(const std::string &text, int decimals)
{
    static const std::regex fixed[] = {
        std::regex(R"(-?(0|[1-9][0-9]*))"),
        std::regex(R"(-?(0|[1-9][0-9]*)\.[0-9])"),
        std::regex(R"(-?(0|[1-9][0-9]*)\.[0-9]{2})"),
        std::regex(R"(-?(0|[1-9][0-9]*)\.[0-9]{3})"),
        std::regex(R"(-?(0|[1-9][0-9]*)\.[0-9]{4})"),
        std::regex(R"(-?(0|[1-9][0-9]*)\.[0-9]{5})"),
        std::regex(R"(-?(0|[1-9][0-9]*)\.[0-9]{6})"),
    };
    static const std::regex general(R"(-?[1-9](\.[0-9]{0,13}[1-9])?E[1-9][0-9]*)");
    if (text == "INF" || text == "-INF" || text == "NAN")
        return true;
    if (std::regex_match(text, general))
        return true;
    if (decimals < 0 || decimals >= int(std::size(fixed)) || !std::regex_match(text, fixed[decimals]))
        return false;
    // A negative sign needs a digit other than zero somewhere.
    return text[0] != '-' || text.find_first_of("123456789") != std::string::npos;
}

// Packed-ASCII text: `chars` characters, each in 0x20-0x5F.
inline bool IsPackedText(std::string_view text, std::size_t chars)
{
    if (text.size() != chars)
        return false;
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x5F)
            return false;
    return true;
}

} // namespace fuzz
