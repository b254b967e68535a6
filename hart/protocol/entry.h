// Conversions of typed texts to numbers, with the exact messages a rejected text raises.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hart {

// A text the number conversion rejects. what() is the message shown to the user.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform's string-to-integer conversion: optional leading blanks, an optional sign and
// decimal digits (must fit a signed 32-bit integer), or a hexadecimal prefix ("$", "x", "X",
// "0x", "0X", optionally after a sign) and hexadecimal digits fitting 32 bits (values from
// 80000000 wrap into the negative range). Nothing may follow the digits.
// Throws ConversionError("'<text>' is not a valid integer value.").
std::int32_t StrToInt(std::string_view text);

// Hexadecimal byte entry: "0x" is put in front of the typed text, the result converted with
// StrToInt and its low 8 bits returned. The error message names the prefixed text.
std::uint8_t HexByteEntry(std::string_view typed);
// The whole 32-bit value of the hexadecimal entry (for callers that keep more than 8 bits).
std::int32_t HexEntry(std::string_view typed);

// Decimal integer entry: StrToInt of the text unchanged.
inline std::int32_t DecimalEntry(std::string_view typed) { return StrToInt(typed); }

// The platform's string-to-float conversion: optional blanks, optional sign, digits with "."
// as decimal separator, optional exponent. Throws
// ConversionError("'<text>' is not a valid floating point value.").
double StrToFloat(std::string_view text);

// Float entry for a single-precision field: StrToFloat narrowed to the nearest single (ties to
// even). A value beyond the single range is refused with the floating point conversion error.
float FloatEntry(std::string_view typed);

} // namespace hart
