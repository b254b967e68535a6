#include "hart/protocol/format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace hart {

namespace {

constexpr int SignificantDigits = 18; // digits the value is taken to before any display rounding
constexpr int GeneralDigits = 15;     // significant digits of the general format

// The magnitude of a finite value as decimal digits: value = 0.d1 d2 ... d18 × 10^exponent,
// correctly rounded to 18 significant digits. Zero gives all zeros and exponent 0.
struct DecimalDigits {
    std::string digits;
    int exponent = 0;
};

DecimalDigits ToDecimalDigits(double magnitude)
{
    DecimalDigits result;
    if (magnitude == 0) {
        result.digits.assign(SignificantDigits, '0');
        return result;
    }
    // "d.ddddddddddddddddde±XX"
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                         std::chars_format::scientific, SignificantDigits - 1);
    const std::string_view text(buffer.data(), ec == std::errc() ? end - buffer.data() : 0);
    if (text.empty())
        return result;
    const auto e = text.find('e');
    result.digits.reserve(SignificantDigits);
    for (char c : text.substr(0, e))
        if (c != '.')
            result.digits += c;
    int exponent = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
    result.exponent = exponent + 1;
    return result;
}

// Keeps the first `keep` digits, rounding half away from zero on the next digit; a carry out of
// the first digit adds a leading "1". Returns the kept digits (possibly one more than `keep`).
std::string RoundDigits(const std::string &digits, int keep)
{
    if (keep <= 0) {
        // Only the rounding digit can turn the result into a single unit.
        if (keep == 0 && !digits.empty() && digits[0] >= '5')
            return "1";
        return {};
    }
    std::string kept = digits.substr(0, std::min<std::size_t>(keep, digits.size()));
    kept.resize(keep, '0');
    if (std::size_t(keep) < digits.size() && digits[keep] >= '5') {
        int i = keep - 1;
        for (; i >= 0; --i) {
            if (kept[i] == '9') {
                kept[i] = '0';
            } else {
                ++kept[i];
                break;
            }
        }
        if (i < 0)
            kept.insert(kept.begin(), '1');
    }
    return kept;
}

// The general format for magnitudes from 1e18 on: 15 significant digits, trailing zeros
// dropped, always with an exponent ("1E18", "1.5E20", "-3.40282346638529E38").
std::string FormatGeneral(bool negative, const DecimalDigits &value)
{
    std::string digits = RoundDigits(value.digits, GeneralDigits);
    const int exponent = value.exponent - 1 + (digits.size() > std::size_t(GeneralDigits) ? 1 : 0);
    digits.resize(GeneralDigits);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string text = negative ? "-" : "";
    text += digits[0];
    if (digits.size() > 1) {
        text += '.';
        text.append(digits, 1);
    }
    text += 'E';
    text += std::to_string(exponent);
    return text;
}

} // namespace

std::string Hex2(std::uint8_t byte)
{
    constexpr std::string_view digits = "0123456789ABCDEF";
    return {digits[byte >> 4], digits[byte & 0x0F]};
}

std::string HexBytes(std::span<const std::uint8_t> bytes)
{
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const auto b : bytes) {
        if (!text.empty())
            text += ' ';
        text += Hex2(b);
    }
    return text;
}

std::string Decimal(std::int64_t value)
{
    return std::to_string(value);
}

std::string FormatFixed(double value, int decimals)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    // No display pattern has more decimals than a double has significant digits.
    decimals = std::clamp(decimals, 0, 40);

    const bool negative = std::signbit(value);
    const DecimalDigits decimal = ToDecimalDigits(std::fabs(value));
    if (decimal.exponent > SignificantDigits)
        return FormatGeneral(negative, decimal);

    // The digits of |value| × 10^decimals, rounded to a whole number.
    std::string units = RoundDigits(decimal.digits, decimal.exponent + decimals);
    const bool zero = units.find_first_not_of('0') == std::string::npos;
    if (zero)
        units.clear();
    if (units.size() < std::size_t(decimals) + 1)
        units.insert(0, std::size_t(decimals) + 1 - units.size(), '0');

    std::string text = negative && !zero ? "-" : "";
    text.append(units, 0, units.size() - decimals);
    if (decimals > 0) {
        text += '.';
        text.append(units, units.size() - decimals);
    }
    return text;
}

} // namespace hart
