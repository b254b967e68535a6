// Text forms of decoded values: two-digit hexadecimal bytes, decimals and the float patterns.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace hart {

// Two upper-case hexadecimal digits ("0A", "FF").
std::string Hex2(std::uint8_t byte);

// Bytes as two-digit hexadecimal, separated by blanks ("FF 82 A6").
std::string HexBytes(std::span<const std::uint8_t> bytes);

// Plain decimal without leading zeros.
std::string Decimal(std::int64_t value);

// The "0.000" / "0.00" display pattern: the value taken to 18 significant digits, then rounded
// half away from zero to `decimals` places; no sign on a value that rounds to zero; "." as the
// separator; magnitudes from 1e18 on in general format with up to 15 significant digits;
// infinities and NaN as "INF", "-INF", "NAN".
std::string FormatFixed(double value, int decimals);

} // namespace hart
