// Fuzz target: packed ASCII, the Latin-1 conversions, the float display and the byte encodings.
//
// Input: [mode] [bytes...], the mode taken modulo 5:
//   0: pack then unpack four characters of 0x20-0x5F and a-z; PackAscii of any text
//   1: unpack of any three bytes (and of any 32-bit slots, and of runs)
//   2: ToLatin1 of any bytes; Latin1ToUtf8 back and forth
//   3: FormatFixed of any single pattern ([decimals] [4 bytes])
//   4: FormatFixed of any double pattern ([decimals] [8 bytes]); float, 24-bit and year bytes
#include "display_checks.h"
#include "support.h"

#include "hart/protocol/encoding.h"
#include "hart/protocol/format.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

using hart::Byte;

// The character a packed code stands for: 0x20-0x3F as themselves, 0x00-0x1F as 0x40-0x5F.
char CodeChar(unsigned code)
{
    return char(code & 0x20 ? code : code + 0x40);
}

// The character that comes back for a packed character: a-z folded, low six bits kept.
char PackedRoundTrip(unsigned char c)
{
    if (c >= 'a' && c <= 'z')
        c = static_cast<unsigned char>(c - 'a' + 'A');
    return CodeChar(c & 0x3F);
}

void CheckPackRoundTrip(fuzz::Input &in)
{
    // Four characters of 0x20-0x5F or a-z: they come back, lower case as upper case.
    std::string text(4, ' ');
    for (char &c : text) {
        const unsigned pick = in.Byte() % (64 + 26);
        c = char(pick < 64 ? 0x20 + pick : 'a' + (pick - 64));
    }
    std::string upper = text;
    for (char &c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    const auto packed = hart::PackAscii(text);
    FUZZ_CHECK_MSG(hart::UnpackAscii(std::span<const Byte, 3>(packed)) == upper, "text \"" + text + "\"");

    // Any text: only its first four characters count, each by its low six bits after folding;
    // missing positions are code 0 and come back as '@'.
    const auto rest = in.Rest();
    const std::string any(rest.begin(), rest.end());
    const auto anyPacked = hart::PackAscii(any);
    std::string back(4, '@');
    for (std::size_t i = 0; i < 4 && i < any.size(); ++i)
        back[i] = PackedRoundTrip(static_cast<unsigned char>(any[i]));
    FUZZ_CHECK_MSG(hart::UnpackAscii(std::span<const Byte, 3>(anyPacked)) == back,
                   "text " + fuzz::HexText(rest.first(std::min<std::size_t>(4, rest.size()))));
    FUZZ_CHECK(hart::PackAscii(std::string_view(any).substr(0, 4)) == anyPacked);
}

void CheckUnpack(fuzz::Input &in)
{
    const Byte bytes[3] = {in.Byte(), in.Byte(), in.Byte()};
    const std::string text = hart::UnpackAscii(std::span<const Byte, 3>(bytes));
    FUZZ_CHECK(fuzz::IsPackedText(text, 4));
    // The four codes, six bits each from the top of byte 0.
    const std::uint32_t bits = (std::uint32_t(bytes[0]) << 16) | (std::uint32_t(bytes[1]) << 8) | bytes[2];
    for (int i = 0; i < 4; ++i)
        FUZZ_CHECK(text[std::size_t(i)] == CodeChar((bits >> (18 - 6 * i)) & 0x3F));
    // Unpacked text packs back to the same bytes.
    const auto again = hart::PackAscii(text);
    FUZZ_CHECK(std::equal(again.begin(), again.end(), std::begin(bytes)));

    // Slots: only their low eight bits count.
    const int slots[3] = {int(in.U32()), int(in.U32()), int(in.U32())};
    const Byte low[3] = {Byte(slots[0]), Byte(slots[1]), Byte(slots[2])};
    FUZZ_CHECK(hart::UnpackAscii(std::span<const int, 3>(slots))
               == hart::UnpackAscii(std::span<const Byte, 3>(low)));

    // A run is its groups one after the other.
    auto run = in.Rest();
    run = run.first(run.size() / 3 * 3);
    const std::string joined = hart::UnpackAsciiRun(run);
    FUZZ_CHECK(joined.size() == run.size() / 3 * 4);
    for (std::size_t g = 0; g < run.size() / 3; ++g)
        FUZZ_CHECK(joined.compare(g * 4, 4, hart::UnpackAscii(run.subspan(g * 3).first<3>())) == 0);
}

// Strict UTF-8: the code points, or nothing for a malformed text (overlong forms, surrogates
// and values past U+10FFFF included).
std::optional<std::vector<std::uint32_t>> DecodeUtf8(std::span<const Byte> text)
{
    std::vector<std::uint32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const Byte lead = text[i];
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            return std::nullopt;
        }
        if (i + extra >= text.size())
            return std::nullopt;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((text[i + k] & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (text[i + k] & 0x3F);
        }
        static constexpr std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        if (cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        points.push_back(cp);
        i += 1 + extra;
    }
    return points;
}

void CheckLatin1(fuzz::Input &in)
{
    const auto bytes = in.Rest();
    const std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    const std::string latin1 = hart::ToLatin1(text);
    FUZZ_CHECK(latin1.size() <= text.size());

    // Plain ASCII is never swallowed nor made up: the ASCII characters other than '?' come
    // through in order (a decoded character below 0x80 could only be an overlong form).
    auto ascii = [](std::string_view s) {
        std::string out;
        for (char c : s)
            if (static_cast<unsigned char>(c) < 0x80 && c != '?')
                out += c;
        return out;
    };
    FUZZ_CHECK_MSG(ascii(latin1) == ascii(text), "bytes " + fuzz::HexText(bytes));

    // Well-formed UTF-8: one character per code point, '?' past U+00FF.
    if (const auto points = DecodeUtf8(bytes)) {
        FUZZ_CHECK(latin1.size() == points->size());
        for (std::size_t i = 0; i < points->size(); ++i)
            FUZZ_CHECK_MSG(static_cast<unsigned char>(latin1[i]) == ((*points)[i] <= 0xFF ? (*points)[i] : '?'),
                           "bytes " + fuzz::HexText(bytes));
    }

    // Any Latin-1 text survives the way out to UTF-8 and back.
    const std::string utf8 = hart::Latin1ToUtf8(text);
    const std::span<const Byte> utf8Bytes(reinterpret_cast<const Byte *>(utf8.data()), utf8.size());
    FUZZ_CHECK(DecodeUtf8(utf8Bytes).has_value());
    FUZZ_CHECK(hart::ToLatin1(utf8) == text);
}

// The shape of the display and its closeness to the value: the fixed text within half a unit
// of its last decimal (plus the 18-digit step), the general text within its 15 digits.
void CheckDisplay(double value, int decimals)
{
    const std::string text = hart::FormatFixed(value, decimals);
    const auto detail = [&] {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        std::array<Byte, 8> pattern;
        for (std::size_t i = 0; i < 8; ++i)
            pattern[i] = Byte(bits >> (56 - 8 * i));
        return "value " + fuzz::HexText(pattern) + " decimals " + std::to_string(decimals)
             + " shows \"" + text + "\"";
    };
    FUZZ_CHECK_MSG(fuzz::IsFloatDisplay(text, decimals), detail());

    if (std::isnan(value)) {
        FUZZ_CHECK_MSG(text == "NAN", detail());
        return;
    }
    if (std::isinf(value)) {
        FUZZ_CHECK_MSG(text == (value < 0 ? "-INF" : "INF"), detail());
        return;
    }
    FUZZ_CHECK_MSG(text[0] != '-' || std::signbit(value), detail());
    // Read back wider than a double: 15 digits of the largest doubles round past their range.
    const long double shown = std::strtold(text.c_str(), nullptr);
    const long double magnitude = std::fabs(static_cast<long double>(value));
    const bool general = text.find('E') != std::string::npos;
    FUZZ_CHECK_MSG(general == (magnitude >= 1e18L), detail());
    const long double tolerance = general ? magnitude * 6e-15L
                                          : 0.5L * std::pow(10.0L, -decimals) * (1 + 1e-9L) + magnitude * 4e-16L;
    FUZZ_CHECK_MSG(std::fabs(shown - value) <= tolerance, detail());
    if (!general && text[0] != '-' && value < 0)
        FUZZ_CHECK_MSG(shown == 0, detail()); // only a value that rounds to zero loses its sign
}

void CheckSingleDisplay(fuzz::Input &in)
{
    const int decimals = in.Byte() % 7;
    const Byte pattern[4] = {in.Byte(), in.Byte(), in.Byte(), in.Byte()};
    const float value = hart::BytesToFloat(std::span<const Byte, 4>(pattern));
    CheckDisplay(value, decimals);
    // The display rows use two and three decimals.
    CheckDisplay(value, 2);
    CheckDisplay(value, 3);
}

void CheckDoubleAndBytes(fuzz::Input &in)
{
    const int decimals = in.Byte() % 7;
    const std::uint64_t bits = in.U64();
    CheckDisplay(std::bit_cast<double>(bits), decimals);

    // A float pattern survives decoding and encoding unchanged, NaN payloads included.
    const Byte pattern[4] = {Byte(bits >> 56), Byte(bits >> 48), Byte(bits >> 40), Byte(bits >> 32)};
    const float f = hart::BytesToFloat(std::span<const Byte, 4>(pattern));
    FUZZ_CHECK(std::bit_cast<std::uint32_t>(f) == std::uint32_t(bits >> 32));
    const auto encoded = hart::FloatToBytes(f);
    FUZZ_CHECK(std::equal(encoded.begin(), encoded.end(), std::begin(pattern)));

    // 24-bit numbers and years: low 24 bits most significant first; (year - 1900) mod 256.
    const auto v = std::bit_cast<std::int32_t>(std::uint32_t(bits));
    const auto three = hart::Write24(v);
    FUZZ_CHECK(hart::Read24(three) == (std::uint32_t(v) & 0xFFFFFF));
    FUZZ_CHECK(three[0] == Byte(std::uint32_t(v) >> 16));
    FUZZ_CHECK(hart::YearByte(v) == Byte(((std::int64_t(v) - 1900) % 256 + 256) % 256));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Input in(data, size);
    switch (in.Byte() % 5) {
    case 0: CheckPackRoundTrip(in); break;
    case 1: CheckUnpack(in); break;
    case 2: CheckLatin1(in); break;
    case 3: CheckSingleDisplay(in); break;
    default: CheckDoubleAndBytes(in); break;
    }
    return 0;
}
