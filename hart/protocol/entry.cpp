#include "hart/protocol/entry.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <system_error>

namespace hart {

namespace {

[[noreturn]] void ThrowInteger(std::string_view text)
{
    throw ConversionError("'" + std::string(text) + "' is not a valid integer value.");
}

[[noreturn]] void ThrowFloat(std::string_view text)
{
    throw ConversionError("'" + std::string(text) + "' is not a valid floating point value.");
}

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A float text that passed the syntax check: `number` is what is left for the digit conversion
// (an optional minus sign, the mantissa and the exponent; no plus sign, no blanks), `scale` the
// decimal exponent of its first significant digit, used to tell overflow from
// underflow when the conversion reports a result out of range.
struct FloatText {
    std::string_view number;
    bool negative = false;
    long long scale = 0;
};

// Exponents beyond this are held at it: far past any range, yet far from overflowing the scale.
constexpr long long ExponentLimit = 1'000'000'000'000'000;

// Leading spaces, an optional sign, digits with at most one "." (at least one digit on either
// side of it), an optional exponent "e"/"E" with an optional sign and at least one digit,
// trailing spaces. Anything else gives no result.
std::optional<FloatText> ParseFloatText(std::string_view text)
{
    FloatText out;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    std::size_t end = n;
    while (end > i && text[end - 1] == ' ')
        --end;

    const std::size_t signPos = i;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        out.negative = text[i] == '-';
        ++i;
    }
    const std::size_t numberStart = i;

    long long digitsBeforeFirst = 0; // integer digits counted from the first significant one
    long long zerosAfterPoint = 0;   // fraction zeros ahead of the first significant digit
    bool significant = false;
    std::size_t intDigits = 0;
    while (i < end && IsDigit(text[i])) {
        if (text[i] != '0')
            significant = true;
        if (significant)
            ++digitsBeforeFirst;
        ++intDigits;
        ++i;
    }
    std::size_t fracDigits = 0;
    if (i < end && text[i] == '.') {
        ++i;
        while (i < end && IsDigit(text[i])) {
            if (text[i] != '0')
                significant = true;
            else if (!significant)
                ++zerosAfterPoint;
            ++fracDigits;
            ++i;
        }
    }
    if (intDigits == 0 && fracDigits == 0)
        return std::nullopt;

    long long exponent = 0;
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < end && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        if (i >= end || !IsDigit(text[i]))
            return std::nullopt;
        while (i < end && IsDigit(text[i])) {
            if (exponent < ExponentLimit)
                exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != end)
        return std::nullopt;

    // The conversion below takes a minus sign but no plus sign.
    out.number = text.substr(out.negative ? signPos : numberStart,
                             end - (out.negative ? signPos : numberStart));
    out.scale = (digitsBeforeFirst > 0 ? digitsBeforeFirst - 1 : -zerosAfterPoint - 1) + exponent;
    return out;
}

// Converts a checked float text to T, correctly rounded. A magnitude beyond T's range is
// refused; one too small for T becomes a zero of the text's sign.
template<typename T>
T ConvertFloatText(std::string_view text)
{
    const std::optional<FloatText> parsed = ParseFloatText(text);
    if (!parsed)
        ThrowFloat(text);
    T value{};
    const char *first = parsed->number.data();
    const char *last = first + parsed->number.size();
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        if (parsed->scale > 0)
            ThrowFloat(text);
        return parsed->negative ? -T(0) : T(0);
    }
    if (ec != std::errc() || ptr != last || !std::isfinite(value))
        ThrowFloat(text);
    return value;
}

} // namespace

std::int32_t StrToInt(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    bool hex = false;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }

    if (i >= n)
        ThrowInteger(text);

    std::uint32_t magnitude = 0;
    if (hex) {
        for (; i < n; ++i) {
            const int digit = HexDigitValue(text[i]);
            if (digit < 0 || magnitude > 0x0FFFFFFFu)
                ThrowInteger(text);
            magnitude = (magnitude << 4) | std::uint32_t(digit);
        }
        // Hexadecimal values fill all 32 bits; from 80000000 on they read as negative.
        const std::uint32_t bits = negative ? 0u - magnitude : magnitude;
        return static_cast<std::int32_t>(bits);
    }

    const std::uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    for (; i < n; ++i) {
        if (!IsDigit(text[i]))
            ThrowInteger(text);
        const std::uint32_t digit = std::uint32_t(text[i] - '0');
        if (magnitude > (limit - digit) / 10)
            ThrowInteger(text);
        magnitude = magnitude * 10 + digit;
    }
    const std::uint32_t bits = negative ? 0u - magnitude : magnitude;
    return static_cast<std::int32_t>(bits);
}

std::int32_t HexEntry(std::string_view typed)
{
    std::string prefixed = "0x";
    prefixed += typed;
    return StrToInt(prefixed);
}

std::uint8_t HexByteEntry(std::string_view typed)
{
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(HexEntry(typed)) & 0xFFu);
}

double StrToFloat(std::string_view text)
{
    return ConvertFloatText<double>(text);
}

float FloatEntry(std::string_view typed)
{
    return ConvertFloatText<float>(typed);
}

} // namespace hart
