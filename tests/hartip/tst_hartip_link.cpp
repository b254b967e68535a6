// The HART-IP link against hart-sim --hartip on the loopback interface (and scripted peers for
// what the simulator never does): sessions, exchanges as a serial line shows them, keep-alives,
// refusals and errors, late replies and lost sessions.
#include "hart/links/hartip_link.h"
#include "fakes.h"
#include "hart/engine/transaction.h"
#include "hart/links/reply_wait.h"
#include "hartip_peer.h"
#include "sim_process.h"

#include <QProcess>
#include <QTcpServer>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using hart::HartIpLink;
using hart::HartIpTransport;
using hart::LinkError;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int ReplyTimeoutMs = 3000;

QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(text);
}

QByteArray WithChecksum(const QByteArray &frame)
{
    char sum = 0;
    for (char b : frame)
        sum ^= b;
    return frame + sum;
}

std::span<const hart::Byte> Span(const QByteArray &bytes)
{
    return {reinterpret_cast<const hart::Byte *>(bytes.constData()), std::size_t(bytes.size())};
}

// hart-sim with HART-IP on a free loopback port, holding the pressure at 20 kPa.
class Sim
{
public:
    bool Start(const QStringList &args = {})
    {
        m_process.emplace(QStringList{"--hartip", "0", "--pv", "20"} + args);
        return m_process->hartipPort() != 0;
    }

    quint16 Port() const { return m_process->hartipPort(); }

private:
    std::optional<testing::SimProcess> m_process;
};

// Everything the link has received once `count` bytes are there or the time is up.
QByteArray ReadReply(HartIpLink &link, int count, int timeoutMs = ReplyTimeoutMs)
{
    const auto deadline = Clock::now() + milliseconds(timeoutMs);
    while (link.ReadBufUsed() < count && Clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(2));
    QByteArray bytes(link.ReadBufUsed(), 0);
    link.ReadBuf(std::span<hart::Byte>(reinterpret_cast<hart::Byte *>(bytes.data()), std::size_t(bytes.size())));
    return bytes;
}

const QByteArray Command0 = Hex("FF FF FF FF FF 02 80 00 00 82");
const QByteArray Command0Reply =
    Hex("FF FF FF FF FF") + WithChecksum(Hex("06 80 00 0E 00 00 FE 66 7C 05 05 02 07 08 00 03 14 39"));
const QByteArray Command1 = Hex("FF FF FF FF FF") + WithChecksum(Hex("82 A6 7C 03 14 39 01 00"));
const QByteArray Command1Reply =
    Hex("FF FF FF FF FF") + WithChecksum(Hex("86 A6 7C 03 14 39 01 07 00 00 0C 41 A0 00 00"));

// A HART-IP peer on a thread that answers as scripted: session initiate and close as a device
// does, and each PDU first with a reply to an older sequence number, then with a reply to its
// own (the request's frame with delimiter 06).
class ScriptedPeer
{
public:
    ScriptedPeer()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        socklen_t size = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &size);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~ScriptedPeer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    quint16 Port() const { return m_port; }

private:
    void Serve()
    {
        const auto deadline = Clock::now() + milliseconds(20000);
        while (!m_stop && Clock::now() < deadline) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buffer[512];
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const auto n = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &size);
            if (n < 8)
                continue;
            QByteArray request(buffer, n);
            auto answer = [&](const QByteArray &reply) {
                ::sendto(m_fd, reply.constData(), size_t(reply.size()), 0, reinterpret_cast<sockaddr *>(&from), size);
            };
            QByteArray reply = request;
            reply[1] = 1;
            if (request[2] == 3) {
                QByteArray stray = reply;
                stray[5] = char(stray[5] - 1);
                stray[8] = 0x06;
                answer(stray);
                reply.append(char(0xAA)); // marks the right one
                reply[7] = char(reply[7] + 1);
                reply[8] = 0x06;
            }
            answer(reply);
        }
    }

    int m_fd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// What the link tells the log, one "EVENT text" a line.
struct LogLines final : hart::LinkLog {
    void Write(std::string_view event, std::string_view text) override
    {
        lines << QString::fromUtf8(event.data(), qsizetype(event.size())) + " "
                     + QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    QStringList lines;
};

// One exchange as the window runs it: write, wait, end, read. Returns what was received.
QByteArray Exchange(hart::Link &link, const QByteArray &request, milliseconds wait)
{
    hart::HartBuffer buffer;
    std::copy(request.begin(), request.end(), buffer.bytes.begin());
    testing::FakeView view;
    const int count = hart::RunTransaction(link, buffer, std::size_t(request.size()), hart::DisplayMode::Full, view, wait);
    return QByteArray(reinterpret_cast<const char *>(buffer.bytes.data() + hart::kReceiveStart), count);
}

using Peer = testing::HartIpPeer;

int CountArrivals(const Peer &peer, hart::hartip::MessageId id)
{
    int n = 0;
    for (const auto &arrival : peer.Arrivals())
        n += arrival.header.id == id;
    return n;
}

} // namespace

class TestHartIpLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariable("HART_SIM").isEmpty(), "HART_SIM is not set");
    }

    void exchanges_data()
    {
        QTest::addColumn<HartIpTransport>("transport");
        QTest::newRow("UDP") << HartIpTransport::Udp;
        QTest::newRow("TCP") << HartIpTransport::Tcp;
    }

    // Requests go out as PDUs and replies come back as a modem would deliver them.
    void exchanges()
    {
        QFETCH(HartIpTransport, transport);
        Sim sim;
        QVERIFY(sim.Start());
        HartIpLink link;
        QVERIFY(!link.Active());
        link.Open("127.0.0.1", sim.Port(), transport);
        QVERIFY(link.Active());
        QCOMPARE(link.GrantedCloseTime(), HartIpLink::DefaultCloseTime);
        link.SetRTS(true); // nothing to switch; must not fail

        link.WriteBuf(Span(Command0));
        QCOMPARE(ReadReply(link, int(Command0Reply.size())).toHex(' '), Command0Reply.toHex(' '));
        // Any number of preambles in the request; the reply always has five.
        link.WriteBuf(Span(Hex("FF FF") + Command1.mid(5)));
        QCOMPARE(ReadReply(link, int(Command1Reply.size())).toHex(' '), Command1Reply.toHex(' '));
        // Read in pieces, as the exchange may.
        link.WriteBuf(Span(Command0));
        const auto deadline = Clock::now() + milliseconds(ReplyTimeoutMs);
        while (link.ReadBufUsed() < Command0Reply.size() && Clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(2));
        QByteArray pieces(int(Command0Reply.size()), 0);
        auto *bytes = reinterpret_cast<hart::Byte *>(pieces.data());
        link.ReadBuf(std::span<hart::Byte>(bytes, 3));
        QCOMPARE(link.ReadBufUsed(), Command0Reply.size() - 3);
        link.ReadBuf(std::span<hart::Byte>(bytes + 3, std::size_t(Command0Reply.size() - 3)));
        QCOMPARE(pieces.toHex(' '), Command0Reply.toHex(' '));
        QCOMPARE(link.ReadBufUsed(), 0);
        // A frame no device answers leaves nothing to read, and the next exchange is clean.
        link.WriteBuf(Span(Hex("FF FF FF FF FF") + WithChecksum(Hex("02 85 00 00"))));
        QCOMPARE(ReadReply(link, 1, 300), QByteArray());
        link.WriteBuf(Span(Command1));
        QCOMPARE(ReadReply(link, int(Command1Reply.size())).toHex(' '), Command1Reply.toHex(' '));

        link.Close();
        QVERIFY(!link.Active());
        // Opened again, it works again.
        link.Open("127.0.0.1", sim.Port(), transport);
        link.WriteBuf(Span(Command0));
        QCOMPARE(ReadReply(link, int(Command0Reply.size())).toHex(' '), Command0Reply.toHex(' '));
    }

    // Keep-alives hold a short session open while the link is idle.
    void keepAlive()
    {
        Sim sim;
        QVERIFY(sim.Start());
        HartIpLink link;
        link.SetInactivityCloseTime(milliseconds(2000));
        link.Open("127.0.0.1", sim.Port(), HartIpTransport::Tcp);
        QCOMPARE(link.GrantedCloseTime(), milliseconds(2000));
        QTest::qWait(3000);
        link.WriteBuf(Span(Command0));
        QCOMPARE(ReadReply(link, int(Command0Reply.size())).toHex(' '), Command0Reply.toHex(' '));
    }

    // Close ends the session on the device: with room for one session, a second link gets it
    // only after the first has closed; before, it is refused with a clear message.
    void sessionLimit()
    {
        Sim sim;
        QVERIFY(sim.Start({"--hartip-sessions", "1"}));
        HartIpLink first, second;
        first.Open("127.0.0.1", sim.Port(), HartIpTransport::Udp);
        const QString where = QStringLiteral("127.0.0.1:%1").arg(sim.Port());
        try {
            second.Open("127.0.0.1", sim.Port(), HartIpTransport::Tcp);
            QFAIL("a second session was granted");
        } catch (const LinkError &e) {
            QCOMPARE(QString::fromStdString(e.what()), "HART-IP 设备 " + where + " 拒绝建立会话（会话已满）");
        }
        QVERIFY(!second.Active());
        first.Close();
        second.Open("127.0.0.1", sim.Port(), HartIpTransport::Tcp);
        QVERIFY(second.Active());
    }

    // A session lost on the device (idle past its close time while the exchange slept) shows
    // as an error on the next read.
    void lostSession()
    {
        Sim sim;
        QVERIFY(sim.Start());
        HartIpLink link;
        link.SetInactivityCloseTime(milliseconds(100));
        link.Open("127.0.0.1", sim.Port(), HartIpTransport::Udp);
        std::this_thread::sleep_for(milliseconds(400)); // no event loop: no keep-alive
        link.WriteBuf(Span(Command0));
        const auto deadline = Clock::now() + milliseconds(ReplyTimeoutMs);
        QString message;
        while (message.isEmpty() && Clock::now() < deadline) {
            try {
                QCOMPARE(link.ReadBufUsed(), 0);
            } catch (const LinkError &e) {
                message = QString::fromStdString(e.what());
            }
        }
        QCOMPARE(message, QStringLiteral("HART-IP 设备 127.0.0.1:%1 拒绝了请求（状态 16）").arg(sim.Port()));
    }

    void unreachable_data()
    {
        QTest::addColumn<HartIpTransport>("transport");
        QTest::addColumn<QString>("start");
        QTest::newRow("TCP, nothing listening") << HartIpTransport::Tcp << "无法连接 HART-IP 设备 127.0.0.1:";
        QTest::newRow("UDP, nothing answering") << HartIpTransport::Udp << "HART-IP 设备 127.0.0.1:";
    }

    void unreachable()
    {
        QFETCH(HartIpTransport, transport);
        QFETCH(QString, start);
        // A port that was free a moment ago.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        HartIpLink link;
        link.SetReplyTimeout(milliseconds(500));
        const auto begun = Clock::now();
        try {
            link.Open("127.0.0.1", port, transport);
            QFAIL("opened");
        } catch (const LinkError &e) {
            const QString message = QString::fromStdString(e.what());
            QVERIFY2(message.startsWith(start + QString::number(port)), qPrintable(message));
        }
        QVERIFY(Clock::now() - begun < milliseconds(2000));
        QVERIFY(!link.Active());
        QVERIFY_THROWS_EXCEPTION(LinkError, link.WriteBuf(Span(Command0)));
    }

    void openByPortNumber()
    {
        HartIpLink link;
        QVERIFY_THROWS_EXCEPTION(LinkError, link.Open(3));
    }

    // A reply to an older sequence number is dropped; the reply to the request is kept.
    void strayReplies()
    {
        ScriptedPeer peer;
        HartIpLink link;
        link.Open("127.0.0.1", peer.Port(), HartIpTransport::Udp);
        link.WriteBuf(Span(Command0));
        QCOMPARE(ReadReply(link, 11).toHex(' '), Hex("FF FF FF FF FF 06 80 00 00 82 AA").toHex(' '));
        QCOMPARE(ReadReply(link, 1, 200), QByteArray());
    }

    void lateReplyIsDropped_data()
    {
        QTest::addColumn<HartIpTransport>("transport");
        QTest::addColumn<bool>("untilReply");
        QTest::newRow("UDP") << HartIpTransport::Udp << false;
        QTest::newRow("TCP") << HartIpTransport::Tcp << false;
        QTest::newRow("UDP, reply wait") << HartIpTransport::Udp << true;
        QTest::newRow("TCP, reply wait") << HartIpTransport::Tcp << true;
    }

    // A reply that comes after its exchange has ended, and is read before the next request goes
    // out (by the reply wait's look before writing, or by the write itself), is dropped and
    // logged; the next exchange shows only its own reply.
    void lateReplyIsDropped()
    {
        QFETCH(HartIpTransport, transport);
        QFETCH(bool, untilReply);
        Peer peer(Peer::Script().Delay(milliseconds(600)));
        QVERIFY(peer.Port() != 0);
        HartIpLink ip;
        LogLines log;
        ip.SetLog(&log);
        ip.Open("127.0.0.1", peer.Port(), transport);
        hart::ReplyWaitLink replyWait(ip);
        hart::Link &link = untilReply ? static_cast<hart::Link &>(replyWait) : ip;
        QVERIFY(!link.FollowsLineTiming()); // no early end for silence

        QCOMPARE(Exchange(link, Command0, milliseconds(300)), QByteArray());
        QCOMPARE(ip.ReceptionText(), std::string("no reply to sequence 2"));
        std::this_thread::sleep_for(milliseconds(700)); // the late reply is in the socket now
        peer.SetReplyDelay(milliseconds(0));
        QCOMPARE(QString::fromStdString(ip.WireText(Span(Command1))),
                 "sequence 3: 01 00 03 00 00 03 00 11 " + QString(Command1.mid(5).toHex(' ').toUpper()));
        QCOMPARE(Exchange(link, Command1, milliseconds(1000)).toHex(' '), Command1Reply.toHex(' '));
        QCOMPARE(ip.ReceptionText(), std::string("reply to sequence 3"));
        QCOMPARE(log.lines.size(), 1);
        QVERIFY2(log.lines[0].startsWith("DROPPED " + QString::fromStdString(ip.Describe())
                                         + " late reply to sequence 2, dropped | response token-passing PDU #2: 06 80 00 0E"),
                 qPrintable(log.lines[0]));
    }

    void sessionInitiateChecked_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("bodySize");
        QTest::addColumn<QString>("refusal"); // empty: granted
        QTest::newRow("response") << 1 << 0 << 5 << "";
        QTest::newRow("set to nearest value") << 1 << 8 << 5 << "";
        QTest::newRow("NAK with status 0") << 15 << 0 << 5 << "NAK，状态 0";
        QTest::newRow("error with status 0") << 3 << 0 << 5 << "错误应答，状态 0";
        QTest::newRow("error status") << 1 << 16 << 5 << "状态 16";
        QTest::newRow("too few data bytes") << 1 << 5 << 0 << "状态 5";
        QTest::newRow("short body") << 1 << 0 << 3 << "应答不完整：3 字节，应为 5";
        QTest::newRow("no body") << 1 << 0 << 0 << "应答不完整：0 字节，应为 5";
    }

    // Only a response with status 0 or 8 and a whole body grants a session; its time is used.
    void sessionInitiateChecked()
    {
        QFETCH(int, type);
        QFETCH(int, status);
        QFETCH(int, bodySize);
        QFETCH(QString, refusal);
        Peer peer(Peer::Script()
                      .Initiate(hart::hartip::MessageType(type), std::uint8_t(status), std::size_t(bodySize))
                      .Grant(4500));
        HartIpLink link;
        try {
            link.Open("127.0.0.1", peer.Port(), HartIpTransport::Udp);
        } catch (const LinkError &e) {
            QCOMPARE(QString::fromStdString(e.what()),
                     QStringLiteral("HART-IP 设备 127.0.0.1:%1 拒绝建立会话（%2）").arg(peer.Port()).arg(refusal));
            QVERIFY(!link.Active());
            QVERIFY_THROWS_EXCEPTION(LinkError, link.WriteBuf(Span(Command0)));
            return;
        }
        QVERIFY2(refusal.isEmpty(), "a session was granted");
        QVERIFY(link.Active());
        QCOMPARE(link.GrantedCloseTime(), milliseconds(4500));
        QCOMPARE(link.KeepAliveInterval(), milliseconds(1500));
    }

    // However short the time granted, keep-alives go out at most once a second, from the
    // link's own wait as from the event loop.
    void keepAlivesAtMostOnceASecond()
    {
        Peer peer(Peer::Script().Grant(0, false));
        HartIpLink link;
        link.Open("127.0.0.1", peer.Port(), HartIpTransport::Udp);
        QCOMPARE(link.KeepAliveInterval(), milliseconds(1000));
        link.Wait(milliseconds(1300)); // no event loop
        QTest::qWait(1000);            // the event loop
        const auto arrivals = peer.Arrivals();
        QCOMPARE(CountArrivals(peer, hart::hartip::MessageId::KeepAlive), 2);
        for (std::size_t i = 1; i < arrivals.size(); ++i)
            QVERIFY(arrivals[i].at - arrivals[i - 1].at >= milliseconds(990));
    }

    // A refused request ends the wait at once, and a session the device no longer knows is over.
    void refusalEndsTheWait()
    {
        Peer peer(Peer::Script().Grant(100));
        HartIpLink link;
        link.Open("127.0.0.1", peer.Port(), HartIpTransport::Udp);
        std::this_thread::sleep_for(milliseconds(300)); // silent past the time granted
        link.WriteBuf(Span(Command0));
        QElapsedTimer clock;
        clock.start();
        try {
            link.Wait(milliseconds(5000));
            QFAIL("the wait ended without the refusal");
        } catch (const LinkError &e) {
            QCOMPARE(QString::fromStdString(e.what()),
                     QStringLiteral("HART-IP 设备 127.0.0.1:%1 拒绝了请求（状态 16）").arg(peer.Port()));
        }
        QVERIFY(clock.elapsed() < 2000);
        QVERIFY(!link.Active());
    }

    void sessionLostBetweenExchanges_data()
    {
        QTest::addColumn<HartIpTransport>("transport");
        QTest::addColumn<QString>("message");
        QTest::newRow("TCP connection closed") << HartIpTransport::Tcp << "与 HART-IP 设备 127.0.0.1:%1 的连接已断开";
        QTest::newRow("keep-alive refused") << HartIpTransport::Udp
                                            << "HART-IP 设备 127.0.0.1:%1 结束了会话（保活请求被拒，状态 16）";
    }

    // A session that ends while no exchange runs is told at once from the event loop; without
    // anyone listening, the next write tells it instead and sends nothing.
    void sessionLostBetweenExchanges()
    {
        QFETCH(HartIpTransport, transport);
        QFETCH(QString, message);
        for (const bool listening : {true, false}) {
            Peer peer(Peer::Script().Grant(1500));
            HartIpLink link;
            QStringList told;
            if (listening)
                link.SetSessionLost([&told](const std::string &m) { told << QString::fromStdString(m); });
            link.Open("127.0.0.1", peer.Port(), transport);
            QCOMPARE(Exchange(link, Command1, milliseconds(300)).toHex(' '), Command1Reply.toHex(' '));
            if (transport == HartIpTransport::Tcp)
                peer.DropConnections();
            else
                std::this_thread::sleep_for(milliseconds(1700)); // no keep-alive: the session expires
            const QString expected = message.arg(peer.Port());
            if (listening) {
                QTRY_COMPARE_WITH_TIMEOUT(told, QStringList{expected}, 5000);
                QVERIFY(!link.Active());
                continue;
            }
            QTest::qWait(500); // the loss is found from the event loop
            QVERIFY(link.Active()); // not told yet
            const auto sent = peer.Arrivals().size();
            try {
                link.WriteBuf(Span(Command0));
                QFAIL("the write went out");
            } catch (const LinkError &e) {
                QCOMPARE(QString::fromStdString(e.what()), expected);
            }
            QVERIFY(!link.Active());
            QTest::qWait(100);
            QCOMPARE(peer.Arrivals().size(), sent);
        }
    }
};

QTEST_GUILESS_MAIN(TestHartIpLink)
#include "tst_hartip_link.moc"
