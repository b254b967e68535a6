// A HART-IP client for the simulator's tests: messages built by hand and a UDP or TCP socket
// whose every wait is bounded.
#pragma once

#include <QByteArray>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing::hartip {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

inline constexpr int ReplyTimeoutMs = 3000;
inline constexpr int SilenceMs = 200;

inline QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A message: version 1, type, ID, status 0, sequence, byte count, body.
inline QByteArray Message(int type, int id, int sequence, const QByteArray &body = {})
{
    const int count = 8 + int(body.size());
    return QByteArray(1, 1) + char(type) + char(id) + char(0) + char(sequence >> 8) + char(sequence)
         + char(count >> 8) + char(count) + body;
}

inline QByteArray Initiate(int sequence, quint32 closeMs = 10000)
{
    return Message(0, 0, sequence,
                   Hex("01") + char(closeMs >> 24) + char(closeMs >> 16) + char(closeMs >> 8) + char(closeMs));
}

inline QByteArray Pdu(int sequence, const QByteArray &frame)
{
    return Message(0, 3, sequence, frame);
}

inline char Xor(const QByteArray &bytes)
{
    char sum = 0;
    for (char b : bytes)
        sum ^= b;
    return sum;
}

inline QByteArray Frame(const char *hex)
{
    const QByteArray f = Hex(hex);
    return f + Xor(f);
}

inline qint64 MsSince(Clock::time_point t)
{
    return std::chrono::duration_cast<milliseconds>(Clock::now() - t).count();
}

// A HART-IP client socket, UDP or TCP, every wait bounded.
class Client
{
public:
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;
    explicit Client(bool tcp)
        : m_tcp(tcp)
    {
        m_fd = ::socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
    }
    ~Client()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool Connect(quint16 port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }

    // A smaller receive buffer, set before Connect(): a peer that does not read fills it soon.
    void SetReceiveBuffer(int bytes)
    {
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }

    // Sends what the socket takes now without waiting; the bytes sent (0 when it is full, -1 on
    // an error such as a connection the server has closed).
    qint64 SendSome(const QByteArray &bytes)
    {
        const auto n = ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
        return n;
    }

    // Reads and drops what has arrived, without waiting; the bytes dropped.
    qint64 Discard()
    {
        char buffer[70000];
        qint64 total = 0;
        for (qint64 n; (n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            total += n;
        return total;
    }

    bool Send(const QByteArray &bytes)
    {
        return ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }

    // The next message (a datagram, or one message off the TCP stream), or nothing in time.
    std::optional<QByteArray> Receive(int timeoutMs = ReplyTimeoutMs)
    {
        const auto deadline = Clock::now() + milliseconds(timeoutMs);
        for (;;) {
            if (m_tcp && m_stream.size() >= 8) {
                const int count = (quint8(m_stream[6]) << 8) | quint8(m_stream[7]);
                if (m_stream.size() >= count) {
                    const QByteArray message = m_stream.left(count);
                    m_stream.remove(0, count);
                    return message;
                }
            }
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || m_closed)
                return std::nullopt;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(left)) <= 0)
                continue;
            char buffer[70000];
            const auto n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0 && m_tcp) {
                m_closed = true;
                continue;
            }
            if (n < 0)
                continue;
            if (!m_tcp)
                return QByteArray(buffer, n);
            m_stream.append(buffer, n);
        }
    }

    std::optional<QByteArray> Exchange(const QByteArray &request)
    {
        if (!Send(request))
            return std::nullopt;
        return Receive();
    }

    // Waits (bounded) until the server closes the TCP connection; whether it did.
    bool WaitClosed(int timeoutMs)
    {
        while (!m_closed && Receive(timeoutMs))
            ;
        return m_closed;
    }

private:
    int m_fd = -1;
    bool m_tcp = false;
    bool m_closed = false;
    QByteArray m_stream;
};

} // namespace testing::hartip
