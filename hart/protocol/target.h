// The device the requests go to: the long address of long frames and the poll address of command 0.
#pragma once

#include "hart/protocol/encoding.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace hart {

using LongAddress = std::array<Byte, 5>;

// The address every long frame carries until another is chosen.
inline constexpr LongAddress FixedLongAddress{0xA6, 0x7C, 0x03, 0x14, 0x39};

// Poll addresses a short frame can carry (six bits; HART 5 devices use 0-15).
inline constexpr int kMaxPollAddress = 63;

// The reply bytes (delimiter = 0) of a command 0 reply that make the five long address bytes.
inline constexpr std::array<int, 5> kIdentityAddressBytes{7, 8, 15, 16, 17};
// Reply bytes a command 0 reply must hold for its long address: up to the last device ID byte.
inline constexpr int kIdentityAddressReach = kIdentityAddressBytes.back() + 1;

// Byte 0 of a long address: the master bit (80 primary), the burst bit (40) and the low six
// bits of the manufacturer ID (HART 5) or of the expanded device type's first byte (HART 6/7).
constexpr Byte LongAddressFirstByte(unsigned manufacturerId, bool primaryMaster = true, bool burst = false)
{
    return Byte((manufacturerId & 0x3Fu) | (primaryMaster ? 0x80u : 0u) | (burst ? 0x40u : 0u));
}

// The long address a primary master uses for the device that sent a command 0 (or 11) reply
// by short frame: (byte 7 AND 3F) OR 80, byte 8, bytes 15-17, counted from the delimiter.
// HART 5 replies have the manufacturer ID and device type at 7-8, HART 6/7 replies the expanded
// device type; the rule is the same. `reply` must hold kIdentityAddressReach bytes.
constexpr LongAddress LongAddressFromIdentity(std::span<const Byte> reply)
{
    const auto &at = kIdentityAddressBytes;
    return {LongAddressFirstByte(reply[std::size_t(at[0])]), reply[std::size_t(at[1])],
            reply[std::size_t(at[2])], reply[std::size_t(at[3])], reply[std::size_t(at[4])]};
}

// Ten hexadecimal digits, blanks allowed anywhere ("95 02 0D 91 43", "95020d9143").
std::optional<LongAddress> ParseLongAddress(std::string_view text);

// Where the requests go. The default is what every request carried before a choice was made.
struct Target {
    LongAddress longAddress = FixedLongAddress;
    int pollAddress = 0; // 0..kMaxPollAddress

    bool isDefault() const { return longAddress == FixedLongAddress && pollAddress == 0; }
    friend bool operator==(const Target &, const Target &) = default;
};

} // namespace hart
