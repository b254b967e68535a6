// The simulator's HART-IP side without sockets: sessions, their inactivity timeout and the
// answer to every message, with the device (or devices) on the line answering token-passing PDUs.
#pragma once

#include "hart/links/hartip.h"
#include "sim/loop.h"

#include <chrono>
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hartsim {

// Where a HART-IP message came from: a UDP address and port, or one TCP connection.
struct PeerId
{
    bool tcp = false;
    std::uint64_t key = 0; // UDP: IPv4 address << 16 | port; TCP: the connection's number

    auto operator<=>(const PeerId &) const = default;
};

struct HartIpSettings
{
    std::size_t maxSessions = 4;
    // A session asking for a shorter inactivity close time gets this one, with a warning.
    std::chrono::milliseconds shortestCloseTime{100};
    // A session asking for a longer one gets this one, with a warning: a few peers asking for
    // 2^32 - 1 ms must not hold every session for weeks.
    std::chrono::milliseconds longestCloseTime{10 * 60 * 1000};
};

// What to do after a message: the reply to send, whether to close the TCP connection after it,
// and two lines for the log.
struct HartIpOutcome
{
    std::vector<std::uint8_t> reply; // empty: nothing is sent
    bool closeConnection = false;
    std::string received; // the message as received, or why it was not taken
    std::string sent;     // the reply, or why there is none
};

// Sessions and messages of the HART-IP server. Pure: time comes in as an argument.
class HartIpServer
{
public:
    HartIpServer(Loop &loop, HartIpSettings settings);

    // Handles one message (a datagram, or one message cut from a TCP stream) received at now
    // (since start; also the devices' time).
    HartIpOutcome Handle(PeerId peer, std::span<const std::uint8_t> bytes,
                         std::chrono::milliseconds now);

    // Ends the sessions idle for longer than their close time; returns their peers.
    std::vector<PeerId> Expire(std::chrono::milliseconds now);
    // When the next session runs out, if any is open.
    std::optional<std::chrono::milliseconds> NextExpiry() const;
    // The peer has gone (its TCP connection closed): its session ends.
    void Drop(PeerId peer);

    std::size_t Sessions() const { return m_sessions.size(); }
    bool HasSession(PeerId peer) const { return m_sessions.contains(peer); }

private:
    // One open session.
    struct Session
    {
        std::uint8_t masterType = hart::hartip::MasterType::Primary;
        std::chrono::milliseconds closeTime{};
        std::chrono::milliseconds lastActivity{};
    };

    HartIpOutcome Initiate(PeerId peer, const hart::hartip::Message &message,
                           std::chrono::milliseconds now);
    HartIpOutcome PassToken(const hart::hartip::Message &message, std::chrono::milliseconds now);

    Loop &m_loop;
    HartIpSettings m_settings;
    std::map<PeerId, Session> m_sessions;
};

} // namespace hartsim
