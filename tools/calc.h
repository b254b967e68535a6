// Byte arithmetic of the tool pages: the four converters and the three frame-byte calculators.
#pragma once

#include "hart/protocol/encoding.h"
#include "hart/protocol/entry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tools {

using hart::Byte;

// Number text (float entry) to its single-precision pattern, most significant byte first.
// Throws hart::ConversionError for a rejected text or one beyond the single range.
std::array<Byte, 4> NumberToBytes(std::string_view text);

// The low eight bits of each value read as a single, most significant first, shown as "0.000".
std::string BytesToNumber(std::span<const std::int32_t, 4> values);

// The first four characters of a UTF-8 text packed into three bytes (a-z count as A-Z).
std::array<Byte, 3> TextToPacked(std::string_view utf8);

// Three packed slots (only their low eight bits count) as four characters, in UTF-8.
std::string PackedToText(std::span<const std::int32_t, 3> packed);

// Hexadecimal byte entry of each text in turn ("0x" put in front), whole 32-bit values.
// The first rejected text throws hart::ConversionError naming the prefixed text.
template <std::size_t N>
std::array<std::int32_t, N> HexEntries(const std::array<std::string, N> &texts)
{
    std::array<std::int32_t, N> values{};
    for (std::size_t i = 0; i < N; ++i)
        values[i] = hart::HexEntry(texts[i]);
    return values;
}

// The radio choices of the calculators; each value is the index of its radio item.
enum class Master { Primary = 0, Secondary = 1 };
enum class WorkMode { Burst = 0, Normal = 1 };
enum class AddressType { Short = 0, Long = 1 };
enum class PhysicalLayer { Asynchronous = 0, Synchronous = 1 };
enum class FrameType { Burst = 0, MasterToSlave = 1, SlaveToMaster = 2 };

// Byte 0 of the long-frame address: master bit 7, burst bit 6, low six bits of the
// manufacturer ID.
Byte LongAddressByte0(std::int32_t manufacturerId, Master master, WorkMode mode);

// The short-frame address byte: master bit 7, burst bit 6, plus the poll address (not limited
// to six bits; the sum keeps its low eight bits).
Byte ShortAddressByte(Master master, WorkMode mode, std::int32_t pollAddress);

// The delimiter: address type bit 7, expansion count × 32 added (low eight bits, so a count
// from 4 on runs into bit 7), physical layer bit 3, frame type 1, 2 or 6.
Byte DelimiterByte(AddressType type, std::int32_t expansionBytes, PhysicalLayer layer,
                   FrameType frame);

} // namespace tools
