/*
 * Free functions that convert HART field bytes to values and back: big-endian singles and 24-bit
 * numbers, packed ASCII (four six-bit codes in three bytes), UTF-8 and Latin-1 text, and the
 * date's year byte. They keep no state, and the int-slot UnpackAscii and UnpackAsciiRun both
 * reduce to the three-byte UnpackAscii.
 */
#include "hart/protocol/encoding.h"

#include <bit>

namespace hart {

float BytesToFloat(std::span<const Byte, 4> b)
{
    // Building the pattern with shifts makes the result the same on any host byte order; for
    // example, 3F 80 00 00 gives 1.0.
    const std::uint32_t pattern = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16)
                                | (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
    return std::bit_cast<float>(pattern);
}

std::array<Byte, 4> FloatToBytes(float value)
{
    const auto pattern = std::bit_cast<std::uint32_t>(value);
    return {Byte(pattern >> 24), Byte(pattern >> 16), Byte(pattern >> 8), Byte(pattern)};
}

std::array<Byte, 3> PackAscii(std::string_view latin1)
{
    Byte c[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < 4 && i < latin1.size(); ++i) {
        auto ch = static_cast<unsigned char>(latin1[i]);
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<unsigned char>(ch - 'a' + 'A');
        // Keeping six bits maps 'A' (0x41) to code 1 and a blank (0x20) to code 32, so a folded
        // 'a' packs the same as 'A'.
        c[i] = ch & 0x3F;
    }
    return {Byte((c[0] << 2) | (c[1] >> 4)),
            Byte(((c[1] & 0x0F) << 4) | (c[2] >> 2)),
            Byte(((c[2] & 0x03) << 6) | c[3])};
}

std::string UnpackAscii(std::span<const Byte, 3> b)
{
    const unsigned codes[4] = {
        unsigned(b[0] & 0xFC) >> 2,
        unsigned(b[0] & 0x03) << 4 | unsigned(b[1] & 0xF0) >> 4,
        unsigned(b[1] & 0x0F) << 2 | unsigned(b[2] & 0xC0) >> 6,
        unsigned(b[2] & 0x3F),
    };
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[i] = static_cast<char>((codes[i] & 0x20) ? codes[i] : codes[i] + 0x40);
    return text;
}

std::string UnpackAscii(std::span<const int, 3> slots)
{
    const Byte b[3] = {Byte(slots[0] & 0xFF), Byte(slots[1] & 0xFF), Byte(slots[2] & 0xFF)};
    return UnpackAscii(std::span<const Byte, 3>(b));
}

std::string UnpackAsciiRun(std::span<const Byte> bytes)
{
    std::string text;
    text.reserve(bytes.size() / 3 * 4);
    // A trailing group of one or two bytes yields nothing.
    for (std::size_t i = 0; i + 3 <= bytes.size(); i += 3)
        text += UnpackAscii(bytes.subspan(i).first<3>());
    return text;
}

std::string ToLatin1(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2
                  : (lead & 0xF8) == 0xF0 ? 3 : -1;
        // A stray continuation byte (0x80-0xBF) or a lead byte from 0xF8 up fits no form, so it
        // becomes a single '?'.
        if (extra < 0) { out += '?'; ++i; continue; }
        std::uint32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
        std::size_t j = 1;
        for (; j <= std::size_t(extra) && i + j < utf8.size(); ++j) {
            const auto cont = static_cast<unsigned char>(utf8[i + j]);
            if ((cont & 0xC0) != 0x80)
                break;
            cp = (cp << 6) | (cont & 0x3F);
        }
        // A cut-short sequence skips only the bytes it consumed, so the byte that broke it is read
        // again as a new lead.
        if (j != std::size_t(extra) + 1) { out += '?'; i += j; continue; }
        // An overlong form is malformed too: it must not smuggle in a character.
        static constexpr std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        const bool overlong = cp < kSmallest[extra];
        // For example, C3 A9 gives code point 0xE9, which is stored as that one byte; a code point
        // above 0xFF becomes '?'.
        out += !overlong && cp <= 0xFF ? static_cast<char>(cp) : '?';
        i += j;
    }
    return out;
}

std::string Latin1ToUtf8(std::string_view latin1)
{
    std::string out;
    out.reserve(latin1.size());
    for (char c : latin1) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

std::uint32_t Read24(std::span<const Byte, 3> b)
{
    return (std::uint32_t(b[0]) << 16) | (std::uint32_t(b[1]) << 8) | b[2];
}

std::array<Byte, 3> Write24(std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    return {Byte(v >> 16), Byte(v >> 8), Byte(v)};
}

Byte YearByte(std::int32_t year)
{
    // Adding 0x94 is the same as subtracting 1900 modulo 256, and the unsigned sum cannot
    // overflow; 2024 gives 0x7C (124).
    return Byte(static_cast<std::uint32_t>(year) + 0x94u);
}

} // namespace hart
