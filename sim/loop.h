// Several simulated devices on one line (multidrop): which of them a request is for.
#pragma once

#include "sim/device.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace hartsim {

// Most devices on one line (--multidrop 1-15).
inline constexpr std::size_t MostLoopDevices = 15;

// The settings of device `index` of a loop built from `base`: poll address base + index, device
// ID base + index (modulo 2^24), and for index > 0 the base tag cut to leave room for "-index"
// (ABCD1234 gives ABCD12-1, ABCD12-2, ...; PT-102 gives PT-102-1).
DeviceSettings LoopMemberSettings(const DeviceSettings &base, std::size_t index);

// A reply and the device that gave it.
struct LoopReply
{
    std::size_t device = 0;
    std::vector<Byte> frame; // preambles to checksum
};

// The devices sharing the line. Exactly one device answers a request: the first (lowest index)
// that is addressed, should two come to share an address (command 6 or 18 can make them).
class Loop
{
public:
    // `count` devices (1 to MostLoopDevices) built from base with LoopMemberSettings.
    Loop(const DeviceSettings &base, std::size_t count);

    std::size_t Size() const { return m_devices.size(); }
    Device &At(std::size_t index) { return m_devices.at(index); }
    const Device &At(std::size_t index) const { return m_devices.at(index); }

    // The device a request is for, or nothing.
    std::optional<std::size_t> Addressed(const RequestFrame &request) const;

    // Lets the device the request is for answer it; nothing when no device answers.
    std::optional<LoopReply> Answer(const RequestFrame &request, std::chrono::milliseconds now);

private:
    std::vector<Device> m_devices;
};

} // namespace hartsim
