/*
 * Builds a multidrop loop of devices from one set of base settings and routes each request to the
 * single device that answers it. A request with a bad checksum gets no answer. Otherwise the
 * lowest-index addressed device is chosen, and its reply is tagged with that index.
 */
#include "sim/loop.h"

#include <string>

namespace hartsim {

DeviceSettings LoopMemberSettings(const DeviceSettings &base, std::size_t index)
{
    DeviceSettings s = base;
    s.pollAddress = Byte(base.pollAddress + index);
    const std::uint32_t baseId = (std::uint32_t(base.deviceId[0]) << 16)
                               | (std::uint32_t(base.deviceId[1]) << 8) | base.deviceId[2];
    // The ID is handled as a 24-bit number. For example, base 0xFFFFFE with index 3 gives
    // 0x1000001, which masks to 0x000001.
    const std::uint32_t id = (baseId + std::uint32_t(index)) & 0xFFFFFFu;
    s.deviceId = {Byte(id >> 16), Byte(id >> 8), Byte(id)};
    // Without an entry in the list for this index, the member keeps the base revision.
    if (index < base.memberRevisions.size())
        s.revision = base.memberRevisions[index];
    if (index > 0) {
        std::string text = hart::UnpackAsciiRun(base.tag);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        // "ABCD1234" at index 1 keeps six characters, giving "ABCD12-1". At index 10 it keeps
        // five, giving "ABCD1-10". Index 0 keeps the base tag.
        const std::string suffix = "-" + std::to_string(index);
        text = text.substr(0, 8 - suffix.size()) + suffix;
        s.tag = PackText<8>(text);
    }
    return s;
}

Loop::Loop(const DeviceSettings &base, std::size_t count)
{
    m_devices.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        m_devices.emplace_back(LoopMemberSettings(base, i));
}

std::optional<std::size_t> Loop::Addressed(const RequestFrame &request) const
{
    for (std::size_t i = 0; i < m_devices.size(); ++i)
        if (m_devices[i].IsAddressed(request))
            return i;
    return std::nullopt;
}

std::optional<LoopReply> Loop::Answer(const RequestFrame &request, std::chrono::milliseconds now)
{
    if (!request.checksumOk)
        return std::nullopt;
    const auto index = Addressed(request);
    if (!index)
        return std::nullopt;
    // The chosen device may still decline, in which case no other device is tried.
    auto frame = m_devices[*index].Answer(request, now);
    if (!frame)
        return std::nullopt;
    return LoopReply{*index, std::move(*frame)};
}

} // namespace hartsim
