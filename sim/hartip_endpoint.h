// The simulator's HART-IP sockets: one UDP socket and one TCP listener on the same port, the
// TCP connections, and the HART-IP server that answers what arrives on them.
#pragma once

#include "sim/hartip_server.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <poll.h>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hartsim {

// How long and how much a TCP connection may hold of the server. The defaults are the product's;
// tests shorten the times.
struct ConnectionLimits
{
    // A connection without a session this long after it was accepted is closed.
    std::chrono::milliseconds sessionWait{5000};
    // Past this many unsent bytes nothing more is read from the peer (its queue then holds at
    // most this plus one reply) ...
    std::size_t mostUnsent = 64 * 1024;
    // ... and a peer that leaves it above that for this long is closed.
    std::chrono::milliseconds fullWait{5000};
    // The kernel's send buffer of each connection (SO_SNDBUF; 0 leaves the system's), so that
    // what a peer that does not read holds in the kernel is bounded too and the queue above
    // fills soon.
    int sendBuffer = 64 * 1024;
};

// Sockets and connections of the HART-IP server, driven by the simulator's poll() loop. Each
// turn serves every peer a little: one read from each TCP connection (the messages in it) and
// a few datagrams, so that a busy peer cannot keep the others waiting.
class HartIpEndpoint
{
public:
    using Clock = std::chrono::steady_clock;
    using LogFunction = std::function<void(std::string_view direction, const std::string &text)>;

    // Most TCP connections at once; a connection beyond them is closed at once.
    static constexpr std::size_t MostConnections = 16;

    // Datagrams read in one turn at most.
    static constexpr std::size_t DatagramsATurn = 16;

    HartIpEndpoint(Loop &loop, HartIpSettings settings, Clock::time_point start, LogFunction log,
                   ConnectionLimits limits = {});
    HartIpEndpoint(const HartIpEndpoint &) = delete;
    HartIpEndpoint &operator=(const HartIpEndpoint &) = delete;
    ~HartIpEndpoint();

    // Binds UDP and TCP to address (IPv4, dotted) and port; port 0 picks a free port that both
    // get. False with error set on failure.
    bool Open(const std::string &address, std::uint16_t port, std::string &error);
    std::uint16_t Port() const { return m_port; }

    // The descriptors to poll, in an order OnEvents() expects back.
    void AddPollDescriptors(std::vector<pollfd> &fds) const;
    // Handles the events of the descriptors AddPollDescriptors() added (fds starts with them).
    void OnEvents(std::span<const pollfd> fds);
    // Ends idle sessions and closes the connections past their limits; when it should next be
    // called, if at all.
    std::optional<Clock::time_point> Service();

    // The open TCP connections, by number (the first accepted is 1), and the bytes queued for
    // each that its peer has not taken yet.
    std::vector<std::pair<std::uint64_t, std::size_t>> Unsent() const;

private:
    // One TCP connection and what it has received and not yet sent.
    struct Connection
    {
        int fd = -1;
        std::uint64_t number = 0;
        std::string name; // "TCP #3 127.0.0.1:40000"
        hart::hartip::StreamSplitter splitter;
        std::vector<std::uint8_t> unsent;
        std::chrono::milliseconds accepted{};
        std::optional<std::chrono::milliseconds> fullSince; // unsent above the limit since
        bool closeWhenSent = false;
        bool closed = false;
    };

    std::chrono::milliseconds Now() const;
    void ReadDatagrams();
    void Accept();
    void ReadConnection(Connection &c);
    void Serve(Connection &c);
    void WriteConnection(Connection &c);
    bool Full(const Connection &c) const { return c.unsent.size() > m_limits.mostUnsent; }
    void CheckLimits(Connection &c, std::chrono::milliseconds now);
    void CloseConnection(Connection &c, const std::string &why);
    void Log(std::string_view direction, const std::string &text) const;

    HartIpServer m_server;
    ConnectionLimits m_limits;
    Clock::time_point m_start;
    LogFunction m_log;
    int m_udp = -1;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::vector<Connection> m_connections;
    std::uint64_t m_nextConnection = 1;
};

} // namespace hartsim
