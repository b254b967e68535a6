// What the simulated transmitter is built to do: its sensor, output and identity, shared by the
// files that make up the device.
#pragma once

#include "hart/protocol/encoding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace hartsim::limits {

using hart::Byte;

// The sensor, in kPa.
inline constexpr double UpperSensorLimit = 250.0;
inline constexpr double LowerSensorLimit = -100.0;
inline constexpr double MinimumSpan = 1.0;

// The loop current the output stage can put out when it follows the measurement.
inline constexpr double LowestCurrent = 3.8;
inline constexpr double HighestCurrent = 20.5;

inline constexpr Byte FewestPreambles = 5;
inline constexpr Byte MostPreambles = 20;

inline constexpr std::array<Byte, 4> IdentityRevisions{
    5, // minimum request preambles
    5, // universal command revision (HART 5; 6 and 7 put their own)
    2, // device revision
    7, // software revision
};
inline constexpr Byte HardwareRevisionAndSignalling = (1 << 3) | 0; // revision 1, Bell 202 current
inline constexpr Byte DeviceFlags = 0;
// Command 15 (HART 6/7), PV analog channel flags: bit 0 set would mark an analog input; this
// device's analog channel is its output, so 0 (as far as we know the table).
inline constexpr Byte PvAnalogChannelFlags = 0;

// Commands that change the configuration when they succeed (in the revisions that know them).
inline constexpr Byte ConfigurationWrites[] = {6,  17, 18, 19, 22, 34, 35,  36,  37,  43,  44,  45,
                                               46, 47, 49, 51, 53, 59, 103, 104, 107, 108, 109};

inline float FloatAt(std::span<const Byte> data, std::size_t at)
{
    return hart::BytesToFloat(data.subspan(at).first<4>());
}

template <std::size_t N>
void CopyTo(std::array<Byte, N> &to, std::span<const Byte> from)
{
    std::copy_n(from.begin(), N, to.begin());
}

// The loop current the output stage aims for, before its limits.
inline double WantedCurrent(double percent, Byte transferFunction)
{
    const double output = transferFunction == 1 ? (percent > 0.0 ? 10.0 * std::sqrt(percent) : 0.0)
                                                : percent;
    return 4.0 + 16.0 * output / 100.0;
}

} // namespace hartsim::limits
