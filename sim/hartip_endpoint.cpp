#include "sim/hartip_endpoint.h"

#include "sim/describe.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hartsim {

namespace {

constexpr int Backlog = 8;
constexpr int PortAttempts = 20; // port 0: tries to find a port free for UDP and TCP alike

void MakeNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

std::string AddressText(const sockaddr_in &a)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
}

PeerId UdpPeer(const sockaddr_in &a)
{
    return {false, (std::uint64_t(ntohl(a.sin_addr.s_addr)) << 16) | ntohs(a.sin_port)};
}

int BoundSocket(int type, in_addr address, std::uint16_t port, std::string &error)
{
    const int fd = ::socket(AF_INET, type, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    const int one = 1;
    if (type == SOCK_STREAM)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr = address;
    a.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) {
        error = std::string(type == SOCK_STREAM ? "TCP" : "UDP") + " port " + std::to_string(port)
              + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    MakeNonBlocking(fd);
    return fd;
}

std::uint16_t LocalPort(int fd)
{
    sockaddr_in a{};
    socklen_t size = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &size);
    return ntohs(a.sin_port);
}

} // namespace

HartIpEndpoint::HartIpEndpoint(Loop &loop, HartIpSettings settings, Clock::time_point start,
                               LogFunction log, ConnectionLimits limits)
    : m_server(loop, settings)
    , m_limits(limits)
    , m_start(start)
    , m_log(std::move(log))
{
}

HartIpEndpoint::~HartIpEndpoint()
{
    for (Connection &c : m_connections)
        if (c.fd >= 0)
            ::close(c.fd);
    if (m_udp >= 0)
        ::close(m_udp);
    if (m_listener >= 0)
        ::close(m_listener);
}

bool HartIpEndpoint::Open(const std::string &address, std::uint16_t port, std::string &error)
{
    in_addr host{};
    if (::inet_pton(AF_INET, address.c_str(), &host) != 1) {
        error = "not an IPv4 address: " + address;
        return false;
    }
    for (int attempt = 0; attempt < (port == 0 ? PortAttempts : 1); ++attempt) {
        m_listener = BoundSocket(SOCK_STREAM, host, port, error);
        if (m_listener < 0)
            return false;
        const std::uint16_t bound = LocalPort(m_listener);
        m_udp = BoundSocket(SOCK_DGRAM, host, bound, error);
        if (m_udp >= 0) {
            if (::listen(m_listener, Backlog) != 0) {
                error = std::string("listen: ") + std::strerror(errno);
                return false;
            }
            m_port = bound;
            return true;
        }
        ::close(m_listener);
        m_listener = -1;
    }
    return false;
}

std::chrono::milliseconds HartIpEndpoint::Now() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_start);
}

void HartIpEndpoint::Log(std::string_view direction, const std::string &text) const
{
    if (m_log)
        m_log(direction, text);
}

void HartIpEndpoint::AddPollDescriptors(std::vector<pollfd> &fds) const
{
    fds.push_back({m_udp, POLLIN, 0});
    fds.push_back({m_listener, POLLIN, 0});
    for (const Connection &c : m_connections)
        fds.push_back({c.fd, short((Full(c) ? 0 : POLLIN) | (c.unsent.empty() ? 0 : POLLOUT)), 0});
}

void HartIpEndpoint::OnEvents(std::span<const pollfd> fds)
{
    if (fds.size() < 2 + m_connections.size())
        return;
    if (fds[0].revents & POLLIN)
        ReadDatagrams();
    for (std::size_t i = 0; i < m_connections.size(); ++i) {
        Connection &c = m_connections[i];
        const short events = fds[2 + i].revents;
        if (events & (POLLOUT | POLLHUP | POLLERR))
            WriteConnection(c);
        if (!c.closed && !Full(c) && (events & (POLLIN | POLLHUP | POLLERR)))
            ReadConnection(c);
        // Messages held back while the queue was full are served once it has room again.
        if (!c.closed)
            Serve(c);
    }
    std::erase_if(m_connections, [](const Connection &c) { return c.closed; });
    // New connections last, so that the descriptors above matched the connections polled.
    if (fds[1].revents & POLLIN)
        Accept();
}

std::optional<HartIpEndpoint::Clock::time_point> HartIpEndpoint::Service()
{
    const std::chrono::milliseconds now = Now();
    for (const PeerId &peer : m_server.Expire(now)) {
        if (!peer.tcp) {
            Log("IP", "UDP session of " + AddressText([&] {
                         sockaddr_in a{};
                         a.sin_addr.s_addr = htonl(std::uint32_t(peer.key >> 16));
                         a.sin_port = htons(std::uint16_t(peer.key));
                         return a;
                     }()) + " closed: inactive for longer than its close time");
            continue;
        }
        for (Connection &c : m_connections)
            if (c.number == peer.key && !c.closed)
                CloseConnection(c, "session closed: inactive for longer than its close time");
    }
    for (Connection &c : m_connections)
        CheckLimits(c, now);
    std::erase_if(m_connections, [](const Connection &c) { return c.closed; });
    auto next = m_server.NextExpiry();
    const auto earliest = [&next](std::chrono::milliseconds at) { next = next ? std::min(*next, at) : at; };
    for (const Connection &c : m_connections) {
        if (!m_server.HasSession({true, c.number}))
            earliest(c.accepted + m_limits.sessionWait);
        if (c.fullSince)
            earliest(*c.fullSince + m_limits.fullWait);
    }
    if (!next)
        return std::nullopt;
    return m_start + *next;
}

void HartIpEndpoint::CheckLimits(Connection &c, std::chrono::milliseconds now)
{
    if (c.closed)
        return;
    if (!m_server.HasSession({true, c.number}) && now - c.accepted >= m_limits.sessionWait)
        CloseConnection(c, "closed: no session initiated within "
                               + std::to_string(m_limits.sessionWait.count()) + " ms");
    else if (c.fullSince && now - *c.fullSince >= m_limits.fullWait)
        CloseConnection(c, "closed: its replies are not taken (" + std::to_string(c.unsent.size())
                               + " bytes unsent for " + std::to_string((now - *c.fullSince).count())
                               + " ms)");
}

std::vector<std::pair<std::uint64_t, std::size_t>> HartIpEndpoint::Unsent() const
{
    std::vector<std::pair<std::uint64_t, std::size_t>> unsent;
    for (const Connection &c : m_connections)
        if (!c.closed)
            unsent.emplace_back(c.number, c.unsent.size());
    return unsent;
}

void HartIpEndpoint::ReadDatagrams()
{
    std::vector<std::uint8_t> buffer(65536);
    for (std::size_t turn = 0; turn < DatagramsATurn; ++turn) {
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const auto n = ::recvfrom(m_udp, buffer.data(), buffer.size(), 0,
                                  reinterpret_cast<sockaddr *>(&from), &size);
        if (n < 0)
            return; // EAGAIN, or an ICMP error from an earlier reply: nothing to read
        const std::string name = "UDP " + AddressText(from);
        const HartIpOutcome out = m_server.Handle(UdpPeer(from),
                                                  std::span<const std::uint8_t>(buffer.data(), std::size_t(n)),
                                                  Now());
        Log("IP", name + " RX " + out.received);
        Log("IP", name + " TX " + out.sent);
        if (!out.reply.empty())
            ::sendto(m_udp, out.reply.data(), out.reply.size(), 0,
                     reinterpret_cast<const sockaddr *>(&from), size);
    }
}

void HartIpEndpoint::Accept()
{
    for (;;) {
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const int fd = ::accept(m_listener, reinterpret_cast<sockaddr *>(&from), &size);
        if (fd < 0)
            return;
        MakeNonBlocking(fd);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (m_limits.sendBuffer > 0)
            ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &m_limits.sendBuffer, sizeof m_limits.sendBuffer);
        const std::string name = "TCP #" + std::to_string(m_nextConnection) + " " + AddressText(from);
        if (m_connections.size() >= MostConnections) {
            Log("IP", name + " refused: " + std::to_string(MostConnections) + " connections open");
            ::close(fd);
            continue;
        }
        Connection c;
        c.fd = fd;
        c.number = m_nextConnection++;
        c.name = name;
        c.accepted = Now();
        Log("IP", c.name + " connected");
        m_connections.push_back(std::move(c));
    }
}

void HartIpEndpoint::ReadConnection(Connection &c)
{
    // One read a turn, of a few messages at most: a peer that sends without pause still lets
    // the others be served soon.
    std::uint8_t buffer[1024];
    const auto n = ::read(c.fd, buffer, sizeof buffer);
    if (n == 0) {
        CloseConnection(c, "closed by the peer");
        return;
    }
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            CloseConnection(c, std::string("read: ") + std::strerror(errno));
        return;
    }
    c.splitter.Feed(std::span<const std::uint8_t>(buffer, std::size_t(n)));
}

void HartIpEndpoint::Serve(Connection &c)
{
    while (!Full(c)) {
        const auto message = c.splitter.Next();
        if (!message)
            break;
        const HartIpOutcome out = m_server.Handle({true, c.number}, *message, Now());
        Log("IP", c.name + " RX " + out.received);
        Log("IP", c.name + " TX " + out.sent);
        c.unsent.insert(c.unsent.end(), out.reply.begin(), out.reply.end());
        c.closeWhenSent = c.closeWhenSent || out.closeConnection;
    }
    if (!Full(c) && c.splitter.Error() != hart::hartip::ParseError::None) {
        CloseConnection(c, "stream broken: " + std::string(hart::hartip::ErrorText(c.splitter.Error())));
        return;
    }
    WriteConnection(c);
}

void HartIpEndpoint::WriteConnection(Connection &c)
{
    std::size_t sent = 0;
    while (sent < c.unsent.size()) {
        const auto n = ::send(c.fd, c.unsent.data() + sent, c.unsent.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            if (errno == EINTR)
                continue;
            CloseConnection(c, std::string("write: ") + std::strerror(errno));
            return;
        }
        sent += std::size_t(n);
    }
    c.unsent.erase(c.unsent.begin(), c.unsent.begin() + std::ptrdiff_t(sent));
    if (!Full(c))
        c.fullSince.reset();
    else if (!c.fullSince)
        c.fullSince = Now();
    if (c.unsent.empty() && c.closeWhenSent)
        CloseConnection(c, "session closed");
}

void HartIpEndpoint::CloseConnection(Connection &c, const std::string &why)
{
    if (c.closed)
        return;
    Log("IP", c.name + " " + why);
    m_server.Drop({true, c.number});
    ::close(c.fd);
    c.fd = -1;
    c.closed = true;
}

} // namespace hartsim
