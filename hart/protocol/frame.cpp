/*
 * Builds request frames in the shared HartBuffer: either the fixed short command-0 frame, or a
 * long frame in two calls, ComposeLongHeader and then FinishLongFrame, with the caller writing
 * data from position 13 between them.
 */
#include "hart/protocol/frame.h"

namespace hart {

Byte Checksum(std::span<const Byte> bytes)
{
    Byte x = 0;
    for (Byte b : bytes)
        x ^= b;
    return x;
}

std::size_t ComposeShortFrame(HartBuffer &buffer, int pollAddress)
{
    constexpr std::size_t preambles = 10;
    constexpr std::size_t delimiterAt = preambles;
    for (std::size_t i = 0; i < preambles; ++i)
        buffer[i] = 0xFF;
    buffer[delimiterAt] = 0x02;
    buffer[delimiterAt + 1] = Byte(0x80 | (pollAddress & kMaxPollAddress));
    buffer[delimiterAt + 2] = 0x00; // command 0
    buffer[delimiterAt + 3] = 0x00; // no data
    // The checksum covers positions 10-13 (delimiter, address, command and count) and leaves out
    // the preambles.
    buffer[delimiterAt + 4] = Checksum(std::span(buffer.bytes).subspan(delimiterAt, 4));
    static_assert(delimiterAt + 5 == kShortFrameLength);
    return kShortFrameLength;
}

void ComposeLongHeader(HartBuffer &buffer, Byte command, Byte dataCount, const LongAddress &address)
{
    for (std::size_t i = 0; i < 5; ++i)
        buffer[i] = 0xFF;
    buffer[5] = 0x82;
    for (std::size_t i = 0; i < address.size(); ++i)
        buffer[6 + i] = address[i];
    buffer[11] = command;
    buffer[12] = dataCount;
}

std::size_t FinishLongFrame(HartBuffer &buffer, Byte dataCount)
{
    const std::size_t checksumAt = kLongHeaderLength + dataCount;
    // The checksum covers position 5 through the last data byte, so the data must already be in
    // place; with a dataCount of 0 it lands at position 13 and the length is 14.
    buffer[checksumAt] = Checksum(std::span(buffer.bytes).subspan(5, checksumAt - 5));
    return checksumAt + 1;
}

} // namespace hart
