// Fuzz target: the typed-number conversions against reference models of their rules.
//
// Input: [mode] [text...]
//   even mode: StrToInt, HexEntry and HexByteEntry against the integer model
//   odd mode: StrToFloat and FloatEntry against the float syntax and the C library's conversion
//   (both check the exact message of a rejected text)
#include "support.h"

#include "hart/protocol/entry.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

// The integer rules written out plainly: leading blanks (spaces only), an optional sign, then
// either decimal digits whose value fits a signed 32-bit integer, or a hexadecimal prefix
// ($ x X 0x 0X) and hexadecimal digits whose value fits 32 bits, the result taken modulo 2^32
// (negated first when signed). At least one digit; nothing after the digits.
std::optional<std::int32_t> ModelInteger(std::string_view text)
{
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos)
        return std::nullopt;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-')
        negative = text[i++] == '-';
    const std::string_view rest = text.substr(i);
    int base = 10;
    std::string_view digits = rest;
    if (rest.starts_with("0x") || rest.starts_with("0X")) {
        base = 16;
        digits = rest.substr(2);
    } else if (rest.starts_with("$") || rest.starts_with("x") || rest.starts_with("X")) {
        base = 16;
        digits = rest.substr(1);
    }
    if (digits.empty())
        return std::nullopt;
    // Accumulate with a ceiling far above any accepted value, so that long texts cannot wrap.
    constexpr std::int64_t ceiling = std::int64_t(1) << 40;
    std::int64_t value = 0;
    for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0)
            return std::nullopt;
        value = std::min(ceiling, value * base + d);
    }
    if (base == 16) {
        if (value > 0xFFFFFFFFll)
            return std::nullopt;
        const auto bits = std::uint32_t(negative ? -value : value);
        return std::bit_cast<std::int32_t>(bits);
    }
    const std::int64_t signedValue = negative ? -value : value;
    if (signedValue < INT32_MIN || signedValue > INT32_MAX)
        return std::nullopt;
    return std::int32_t(signedValue);
}

// The float syntax: blanks around, an optional sign, digits with at most one ".", at least one
// digit, an optional exponent (e or E, optional sign, at least one digit). Gives the text
// without its blanks for the C library's conversion, or nothing.
std::optional<std::string> ModelFloatSyntax(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    const std::string_view core = text.substr(first, text.find_last_not_of(' ') - first + 1);
    std::size_t i = 0;
    if (core[i] == '+' || core[i] == '-')
        ++i;
    std::size_t mantissaDigits = 0;
    bool point = false;
    for (; i < core.size(); ++i) {
        if (core[i] >= '0' && core[i] <= '9')
            ++mantissaDigits;
        else if (core[i] == '.' && !point)
            point = true;
        else
            break;
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < core.size() && (core[i] == 'e' || core[i] == 'E')) {
        ++i;
        if (i < core.size() && (core[i] == '+' || core[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < core.size() && core[i] >= '0' && core[i] <= '9') {
            ++exponentDigits;
            ++i;
        }
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != core.size())
        return std::nullopt;
    return std::string(core);
}

template<typename Convert>
void CheckRejected(std::string_view text, std::string_view shown, std::string_view kind, Convert convert)
{
    try {
        convert();
    } catch (const hart::ConversionError &e) {
        const std::string message = "'" + std::string(shown) + "' is not a valid " + std::string(kind) + " value.";
        // what() is a C string: a text holding a zero byte shows the message up to it.
        FUZZ_CHECK_MSG(e.what() == message.substr(0, message.find('\0')),
                       "text \"" + std::string(text) + "\" gave: " + e.what());
        return;
    }
    fuzz::Fail(__FILE__, __LINE__, "a rejected text converts", "text \"" + std::string(text) + "\"");
}

void CheckInteger(std::string_view text)
{
    const auto model = ModelInteger(text);
    if (model) {
        std::int32_t value = 0;
        try {
            value = hart::StrToInt(text);
        } catch (const hart::ConversionError &e) {
            fuzz::Fail(__FILE__, __LINE__, "an integer text is rejected",
                       "text \"" + std::string(text) + "\": " + e.what());
        }
        FUZZ_CHECK_MSG(value == *model, "text \"" + std::string(text) + "\" gives "
                                            + std::to_string(value) + ", not " + std::to_string(*model));
    } else {
        CheckRejected(text, text, "integer", [&] { return hart::StrToInt(text); });
    }

    // Hexadecimal entry: "0x" in front, all 32 bits or the low 8.
    const std::string prefixed = "0x" + std::string(text);
    const auto hexModel = ModelInteger(prefixed);
    if (hexModel) {
        FUZZ_CHECK(hart::HexEntry(text) == *hexModel);
        FUZZ_CHECK(hart::HexByteEntry(text) == std::uint8_t(std::uint32_t(*hexModel) & 0xFF));
    } else {
        CheckRejected(text, prefixed, "integer", [&] { return hart::HexByteEntry(text); });
        CheckRejected(text, prefixed, "integer", [&] { return hart::HexEntry(text); });
    }
}

bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }
bool SameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

void CheckFloat(std::string_view text)
{
    const auto syntax = ModelFloatSyntax(text);
    // The C library converts the checked text correctly rounded; a magnitude past the range
    // comes back infinite and is refused.
    std::optional<double> wide;
    std::optional<float> narrow;
    if (syntax) {
        const double d = std::strtod(syntax->c_str(), nullptr);
        const float f = std::strtof(syntax->c_str(), nullptr);
        if (std::isfinite(d))
            wide = d;
        if (std::isfinite(f))
            narrow = f;
    }

    if (wide) {
        double value = 0;
        try {
            value = hart::StrToFloat(text);
        } catch (const hart::ConversionError &e) {
            fuzz::Fail(__FILE__, __LINE__, "a float text is rejected",
                       "text \"" + std::string(text) + "\": " + e.what());
        }
        FUZZ_CHECK_MSG(SameBits(value, *wide), "text \"" + std::string(text) + "\"");
    } else {
        CheckRejected(text, text, "floating point", [&] { return hart::StrToFloat(text); });
    }

    if (narrow) {
        float value = 0;
        try {
            value = hart::FloatEntry(text);
        } catch (const hart::ConversionError &e) {
            fuzz::Fail(__FILE__, __LINE__, "a single-range text is rejected",
                       "text \"" + std::string(text) + "\": " + e.what());
        }
        FUZZ_CHECK(std::isfinite(value));
        FUZZ_CHECK_MSG(SameBits(value, *narrow), "text \"" + std::string(text) + "\"");
    } else {
        CheckRejected(text, text, "floating point", [&] { return hart::FloatEntry(text); });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Input in(data, size);
    const bool floatText = in.Byte() & 1;
    const auto rest = in.Rest();
    const std::string text(rest.begin(), rest.end());
    if (floatText)
        CheckFloat(text);
    else
        CheckInteger(text);
    return 0;
}
