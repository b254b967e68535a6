/*
 * Runs a scripted HART-IP responder on its own QThread. The constructor blocks until run() has
 * tried to bind UDP and TCP to one loopback port. run() then owns the sockets, a per-peer Session
 * map and an event loop. Every UDP datagram, and every message split from a TCP stream, goes
 * through one handler. That handler records the header in m_arrivals under m_mutex and answers by
 * message id; PDU replies go out after the reply delay.
 */
#include "hartip_peer.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <map>

namespace testing {

namespace hip = hart::hartip;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes FromHex(const char *hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    return Bytes(bytes.begin(), bytes.end());
}

// The device's reply to a request frame (delimiter to checksum), or nothing for no request.
std::optional<Bytes> ReplyFrame(std::span<const std::uint8_t> request)
{
    // Only a request that is exactly one whole frame, with nothing after it, gets a reply.
    const auto length = hip::FrameLength(request);
    if (!length || *length != request.size())
        return std::nullopt;
    const bool isLong = request[0] & 0x80;
    const std::size_t addressSize = isLong ? 5 : 1;
    const std::uint8_t command = request[1 + addressSize];
    Bytes data = command == 0   ? FromHex("0000FE667C050502070800031439")
                 : command == 1 ? FromHex("00000C41A00000")
                                : FromHex("0000");
    // The reply keeps the request's top delimiter bit, so a long-address request gets a
    // long-address reply, and it echoes the request's address and command.
    Bytes reply{std::uint8_t((request[0] & 0x80) | 0x06)};
    reply.insert(reply.end(), request.begin() + 1, request.begin() + 1 + std::ptrdiff_t(addressSize));
    reply.push_back(command);
    reply.push_back(std::uint8_t(data.size()));
    reply.insert(reply.end(), data.begin(), data.end());
    // The checksum is the XOR of every reply byte from the delimiter on, since no preambles are
    // added.
    std::uint8_t x = 0;
    for (std::uint8_t b : reply)
        x ^= b;
    reply.push_back(x);
    return reply;
}

struct Session {
    bool open = false;
    std::chrono::milliseconds closeTime{};
    HartIpPeer::Clock::time_point last{};
};

} // namespace

HartIpPeer::HartIpPeer(Script script) : m_script(script), m_replyDelayMs(int(script.replyDelay.count()))
{
    start();
    // Blocks until run() releases m_ready after its bind attempts, so Port() is settled when the
    // constructor returns (0 if binding failed).
    m_ready.acquire();
}

HartIpPeer::~HartIpPeer()
{
    quit();
    wait(10000);
}

std::vector<HartIpPeer::Arrival> HartIpPeer::Arrivals() const
{
    const std::lock_guard lock(m_mutex);
    return m_arrivals;
}

void HartIpPeer::DropConnections()
{
    // m_context is null before run() has bound and after its event loop ends.
    if (!m_context)
        return;
    // BlockingQueuedConnection runs the aborts on the peer's thread, where the sockets live, and
    // returns only once they are done.
    QMetaObject::invokeMethod(m_context, [this] {
        for (QTcpSocket *socket : m_context->findChildren<QTcpSocket *>())
            socket->abort();
    }, Qt::BlockingQueuedConnection);
}

void HartIpPeer::run()
{
    std::map<QString, Session> sessions;
    QObject context;
    QUdpSocket udp(&context);
    QTcpServer tcp(&context);
    // Up to 20 tries: bind UDP to any free port, then listen for TCP on the same number. If TCP is
    // refused, UDP is closed and the next try starts over. After 20 failures m_port stays 0.
    for (int attempt = 0; attempt < 20 && m_port == 0; ++attempt) {
        if (!udp.bind(QHostAddress::LocalHost, 0))
            continue;
        if (tcp.listen(QHostAddress::LocalHost, udp.localPort()))
            m_port = udp.localPort();
        else
            udp.close();
    }
    // Set before m_ready is released, so DropConnections() can use it as soon as the constructor
    // returns.
    m_context = &context;

    // Answers one message; `send` puts an answer on the wire now, `later` after the reply delay.
    auto handle = [&](const QString &peer, std::span<const std::uint8_t> bytes, auto send, auto later) {
        const auto parsed = hip::ParseMessage(bytes);
        // Unparsable messages and non-requests get no answer and are not recorded.
        if (!parsed.Ok() || parsed.message.header.type != hip::MessageType::Request)
            return;
        const hip::Header &h = parsed.message.header;
        const auto now = Clock::now();
        {
            const std::lock_guard lock(m_mutex);
            m_arrivals.push_back({h, now});
        }
        Session &session = sessions[peer];
        if (m_script.enforceInactivity && session.open && now - session.last > session.closeTime)
            session.open = false; // silent too long: the session is over
        // Only an open session's activity time is refreshed, and only after the expiry check. The
        // idle gap is therefore measured from the previous message.
        if (session.open)
            session.last = now;
        auto answer = [&](hip::MessageType type, std::uint8_t status, std::span<const std::uint8_t> body = {}) {
            return hip::Encode(type, h.id, status, h.sequence, body);
        };
        switch (h.id) {
        case hip::MessageId::SessionInitiate: {
            auto asked = hip::DecodeSessionInitiate(parsed.message.body).value_or(hip::SessionInitiate{});
            if (m_script.grantMs)
                asked.inactivityCloseTimeMs = *m_script.grantMs;
            Bytes message = hip::EncodeSessionInitiate(m_script.initiateType, m_script.initiateStatus, h.sequence, asked);
            // The body is cut to initiateBodySize, clamped to the full size, and byte 7 is
            // rewritten to the shortened message's size.
            const std::size_t cut = hip::SessionInitiateSize - std::min(m_script.initiateBodySize, hip::SessionInitiateSize);
            message.resize(message.size() - cut);
            message[7] = std::uint8_t(message.size());
            // The session opens only when the scripted answer type is Response, and it uses the
            // granted close time.
            session = {m_script.initiateType == hip::MessageType::Response, std::chrono::milliseconds(asked.inactivityCloseTimeMs), now};
            send(message);
            return;
        }
        case hip::MessageId::SessionClose:
            session.open = false;
            send(answer(hip::MessageType::Response, hip::Status::Success));
            return;
        case hip::MessageId::KeepAlive:
            send(answer(hip::MessageType::Response, session.open ? hip::Status::Success : hip::Status::SessionNotEstablished));
            return;
        case hip::MessageId::TokenPassingPdu:
            if (!session.open) {
                send(answer(hip::MessageType::Response, hip::Status::SessionNotEstablished));
                return;
            }
            // A PDU body that is not a whole frame gets no answer at all.
            if (const auto reply = ReplyFrame(parsed.message.body))
                later(answer(hip::MessageType::Response, hip::Status::Success, *reply));
            return;
        }
        send(answer(hip::MessageType::Nak, hip::Status::NotImplemented));
    };
    auto delayed = [this, &context](std::function<void()> action) {
        // The delay is read when each reply is scheduled, so SetReplyDelay() called from the test
        // thread applies to later replies. The timers belong to `context` and end with it.
        const int delay = m_replyDelayMs;
        if (delay <= 0)
            action();
        else
            QTimer::singleShot(delay, &context, std::move(action));
    };

    QObject::connect(&udp, &QUdpSocket::readyRead, &context, [&] {
        while (udp.hasPendingDatagrams()) {
            QByteArray datagram(qsizetype(udp.pendingDatagramSize()), 0);
            QHostAddress from;
            quint16 port = 0;
            const auto n = udp.readDatagram(datagram.data(), datagram.size(), &from, &port);
            if (n < 0)
                continue;
            auto send = [&udp, from, port](const Bytes &message) {
                udp.writeDatagram(reinterpret_cast<const char *>(message.data()), qint64(message.size()), from, port);
            };
            auto later = [&, send](const Bytes &message) { delayed([send, message] { send(message); }); };
            // The peer key holds both address and port, so each UDP source port has a session of
            // its own.
            handle(QStringLiteral("udp %1 %2").arg(from.toString()).arg(port),
                   std::span(reinterpret_cast<const std::uint8_t *>(datagram.constData()), std::size_t(n)), send, later);
        }
    });
    QObject::connect(&tcp, &QTcpServer::newConnection, &context, [&] {
        while (QTcpSocket *socket = tcp.nextPendingConnection()) {
            // Reparented to `context` so that findChildren() in DropConnections() and the cleanup
            // after exec() can reach it.
            socket->setParent(&context);
            auto splitter = std::make_shared<hip::StreamSplitter>();
            const QString peer = QStringLiteral("tcp %1").arg(quintptr(socket));
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [&, socket, peer] {
                sessions.erase(peer);
                socket->deleteLater();
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket, splitter, peer] {
                const QByteArray chunk = socket->readAll();
                splitter->Feed(std::span(reinterpret_cast<const std::uint8_t *>(chunk.constData()), std::size_t(chunk.size())));
                // A delayed reply may fire after the socket has been deleted; the QPointer turns
                // that send into nothing.
                QPointer<QTcpSocket> guarded(socket);
                auto send = [guarded](const Bytes &message) {
                    if (guarded)
                        guarded->write(reinterpret_cast<const char *>(message.data()), qint64(message.size()));
                };
                auto later = [&, send](const Bytes &message) { delayed([send, message] { send(message); }); };
                while (const auto message = splitter->Next())
                    handle(peer, *message, send, later);
            });
        }
    });

    m_ready.release();
    exec();
    m_context = nullptr;
    // The connections go before what their handlers use.
    for (QTcpSocket *socket : context.findChildren<QTcpSocket *>()) {
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
        delete socket;
    }
}

} // namespace testing
