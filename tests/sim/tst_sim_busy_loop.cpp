// hart-sim on a busy loop, over a real pseudo-terminal: burst frames and their timing,
// collisions, a second master, a modem's echo and delayed responses.
#include "sim_process.h"

#include <QtTest>

#include <chrono>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int ReplyTimeoutMs = 3000;

QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(text);
}

char Xor(const QByteArray &bytes)
{
    char sum = 0;
    for (char b : bytes)
        sum ^= b;
    return sum;
}

// A long-frame request from the primary master to the default device, five preambles.
QByteArray Request(int command, const QByteArray &data = {})
{
    const QByteArray body = Hex("82 A6 7C 03 14 39") + char(command) + char(data.size()) + data;
    return QByteArray(5, char(0xFF)) + body + Xor(body);
}

// A whole frame with a good checksum among the bytes heard.
struct Frame
{
    qsizetype delimiterAt = 0;
    qsizetype end = 0; // one past the checksum
    int delimiter = 0;
    QByteArray address;
    int command = 0;
    QByteArray data; // after the byte count (a reply's status bytes first)

    bool Primary() const { return (quint8(address[0]) & 0x80) != 0; }
    bool BurstBit() const { return (quint8(address[0]) & 0x40) != 0; }
    int Code() const { return data.isEmpty() ? -1 : quint8(data[0]); }
};

// Every whole frame (at least two FF, a delimiter 01, 02, 06 or their long forms, a matching
// checksum) in the bytes, in order.
std::vector<Frame> Frames(const QByteArray &bytes)
{
    std::vector<Frame> frames;
    for (qsizetype d = 2; d < bytes.size(); ++d) {
        const int delimiter = quint8(bytes[d]);
        if ((delimiter & 0x7F) < 1 || ((delimiter & 0x7F) != 1 && (delimiter & 0x7F) != 2
                                       && (delimiter & 0x7F) != 6)
            || quint8(bytes[d - 1]) != 0xFF || quint8(bytes[d - 2]) != 0xFF)
            continue;
        const qsizetype addressLength = (delimiter & 0x80) ? 5 : 1;
        const qsizetype countAt = d + 1 + addressLength + 1;
        if (countAt >= bytes.size())
            continue;
        const qsizetype end = countAt + 1 + quint8(bytes[countAt]) + 1;
        if (end > bytes.size() || Xor(bytes.mid(d, end - 1 - d)) != bytes[end - 1])
            continue;
        frames.push_back({d, end, delimiter, bytes.mid(d + 1, addressLength),
                          quint8(bytes[countAt - 1]), bytes.mid(countAt + 1, quint8(bytes[countAt]))});
        d = end - 1;
    }
    return frames;
}

std::vector<Frame> Bursts(const std::vector<Frame> &frames)
{
    std::vector<Frame> bursts;
    for (const Frame &f : frames)
        if (f.delimiter == 0x81)
            bursts.push_back(f);
    return bursts;
}

// The master's side of the simulator's pty: the bytes heard and when each came.
class Master
{
public:
    explicit Master(const QString &path)
    {
        m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios t{};
        if (m_fd >= 0 && tcgetattr(m_fd, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(m_fd, TCSANOW, &t);
        }
    }
    ~Master()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Master(const Master &) = delete;
    Master &operator=(const Master &) = delete;

    bool IsOpen() const { return m_fd >= 0; }

    bool Send(const QByteArray &bytes)
    {
        return ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // Reads until done(heard) holds or timeoutMs has passed; whether done holds.
    template <typename Done>
    bool ReadUntil(Done done, int timeoutMs)
    {
        const auto deadline = Clock::now() + milliseconds(timeoutMs);
        while (!done(m_heard)) {
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0 || !(p.revents & POLLIN))
                continue;
            char buffer[512];
            const auto n = ::read(m_fd, buffer, sizeof buffer);
            for (ssize_t i = 0; i < n; ++i)
                m_at.push_back(Clock::now());
            if (n > 0)
                m_heard.append(buffer, n);
        }
        return true;
    }

    void ReadFor(int ms)
    {
        ReadUntil([](const QByteArray &) { return false; }, ms);
    }

    const QByteArray &Heard() const { return m_heard; }
    // When the byte at `index` was heard.
    Clock::time_point At(qsizetype index) const { return m_at[std::size_t(index)]; }

private:
    int m_fd = -1;
    QByteArray m_heard;
    std::vector<Clock::time_point> m_at;
};

qint64 MsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<milliseconds>(to - from).count();
}

QString Describe(const std::vector<Frame> &frames)
{
    QStringList kinds;
    for (const Frame &f : frames)
        kinds << QStringLiteral("%1/%2/%3")
                     .arg(f.delimiter, 2, 16, QLatin1Char('0'))
                     .arg(QString::fromLatin1(f.address.left(1).toHex()))
                     .arg(f.command);
    return kinds.join(' ');
}

} // namespace

class SimBusyLoopTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariable("HART_SIM").isEmpty(), "HART_SIM is not set");
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stdoutHas");
        QTest::newRow("help tells the stretch") << QStringList{"--help"} << 0 << "is stretched to that";
        QTest::newRow("burst of a command it cannot burst") << QStringList{"--burst", "4"} << 2 << "";
        QTest::newRow("burst period not a number") << QStringList{"--burst", "1:x"} << 2 << "";
        QTest::newRow("burst period above an hour") << QStringList{"--burst", "1:3600001"} << 2 << "";
        QTest::newRow("burst without a command") << QStringList{"--burst", ":500"} << 2 << "";
        QTest::newRow("other master period 0") << QStringList{"--other-master", "0"} << 2 << "";
        QTest::newRow("echo takes no value") << QStringList{"--echo=1"} << 2 << "";
        QTest::newRow("delayed response negative") << QStringList{"--delayed-response", "-1"} << 2 << "";
    }

    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, stdoutHas);
        QProcess process;
        process.start(qEnvironmentVariable("HART_SIM"), args);
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitCode(), exitCode);
        QVERIFY(QString::fromLocal8Bit(process.readAllStandardOutput()).contains(stdoutHas));
    }

    // Burst frames come with the period (stretched to the line's minimum), the burst bit set
    // and the master bit alternating.
    void burstFrames_data()
    {
        QTest::addColumn<QString>("burst");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("intervalMs");
        QTest::newRow("command 1 every 500 ms") << "1:500" << 1 << 500;
        QTest::newRow("command 3 every 400 ms") << "3:400" << 3 << 400;
        // 21 bytes (192.5 ms) and the masters' gap of 8 characters (73.3 ms).
        QTest::newRow("100 ms stretched") << "1:100" << 1 << 266;
        // No period: as often as the line allows; 24 bytes (220 ms) and the gap.
        QTest::newRow("command 2 as often as it can") << "2" << 2 << 293;
    }

    void burstFrames()
    {
        QFETCH(QString, burst);
        QFETCH(int, command);
        QFETCH(int, intervalMs);
        testing::SimProcess sim({"--burst", burst});
        QVERIFY(!sim.path().isEmpty());
        Master master(sim.path());
        QVERIFY(master.IsOpen());
        master.ReadUntil([](const QByteArray &b) { return Bursts(Frames(b)).size() >= 5; }, 5000);
        const auto bursts = Bursts(Frames(master.Heard()));
        QVERIFY2(bursts.size() >= 5, qPrintable(master.Heard().toHex(' ')));
        qint64 total = 0;
        for (std::size_t i = 0; i < bursts.size(); ++i) {
            const Frame &f = bursts[i];
            QCOMPARE(f.address.mid(1), Hex("7C 03 14 39"));
            QCOMPARE(quint8(f.address[0]) & 0x3F, 0x26);
            QVERIFY(f.BurstBit());
            QCOMPARE(f.command, command);
            QCOMPARE(f.Code(), 0);
            if (i > 0) {
                QCOMPARE(f.Primary(), !bursts[i - 1].Primary());
                // Frame ends, as they arrive: each frame is the same length.
                const qint64 interval = MsBetween(master.At(bursts[i - 1].end - 1), master.At(f.end - 1));
                QVERIFY2(interval >= intervalMs - 30, qPrintable(QString::number(interval)));
                total += interval;
            }
        }
        const qint64 mean = total / qint64(bursts.size() - 1);
        QVERIFY2(mean <= intervalMs + 40, qPrintable(QString::number(mean)));
    }

    // A request in the gap after a burst frame to the secondary is answered, and a burst frame
    // to the primary follows the reply at once.
    void requestInTheGap()
    {
        testing::SimProcess sim({"--burst", "1:500", "--turnaround", "0"});
        Master master(sim.path());
        QVERIFY(master.IsOpen());
        QVERIFY(master.ReadUntil([](const QByteArray &b) {
            const auto bursts = Bursts(Frames(b));
            return !bursts.empty() && !bursts.back().Primary() && bursts.back().end == b.size();
        }, 3000));
        const qsizetype sentAt = master.Heard().size();
        QVERIFY(master.Send(Request(1)));
        QVERIFY(master.ReadUntil([sentAt](const QByteArray &b) {
            return Frames(b.mid(sentAt)).size() >= 2;
        }, ReplyTimeoutMs));
        const auto frames = Frames(master.Heard().mid(sentAt));
        QCOMPARE(frames[0].delimiter, 0x86);
        QCOMPARE(frames[0].address, Hex("A6 7C 03 14 39"));
        QCOMPARE(frames[0].Code(), 0);
        QCOMPARE(frames[1].delimiter, 0x81);
        QVERIFY(frames[1].Primary());
        // Right after: its first preamble within a few character times of the reply's checksum.
        const qint64 gap = MsBetween(master.At(sentAt + frames[0].end - 1), master.At(sentAt + frames[0].end));
        QVERIFY2(gap < 60, qPrintable(QString::number(gap)));
    }

    // A request sent while a burst frame is on the line is lost, and the frame is cut.
    void collision()
    {
        testing::SimProcess sim({"--burst", "1:500", "--turnaround", "0", "--log"});
        Master master(sim.path());
        QVERIFY(master.IsOpen());
        // The delimiter of a burst frame has come and 15 of its bytes are still to come.
        qsizetype delimiterAt = -1;
        QVERIFY(master.ReadUntil([&delimiterAt](const QByteArray &b) {
            const qsizetype at = b.lastIndexOf(Hex("FF FF 81"));
            if (at < 0 || b.size() - (at + 2) > 4)
                return false;
            delimiterAt = at + 2;
            return true;
        }, 3000));
        QVERIFY(master.Send(Request(1)));
        master.ReadFor(1200);
        const QByteArray heard = master.Heard();
        const auto frames = Frames(heard);
        for (const Frame &f : frames) {
            QVERIFY2(f.delimiterAt != delimiterAt, "the frame on the line was not cut");
            QVERIFY2(f.delimiter != 0x86, "a request that collided was answered");
        }
        // The device goes on bursting.
        QVERIFY(!frames.empty() && frames.back().delimiterAt > delimiterAt);
        QVERIFY(sim.stop() == 0);
        QVERIFY(sim.log().contains("collision"));
    }

    // A second master on a quiet line: its requests (master bit 0) and the replies to them,
    // a period apart.
    void otherMaster()
    {
        testing::SimProcess sim({"--other-master", "600", "--turnaround", "0"});
        Master master(sim.path());
        QVERIFY(master.IsOpen());
        master.ReadUntil([](const QByteArray &b) { return Frames(b).size() >= 6; }, 5000);
        const auto frames = Frames(master.Heard());
        QVERIFY2(frames.size() >= 6, qPrintable(Describe(frames)));
        for (std::size_t i = 0; i + 1 < frames.size(); i += 2) {
            const QByteArray request = master.Heard().mid(frames[i].delimiterAt, frames[i].end - frames[i].delimiterAt);
            QCOMPARE(request.toHex(' '), Hex("82 26 7C 03 14 39 03 00 F5").toHex(' '));
            QCOMPARE(frames[i + 1].delimiter, 0x86);
            QCOMPARE(frames[i + 1].address, Hex("26 7C 03 14 39"));
            QCOMPARE(frames[i + 1].command, 3);
            QCOMPARE(frames[i + 1].Code(), 0);
            if (i > 0) {
                const qint64 interval = MsBetween(master.At(frames[i - 2].end - 1), master.At(frames[i].end - 1));
                QVERIFY2(interval >= 600 - 15, qPrintable(QString::number(interval)));
            }
        }
    }

    // Beside a bursting device the second master takes its turn after a burst frame to the
    // primary; the burst frame after the reply goes to the secondary, which gives the primary
    // the next turn.
    void otherMasterBesideBurst()
    {
        testing::SimProcess sim({"--burst", "1:300", "--other-master", "500", "--turnaround", "0"});
        Master master(sim.path());
        QVERIFY(master.IsOpen());
        const auto requests = [](const QByteArray &b) {
            int n = 0;
            for (const Frame &f : Frames(b))
                n += f.delimiter == 0x82;
            return n;
        };
        master.ReadUntil([&](const QByteArray &b) { return requests(b) >= 3 && Frames(b).back().delimiter == 0x81; }, 6000);
        const auto frames = Frames(master.Heard());
        QVERIFY2(requests(master.Heard()) >= 3, qPrintable(Describe(frames)));
        for (std::size_t i = 0; i < frames.size(); ++i) {
            // Frames follow one another whole: nothing cut, nothing in between.
            if (i > 0)
                QCOMPARE(frames[i].delimiterAt - 5, frames[i - 1].end);
            if (frames[i].delimiter != 0x82 || i == 0 || i + 2 >= frames.size())
                continue;
            const QString around = Describe({frames[i - 1], frames[i], frames[i + 1], frames[i + 2]});
            QVERIFY2(frames[i - 1].delimiter == 0x81 && frames[i - 1].Primary(), qPrintable(around));
            QVERIFY2(frames[i + 1].delimiter == 0x86 && !frames[i + 1].Primary(), qPrintable(around));
            QVERIFY2(frames[i + 2].delimiter == 0x81 && !frames[i + 2].Primary(), qPrintable(around));
        }
    }

    void echo()
    {
        testing::SimProcess sim({"--echo", "--turnaround", "0"});
        Master master(sim.path());
        QVERIFY(master.IsOpen());
        const QByteArray request = Request(1);
        QVERIFY(master.Send(request));
        QVERIFY(master.ReadUntil([](const QByteArray &b) { return Frames(b).size() >= 2; }, ReplyTimeoutMs));
        QCOMPARE(master.Heard().left(request.size()).toHex(' '), request.toHex(' '));
        const auto frames = Frames(master.Heard());
        QCOMPARE(frames[1].delimiter, 0x86);
        QCOMPARE(frames[1].Code(), 0);
    }

    // The first N requests get 33 (delayed response initiated, byte count 2) and are not carried
    // out; then the real reply.
    void delayedResponse_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
    }

    void delayedResponse()
    {
        QFETCH(int, count);
        testing::SimProcess sim({"--delayed-response", QString::number(count), "--turnaround", "0"});
        Master master(sim.path());
        QVERIFY(master.IsOpen());
        const auto exchange = [&master](const QByteArray &request) -> std::optional<Frame> {
            const qsizetype from = master.Heard().size();
            master.Send(request);
            master.ReadUntil([from](const QByteArray &b) { return !Frames(b.mid(from)).empty(); }, ReplyTimeoutMs);
            const auto frames = Frames(master.Heard().mid(from));
            return frames.empty() ? std::nullopt : std::optional<Frame>(frames.front());
        };
        for (int i = 0; i < count; ++i) {
            const auto reply = exchange(Request(19, Hex("0A 0B 0C")));
            QVERIFY(reply);
            QCOMPARE(reply->Code(), 33);
            QCOMPARE(reply->data.size(), 2);
        }
        const auto reply = exchange(Request(16));
        QVERIFY(reply);
        QCOMPARE(reply->Code(), 0);
        QCOMPARE(reply->data.mid(2), Hex("12 34 56")); // the write was not carried out
    }

    // Commands 108 and 109 choose the burst command and turn bursting on and off.
    void burstCommands()
    {
        testing::SimProcess sim({"--turnaround", "0"});
        Master master(sim.path());
        QVERIFY(master.IsOpen());
        const auto exchange = [&master](const QByteArray &request, int frames) {
            const qsizetype from = master.Heard().size();
            master.Send(request);
            master.ReadUntil([from, frames](const QByteArray &b) { return int(Frames(b.mid(from)).size()) >= frames; }, ReplyTimeoutMs);
            return Frames(master.Heard().mid(from));
        };
        auto frames = exchange(Request(108, Hex("04")), 1);
        QCOMPARE(frames.size(), std::size_t(1));
        QCOMPARE(frames[0].Code(), 2); // command 4 cannot be burst
        frames = exchange(Request(108, Hex("02")), 1);
        QCOMPARE(frames.size(), std::size_t(1)); // not bursting yet
        QCOMPARE(frames[0].data, Hex("00 00 02"));
        frames = exchange(Request(109, Hex("01")), 3);
        QVERIFY2(frames.size() >= 3, qPrintable(Describe(frames)));
        QCOMPARE(frames[0].data, Hex("00 00 01"));
        QCOMPARE(frames[1].delimiter, 0x81);
        QVERIFY(frames[1].Primary()); // right after the reply, to the master that got it
        QCOMPARE(frames[1].command, 2);
        QCOMPARE(frames[2].delimiter, 0x81);
        QVERIFY(!frames[2].Primary());
        // Off: the reply, then silence. Sent in a gap, so that it is not lost in a collision.
        master.ReadUntil([](const QByteArray &b) {
            const auto f = Frames(b);
            return !f.empty() && f.back().delimiter == 0x81 && !f.back().Primary() && f.back().end == b.size();
        }, ReplyTimeoutMs);
        frames = exchange(Request(109, Hex("00")), 1);
        QVERIFY(!frames.empty());
        QCOMPARE(frames[0].delimiter, 0x86);
        QCOMPARE(frames[0].data, Hex("00 00 00"));
        const qsizetype after = master.Heard().size();
        master.ReadFor(700);
        QVERIFY2(Frames(master.Heard().mid(after)).empty(), qPrintable(master.Heard().mid(after).toHex(' ')));
    }
};

QTEST_GUILESS_MAIN(SimBusyLoopTest)
#include "tst_sim_busy_loop.moc"
