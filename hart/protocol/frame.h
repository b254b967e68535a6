// The one exchange buffer and the two request frame forms (short command 0, long with address).
#pragma once

#include "hart/protocol/encoding.h"
#include "hart/protocol/target.h"

#include <array>
#include <cstddef>
#include <span>

namespace hart {

// Request area 0-49, receptions from 50 (at most 255 bytes, 50-304), and room for the 34
// positions a display reads past a delimiter found at the very end of the largest reception.
inline constexpr std::size_t kReceiveStart = 50;
inline constexpr std::size_t kMaxReceive = 255;
inline constexpr std::size_t kDisplayReach = 35;
inline constexpr std::size_t kHartBufferSize = 512;
static_assert(kHartBufferSize >= kReceiveStart + kMaxReceive + kDisplayReach - 1);

inline constexpr std::size_t kShortFrameLength = 15;
inline constexpr std::size_t kLongHeaderLength = 13; // preambles, delimiter, address, command, count
inline constexpr std::size_t kMaxRequestData = kReceiveStart - kLongHeaderLength - 1;

// The buffer in which requests are composed and replies received. Zero at start, never cleared
// as a whole: bytes past a reception keep what earlier exchanges left there.
struct HartBuffer {
    std::array<Byte, kHartBufferSize> bytes{};

    Byte &operator[](std::size_t i) { return bytes[i]; }
    Byte operator[](std::size_t i) const { return bytes[i]; }
    std::span<Byte> request() { return std::span(bytes).first(kReceiveStart); }
    std::span<Byte> reception() { return std::span(bytes).subspan(kReceiveStart, kMaxReceive); }
};

// XOR of the bytes, starting from 0.
Byte Checksum(std::span<const Byte> bytes);

// Writes the 15-byte short frame of command 0 at position 0: ten preambles, 02, the primary
// master's short address 80 | pollAddress, command 0, count 0 and the checksum; returns its
// length. Poll address 0 gives FF x10 02 80 00 00 82.
std::size_t ComposeShortFrame(HartBuffer &buffer, int pollAddress = 0);

// Writes positions 0-12 of a long frame: five preambles, 82, the address, command, count.
void ComposeLongHeader(HartBuffer &buffer, Byte command, Byte dataCount,
                       const LongAddress &address = FixedLongAddress);

// Stores the checksum of positions 5 .. 12 + dataCount at 13 + dataCount; returns the length.
std::size_t FinishLongFrame(HartBuffer &buffer, Byte dataCount);

} // namespace hart
