// The limits that keep hart-sim's HART-IP server open to every honest client, against hostile
// peers on the loopback interface: connections that never initiate a session, a peer that never
// reads its replies and one that floods the server. The server runs in-process on a thread of
// its own, so that the times can be shortened and its queue per connection watched.
#include "hartip_client.h"

#include "hart/links/hartip.h"
#include "sim/hartip_endpoint.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace testing::hartip;

// The HART-IP endpoint of two simulated devices, served by its own poll() loop until destroyed.
// It notes, after every turn, the most bytes queued for each connection and which are open.
class ServerThread
{
public:
    explicit ServerThread(hartsim::ConnectionLimits limits = {})
        : m_loop(Settings(), 2)
        , m_endpoint(m_loop, {}, Clock::now(), [this](std::string_view, const std::string &text) { Note(text); },
                     limits)
    {
        std::string error;
        m_opened = m_endpoint.Open("127.0.0.1", 0, error);
        if (m_opened)
            m_thread = std::thread([this] { Run(); });
    }
    ~ServerThread()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    bool Opened() const { return m_opened; }
    quint16 Port() const { return m_endpoint.Port(); }

    // The most bytes ever queued for connection number, and whether it is still open.
    std::size_t MostUnsent(std::uint64_t number)
    {
        const std::lock_guard lock(m_mutex);
        return m_mostUnsent[number];
    }
    bool IsOpen(std::uint64_t number)
    {
        const std::lock_guard lock(m_mutex);
        return m_open.contains(number);
    }
    // The log lines so far that contain text.
    QStringList LogLines(const QString &text)
    {
        const std::lock_guard lock(m_mutex);
        return m_log.filter(text);
    }

private:
    static hartsim::DeviceSettings Settings()
    {
        hartsim::DeviceSettings settings;
        settings.heldPressure = 20.0;
        return settings;
    }

    // Connections and closes; not every message received and sent, of which a flood has many.
    void Note(const std::string &text)
    {
        if (text.find(" RX ") != std::string::npos || text.find(" TX ") != std::string::npos)
            return;
        const std::lock_guard lock(m_mutex);
        m_log << QString::fromStdString(text);
    }

    void Run()
    {
        std::vector<pollfd> fds;
        while (!m_stop) {
            const auto wake = m_endpoint.Service();
            fds.clear();
            m_endpoint.AddPollDescriptors(fds);
            // A short turn at most, so that the thread sees m_stop soon.
            auto timeout = milliseconds(10);
            if (wake)
                timeout = std::clamp(std::chrono::ceil<milliseconds>(*wake - Clock::now()), milliseconds(0), timeout);
            if (::poll(fds.data(), nfds_t(fds.size()), int(timeout.count())) <= 0)
                fds.assign(fds.size(), pollfd{-1, 0, 0});
            m_endpoint.OnEvents(fds);
            const std::lock_guard lock(m_mutex);
            m_open.clear();
            for (const auto &[number, unsent] : m_endpoint.Unsent()) {
                m_open.insert(number);
                m_mostUnsent[number] = std::max(m_mostUnsent[number], unsent);
            }
        }
    }

    hartsim::Loop m_loop;
    hartsim::HartIpEndpoint m_endpoint;
    bool m_opened = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::map<std::uint64_t, std::size_t> m_mostUnsent;
    std::set<std::uint64_t> m_open;
    QStringList m_log;
};

// Command 0 to poll address 0 in a PDU: 13 bytes that bring back 35.
QByteArray Command0(int sequence)
{
    return Pdu(sequence, Frame("02 80 00 00"));
}

// Polls condition every millisecond for at most 3 s; whether it came true.
template <typename Condition>
bool WaitUntil(Condition condition)
{
    const auto deadline = Clock::now() + milliseconds(3000);
    while (!condition()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return true;
}

bool Granted(const std::optional<QByteArray> &reply)
{
    return reply && reply->size() >= 4 && (*reply)[3] == 0;
}

} // namespace

class TestSimHartIpLimits : public QObject
{
    Q_OBJECT

private slots:
    // Sixteen connections that never initiate a session fill every TCP slot; each is closed
    // after the session wait, and TCP serves again. A connection with a session stays.
    void idleConnectionsClosed()
    {
        hartsim::ConnectionLimits limits;
        limits.sessionWait = milliseconds(1500);
        ServerThread server(limits);
        QVERIFY(server.Opened());
        const auto start = Clock::now();
        std::vector<std::unique_ptr<Client>> idle;
        for (std::size_t i = 0; i < hartsim::HartIpEndpoint::MostConnections; ++i) {
            idle.push_back(std::make_unique<Client>(true));
            QVERIFY(idle.back()->Connect(server.Port()));
            // One at a time: a full listen backlog would delay the next connect by a second.
            QVERIFY(WaitUntil([&] { return server.IsOpen(i + 1); }));
        }
        // The seventeenth is refused while the sixteen hold every slot.
        Client refused(true);
        QVERIFY(refused.Connect(server.Port()));
        QVERIFY(refused.WaitClosed(ReplyTimeoutMs));
        QCOMPARE(server.LogLines("refused: 16 connections open").size(), 1);

        for (const auto &c : idle)
            QVERIFY(c->WaitClosed(ReplyTimeoutMs));
        QVERIFY2(MsSince(start) >= 1500, "closed before the session wait");
        QCOMPARE(server.LogLines("no session initiated within 1500 ms").size(), 16);

        Client honest(true);
        QVERIFY(honest.Connect(server.Port()));
        QVERIFY(Granted(honest.Exchange(Initiate(1))));
        QTest::qWait(1700);
        QVERIFY(Granted(honest.Exchange(Command0(2))));
    }

    // A peer that sends requests and never reads its replies: the server stops reading it once
    // more than 64 KiB wait for it, never queues much more, and closes it after the full wait.
    // Another client is served all along.
    void neverReadingPeerClosed()
    {
        hartsim::ConnectionLimits limits;
        limits.fullWait = milliseconds(500);
        QCOMPARE(limits.mostUnsent, std::size_t(64 * 1024));
        ServerThread server(limits);
        QVERIFY(server.Opened());
        Client greedy(true), other(true);
        greedy.SetReceiveBuffer(4096);
        QVERIFY(greedy.Connect(server.Port()));
        QVERIFY(Granted(greedy.Exchange(Initiate(1))));
        QVERIFY(other.Connect(server.Port()));
        QVERIFY(Granted(other.Exchange(Initiate(1))));
        QTRY_VERIFY_WITH_TIMEOUT(server.IsOpen(1) && server.IsOpen(2), 3000);

        QByteArray requests;
        for (int i = 0; i < 300; ++i)
            requests += Command0(i);
        QByteArray pending;
        const auto start = Clock::now();
        while (server.IsOpen(1) && MsSince(start) < 20000) {
            if (pending.isEmpty())
                pending = requests;
            const qint64 sent = greedy.SendSome(pending);
            if (sent < 0)
                break;
            pending.remove(0, sent);
            if (sent == 0)
                QTest::qWait(10);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!server.IsOpen(1), 3000);
        QCOMPARE(server.LogLines("its replies are not taken").size(), 1);
        const std::size_t most = server.MostUnsent(1);
        QVERIFY2(most > limits.mostUnsent, QByteArray::number(qulonglong(most)).constData());
        QVERIFY2(most <= limits.mostUnsent + hart::hartip::MaxMessageSize,
                 QByteArray::number(qulonglong(most)).constData());
        QVERIFY(server.IsOpen(2));
        QVERIFY(Granted(other.Exchange(Command0(2))));
    }

    void politeBesideFlood_data()
    {
        QTest::addColumn<bool>("tcp");
        QTest::newRow("flood over TCP") << true;
        QTest::newRow("flood over UDP") << false;
    }

    // One peer sends requests without pause (and takes its replies); a polite client is still
    // answered within 200 ms every time.
    void politeBesideFlood()
    {
        QFETCH(bool, tcp);
        ServerThread server;
        QVERIFY(server.Opened());
        Client flooder(tcp), polite(true);
        QVERIFY(flooder.Connect(server.Port()) && polite.Connect(server.Port()));
        QVERIFY(Granted(flooder.Exchange(Initiate(1))));
        QVERIFY(Granted(polite.Exchange(Initiate(1))));

        std::atomic<bool> stop{false};
        std::atomic<qint64> flooded{0};
        std::thread flood([&] {
            const QByteArray request = Command0(7);
            QByteArray batch;
            for (int i = 0; i < 300; ++i)
                batch += request;
            QByteArray pending;
            while (!stop) {
                if (pending.isEmpty())
                    pending = tcp ? batch : request;
                const qint64 sent = flooder.SendSome(pending);
                if (sent < 0)
                    return;
                pending.remove(0, sent);
                flooded += flooder.Discard();
                if (sent == 0)
                    std::this_thread::sleep_for(milliseconds(1));
            }
        });
        // Let the flood build up first.
        const auto start = Clock::now();
        while (flooded < 10000 && MsSince(start) < 3000)
            QTest::qWait(10);
        qint64 slowest = 0;
        int answered = 0;
        for (int i = 0; i < 20; ++i) {
            const auto t = Clock::now();
            if (Granted(polite.Exchange(Command0(100 + i))))
                ++answered;
            slowest = std::max(slowest, MsSince(t));
        }
        stop = true;
        flood.join();
        QVERIFY2(flooded >= 10000, "the flood never got going");
        QCOMPARE(answered, 20);
        QVERIFY2(slowest <= 200, QByteArray::number(slowest).constData());
    }
};

QTEST_GUILESS_MAIN(TestSimHartIpLimits)
#include "tst_sim_hartip_limits.moc"
