/*
 * Turns the tool pages' entries into bytes and back. The converters hand their text or bytes to
 * the hart protocol entry, float and packed-ASCII helpers. The frame-byte calculators build each
 * byte by adding the bit values of the chosen radio items. Inputs arrive as 32-bit values read
 * from edits, and the calculators cut their results to the low eight bits, so entries beyond a
 * byte wrap instead of being rejected.
 */
#include "tools/calc.h"

#include "hart/protocol/entry.h"
#include "hart/protocol/format.h"
#include "hart/protocol/target.h"

namespace tools {

namespace {

constexpr Byte LowByte(std::uint32_t value) { return static_cast<Byte>(value & 0xFFu); }

constexpr std::uint32_t MasterBit(Master master) { return master == Master::Primary ? 0x80u : 0u; }
constexpr std::uint32_t BurstBit(WorkMode mode) { return mode == WorkMode::Burst ? 0x40u : 0u; }

constexpr std::uint32_t FrameTypeBits(FrameType frame)
{
    switch (frame) {
    case FrameType::Burst:
        return 0x01u;
    case FrameType::MasterToSlave:
        return 0x02u;
    case FrameType::SlaveToMaster:
        return 0x06u;
    }
    // Reached only for a value outside the three enumerators, which then adds no frame-type bits.
    return 0u;
}

} // namespace

std::array<Byte, 4> NumberToBytes(std::string_view text)
{
    return hart::FloatToBytes(hart::FloatEntry(text));
}

std::string BytesToNumber(std::span<const std::int32_t, 4> values)
{
    std::array<Byte, 4> bytes{};
    // A value such as -1 or 0x1FF keeps only 0xFF, so typed numbers beyond a byte wrap.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = LowByte(static_cast<std::uint32_t>(values[i]));
    return hart::FormatFixed(hart::BytesToFloat(bytes), 3);
}

std::array<Byte, 3> TextToPacked(std::string_view utf8)
{
    return hart::PackAscii(hart::ToLatin1(utf8));
}

std::string PackedToText(std::span<const std::int32_t, 3> packed)
{
    return hart::Latin1ToUtf8(hart::UnpackAscii(packed));
}

Byte LongAddressByte0(std::int32_t manufacturerId, Master master, WorkMode mode)
{
    return hart::LongAddressFirstByte(static_cast<std::uint32_t>(manufacturerId),
                                      master == Master::Primary, mode == WorkMode::Burst);
}

Byte ShortAddressByte(Master master, WorkMode mode, std::int32_t pollAddress)
{
    // Example: primary, burst and poll 5 give 0x80 + 0x40 + 5 = 0xC5; a poll address of 64 or more
    // carries into bit 6 or 7.
    return LowByte(MasterBit(master) + BurstBit(mode) + static_cast<std::uint32_t>(pollAddress));
}

Byte DelimiterByte(AddressType type, std::int32_t expansionBytes, PhysicalLayer layer,
                   FrameType frame)
{
    std::uint32_t d = type == AddressType::Long ? 0x80u : 0u;
    // The count is multiplied and cut before the layer bit is added; for example short with 1
    // expansion byte gives 1 × 32 = 0x20.
    d = LowByte(static_cast<std::uint32_t>(expansionBytes) * 32u + d);
    if (layer == PhysicalLayer::Synchronous)
        d += 0x08u;
    // Continuing the example, synchronous adds 0x08 and master-to-slave adds 0x02, giving 0x2A;
    // long, 0, asynchronous and slave-to-master give 0x86.
    return LowByte(d + FrameTypeBits(frame));
}

} // namespace tools
