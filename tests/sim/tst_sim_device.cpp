// End-to-end tests of hart-sim: a master's view over a real pseudo-terminal.
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Upper bound on the wait for one reply frame; WaitReply uses it by default, and the stream and
// flood tests use it for their first read.
constexpr int ReplyTimeoutMs = 3000;
// Length of the window in which nothing, or nothing more, may arrive. The silence, stream, fault
// and multidrop tests use it to check that the device stays quiet.
constexpr int SilenceMs = 300;

// QByteArray::fromHex skips characters that are not hex digits, so the spaced-out byte lists used
// throughout read as plain bytes.
QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Long address of the default device. The high bit of its first byte is the master bit, which
// ShortRequest's address byte also carries.
const QByteArray DeviceAddress = Hex("A6 7C 03 14 39");
// Only the master bit is set. The reads and silence rows show that the device answers command 11
// here but ignores command 1 sent to this address.
const QByteArray Broadcast = Hex("80 00 00 00 00");
const QByteArray DefaultTag = Hex("04 20 C4 C7 2C F4"); // ABCD1234

// Running XOR of every byte, and 0 for an empty array. A request or reply carries this XOR of its
// delimiter through its last data byte as its final byte.
char Xor(const QByteArray &bytes)
{
    char sum = 0;
    for (char b : bytes)
        sum ^= b;
    return sum;
}

// The five FF preambles are added outside the checksum. For ShortRequest(0), for example, 02 ^ 80
// ^ 00 ^ 00 = 82, the last byte of the hand-written request in identityByShortFrame.
QByteArray WithChecksum(const QByteArray &frame)
{
    return QByteArray(5, char(0xFF)) + frame + Xor(frame);
}

// A long-frame request with five preambles.
QByteArray LongRequest(int command, const QByteArray &data = {},
                       const QByteArray &address = DeviceAddress)
{
    // Layout: delimiter 82, a five-byte address, the command, a one-byte count and the data. The
    // count is a single char, so data must stay below 256 bytes.
    return WithChecksum(Hex("82") + address + char(command) + char(data.size()) + data);
}

// A short-frame request with five preambles; addressByte holds master bit and poll address.
QByteArray ShortRequest(int command, int addressByte = 0x80, const QByteArray &data = {})
{
    // Layout: delimiter 02, one address byte, the command, the count and the data. The default
    // 0x80 is the primary master at poll address 0.
    return WithChecksum(Hex("02") + char(addressByte) + char(command) + char(data.size()) + data);
}

// A reply frame found among received bytes.
struct Reply
{
    // Found by walking back over every contiguous FF before the delimiter. Noise that ends in FF
    // would therefore be counted as preamble, which is why faultGarbage checks the last noise
    // byte.
    qsizetype begin = 0;     // first of its preambles
    qsizetype preambles = 0; // FF bytes right before the delimiter
    // Index into the bytes searched, so it equals the whole length when the reply is the only
    // thing received after a Clear.
    qsizetype end = 0;       // one past the checksum
    // Holds the delimiter through the checksum. FindReply keeps the frame even when its checksum
    // is wrong.
    QByteArray frame;        // delimiter to checksum
    bool checksumOk = false;
    // The first status byte after the count, left at -1 when the count is below 2. status is the
    // second status byte, left at -1 in the same case.
    int code = -1;
    int status = -1;
};

// The first complete reply (at least two FF, then 06 or 86) in bytes.
std::optional<Reply> FindReply(const QByteArray &bytes)
{
    // Starts at 2 so that the two bytes before a candidate delimiter always exist.
    for (qsizetype d = 2; d < bytes.size(); ++d) {
        const auto delimiter = quint8(bytes[d]);
        // Only the reply delimiters 06 and 86 count, and only after at least two FF. Request
        // delimiters 02 and 82 are skipped, as is any lone FF.
        if ((delimiter != 0x06 && delimiter != 0x86) || quint8(bytes[d - 1]) != 0xFF
            || quint8(bytes[d - 2]) != 0xFF)
            continue;
        // A long frame has its five address bytes and the command after the delimiter, so the
        // count sits at d+7. A short frame has one address byte and the command, so the count sits
        // at d+3.
        const qsizetype countAt = d + (delimiter == 0x86 ? 7 : 3);
        // The first delimiter whose frame is still incomplete ends the search with nullopt, so a
        // reply still arriving reads as no reply yet and ReadUntil keeps waiting. Later delimiters
        // are not tried.
        if (countAt >= bytes.size())
            return std::nullopt;
        // The count byte, then that many data bytes, then the checksum. For LongRequest(16):
        // delimiter at 5, count at 12 holding 5, end = 12 + 1 + 5 + 1 = 19.
        const qsizetype end = countAt + 1 + quint8(bytes[countAt]) + 1;
        if (end > bytes.size())
            return std::nullopt;
        Reply r;
        r.begin = d;
        // Counts every FF directly before the delimiter, including extra preambles such as the 7
        // or 20 set in responsePreambles.
        while (r.begin > 0 && quint8(bytes[r.begin - 1]) == 0xFF)
            --r.begin;
        r.preambles = d - r.begin;
        r.end = end;
        r.frame = bytes.mid(d, end - d);
        // Compares the XOR of the delimiter through the last data byte with the final byte. A
        // reply with a bad checksum is still returned so that the tests can inspect it.
        r.checksumOk = Xor(r.frame.chopped(1)) == r.frame.back();
        // A reply with a count below 2 carries no status bytes, so code and status stay -1.
        if (quint8(bytes[countAt]) >= 2) {
            r.code = quint8(bytes[countAt + 1]);
            r.status = quint8(bytes[countAt + 2]);
        }
        return r;
    }
    return std::nullopt;
}

// True when any two adjacent bytes are both FF; false for empty or one-byte input. The fault tests
// use it to show that noise or flood bytes can never look like the start of a frame.
bool HasPreamblePair(const QByteArray &bytes)
{
    for (qsizetype i = 1; i < bytes.size(); ++i)
        if (quint8(bytes[i]) == 0xFF && quint8(bytes[i - 1]) == 0xFF)
            return true;
    return false;
}

// Compares a reply with the expected bytes from the delimiter to the last data byte, and
// checks five preambles and a good checksum; an empty text when everything holds.
QString Mismatch(const std::optional<Reply> &reply, const QByteArray &expected,
                 qsizetype preambles = 5)
{
    // The checks run in this order and the first one that fails is reported. An empty string means
    // the reply matched in full.
    if (!reply)
        return QStringLiteral("no reply");
    // The expected bytes leave out the checksum, so the checksum is dropped before comparing and
    // checked on its own below.
    if (reply->frame.chopped(1) != expected)
        return QStringLiteral("reply %1, expected %2 and a checksum")
            .arg(QString::fromLatin1(reply->frame.toHex(' ')),
                 QString::fromLatin1(expected.toHex(' ')));
    if (!reply->checksumOk)
        return QStringLiteral("wrong checksum");
    // The default of 5 matches the device's usual preamble count. responsePreambles compares
    // counts itself instead.
    if (reply->preambles != preambles)
        return QStringLiteral("%1 preambles").arg(reply->preambles);
    return {};
}

// A running hart-sim and its pty slave, opened and set raw as a master opens its serial port.
class Sim
{
public:
    // A Sim owns a child process and a file descriptor, so it cannot be copied. The destructor
    // releases both.
    Sim() = default;
    Sim(const Sim &) = delete;
    Sim &operator=(const Sim &) = delete;
    // Closes the pty first, then asks the process to terminate. If the process has not finished
    // after 3 s, it is killed and awaited for another 3 s.
    ~Sim()
    {
        Close();
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000)) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }

    // Starts hart-sim (with --turnaround 0 unless a timing is given) and opens its slave.
    bool Start(QStringList args = {})
    {
        // Without --turnaround 0 every exchange would wait out the device's default turnaround. A
        // test that passes --turnaround or --late keeps its own timing; contains matches whole
        // list entries only.
        if (!args.contains("--turnaround") && !args.contains("--late"))
            args << "--turnaround" << "0";
        // stderr is forwarded to the test's own stderr, so stdout carries only what the test
        // reads, starting with the path line.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(qEnvironmentVariable("HART_SIM"), args);
        if (!m_process.waitForStarted(5000))
            return false;
        // Waits up to 5 s in total for the first full line on stdout, and fails the start if none
        // comes.
        const auto deadline = Clock::now() + milliseconds(5000);
        while (!m_process.canReadLine()) {
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || !m_process.waitForReadyRead(int(left.count())))
                return false;
        }
        // The first stdout line is the path of the pty slave. servesASerialDevice shows that with
        // --device it is the device path instead.
        m_path = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        // O_NONBLOCK keeps write and read from stalling, since Send and ReadUntil wait with poll
        // themselves. O_NOCTTY keeps the pty from becoming the test's controlling terminal.
        m_fd = ::open(m_path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return false;
        termios t{};
        if (tcgetattr(m_fd, &t) != 0)
            return false;
        // Clearing the input, output and local flags turns off every translation and echo, so
        // bytes pass through unchanged.
        t.c_iflag = 0;
        t.c_oflag = 0;
        t.c_lflag = 0;
        // 8 data bits with odd parity, receiver enabled, modem lines ignored, at 1200 baud in both
        // directions.
        t.c_cflag = CS8 | PARENB | PARODD | CREAD | CLOCAL;
        // With VMIN 1 and VTIME 0 a read returns as soon as one byte is available.
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        cfsetispeed(&t, B1200);
        cfsetospeed(&t, B1200);
        return tcsetattr(m_fd, TCSANOW, &t) == 0;
    }

    // Gives tests direct access for signalling the process, checking its state or waiting for its
    // exit.
    QProcess &Process() { return m_process; }
    const QString &Path() const { return m_path; }

    // Can be called more than once: the descriptor is reset to -1 after closing, so the
    // destructor's call does nothing after an earlier one.
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // Loops over partial writes on the non-blocking descriptor. When write takes nothing, it polls
    // up to 50 ms for room, and it gives up after 2 s in total.
    bool Send(const QByteArray &bytes)
    {
        qsizetype done = 0;
        const auto deadline = Clock::now() + milliseconds(2000);
        while (done < bytes.size() && Clock::now() < deadline) {
            const auto n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0) {
                done += n;
            } else {
                pollfd p{m_fd, POLLOUT, 0};
                ::poll(&p, 1, 50);
            }
        }
        // Stamped after the last write returns, even when the write failed. timing measures the
        // device's delay from this moment.
        m_sentAt = Clock::now();
        // True only when every byte was written.
        return done == bytes.size();
    }

    // Reads until done(received) holds or timeoutMs has passed; whether done holds.
    template <typename Done>
    bool ReadUntil(Done done, int timeoutMs)
    {
        // done is checked before every read. If it already holds, ReadUntil returns true at once
        // without reading.
        const auto deadline = Clock::now() + milliseconds(timeoutMs);
        while (!done(m_received)) {
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{m_fd, POLLIN, 0};
            // A poll timeout or interruption just goes round again, and the deadline check above
            // ends the loop.
            if (::poll(&p, 1, int(left.count())) <= 0)
                continue;
            if (p.revents & POLLIN) {
                char buffer[4096];
                // A single read takes whatever is buffered, up to 4096 bytes. Arrivals therefore
                // count bytes per read, not per byte.
                const auto n = ::read(m_fd, buffer, sizeof buffer);
                if (n > 0) {
                    m_received.append(buffer, n);
                    // One entry per read, stamped with the current time and the number of bytes
                    // the read brought.
                    m_arrivals.push_back({Clock::now(), int(n)});
                    continue;
                }
            }
            // When the simulator closes its side, as in faultVanish, reading stops at once and the
            // result is whether done holds on what arrived. m_hungUp stays set from then on.
            if (p.revents & (POLLHUP | POLLERR)) {
                m_hungUp = true;
                return done(m_received);
            }
        }
        return true;
    }

    // Forgets what was received so far.
    void Clear()
    {
        // Drops both the bytes and their arrival times, so offsets in Received and the timings in
        // Arrivals count from the next request. m_hungUp is not reset.
        m_received.clear();
        m_arrivals.clear();
    }

    // Waits until FindReply sees a complete reply, then returns the first one, or nullopt on
    // timeout.
    std::optional<Reply> WaitReply(int timeoutMs = ReplyTimeoutMs)
    {
        ReadUntil([](const QByteArray &b) { return FindReply(b).has_value(); }, timeoutMs);
        return FindReply(m_received);
    }

    // Clearing first makes the reply's begin count from the first byte this request caused. A
    // failed send yields nullopt without waiting.
    std::optional<Reply> Exchange(const QByteArray &request)
    {
        Clear();
        if (!Send(request))
            return std::nullopt;
        return WaitReply();
    }

    // Everything that arrives within ms.
    QByteArray ReadFor(int ms)
    {
        // The condition never holds, so this reads for the full time unless the line hangs up. It
        // returns everything since the last Clear, not only what came in this window.
        ReadUntil([](const QByteArray &) { return false; }, ms);
        return m_received;
    }

    const QByteArray &Received() const { return m_received; }
    // Time of each read and the number of bytes it brought.
    const std::vector<std::pair<Clock::time_point, int>> &Arrivals() const { return m_arrivals; }
    // Time of the last Send, measured on the steady clock just like Arrivals.
    Clock::time_point SentAt() const { return m_sentAt; }
    bool HungUp() const { return m_hungUp; }

private:
    QProcess m_process;
    QString m_path;
    int m_fd = -1;
    QByteArray m_received;
    std::vector<std::pair<Clock::time_point, int>> m_arrivals;
    // Remains the clock's epoch until the first Send.
    Clock::time_point m_sentAt;
    bool m_hungUp = false;
};

// Whole milliseconds, truncated. The tests leave a few milliseconds of slack on their bounds for
// this.
qint64 MsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<milliseconds>(to - from).count();
}

} // namespace

// Drives hart-sim as a master: identity, reads, writes, response codes, silence, faults.
class SimDeviceTest : public QObject
{
    Q_OBJECT

private slots:
    // Every test starts the executable named by HART_SIM, so the run stops here when the variable
    // is empty.
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariable("HART_SIM").isEmpty(), "HART_SIM is not set");
    }

    // Accepted arguments exit 0 and rejected ones exit 2. An empty stdoutHas always matches,
    // because every string contains the empty string.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stdoutHas");

        QTest::newRow("help") << QStringList{"--help"} << 0 << "--vanish-after";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << "";
        QTest::newRow("turnaround above 257") << QStringList{"--turnaround", "258"} << 2 << "";
        QTest::newRow("tag of 9 characters") << QStringList{"--tag", "ABCDEFGHI"} << 2 << "";
        QTest::newRow("value missing") << QStringList{"--garbage"} << 2 << "";
        QTest::newRow("help names --multidrop") << QStringList{"--help"} << 0 << "--multidrop N";
        // The multidrop count must be at least 1 and below 16, going by this row and the next.
        QTest::newRow("multidrop 0") << QStringList{"--multidrop", "0"} << 2 << "";
        QTest::newRow("multidrop 16") << QStringList{"--multidrop", "16"} << 2 << "";
        // Devices take consecutive poll addresses, as multidropLine shows with addresses 0 to 2.
        // From 14, three devices would need an address past 15, so this is refused.
        QTest::newRow("multidrop past poll address 15")
            << QStringList{"--poll-address", "14", "--multidrop", "3"} << 2 << "";
    }

    // Runs the simulator to completion with a 5 s limit. The NormalExit check keeps a crash from
    // passing as exit code 2.
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, stdoutHas);
        QProcess process;
        process.start(qEnvironmentVariable("HART_SIM"), args);
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        QVERIFY(QString::fromLocal8Bit(process.readAllStandardOutput()).contains(stdoutHas));
    }

    // Ten preambles and a short command 0 to poll address 0 from the primary master. Comparing
    // everything received checks that the reply has exactly five preambles and copies the address
    // byte 80.
    void identityByShortFrame()
    {
        Sim sim;
        QVERIFY(sim.Start());
        QVERIFY(sim.Send(Hex("FF FF FF FF FF FF FF FF FF FF 02 80 00 00 82")));
        QVERIFY(sim.WaitReply());
        QCOMPARE(sim.Received().toHex(' '),
                 Hex("FF FF FF FF FF 06 80 00 0E 00 00 FE 66 7C 05 05 02 07 08 00 03 14 39 4F")
                     .toHex(' '));
    }

    // Three devices on one line: each answers its own short and long address, one at a time.
    void multidropLine()
    {
        Sim sim;
        // Fixing the process value makes the loop currents in the command 2 replies exact.
        QVERIFY(sim.Start({"--multidrop", "3", "--pv", "20"}));
        for (int i = 0; i < 3; ++i) {
            // Each device differs from the next only in the last byte of its long address.
            const QByteArray address = Hex("A6 7C 03 14") + char(0x39 + i);
            // The identity data carries the same last byte, going by the expected bytes.
            const QByteArray identity = Hex("FE 66 7C 05 05 02 07 08 00 03 14") + char(0x39 + i);
            QString m = Mismatch(sim.Exchange(ShortRequest(0, 0x80 | i)),
                                 Hex("06") + char(0x80 | i) + Hex("00 0E 00 00") + identity);
            QVERIFY2(m.isEmpty(), qPrintable(QStringLiteral("device %1 short: %2").arg(i).arg(m)));
            // Loop current: 12 mA at poll address 0, 4 mA elsewhere; 50 % of range in both.
            const QByteArray current = Hex(i == 0 ? "41 40 00 00" : "40 80 00 00");
            // Command 2 at each device's long address; only the current part depends on the poll
            // address.
            m = Mismatch(sim.Exchange(LongRequest(2, {}, address)),
                         Hex("86") + address + Hex("02 0A 00 00") + current + Hex("42 48 00 00"));
            QVERIFY2(m.isEmpty(), qPrintable(QStringLiteral("device %1 long: %2").arg(i).arg(m)));
        }
        // Exactly one reply to each request, nothing from the others.
        sim.Clear();
        // Poll address 1 belongs to the second device. Counting five FF followed by 06 in
        // everything heard shows that exactly one reply came.
        QVERIFY(sim.Send(ShortRequest(0, 0x81)));
        QVERIFY(sim.WaitReply());
        QCOMPARE(sim.ReadFor(SilenceMs).count(Hex("FF FF FF FF FF 06")), 1);
        sim.Clear();
        QVERIFY(sim.Send(ShortRequest(0, 0x83)));
        // No device sits at poll address 3, so nothing at all may arrive.
        QCOMPARE(sim.ReadFor(SilenceMs), QByteArray());
    }

    void reads_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("request");
        // Preambles and checksum are left out; Mismatch checks those separately.
        QTest::addColumn<QByteArray>("reply"); // delimiter to last data byte

        // A fixed process value makes every reply below repeatable. Without it the value moves, as
        // processValueMoves shows.
        const QStringList held{"--pv", "10"}; // 25 % of the default 0-40 kPa range
        const QByteArray identity = Hex("FE 66 7C 05 05 02 07 08 00 03 14 39");

        QTest::newRow("0 long") << held << LongRequest(0) << Hex("86 A6 7C 03 14 39 00 0E 00 00") + identity;
        // Address byte 00 is the secondary master, and the reply copies it.
        QTest::newRow("0 short, secondary master")
            << held << ShortRequest(0, 0x00) << Hex("06 00 00 0E 00 00") + identity;
        // 0xC0 sets both the master and burst bits. The reply copies only the master bit, as 80.
        QTest::newRow("0 short, burst bit ignored and not copied")
            << held << ShortRequest(0, 0xC0) << Hex("06 80 00 0E 00 00") + identity;
        // The option moves the device to poll address 3, and the reply copies the address byte 83.
        QTest::newRow("0 short at the poll address of the option")
            << QStringList{"--poll-address", "3"} << ShortRequest(0, 0x83)
            << Hex("06 83 00 0E 00 00") + identity;
        QTest::newRow("1") << held << LongRequest(1)
                           << Hex("86 A6 7C 03 14 39 01 07 00 00 0C 41 20 00 00");
        // With the master bit clear in the long address, the reply copies that address unchanged.
        QTest::newRow("1 secondary master")
            << held << LongRequest(1, {}, Hex("26 7C 03 14 39"))
            << Hex("86 26 7C 03 14 39 01 07 00 00 0C 41 20 00 00");
        // E6 differs from the default A6 only in the burst bit, and the reply carries A6.
        QTest::newRow("1 burst bit ignored") << held << LongRequest(1, {}, Hex("E6 7C 03 14 39"))
                                             << Hex("86 A6 7C 03 14 39 01 07 00 00 0C 41 20 00 00");
        QTest::newRow("2") << held << LongRequest(2)
                           << Hex("86 A6 7C 03 14 39 02 0A 00 00 41 00 00 00 41 C8 00 00");
        QTest::newRow("3") << held << LongRequest(3)
                           << Hex("86 A6 7C 03 14 39 03 0B 00 00 41 00 00 00 0C 41 20 00 00");
        QTest::newRow("2 below the range: current saturated")
            << QStringList{"--pv", "-20"} << LongRequest(2)
            << Hex("86 A6 7C 03 14 39 02 0A 00 04 40 73 33 33 C2 48 00 00");
        QTest::newRow("1 beyond the sensor limits")
            << QStringList{"--pv", "300"} << LongRequest(1)
            << Hex("86 A6 7C 03 14 39 01 07 00 05 0C 43 96 00 00");
        // Command 11 addresses the device by tag as its data, and the reply holds the same
        // identity bytes as command 0.
        QTest::newRow("11 at its long address")
            << held << LongRequest(11, DefaultTag) << Hex("86 A6 7C 03 14 39 0B 0E 00 00") + identity;
        QTest::newRow("11 at the broadcast address")
            << held << LongRequest(11, DefaultTag, Broadcast)
            << Hex("86 80 00 00 00 00 0B 0E 00 00") + identity;
        QTest::newRow("12") << held << LongRequest(12)
                            << Hex("86 A6 7C 03 14 39 0C 1A 00 00 4C 93 55 30 15 05 12 04 12 15 34 D5"
                                   " 48 58 14 48 13 93 34 95 14 15 28 20");
        QTest::newRow("13") << held << LongRequest(13)
                            << Hex("86 A6 7C 03 14 39 0D 17 00 00 04 20 C4 C7 2C F4"
                                   " 41 21 53 4D 54 85 81 83 54 4A 08 20 0F 03 7C");
        QTest::newRow("14") << held << LongRequest(14)
                            << Hex("86 A6 7C 03 14 39 0E 12 00 00 03 14 39 0C 43 7A 00 00"
                                   " C2 C8 00 00 3F 80 00 00");
        QTest::newRow("15") << held << LongRequest(15)
                            << Hex("86 A6 7C 03 14 39 0F 13 00 00 00 00 0C 42 20 00 00 00 00 00 00"
                                   " 3F 00 00 00 00 66");
        QTest::newRow("15 write protected")
            << QStringList{"--write-protect"} << LongRequest(15)
            << Hex("86 A6 7C 03 14 39 0F 13 00 00 00 00 0C 42 20 00 00 00 00 00 00 3F 00 00 00 01 66");
        QTest::newRow("16") << held << LongRequest(16) << Hex("86 A6 7C 03 14 39 10 05 00 00 12 34 56");
        // The long address and the identity in the reply follow the options rather than the
        // defaults, and the tag given by option is what command 11 must match.
        QTest::newRow("identity options, read by tag")
            << QStringList{"--manufacturer", "11", "--device-type", "22", "--device-id", "ABCDEF",
                           "--tag", "pt-101"}
            << LongRequest(11, Hex("41 4B 71 C3 18 20"), Hex("91 22 AB CD EF"))
            << Hex("86 91 22 AB CD EF 0B 0E 00 00 FE 11 22 05 05 02 07 08 00 AB CD EF");
        // The first reply carries a status of 20, and reads then checks that the next reply
        // carries 00.
        QTest::newRow("cold start reported once")
            << QStringList{"--cold-start", "--pv", "10"} << LongRequest(1)
            << Hex("86 A6 7C 03 14 39 01 07 00 20 0C 41 20 00 00");
    }

    // Each row starts a fresh simulator, so no state carries over between rows.
    void reads()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        Sim sim;
        QVERIFY(sim.Start(args));
        const auto answer = sim.Exchange(request);
        const QString mismatch = Mismatch(answer, reply);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        // Sends the same request again to show that the cold-start flag was cleared after the
        // first report.
        if (args.contains("--cold-start")) {
            const auto second = sim.Exchange(request);
            QVERIFY(second);
            QCOMPARE(second->status, 0x00);
        }
    }

    // Write and read back share one simulator, so the write's effect is visible to the read. An
    // empty read column checks the write reply only.
    void writeReadBack_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("write");
        QTest::addColumn<QByteArray>("writeReply"); // delimiter to last data byte
        QTest::addColumn<QByteArray>("read");       // empty: nothing to read back
        QTest::addColumn<QByteArray>("readReply");

        const QStringList held{"--pv", "10"};
        const QByteArray message = Hex("50 54 D4 80 D1 53 4C 11 C5 80 64 8F 36 05 08 16 03 41 4D 41"
                                       " 52 82 08 20");
        const QByteArray tagDescriptorDate = Hex("19 4B 77 82 08 20 38 55 E0 10 54 C3 48 94 14 3D"
                                                 " 28 20 08 07 74");
        const QByteArray range100To20 = Hex("0C 42 C8 00 00 41 A0 00 00");
        const QByteArray head = Hex("86 A6 7C 03 14 39");

        // Command 17 writes the message and command 12 must return the same 24 bytes.
        QTest::newRow("17 message, read by 12")
            << held << LongRequest(17, message) << head + Hex("11 1A 00 00") + message
            << LongRequest(12) << head + Hex("0C 1A 00 00") + message;
        QTest::newRow("18 tag descriptor date, read by 13")
            << held << LongRequest(18, tagDescriptorDate) << head + Hex("12 17 00 00") + tagDescriptorDate
            << LongRequest(13) << head + Hex("0D 17 00 00") + tagDescriptorDate;
        // After command 18 changes the tag, command 11 at the broadcast address is answered for
        // the written tag.
        QTest::newRow("18 tag, found by 11 at the broadcast address")
            << held << LongRequest(18, tagDescriptorDate) << head + Hex("12 17 00 00") + tagDescriptorDate
            << LongRequest(11, Hex("19 4B 77 82 08 20"), Broadcast)
            << Hex("86 80 00 00 00 00 0B 0E 00 00 FE 66 7C 05 05 02 07 08 00 03 14 39");
        QTest::newRow("19 final assembly number, read by 16")
            << held << LongRequest(19, Hex("83 EC BD")) << head + Hex("13 05 00 00 83 EC BD")
            << LongRequest(16) << head + Hex("10 05 00 00 83 EC BD");
        QTest::newRow("34 damping, read by 15")
            << held << LongRequest(34, Hex("3F C0 00 00")) << head + Hex("22 06 00 00 3F C0 00 00")
            << LongRequest(15)
            << head + Hex("0F 13 00 00 00 00 0C 42 20 00 00 00 00 00 00 3F C0 00 00 00 66");
        QTest::newRow("35 range, read by 15")
            << QStringList{"--pv", "60"} << LongRequest(35, range100To20) << head + Hex("23 0B 00 00") + range100To20
            << LongRequest(15)
            << head + Hex("0F 13 00 00 00 00 0C 42 C8 00 00 41 A0 00 00 3F 00 00 00 00 66");
        QTest::newRow("35 range, read by 2")
            << QStringList{"--pv", "60"} << LongRequest(35, range100To20)
            << head + Hex("23 0B 00 00") + range100To20
            << LongRequest(2) << head + Hex("02 0A 00 00 41 40 00 00 42 48 00 00");
        QTest::newRow("35 range in psi, read by 15 in kPa")
            << held << LongRequest(35, Hex("06 41 20 00 00 00 00 00 00"))
            << head + Hex("23 0B 00 00 06 41 20 00 00 00 00 00 00")
            << LongRequest(15)
            << head + Hex("0F 13 00 00 00 00 0C 42 89 E5 28 00 00 00 00 3F 00 00 00 00 66");
        QTest::newRow("35 span too small is taken with a warning")
            << held << LongRequest(35, Hex("0C 41 28 00 00 41 20 00 00"))
            << head + Hex("23 0B 0E 00 0C 41 28 00 00 41 20 00 00")
            << LongRequest(15)
            << head + Hex("0F 13 00 00 00 00 0C 41 28 00 00 41 20 00 00 3F 00 00 00 00 66");
        // The write is refused with count 2, and the read back matches the default range in the
        // plain command 15 row, so nothing was changed.
        QTest::newRow("35 lower range value too high is refused")
            << held << LongRequest(35, Hex("0C 42 C8 00 00 43 82 00 00")) << head + Hex("23 02 09 00")
            << LongRequest(15)
            << head + Hex("0F 13 00 00 00 00 0C 42 20 00 00 00 00 00 00 3F 00 00 00 00 66");
        // The status byte 08 appears in both the write reply and the read, and the command 2
        // current equals the fixed value written.
        QTest::newRow("40 fixed current, read by 2")
            << held << LongRequest(40, Hex("41 40 00 00")) << head + Hex("28 06 00 08 41 40 00 00")
            << LongRequest(2) << head + Hex("02 0A 00 08 41 40 00 00 41 C8 00 00");
        QTest::newRow("41 self test") << held << LongRequest(41) << head + Hex("29 02 00 00")
                                      << QByteArray() << QByteArray();
        // After a reset, command 1 still returns the value held by --pv.
        QTest::newRow("42 reset") << held << LongRequest(42) << head + Hex("2A 02 00 00")
                                  << LongRequest(1) << head + Hex("01 07 00 00 0C 41 20 00 00");
        QTest::newRow("43 zero, read by 1")
            << held << LongRequest(43) << head + Hex("2B 02 00 00")
            << LongRequest(1) << head + Hex("01 07 00 00 0C 00 00 00 00");
        QTest::newRow("44 unit psi, read by 1")
            << held << LongRequest(44, Hex("06")) << head + Hex("2C 03 00 00 06")
            << LongRequest(1) << head + Hex("01 07 00 00 06 3F B9 A5 F8");
        QTest::newRow("44 unit psi, read by 15")
            << held << LongRequest(44, Hex("06")) << head + Hex("2C 03 00 00 06")
            << LongRequest(15)
            << head + Hex("0F 13 00 00 00 00 06 40 B9 A5 F8 00 00 00 00 3F 00 00 00 00 66");
        QTest::newRow("44 unit psi, read by 3")
            << held << LongRequest(44, Hex("06")) << head + Hex("2C 03 00 00 06")
            << LongRequest(3) << head + Hex("03 0B 00 00 41 00 00 00 06 3F B9 A5 F8");
        QTest::newRow("45 trim at 4 mA") << held << LongRequest(45, Hex("40 83 33 33"))
                                         << head + Hex("2D 06 00 00 40 83 33 33")
                                         << QByteArray() << QByteArray();
        QTest::newRow("46 trim at 20 mA") << held << LongRequest(46, Hex("41 A0 00 00"))
                                          << head + Hex("2E 06 00 00 41 A0 00 00")
                                          << QByteArray() << QByteArray();
        QTest::newRow("47 square root, read by 15")
            << held << LongRequest(47, Hex("01")) << head + Hex("2F 03 00 00 01")
            << LongRequest(15)
            << head + Hex("0F 13 00 00 00 01 0C 42 20 00 00 00 00 00 00 3F 00 00 00 00 66");
        QTest::newRow("47 square root, read by 2")
            << held << LongRequest(47, Hex("01")) << head + Hex("2F 03 00 00 01")
            << LongRequest(2) << head + Hex("02 0A 00 00 41 40 00 00 41 C8 00 00");
        QTest::newRow("49 sensor serial, read by 14")
            << held << LongRequest(49, Hex("00 00 0A")) << head + Hex("31 05 00 00 00 00 0A")
            << LongRequest(14)
            << head + Hex("0E 12 00 00 00 00 0A 0C 43 7A 00 00 C2 C8 00 00 3F 80 00 00");
        // After command 6 to poll address 5, only a short request to 0x85 is answered. The silence
        // rows check that address 0 no longer is.
        QTest::newRow("6 poll address, read by 0 at the new address")
            << held << LongRequest(6, Hex("05")) << head + Hex("06 03 00 00 05")
            << ShortRequest(0, 0x85)
            << Hex("06 85 00 0E 00 00 FE 66 7C 05 05 02 07 08 00 03 14 39");
        // The command 2 current becomes the same bytes that multidropLine expects at a non-zero
        // poll address.
        QTest::newRow("6 poll address, multidrop current by 2")
            << held << LongRequest(6, Hex("05")) << head + Hex("06 03 00 00 05")
            << LongRequest(2) << head + Hex("02 0A 00 00 40 80 00 00 41 C8 00 00");
    }

    // A write that fails stops the row before the read back, and the message says which of the two
    // went wrong.
    void writeReadBack()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, write);
        QFETCH(QByteArray, writeReply);
        QFETCH(QByteArray, read);
        QFETCH(QByteArray, readReply);
        Sim sim;
        QVERIFY(sim.Start(args));
        QString mismatch = Mismatch(sim.Exchange(write), writeReply);
        QVERIFY2(mismatch.isEmpty(), qPrintable("write: " + mismatch));
        if (read.isEmpty())
            return;
        mismatch = Mismatch(sim.Exchange(read), readReply);
        QVERIFY2(mismatch.isEmpty(), qPrintable("read back: " + mismatch));
    }

    void fixedCurrentMode()
    {
        Sim sim;
        QVERIFY(sim.Start({"--pv", "10"}));
        const QByteArray head = Hex("86 A6 7C 03 14 39");
        // Fixing the current sets 08 in the second status byte of the reply.
        QString m = Mismatch(sim.Exchange(LongRequest(40, Hex("41 A0 00 00"))),
                             head + Hex("28 06 00 08 41 A0 00 00"));
        QVERIFY2(m.isEmpty(), qPrintable(m));
        // Every reply carries "loop current fixed" while the mode lasts.
        m = Mismatch(sim.Exchange(LongRequest(16)), head + Hex("10 05 00 08 12 34 56"));
        QVERIFY2(m.isEmpty(), qPrintable(m));
        // A value of 0 ends fixed mode: the reply's second status byte is back to 00.
        m = Mismatch(sim.Exchange(LongRequest(40, Hex("00 00 00 00"))),
                     head + Hex("28 06 00 00 00 00 00 00"));
        QVERIFY2(m.isEmpty(), qPrintable(m));
        // The command 2 current returns to the same bytes as the held reads row for command 2.
        m = Mismatch(sim.Exchange(LongRequest(2)),
                     head + Hex("02 0A 00 00 41 00 00 00 41 C8 00 00"));
        QVERIFY2(m.isEmpty(), qPrintable(m));
        // A device reset leaves the fixed mode too.
        QVERIFY(sim.Exchange(LongRequest(40, Hex("41 40 00 00"))));
        // The reset's own reply still carries 08, and the following read shows fixed mode gone.
        m = Mismatch(sim.Exchange(LongRequest(42)), head + Hex("2A 02 00 08"));
        QVERIFY2(m.isEmpty(), qPrintable(m));
        m = Mismatch(sim.Exchange(LongRequest(2)),
                     head + Hex("02 0A 00 00 41 00 00 00 41 C8 00 00"));
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }

    void processValueMoves()
    {
        // Without --pv the pressure follows a slow sine; current and percent follow it.
        Sim sim;
        QVERIFY(sim.Start());
        const auto reply = sim.Exchange(LongRequest(3));
        QVERIFY(reply && reply->code == 0);
        // Offset 10 skips the delimiter, five address bytes, command, count and two status bytes.
        // The 9 bytes are a four-byte current, one unit byte and a four-byte value, as the "44
        // unit psi, read by 3" row shows.
        const QByteArray data = reply->frame.mid(10, 9);
        // Builds a big-endian 32-bit pattern and copies its bits into a float, which assumes the
        // platform's float uses the same IEEE single format as the frame.
        auto floatAt = [&data](int at) {
            quint32 pattern = 0;
            for (int i = 0; i < 4; ++i)
                pattern = (pattern << 8) | quint8(data[at + i]);
            float value;
            std::memcpy(&value, &pattern, sizeof value);
            return double(value);
        };
        const double current = floatAt(0);
        const double pv = floatAt(5);
        // Accepts 15 to 25 kPa as the range of the moving value.
        QVERIFY2(pv >= 15.0 && pv <= 25.0, qPrintable(QString::number(pv)));
        // With the default 0-40 kPa range the current is 4 + 16 × pv / 40 mA; for example, 20 kPa
        // gives 12 mA. The tolerance is 0.01 mA.
        QVERIFY2(qAbs(current - (4.0 + 16.0 * pv / 40.0)) < 0.01, qPrintable(QString::number(current)));
    }

    // Rows are grouped by the response code they expect. Every such reply must carry only the two
    // status bytes.
    void responseCodes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("code");

        const QStringList none;
        const QStringList protect{"--write-protect"};
        // Registers one row with the simulator arguments, the request and the expected first
        // status byte.
        auto add = [](const char *name, const QStringList &args, const QByteArray &request, int code) {
            QTest::newRow(name) << args << request << code;
        };
        add("6 without data", none, LongRequest(6), 5);
        add("17 with 23 bytes", none, LongRequest(17, QByteArray(23, ' ')), 5);
        add("18 with 20 bytes", none, LongRequest(18, QByteArray(20, ' ')), 5);
        add("19 with 2 bytes", none, LongRequest(19, Hex("01 02")), 5);
        add("34 with 3 bytes", none, LongRequest(34, Hex("3F C0 00")), 5);
        add("35 with 8 bytes", none, LongRequest(35, Hex("0C 42 C8 00 00 41 A0 00")), 5);
        add("40 with 3 bytes", none, LongRequest(40, Hex("41 40 00")), 5);
        add("44 without data", none, LongRequest(44), 5);
        add("45 with 3 bytes", none, LongRequest(45, Hex("40 80 00")), 5);
        add("46 with 3 bytes", none, LongRequest(46, Hex("41 A0 00")), 5);
        add("47 without data", none, LongRequest(47), 5);
        add("49 with 2 bytes", none, LongRequest(49, Hex("03 14")), 5);
        add("59 without data", none, LongRequest(59), 5);

        add("6 poll address 16", none, LongRequest(6, Hex("10")), 2);
        add("44 a temperature unit", none, LongRequest(44, Hex("20")), 2);
        add("47 transfer function 2", none, LongRequest(47, Hex("02")), 2);
        add("35 a temperature unit", none, LongRequest(35, Hex("20 42 C8 00 00 00 00 00 00")), 2);
        add("34 NaN", none, LongRequest(34, Hex("7F A0 00 00")), 2);

        add("34 damping -1 s", none, LongRequest(34, Hex("BF 80 00 00")), 4);
        add("34 damping 40 s", none, LongRequest(34, Hex("42 20 00 00")), 3);
        add("40 at 25 mA", none, LongRequest(40, Hex("41 C8 00 00")), 3);
        add("40 at 2 mA", none, LongRequest(40, Hex("40 00 00 00")), 4);
        add("45 measured 6 mA", none, LongRequest(45, Hex("40 C0 00 00")), 3);
        add("45 measured 2 mA", none, LongRequest(45, Hex("40 00 00 00")), 4);
        add("46 measured 22 mA", none, LongRequest(46, Hex("41 B0 00 00")), 3);
        add("46 measured 18 mA", none, LongRequest(46, Hex("41 90 00 00")), 4);
        add("59 with 21 preambles", none, LongRequest(59, Hex("15")), 3);
        add("59 with 4 preambles", none, LongRequest(59, Hex("04")), 4);

        add("35 lower range value too high", none, LongRequest(35, Hex("0C 42 C8 00 00 43 82 00 00")), 9);
        add("35 lower range value too low", none, LongRequest(35, Hex("0C 42 C8 00 00 C3 16 00 00")), 10);
        add("35 upper range value too high", none, LongRequest(35, Hex("0C 43 96 00 00 00 00 00 00")), 11);
        add("35 upper range value too low", none, LongRequest(35, Hex("0C C3 16 00 00 00 00 00 00")), 12);
        add("35 both out of limits", none, LongRequest(35, Hex("0C 43 96 00 00 C3 16 00 00")), 13);

        add("40 in multidrop mode", QStringList{"--poll-address", "3"}, LongRequest(40, Hex("41 40 00 00")), 11);

        add("6 write protected", protect, LongRequest(6, Hex("01")), 7);
        add("17 write protected", protect, LongRequest(17, QByteArray(24, ' ')), 7);
        add("18 write protected", protect, LongRequest(18, QByteArray(21, ' ')), 7);
        add("19 write protected", protect, LongRequest(19, Hex("01 02 03")), 7);
        add("34 write protected", protect, LongRequest(34, Hex("3F C0 00 00")), 7);
        add("35 write protected", protect, LongRequest(35, Hex("0C 42 C8 00 00 41 A0 00 00")), 7);
        add("40 write protected", protect, LongRequest(40, Hex("41 40 00 00")), 7);
        add("43 write protected", protect, LongRequest(43), 7);
        add("44 write protected", protect, LongRequest(44, Hex("06")), 7);
        add("45 write protected", protect, LongRequest(45, Hex("40 80 00 00")), 7);
        add("46 write protected", protect, LongRequest(46, Hex("41 A0 00 00")), 7);
        add("47 write protected", protect, LongRequest(47, Hex("01")), 7);
        add("49 write protected", protect, LongRequest(49, Hex("03 14 39")), 7);
        add("59 write protected", protect, LongRequest(59, Hex("07")), 7);

        add("command 100", none, LongRequest(100), 64);
        add("command 48 by short frame", none, ShortRequest(48), 64);
    }

    // A fresh simulator per row, so a refused write cannot affect a later row.
    void responseCodes()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, request);
        QFETCH(int, code);
        Sim sim;
        QVERIFY(sim.Start(args));
        const auto reply = sim.Exchange(request);
        QVERIFY(reply);
        QVERIFY(reply->checksumOk);
        QCOMPARE(reply->code, code);
        // Only the two status bytes: byte count 2.
        const qsizetype countAt = quint8(reply->frame[0]) == 0x86 ? 7 : 3;
        QCOMPARE(quint8(reply->frame[countAt]), quint8(2));
        // The frame is the count byte, two status bytes and the checksum past countAt: a long
        // reply is 7 + 4 = 11 bytes, the size faultBusy checks.
        QCOMPARE(reply->frame.size(), countAt + 4);
    }

    void silence_data()
    {
        QTest::addColumn<QStringList>("args");
        // When not empty, this is exchanged first and must be answered, which sets the state that
        // the silent bytes then meet.
        QTest::addColumn<QByteArray>("before"); // a request answered first, if any
        QTest::addColumn<QByteArray>("bytes");  // bytes that must get no answer

        const QByteArray none;
        QByteArray badChecksum = LongRequest(1);
        // Flipping the lowest bit of the checksum leaves the rest of the frame intact.
        badChecksum.back() = char(badChecksum.back() ^ 0x01);
        QByteArray truncated = LongRequest(17, QByteArray(24, 'A'));
        // Dropping the last 5 of the bytes the count promises leaves a frame that starts well but
        // never ends.
        truncated.chop(5);

        QTest::newRow("bad checksum") << QStringList() << none << badChecksum;
        QTest::newRow("foreign device ID") << QStringList() << none << LongRequest(1, {}, Hex("A6 7C 03 14 3A"));
        QTest::newRow("foreign device type") << QStringList() << none << LongRequest(1, {}, Hex("A6 7D 03 14 39"));
        QTest::newRow("foreign manufacturer") << QStringList() << none << LongRequest(1, {}, Hex("A7 7C 03 14 39"));
        QTest::newRow("foreign poll address") << QStringList() << none << ShortRequest(0, 0x81);
        QTest::newRow("1 at the broadcast address") << QStringList() << none << LongRequest(1, {}, Broadcast);
        QTest::newRow("11 with another tag at the broadcast address")
            << QStringList() << none << LongRequest(11, Hex("19 4B 77 82 08 20"), Broadcast);
        QTest::newRow("11 with another tag at its long address")
            << QStringList() << none << LongRequest(11, Hex("19 4B 77 82 08 20"));
        QTest::newRow("11 with a short tag") << QStringList() << none << LongRequest(11, Hex("04 20 C4"));
        QTest::newRow("truncated frame") << QStringList() << none << truncated;
        // A single FF before the delimiter is not enough; at least two are needed.
        QTest::newRow("one preamble only") << QStringList() << none << Hex("00 FF 82 A6 7C 03 14 39 01 00 77");
        // Delimiter 86 is a reply, which the device must not answer even when it carries its own
        // address.
        QTest::newRow("a reply frame") << QStringList() << none
                                       << Hex("FF FF FF 86 A6 7C 03 14 39 01 02 00 00 71");
        // After command 6 moves the device to poll address 5, a short request to 0x80 goes
        // unanswered.
        QTest::newRow("old poll address after 6")
            << QStringList() << LongRequest(6, Hex("05")) << ShortRequest(0, 0x80);
        // After command 18 writes a different tag, command 11 with the default tag is not
        // answered.
        QTest::newRow("old tag after 18")
            << QStringList() << LongRequest(18, QByteArray(21, ' ')) << LongRequest(11, DefaultTag, Broadcast);
        QTest::newRow("other tag from --tag")
            << QStringList{"--tag", "PT-101"} << none << LongRequest(11, DefaultTag, Broadcast);
    }

    // A fresh simulator per row. The before exchange runs ahead of Clear so that its reply is not
    // counted as breaking the silence.
    void silence()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, bytes);
        Sim sim;
        QVERIFY(sim.Start(args));
        if (!before.isEmpty())
            QVERIFY(sim.Exchange(before));
        sim.Clear();
        QVERIFY(sim.Send(bytes));
        QCOMPARE(sim.ReadFor(SilenceMs).toHex(' '), QByteArray());
        // Nothing is left blocking the line: a good request is answered.
        const auto reply = sim.Exchange(LongRequest(16));
        QVERIFY(reply && reply->checksumOk && reply->code == 0);
    }

    void stream_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("byteByByte");
        QTest::addColumn<QList<int>>("commands"); // commands answered, in order

        QByteArray badChecksum = LongRequest(1);
        // Flips a different bit than the silence test does, so that row covers a second bad
        // checksum.
        badChecksum.back() = char(badChecksum.back() ^ 0x40);

        QTest::newRow("two requests back to back")
            << LongRequest(1) + LongRequest(2) << false << QList<int>{1, 2};
        // The false start claims 240 data bytes. The request that follows must still be answered,
        // so the device may not sit waiting for those bytes.
        QTest::newRow("false frame start claiming 240 bytes, then a request")
            << Hex("FF FF 82 A6 7C 03 14 39 01 F0 00 11") + LongRequest(2) << false << QList<int>{2};
        QTest::newRow("bad checksum, then a request") << badChecksum + LongRequest(3) << false << QList<int>{3};
        // The noise includes lone FF bytes and delimiter values that have no preamble pair before
        // them.
        QTest::newRow("noise, then a request")
            << Hex("00 13 FF 55 82 02 FF 06 86 7E") + LongRequest(12) << false << QList<int>{12};
        // 15 extra FF bytes plus the 5 that LongRequest adds make twenty.
        QTest::newRow("twenty preambles") << QByteArray(15, char(0xFF)) + LongRequest(16) << false
                                          << QList<int>{16};
        QTest::newRow("request in single bytes") << LongRequest(13) << true << QList<int>{13};
        QTest::newRow("short and long") << ShortRequest(0) + LongRequest(1) << false << QList<int>{0, 1};
    }

    // Checks that the device answers exactly the listed commands, in order, and sends nothing
    // else.
    void stream()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, byteByByte);
        QFETCH(QList<int>, commands);
        Sim sim;
        QVERIFY(sim.Start());
        if (byteByByte) {
            // A 2 ms pause between bytes makes each byte a separate write, so the device must
            // piece the frame together.
            for (char b : bytes) {
                QVERIFY(sim.Send(QByteArray(1, b)));
                QThread::msleep(2);
            }
        } else {
            QVERIFY(sim.Send(bytes));
        }
        QList<int> answered;
        qsizetype from = 0;
        // Scans forward from the end of the last reply found. Each complete reply adds its command
        // byte, just before the count, and moves from past its checksum.
        sim.ReadUntil([&](const QByteArray &received) {
            while (const auto reply = FindReply(received.mid(from))) {
                const int countAt = quint8(reply->frame[0]) == 0x86 ? 7 : 3;
                answered << quint8(reply->frame[countAt - 1]);
                // reply->end is relative to the slice that starts at from, so it is added to from.
                from += reply->end;
            }
            return answered.size() >= commands.size();
        }, ReplyTimeoutMs);
        QCOMPARE(answered, commands);
        // After the expected replies, SilenceMs more of reading must add no bytes. Everything
        // received must be exactly the replies counted.
        QCOMPARE(sim.ReadFor(SilenceMs).size(), from);
    }

    void responsePreambles_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("write");
        // Preambles on the command 59 reply itself. The new count applies only from the next
        // reply, so this stays 5.
        QTest::addColumn<int>("writePreambles");
        QTest::addColumn<int>("laterPreambles");

        QTest::newRow("option") << QStringList{"--preambles", "7"} << QByteArray() << 0 << 7;
        QTest::newRow("59 with 12") << QStringList() << LongRequest(59, Hex("0C")) << 5 << 12;
        QTest::newRow("59 with 20") << QStringList() << LongRequest(59, Hex("14")) << 5 << 20;
        // 21 is refused with code 3 (see responseCodes), so later replies keep 5.
        QTest::newRow("59 with 21 refused") << QStringList() << LongRequest(59, Hex("15")) << 5 << 5;
    }

    // A fresh simulator per row, so a preamble count set by command 59 lasts only for that row.
    void responsePreambles()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, write);
        QFETCH(int, writePreambles);
        QFETCH(int, laterPreambles);
        Sim sim;
        QVERIFY(sim.Start(args));
        if (!write.isEmpty()) {
            const auto reply = sim.Exchange(write);
            QVERIFY(reply);
            // A begin of 0 means nothing arrived before the preambles.
            QCOMPARE(reply->begin, 0);
            QCOMPARE(reply->preambles, writePreambles);
        }
        // Two later replies show that the count persists rather than applying once.
        for (int i = 0; i < 2; ++i) {
            const auto reply = sim.Exchange(LongRequest(1));
            QVERIFY(reply);
            QCOMPARE(reply->begin, 0);
            QCOMPARE(reply->preambles, laterPreambles);
        }
    }

    void faultNoAnswer()
    {
        Sim sim;
        QVERIFY(sim.Start({"--no-answer"}));
        QVERIFY(sim.Send(LongRequest(1)));
        // Neither a reply nor any other byte may arrive within SilenceMs.
        QCOMPARE(sim.ReadFor(SilenceMs).size(), 0);
    }

    void faultGarbage()
    {
        Sim sim;
        QVERIFY(sim.Start({"--garbage", "40"}));
        const auto reply = sim.Exchange(LongRequest(16));
        QVERIFY(reply);
        QVERIFY(reply->checksumOk);
        // 40 noise bytes come first. Because the noise has no FF pair and does not end in FF, the
        // walk back stops exactly at 40 and counts 5 preambles.
        QCOMPARE(reply->begin, 40);
        QCOMPARE(reply->preambles, 5);
        const QByteArray noise = sim.Received().first(40);
        QVERIFY2(!HasPreamblePair(noise), noise.toHex(' ').constData());
        QVERIFY(quint8(noise.back()) != 0xFF);
    }

    void faultChunks()
    {
        Sim sim;
        QVERIFY(sim.Start({"--chunk-size", "4", "--chunk-gap", "150"}));
        const auto reply = sim.Exchange(LongRequest(16)); // 19 bytes: 5 pieces
        QVERIFY(reply && reply->checksumOk);
        // After Exchange clears the buffer, a reply with nothing before it ends at its own length
        // of 19.
        QCOMPARE(reply->end, 19);
        for (const auto &[when, count] : sim.Arrivals())
            QVERIFY2(count <= 4, qPrintable(QString::number(count)));
        const auto &arrivals = sim.Arrivals();
        QVERIFY(arrivals.size() >= 5);
        // 19 bytes make pieces of 4, 4, 4, 4 and 3, with 4 gaps between them, so at least 600 ms
        // pass, less 20 ms of slack.
        QVERIFY2(MsBetween(arrivals.front().first, arrivals.back().first) >= 4 * 150 - 20,
                 "pieces came too close together");
    }

    void faultBadChecksum()
    {
        Sim sim;
        QVERIFY(sim.Start({"--bad-checksum"}));
        const auto reply = sim.Exchange(LongRequest(1));
        QVERIFY(reply);
        QVERIFY(!reply->checksumOk);
        // The first 8 frame bytes (delimiter, address, command and count) match a normal command 1
        // reply, so only the checksum is spoiled.
        QCOMPARE(reply->frame.first(8), Hex("86 A6 7C 03 14 39 01 07"));
    }

    void faultFloodInsteadOfReply()
    {
        Sim sim;
        QVERIFY(sim.Start({"--flood", "600"}));
        QVERIFY(sim.Send(LongRequest(1)));
        // Waits for 600 bytes, after which ReadFor keeps listening SilenceMs more, so a flood
        // longer than 600 bytes would show up in the size.
        sim.ReadUntil([](const QByteArray &b) { return b.size() >= 600; }, ReplyTimeoutMs);
        const QByteArray received = sim.ReadFor(SilenceMs);
        QCOMPARE(received.size(), 600);
        // Without an FF pair the flood can never be taken for a frame.
        QVERIFY(!HasPreamblePair(received));
    }

    void faultFloodAfterReply()
    {
        Sim sim;
        QVERIFY(sim.Start({"--flood-after", "300"}));
        QVERIFY(sim.Send(LongRequest(16)));
        // 19 is the length of the command 16 reply, and 300 flood bytes follow it.
        sim.ReadUntil([](const QByteArray &b) { return b.size() >= 19 + 300; }, ReplyTimeoutMs);
        const QByteArray received = sim.ReadFor(SilenceMs);
        QCOMPARE(received.size(), 19 + 300);
        const auto reply = FindReply(received);
        QVERIFY(reply && reply->checksumOk);
        QCOMPARE(reply->begin, 0);
        QCOMPARE(reply->end, 19);
        // The flood after the reply cannot start a frame either.
        QVERIFY(!HasPreamblePair(received.mid(19)));
    }

    void timing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("firstByteAfterMs"); // at least
        QTest::addColumn<int>("lastByteAfterMs");  // at least, counted from the first byte

        QTest::newRow("late 400 ms") << QStringList{"--late", "400"} << 400 << 0;
        // The delay runs from the end of the request to the first reply byte, as the test checks.
        QTest::newRow("turnaround 200 ms") << QStringList{"--turnaround", "200"} << 200 << 0;
        // 24 bytes at 9.17 ms: the last one 23 character times after the first.
        QTest::newRow("line time") << QStringList{"--line-time"} << 0 << 210;
    }

    // Checks two things: how long the first reply byte takes after the write, and how far the last
    // read comes after the first.
    void timing()
    {
        QFETCH(QStringList, args);
        QFETCH(int, firstByteAfterMs);
        QFETCH(int, lastByteAfterMs);
        Sim sim;
        QVERIFY(sim.Start(args));
        const auto reply = sim.Exchange(ShortRequest(0));
        QVERIFY(reply && reply->checksumOk);
        const auto &arrivals = sim.Arrivals();
        QVERIFY(!arrivals.empty());
        // The device counts from the last byte it read; that is never before the write ended.
        const qint64 first = MsBetween(sim.SentAt(), arrivals.front().first);
        // 1 ms of slack covers truncation in MsBetween; the spread bound below leaves 2 ms.
        QVERIFY2(first >= firstByteAfterMs - 1, qPrintable(QString::number(first)));
        const qint64 spread = MsBetween(arrivals.front().first, arrivals.back().first);
        QVERIFY2(spread >= lastByteAfterMs - 2, qPrintable(QString::number(spread)));
    }

    void faultBusy_data()
    {
        QTest::addColumn<QString>("busy");
        // Expected first status byte for the write 19, then two reads by 16.
        QTest::addColumn<QList<int>>("codes"); // of 19, 16, 16
        // An empty value means the assembly number is not checked, as when every request is busy.
        QTest::addColumn<QByteArray>("assembly"); // the number the last 16 shows

        // Every request is busy, so no row ever gets a 16 reply to check.
        QTest::newRow("all") << "all" << QList<int>{32, 32, 32} << QByteArray();
        QTest::newRow("first request only") << "1" << QList<int>{32, 0, 0} << Hex("12 34 56");
        QTest::newRow("first two requests") << "2" << QList<int>{32, 32, 0} << Hex("12 34 56");
    }

    void faultBusy()
    {
        QFETCH(QString, busy);
        QFETCH(QList<int>, codes);
        QFETCH(QByteArray, assembly);
        Sim sim;
        QVERIFY(sim.Start({"--busy", busy}));
        const QList<QByteArray> requests{LongRequest(19, Hex("0A 0B 0C")), LongRequest(16), LongRequest(16)};
        for (int i = 0; i < requests.size(); ++i) {
            const auto reply = sim.Exchange(requests[i]);
            QVERIFY(reply && reply->checksumOk);
            QCOMPARE(reply->code, codes[i]);
            // 11 bytes is a long reply with count 2: the busy reply carries no data.
            if (codes[i] == 32)
                QCOMPARE(reply->frame.size(), 11); // byte count 2
        }
        // A busy device did not carry the write out.
        if (!assembly.isEmpty())
            QCOMPARE(sim.Received().mid(15, 3), assembly);
    }

    void faultVanish()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString link = dir.filePath("hart");
        Sim sim;
        // The simulator serves two requests and then gives up its line and link, going by the rest
        // of this test.
        QVERIFY(sim.Start({"--vanish-after", "2", "--link", link}));
        // The link exists while the line is up.
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(sim.Exchange(LongRequest(1)));
        const auto second = sim.Exchange(LongRequest(2));
        QVERIFY(second && second->checksumOk);
        sim.Clear();
        // The send result is ignored, since the pty may already be closed.
        sim.Send(LongRequest(3)); // the line may be gone already
        // Returns early once poll reports a hang-up, leaving HungUp set.
        sim.ReadFor(1000);
        QVERIFY(sim.HungUp());
        QVERIFY(!FindReply(sim.Received()));
        // Both checks are needed because exists follows the link: a dangling link would fail
        // exists but still be a symlink.
        QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
        // It keeps running without a line until it is told to stop.
        QCOMPARE(sim.Process().state(), QProcess::Running);
        sim.Process().terminate();
        QVERIFY(sim.Process().waitForFinished(5000));
        QCOMPARE(sim.Process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.Process().exitCode(), 0);
    }

    // Runs the simulator on an existing terminal device instead of a pty it makes itself. The test
    // opens a pty and holds the master end.
    void servesASerialDevice()
    {
        // A pty stands in for the cable: hart-sim gets its slave as the device, the test its master.
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        // Closes the master end on every exit path, including a failed QVERIFY.
        const auto closeMaster = qScopeGuard([master] { ::close(master); });
        // The slave cannot be opened until grantpt and unlockpt succeed on the master.
        QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
        const QString device = QString::fromLocal8Bit(ptsname(master));
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(qEnvironmentVariable("HART_SIM"), {"--device", device, "--turnaround", "0"});
        // Declared after closeMaster, so it is destroyed first: the process is stopped before the
        // master end closes.
        const auto stop = qScopeGuard([&process] {
            process.terminate();
            if (!process.waitForFinished(3000))
                process.kill();
        });
        QVERIFY(process.waitForStarted(5000));
        const auto deadline = Clock::now() + milliseconds(5000);
        // Waits up to 5 s for the first stdout line, polling in 100 ms steps.
        while (!process.canReadLine() && Clock::now() < deadline)
            process.waitForReadyRead(100);
        // With --device the first line names that device, not a new pty.
        QCOMPARE(QString::fromLocal8Bit(process.readLine()).trimmed(), device);

        const QByteArray request = LongRequest(16);
        // The master end keeps its default blocking mode and is not set raw, so one write is
        // expected to take the whole request.
        QCOMPARE(::write(master, request.constData(), size_t(request.size())), ssize_t(request.size()));
        QByteArray received;
        // The reply wait is given ReplyTimeoutMs past the startup deadline, not past the write.
        while (!FindReply(received) && Clock::now() < deadline + milliseconds(ReplyTimeoutMs)) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0 && (p.revents & POLLIN)) {
                char buffer[256];
                const auto n = ::read(master, buffer, sizeof buffer);
                if (n > 0)
                    received.append(buffer, n);
            }
        }
        const QString mismatch = Mismatch(FindReply(received), Hex("86 A6 7C 03 14 39 10 05 00 00 12 34 56"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // Both signals must end the simulator with exit code 0 and remove its link.
    void stopsCleanly_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void stopsCleanly()
    {
        QFETCH(int, signal);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString link = dir.filePath("hart-link");
        Sim sim;
        QVERIFY(sim.Start({"--link", link}));
        // The link points at the pty path printed on stdout.
        QCOMPARE(QFileInfo(link).symLinkTarget(), sim.Path());
        // One exchange shows that the line works before the signal is sent.
        QVERIFY(sim.Exchange(LongRequest(1)));
        // The signal is sent directly by pid, so the test chooses the signal rather than relying
        // on QProcess::terminate.
        QCOMPARE(::kill(pid_t(sim.Process().processId()), signal), 0);
        QVERIFY(sim.Process().waitForFinished(5000));
        QCOMPARE(sim.Process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.Process().exitCode(), 0);
        // A clean stop also removes the link.
        QVERIFY(!QFileInfo(link).isSymLink());
    }
};

QTEST_GUILESS_MAIN(SimDeviceTest)
#include "tst_sim_device.moc"
