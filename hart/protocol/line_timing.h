// Time on a HART FSK line: characters at 1200 bit/s and the data link layer's timers.
#pragma once

#include <chrono>
#include <cstddef>

namespace hart {

// Bell 202 FSK at 1200 bit/s; a character is 11 bits (start, 8 data, odd parity, stop).
inline constexpr std::size_t BitsPerCharacter = 11;
inline constexpr std::size_t LineBitsPerSecond = 1200;

// The data link layer's timers in character times, as the published HART data link layer
// rules give them (HCF_SPEC-81; the FieldComm Group's public knowledge base lists the same figures in
// "How is character time calculated?"):
// slave time-out STO: a slave starts its reply within 28 character times (256.7 ms) of a request.
inline constexpr std::size_t SlaveTimeOutCharacters = 28;
// HOLD: 2 character times (18.3 ms).
inline constexpr std::size_t HoldCharacters = 2;
// link grant time RT2: 8 character times (73.3 ms); the gap a bursting device leaves after each
// burst frame for the master that has the turn to start its request.
inline constexpr std::size_t LinkGrantCharacters = 8;
// link quiet time RT1: how long a master waits on a quiet line before it takes the turn; the
// secondary waits longer so that the primary wins: 33 (302.5 ms) and 41 (375.8 ms).
inline constexpr std::size_t PrimaryQuietCharacters = 33;
inline constexpr std::size_t SecondaryQuietCharacters = 41;

// The time `characters` take on the line, rounded up to whole microseconds.
constexpr std::chrono::microseconds LineTime(std::size_t characters)
{
    constexpr std::size_t perSecond = LineBitsPerSecond;
    return std::chrono::microseconds((characters * BitsPerCharacter * 1'000'000 + perSecond - 1) / perSecond);
}

// The same, rounded up to whole milliseconds.
constexpr std::chrono::milliseconds LineTimeMs(std::size_t characters)
{
    constexpr std::size_t perSecond = LineBitsPerSecond;
    return std::chrono::milliseconds((characters * BitsPerCharacter * 1000 + perSecond - 1) / perSecond);
}

static_assert(LineTime(1).count() == 9167);
static_assert(LineTimeMs(SlaveTimeOutCharacters).count() == 257);

} // namespace hart
