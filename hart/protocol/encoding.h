// Encodings of HART data fields: IEEE-754 singles, packed ASCII, 24-bit numbers and dates.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace hart {

using Byte = std::uint8_t;

// The single-precision value whose pattern is the four bytes, most significant first.
float BytesToFloat(std::span<const Byte, 4> bytes);

// The pattern of a single, most significant byte first.
std::array<Byte, 4> FloatToBytes(float value);

// Packs the first four characters of a Latin-1 text into three bytes. Lower-case a-z are
// folded to upper case first (packed ASCII has no lower case); every other character keeps its
// low six bits; a missing position (text shorter than four) counts as code 0.
std::array<Byte, 3> PackAscii(std::string_view latin1);

// Four characters, each in 0x20-0x5F, from three bytes; only the low 8 bits of each slot count.
std::string UnpackAscii(std::span<const int, 3> slots);
std::string UnpackAscii(std::span<const Byte, 3> bytes);

// Unpacks a run of 3-byte groups (bytes.size() must be a multiple of 3) into 4 characters each.
std::string UnpackAsciiRun(std::span<const Byte> bytes);

// UTF-8 text to one byte per character: code points up to U+00FF as themselves, any other
// character (and any malformed sequence) as '?'.
std::string ToLatin1(std::string_view utf8);

// Latin-1 bytes back to UTF-8 (for showing unpacked texts).
std::string Latin1ToUtf8(std::string_view latin1);

// Unsigned 24-bit number, most significant byte first.
std::uint32_t Read24(std::span<const Byte, 3> bytes);
// Low 24 bits of a 32-bit value, most significant byte first (-1 gives FF FF FF).
std::array<Byte, 3> Write24(std::int32_t value);

// The year byte of a HART date: (year - 1900) modulo 256, computed without overflow.
Byte YearByte(std::int32_t year);

} // namespace hart
