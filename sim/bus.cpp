/*
 * Keeps the timing of the simulated line: when a bursting device's next burst frame is due and
 * when the second master may send. The simulator reports events through Heard, Sent, BurstStarts
 * and OtherMasterStarts, which move the stored instants. It then asks Due what to do now and Wake
 * when to ask again. A due burst frame goes before the second master's request.
 */
#include "sim/bus.h"

#include <algorithm>
#include <array>

namespace hartsim {

namespace {

using std::chrono::milliseconds;

constexpr std::array<milliseconds, 13> HartSevenBurstPeriods{
    milliseconds(500),     milliseconds(1000),    milliseconds(2000),    milliseconds(4000),
    milliseconds(8000),    milliseconds(16000),   milliseconds(32000),   milliseconds(60000),
    milliseconds(300000),  milliseconds(600000),  milliseconds(900000),  milliseconds(1800000),
    milliseconds(3600000),
};

constexpr std::size_t RequestPreambles = 5;

} // namespace

std::chrono::microseconds BurstInterval(milliseconds period, std::size_t frameBytes)
{
    // With period 0, or any period shorter than the frame, the interval becomes the frame's line
    // time plus MastersGap.
    return std::max<std::chrono::microseconds>(period, hart::LineTime(frameBytes) + MastersGap);
}

milliseconds SteppedBurstPeriod(milliseconds requested)
{
    // Rounds up to the next listed step: 3000 ms gives 4000 ms, 0 gives 500 ms, and anything over
    // an hour gives an hour.
    for (milliseconds step : HartSevenBurstPeriods)
        if (requested <= step)
            return step;
    return HartSevenBurstPeriods.back();
}

std::vector<Byte> OtherMasterRequest(const DeviceSettings &device)
{
    const std::array<Byte, 8> body{LongRequestDelimiter, Byte(device.manufacturer & 0x3F),
                                   device.deviceType, device.deviceId[0], device.deviceId[1],
                                   device.deviceId[2], OtherMasterCommand, 0};
    // The frame is five preambles, eight body bytes and a checksum over the body only: 14 bytes.
    // The first address byte has no master bit, and the byte count is 0.
    std::vector<Byte> frame(RequestPreambles + body.size() + 1, Preamble);
    std::copy(body.begin(), body.end(), frame.begin() + RequestPreambles);
    frame.back() = Checksum(body);
    return frame;
}

BusSchedule::BusSchedule(BusSettings settings, Instant start)
    : m_settings(settings)
    , m_quietFrom(start)
    , m_nextBurst(start)
    , m_otherMasterDue(start + settings.otherMasterPeriod.value_or(milliseconds(0)))
{
}

void BusSchedule::Heard(Instant at)
{
    // max keeps both instants from moving back when events are reported out of order.
    m_quietFrom = std::max(m_quietFrom, at);
    m_nextBurst = std::max(m_nextBurst, at + MastersGap);
}

void BusSchedule::Sent(FrameKind kind, bool primaryMaster, Instant end)
{
    m_quietFrom = std::max(m_quietFrom, end);
    switch (kind) {
    case FrameKind::Burst:
        m_lastBurstEnd = end;
        m_lastBurstPrimary = primaryMaster;
        // A burst frame hands the next turn to the other master, so burst frames alternate when no
        // reply comes between them.
        m_nextBurstPrimary = !primaryMaster;
        break;
    case FrameKind::Reply:
    case FrameKind::OtherMasterReply:
        // The burst frame right after a reply goes to the master that got it, so that the
        // other master has the next turn.
        m_nextBurstPrimary = primaryMaster;
        break;
    case FrameKind::OtherMasterRequest:
        break;
    }
}

void BusSchedule::BurstStarts(Instant at, milliseconds period, std::size_t frameBytes)
{
    m_nextBurst = at + BurstInterval(period, frameBytes);
}

void BusSchedule::OtherMasterStarts(Instant at)
{
    m_otherMasterDue = at + m_settings.otherMasterPeriod.value_or(milliseconds(0));
}

bool BusSchedule::OtherMasterHasTurn(Instant at, bool bursting) const
{
    if (!bursting)
        return at >= m_quietFrom + SecondaryQuietTime;
    // Beside a bursting device: in the gap after a burst frame to the primary master, with
    // nothing heard or sent since.
    return m_lastBurstEnd && m_lastBurstPrimary && m_quietFrom == *m_lastBurstEnd
        && at < *m_lastBurstEnd + MastersGap;
}

BusAction BusSchedule::Due(Instant now, bool bursting) const
{
    if (bursting && now >= m_nextBurst)
        return BusAction::Burst;
    if (m_settings.otherMasterPeriod && now >= m_otherMasterDue && OtherMasterHasTurn(now, bursting))
        return BusAction::OtherMasterRequest;
    return BusAction::None;
}

std::optional<Instant> BusSchedule::OtherMasterWake(Instant now, bool bursting) const
{
    if (!m_settings.otherMasterPeriod)
        return std::nullopt;
    // The second master waits for both its due time and the quiet time after the last frame.
    if (!bursting)
        return std::max(m_otherMasterDue, m_quietFrom + SecondaryQuietTime);
    const Instant at = std::max(now, m_otherMasterDue);
    if (OtherMasterHasTurn(at, bursting))
        return at;
    return std::nullopt; // its turn comes with a burst frame
}

std::optional<Instant> BusSchedule::Wake(Instant now, bool bursting) const
{
    std::optional<Instant> wake = OtherMasterWake(now, bursting);
    if (bursting)
        wake = wake ? std::min(*wake, m_nextBurst) : m_nextBurst;
    return wake;
}

} // namespace hartsim
