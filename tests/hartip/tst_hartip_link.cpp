// The HART-IP link against hart-sim --hartip on the loopback interface (and a scripted peer for
// what the simulator never does): sessions, exchanges as a serial line shows them, keep-alives,
// refusals and errors.
#include "hart/links/hartip_link.h"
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
        link.SetInactivityCloseTime(milliseconds(300));
        link.Open("127.0.0.1", sim.Port(), HartIpTransport::Tcp);
        QCOMPARE(link.GrantedCloseTime(), milliseconds(300));
        QTest::qWait(1200);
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
};

QTEST_GUILESS_MAIN(TestHartIpLink)
#include "tst_hartip_link.moc"
