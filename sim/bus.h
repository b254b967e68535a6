// The busy loop around the simulated devices: when a bursting device sends its burst frames and
// when a second master takes its turn. Pure: the simulator tells it what went over the line and
// when, and asks what is due; it writes nothing itself.
#pragma once

#include "hart/protocol/line_timing.h"
#include "sim/device.h"
#include "sim/frame_parser.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace hartsim {

using Instant = std::chrono::steady_clock::time_point;

// What the simulator adds to the line beside its devices' answers.
struct BusSettings
{
    // A second master (master bit 0, secondary) asks device 0 for command 3 every period.
    std::optional<std::chrono::milliseconds> otherMasterPeriod;
    // Act as a modem that hears its own transmission: every byte received is sent straight back.
    bool echo = false;
};

// The gap a bursting device leaves after each burst frame for the master that has the turn to
// start its request: the link grant time RT2.
inline constexpr std::chrono::microseconds MastersGap = hart::LineTime(hart::LinkGrantCharacters);
// How long the line must be quiet before the secondary master takes a turn on a line without a
// bursting device: its link quiet time RT1.
inline constexpr std::chrono::microseconds SecondaryQuietTime = hart::LineTime(hart::SecondaryQuietCharacters);
// The command the other master asks for (dynamic variables and loop current, as a control
// system reads them).
inline constexpr Byte OtherMasterCommand = 3;

// The time from the start of one burst frame of frameBytes (preambles included) to the start of
// the next: the period asked for, stretched to the frame's time on the line plus the masters' gap
// when it is shorter (0 asks for as often as the line allows).
std::chrono::microseconds BurstInterval(std::chrono::milliseconds period, std::size_t frameBytes);

// A HART 7 burst period as a device steps it. A HART 7 device keeps a burst message's update
// period (command 103) to periods it supports and rounds a period it does not support up to the
// next one it does (answering "update period increased"); as far as we know devices support at
// least 0.5, 1, 2, 4, 8, 16 and 32 s, 1, 5, 10, 15, 30 and 60 min. The exact list is the device's;
// this simulator uses these, and 60 min at most.
std::chrono::milliseconds SteppedBurstPeriod(std::chrono::milliseconds requested);

// The other master's request to a device: five preambles and a long frame, master bit 0.
std::vector<Byte> OtherMasterRequest(const DeviceSettings &device);

// What goes over the line, for the schedule.
enum class FrameKind {
    Reply,            // a device's answer to the master under test
    Burst,            // a burst frame
    OtherMasterRequest,
    OtherMasterReply, // a device's answer to the other master
};

enum class BusAction { None, Burst, OtherMasterRequest };

// When burst frames and the other master's requests go, as the HART data link layer keeps them
// apart. A burst frame names the master that does NOT have the next turn: after a burst frame to
// the primary master the secondary may start a request within the gap, and after one to the
// secondary the primary may. A bursting device sends a burst frame right after each reply, to
// the master that got the reply; otherwise its burst frames alternate between the masters.
class BusSchedule
{
public:
    BusSchedule(BusSettings settings, Instant start);

    const BusSettings &Settings() const { return m_settings; }

    // Bytes from the master under test were heard at `at`: no burst frame starts within the
    // masters' gap after them, and the line is not quiet.
    void Heard(Instant at);
    // A frame of the simulator's left the line whole at `end`, or was cut there.
    void Sent(FrameKind kind, bool primaryMaster, Instant end);
    // A burst frame of frameBytes starts at `at`; the next is due an interval later.
    void BurstStarts(Instant at, std::chrono::milliseconds period, std::size_t frameBytes);
    // The other master's request starts at `at`; its next is due a period later.
    void OtherMasterStarts(Instant at);

    // The master bit of the next burst frame: true for the primary master.
    bool NextBurstPrimary() const { return m_nextBurstPrimary; }
    // When the line has been quiet since (the end of the last frame heard or sent).
    Instant QuietFrom() const { return m_quietFrom; }

    // What is due at `now` on an idle line (nothing being sent or waiting to be, no frame coming
    // in), with or without a bursting device.
    BusAction Due(Instant now, bool bursting) const;
    // When Due may next have something, or nothing while it waits for an event.
    std::optional<Instant> Wake(Instant now, bool bursting) const;

private:
    bool OtherMasterHasTurn(Instant at, bool bursting) const;
    std::optional<Instant> OtherMasterWake(Instant now, bool bursting) const;

    BusSettings m_settings;
    Instant m_quietFrom;
    Instant m_nextBurst;
    bool m_nextBurstPrimary = true;
    // The end of the last burst frame and the master it named.
    std::optional<Instant> m_lastBurstEnd;
    bool m_lastBurstPrimary = false;
    Instant m_otherMasterDue;
};

} // namespace hartsim
