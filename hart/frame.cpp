/*
 * Builds requests in the shared buffer. It either writes the fixed command 0 short frame, or
 * builds a long frame: ComposeLongHeader, then the caller's data bytes after the header, then
 * FinishLongFrame with the same count.
 */
#include "hart/frame.h"

namespace hart {

Byte Checksum(std::span<const Byte> bytes)
{
    Byte x = 0;
    for (Byte b : bytes)
        x ^= b;
    return x;
}

std::size_t ComposeShortFrame(HartBuffer &buffer)
{
    static constexpr std::array<Byte, kShortFrameLength> frame{
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, // preambles
        0x02, 0x80, 0x00, 0x00,                                     // delimiter, poll 0, cmd 0, count 0
        0x82};                                                      // checksum of 02 80 00 00
    // The zero command and count bytes leave the XOR unchanged.
    static_assert(frame[14] == (0x02 ^ 0x80));
    for (std::size_t i = 0; i < frame.size(); ++i)
        buffer[i] = frame[i];
    return frame.size();
}

void ComposeLongHeader(HartBuffer &buffer, Byte command, Byte dataCount)
{
    for (std::size_t i = 0; i < 5; ++i)
        buffer[i] = 0xFF;
    buffer[5] = 0x82;
    for (std::size_t i = 0; i < FixedLongAddress.size(); ++i)
        buffer[6 + i] = FixedLongAddress[i];
    buffer[11] = command;
    buffer[12] = dataCount;
}

std::size_t FinishLongFrame(HartBuffer &buffer, Byte dataCount)
{
    const std::size_t checksumAt = kLongHeaderLength + dataCount;
    // The checksum runs from the delimiter through the last data byte and skips the five preambles
    // at positions 0 to 4.
    buffer[checksumAt] = Checksum(std::span(buffer.bytes).subspan(5, checksumAt - 5));
    return checksumAt + 1;
}

} // namespace hart
