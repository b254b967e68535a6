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
#include <vector>

namespace hartsim {

// Sockets and connections of the HART-IP server, driven by the simulator's poll() loop.
class HartIpEndpoint
{
public:
    using Clock = std::chrono::steady_clock;
    using LogFunction = std::function<void(std::string_view direction, const std::string &text)>;

    // Most TCP connections at once; a connection beyond them is closed at once.
    static constexpr std::size_t MostConnections = 16;

    HartIpEndpoint(Loop &loop, HartIpSettings settings, Clock::time_point start, LogFunction log);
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
    // Ends idle sessions; when it should next be called, if at all.
    std::optional<Clock::time_point> Service();

private:
    // One TCP connection and what it has received and not yet sent.
    struct Connection
    {
        int fd = -1;
        std::uint64_t number = 0;
        std::string name; // "TCP #3 127.0.0.1:40000"
        hart::hartip::StreamSplitter splitter;
        std::vector<std::uint8_t> unsent;
        bool closeWhenSent = false;
        bool closed = false;
    };

    std::chrono::milliseconds Now() const;
    void ReadDatagrams();
    void Accept();
    void ReadConnection(Connection &c);
    void WriteConnection(Connection &c);
    void CloseConnection(Connection &c, const std::string &why);
    void Log(std::string_view direction, const std::string &text) const;

    HartIpServer m_server;
    Clock::time_point m_start;
    LogFunction m_log;
    int m_udp = -1;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::vector<Connection> m_connections;
    std::uint64_t m_nextConnection = 1;
};

} // namespace hartsim
