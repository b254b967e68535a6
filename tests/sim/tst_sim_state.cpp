// Tests of what hart-sim keeps beside the line: the state file (--state), the output stage's
// error and trims (--dac-error, commands 45/46) and the meter file (--meter), in-process and
// across runs of the real program.
#include "sim/json.h"
#include "sim/state.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using hartsim::Byte;
using std::chrono::milliseconds;

namespace {

// A fixed time for every Answer call in this file, so replies never depend on the clock.
constexpr milliseconds Now{1000};

hartsim::RequestFrame Request(int command, const QByteArray &data = {})
{
    hartsim::RequestFrame r;
    r.address[0] = 0x80;
    r.command = Byte(command);
    r.byteCount = Byte(data.size());
    std::copy(data.begin(), data.end(), r.data.begin());
    r.checksumOk = true;
    return r;
}

// Response code, status and data of the reply to a short-frame request, in hex.
QByteArray Reply(hartsim::Device &device, int command, const QByteArray &data = {}, int pollAddress = 0)
{
    // Ors the poll address into the address byte, keeping the master bit 0x80, so other devices of
    // a Loop can be reached.
    hartsim::RequestFrame request = Request(command, data);
    request.address[0] = Byte(0x80 | pollAddress);
    const auto frame = device.Answer(request, Now);
    if (!frame)
        return "no reply";
    const QByteArray bytes(reinterpret_cast<const char *>(frame->data()), qsizetype(frame->size()));
    // The index of the first 0x06 plus 3 lands on the byte count after address and command; the
    // result is response code, status and data in spaced hex. Callers therefore use left(2) for
    // the response code and mid(6) to skip code and status, for example "00 18 40 80 00 00" for a
    // reply of six bytes.
    const qsizetype count = bytes.indexOf(char(0x06)) + 3;
    return bytes.mid(count + 1, quint8(bytes[count])).toHex(' ');
}

hartsim::DeviceSettings Held(int revision)
{
    hartsim::DeviceSettings s;
    s.revision = Byte(revision);
    // With the 0-40 kPa range the other tests show, 20 kPa is 50 %, so the held output sits at
    // mid-scale.
    s.heldPressure = 20.0; // 12 mA
    return s;
}

// The slave side of hart-sim's pty, opened raw; Exchange sends a request and returns the reply
// frame (delimiter to checksum) or nothing within 3 s.
class Line
{
public:
    // The pty is opened non-blocking and without becoming the controlling terminal, then put into
    // raw mode so that frame bytes pass without echo or line editing.
    explicit Line(const QString &path)
    {
        m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios t{};
        if (m_fd >= 0 && tcgetattr(m_fd, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(m_fd, TCSANOW, &t);
        }
    }
    ~Line()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    QByteArray Exchange(int command, const QByteArray &data = {})
    {
        // A short master frame: delimiter 02, address 80, command, byte count and data. The
        // checksum is the XOR of all these bytes, and five 0xFF preambles go in front.
        QByteArray frame = QByteArray::fromHex("02 80") + char(command) + char(data.size()) + data;
        char sum = 0;
        for (char c : frame)
            sum ^= c;
        const QByteArray request = QByteArray(5, char(0xFF)) + frame + sum;
        if (::write(m_fd, request.constData(), size_t(request.size())) != request.size())
            return {};
        QByteArray received;
        const auto deadline = std::chrono::steady_clock::now() + milliseconds(3000);
        while (std::chrono::steady_clock::now() < deadline) {
            // Looking for FF 06, the last preamble followed by the reply delimiter, keeps a 06
            // inside data from being taken as a frame start. The reply is complete once 4 header
            // bytes, the counted data and one checksum byte after the delimiter have all arrived.
            const qsizetype at = received.indexOf(QByteArray::fromHex("FF 06"));
            if (at >= 0 && received.size() > at + 4 && received.size() >= at + 1 + 4 + quint8(received[at + 4]) + 1)
                return received.mid(at + 1, 4 + quint8(received[at + 4]) + 1);
            // Waits in 100 ms slices, so the 3 s deadline is rechecked even when nothing arrives.
            // A short write or a timeout returns an empty array.
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char buffer[512];
                const auto n = ::read(m_fd, buffer, sizeof buffer);
                if (n > 0)
                    received.append(buffer, n);
            }
        }
        return {};
    }

private:
    int m_fd = -1;
};

// hart-sim started with args; its pty path, or empty.
QString Start(QProcess &process, const QStringList &args)
{
    // The program's stderr goes straight to the test's, and "--turnaround 0" is always added. The
    // first stdout line must be the pty path within 5 s, otherwise the result is empty.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(qEnvironmentVariable("HART_SIM"), args + QStringList{"--turnaround", "0"});
    if (!process.waitForStarted(5000) || !process.waitForReadyRead(5000))
        return {};
    return QString::fromLocal8Bit(process.readLine()).trimmed();
}

bool Stop(QProcess &process)
{
    // Asks the program to terminate and counts success only as a finish within 5 s with exit code
    // 0, so files written on shutdown are already complete when checked.
    process.terminate();
    return process.waitForFinished(5000) && process.exitCode() == 0;
}

// Waits (at most 3 s) for a file to hold text.
bool FileHolds(const QString &path, const QByteArray &text)
{
    // Rereads the whole file every 50 ms, 60 times, which gives the 3 s limit. The last content
    // read is logged if the text never appears.
    QByteArray last;
    for (int i = 0; i < 60; ++i) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && (last = file.readAll()) == text)
            return true;
        QThread::msleep(50);
    }
    qWarning() << path << "holds" << last << "not" << text;
    return false;
}

} // namespace

class TestSimState : public QObject
{
    Q_OBJECT

private slots:
    void json_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error"); // empty: read
        // Error positions are byte offsets. Number errors point just past the number ("01" at 2,
        // "1e999" at 5), and with 40 '[' nesting is refused at byte 33.
        QTest::newRow("object") << QByteArray("{\"a\": [1, -2.5e3, true, false, null], \"b\": \"x\\\"\\\\\\/\\n\\u00e9\\ud83d\\ude00\"}") << "";
        QTest::newRow("blanks around") << QByteArray(" \r\n\t 0 \n") << "";
        QTest::newRow("empty") << QByteArray() << "a value expected at byte 0";
        QTest::newRow("text after") << QByteArray("{} {}") << "text after the document at byte 3";
        QTest::newRow("leading zero") << QByteArray("01") << "a number with a leading zero at byte 2";
        QTest::newRow("bare point") << QByteArray("1.") << "digits expected after the point at byte 2";
        QTest::newRow("huge number") << QByteArray("1e999") << "a number out of range at byte 5";
        QTest::newRow("trailing comma") << QByteArray("[1,]") << "a value expected at byte 3";
        QTest::newRow("name not a string") << QByteArray("{a:1}") << "a member name expected at byte 1";
        QTest::newRow("no colon") << QByteArray("{\"a\" 1}") << "':' expected at byte 5";
        QTest::newRow("open string") << QByteArray("\"abc") << "a string without its end at byte 4";
        QTest::newRow("control character") << QByteArray("\"a\tb\"") << "a control character in a string at byte 3";
        QTest::newRow("bad escape") << QByteArray("\"\\x\"") << "an unknown escape at byte 3";
        QTest::newRow("lone low surrogate") << QByteArray("\"\\udc00\"") << "a bad \\u escape at byte 7";
        QTest::newRow("too deep") << QByteArray(40, '[') + QByteArray(40, ']') << "nesting too deep at byte 33";
    }

    void json()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        std::string why;
        const auto value = hartsim::json::Parse(std::string_view(text.constData(), size_t(text.size())), why);
        QCOMPARE(QString::fromStdString(why), error);
        QCOMPARE(value.has_value(), error.isEmpty());
        if (QByteArray(QTest::currentDataTag()) == "object") {
            QCOMPARE(value->Find("a")->items.size(), std::size_t(5));
            QCOMPARE(value->Find("a")->items[1].number, -2500.0);
            QCOMPARE(QByteArray::fromStdString(value->Find("b")->text), QByteArray("x\"\\/\n\xC3\xA9\xF0\x9F\x98\x80"));
            QCOMPARE(hartsim::json::Quote(value->Find("b")->text), std::string("\"x\\\"\\\\/\\u000a\xC3\xA9\xF0\x9F\x98\x80\""));
        }
    }

    // What a master writes survives a save and a load into a fresh device, in each revision;
    // reads stay the same byte for byte.
    void stateRoundTrip_data()
    {
        QTest::addColumn<int>("revision");
        QTest::newRow("HART 5") << 5;
        QTest::newRow("HART 7") << 7;
    }

    void stateRoundTrip()
    {
        QFETCH(int, revision);
        // Each write on the first of two devices must answer response code 00 before its reads are
        // recorded.
        hartsim::Loop written(Held(revision), 2);
        hartsim::Device &d = written.At(0);
        QCOMPARE(Reply(d, 18, QByteArray::fromHex("52 74 D2 0C 31 30 41 21 53 4D 54 85 81 83 54 4A 08 20 01 02 7D")).left(2), "00");
        QCOMPARE(Reply(d, 17, QByteArray(24, 0x41)).left(2), "00");
        QCOMPARE(Reply(d, 19, QByteArray::fromHex("00 00 07")).left(2), "00");
        QCOMPARE(Reply(d, 44, QByteArray::fromHex("06")).left(2), "00");
        QCOMPARE(Reply(d, 35, QByteArray::fromHex("06 41 20 00 00 3F 80 00 00")).left(2), "00");
        QCOMPARE(Reply(d, 34, QByteArray::fromHex("3E 4C CC CD")).left(2), "00");
        QCOMPARE(Reply(d, 47, QByteArray::fromHex("01")).left(2), "00");
        QCOMPARE(Reply(d, 59, QByteArray::fromHex("07")).left(2), "00");
        QCOMPARE(Reply(d, 45, QByteArray::fromHex("40 82 00 00")).left(2), "00");
        // Commands 20, 50 and 105, and the writes made just below, are exercised only from
        // revision 6 on; HART 5 rows keep to the older set.
        const QList<int> reads = revision >= 6 ? QList<int>{0, 12, 13, 15, 16, 20, 50, 105}
                                               : QList<int>{0, 12, 13, 15, 16};
        if (revision >= 6) {
            // The long tag holds bytes outside ASCII, including a lone 0xE9, and is padded with
            // zeros to 32; the byte-for-byte comparison below shows that the state document keeps
            // them exactly.
            QCOMPARE(Reply(d, 22, QByteArray("Einlaß FT-101 \xE9").leftJustified(32, '\0')).left(2), "00");
            QCOMPARE(Reply(d, 51, QByteArray::fromHex("00 02 FA FA")).left(2), "00");
            QCOMPARE(Reply(d, 53, QByteArray::fromHex("01 23")).left(2), "00");
            QCOMPARE(Reply(d, 108, QByteArray::fromHex("00 09 00")).left(2), "00");
            QCOMPARE(Reply(d, 103, QByteArray::fromHex("00 00 01 F4 00 00 01 F4 00")).left(2), "00");
        }
        QList<QByteArray> before;
        for (int command : reads)
            before << Reply(d, command);
        const std::string document = hartsim::StateDocument(written);

        hartsim::Loop loaded(Held(revision), 2);
        std::string error;
        QVERIFY2(hartsim::LoadStateDocument(loaded, document, error), error.c_str());
        // Saving the loaded loop must reproduce the same text, so loading keeps everything that
        // saving writes.
        QCOMPARE(hartsim::StateDocument(loaded), document);
        // The same data; the status differs, as "configuration changed" starts clear.
        for (qsizetype i = 0; i < reads.size(); ++i)
            QCOMPARE(Reply(loaded.At(0), reads[i]).mid(6), before[i].mid(6));
        // The second device kept its own tag.
        const auto tag = hartsim::PackText<8>("ABCD12-1");
        // The second device, reached at poll address 1, must still report the tag the loop gave
        // it, "ABCD12-1" packed into 6 bytes (17 hex characters with spaces), untouched by the
        // writes to device 0.
        QCOMPARE(Reply(loaded.At(1), 13, {}, 1).mid(6, 17),
                 QByteArray(reinterpret_cast<const char *>(tag.data()), 6).toHex(' '));
    }

    // A document the devices cannot take changes nothing and says why.
    void stateRefused_data()
    {
        // The "second device bad, first good" row shows that the whole document is checked before
        // any device changes: the first device's "NEW" tag must not be applied either.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("not JSON") << QByteArray("{") << "not JSON: a member name expected at byte 1";
        QTest::newRow("no format") << QByteArray("{\"devices\": []}") << "\"format\" is not 1";
        QTest::newRow("format 2") << QByteArray("{\"format\": 2, \"devices\": []}") << "\"format\" is not 1";
        QTest::newRow("devices not a list") << QByteArray("{\"format\": 1, \"devices\": {}}") << "\"devices\" is not a list";
        QTest::newRow("device not an object") << QByteArray("{\"format\": 1, \"devices\": [3]}")
                                              << "device 0: a device's configuration is not a JSON object";
        QTest::newRow("tag too long") << QByteArray("{\"format\": 1, \"devices\": [{\"tag\": \"ABCDEFGHI\"}]}")
                                      << "device 0: \"tag\" wants a text of up to 8 packed-ASCII characters";
        QTest::newRow("tag not packable") << QByteArray("{\"format\": 1, \"devices\": [{\"tag\": \"A{B\"}]}")
                                          << "device 0: \"tag\" wants a text of up to 8 packed-ASCII characters";
        QTest::newRow("unit not a pressure") << QByteArray("{\"format\": 1, \"devices\": [{\"pv_unit\": 32}]}")
                                             << "device 0: \"pv_unit\" wants a pressure unit code";
        QTest::newRow("poll address of HART 7 in HART 5") << QByteArray("{\"format\": 1, \"devices\": [{\"poll_address\": 16}]}")
                                                          << "device 0: \"poll_address\" wants a whole number from 0 to 15";
        QTest::newRow("preambles") << QByteArray("{\"format\": 1, \"devices\": [{\"response_preambles\": 4.5}]}")
                                   << "device 0: \"response_preambles\" wants a whole number from 5 to 20";
        QTest::newRow("bad date") << QByteArray("{\"format\": 1, \"devices\": [{\"date\": [32, 1, 2024]}]}")
                                  << "device 0: \"date\" wants [day, month, year] with a year from 1900 to 2155";
        QTest::newRow("second device bad, first good")
            << QByteArray("{\"format\": 1, \"devices\": [{\"tag\": \"NEW\"}, {\"damping\": 99}]}")
            << "device 1: \"damping\" wants a number from 0 to 32";
        QTest::newRow("PV not the pressure") << QByteArray("{\"format\": 1, \"devices\": [{\"dynamic_variables\": [1, 0, 2, 3]}]}")
                                             << "device 0: \"dynamic_variables\" wants the pressure (0) as PV";
        QTest::newRow("burst trigger mode") << QByteArray("{\"format\": 1, \"devices\": [{\"burst\": [{\"trigger_mode\": 5}, {}, {}]}]}")
                                            << "device 0: \"burst\" wants messages where \"trigger_mode\" wants a whole number from 0 to 4";
    }

    void stateRefused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        // Comparing StateDocument before and after the refused load shows that nothing changed.
        hartsim::Loop loop(Held(5), 2);
        const std::string before = hartsim::StateDocument(loop);
        std::string why;
        QVERIFY(!hartsim::LoadStateDocument(loop, std::string_view(text.constData(), size_t(text.size())), why));
        QCOMPARE(QString::fromStdString(why), error);
        QCOMPARE(hartsim::StateDocument(loop), before);
    }

    // The real loop current: the set one plus the output stage's error, corrected by the trims.
    void meterCurrent()
    {
        // The output stage adds 0.05 mA to whatever current is set. Command 40 fixes the output at
        // 4.0 (0x40800000). The zero trim at a measured 4.05 cancels the error at 4 mA but leaves
        // 20 mA reading 20.05, so the trims act as a two-point line, not a plain offset; after the
        // span trim at 20.05, 12 mA also meters exactly.
        hartsim::DeviceSettings s = Held(7);
        s.dacErrorMa = 0.05;
        hartsim::Device device(s);
        QCOMPARE(device.LoopCurrent(Now), 12.0);
        QCOMPARE(hartsim::MeterText(device.MeterCurrent(Now)), std::string("12.0500\n"));
        QCOMPARE(Reply(device, 40, QByteArray::fromHex("40 80 00 00")), QByteArray("00 18 40 80 00 00"));
        QCOMPARE(hartsim::MeterText(device.MeterCurrent(Now)), std::string("4.0500\n"));
        QCOMPARE(Reply(device, 45, QByteArray::fromHex("40 81 99 9A")).left(2), "00"); // 4.05 measured
        QCOMPARE(hartsim::MeterText(device.MeterCurrent(Now)), std::string("4.0000\n"));
        QCOMPARE(Reply(device, 40, QByteArray::fromHex("41 A0 00 00")).left(2), "00");
        QCOMPARE(hartsim::MeterText(device.MeterCurrent(Now)), std::string("20.0500\n"));
        QCOMPARE(Reply(device, 46, QByteArray::fromHex("41 A0 66 66")).left(2), "00"); // 20.05 measured
        QCOMPARE(hartsim::MeterText(device.MeterCurrent(Now)), std::string("20.0000\n"));
        QCOMPARE(Reply(device, 40, QByteArray::fromHex("41 40 00 00")).left(2), "00");
        QCOMPARE(hartsim::MeterText(device.MeterCurrent(Now)), std::string("12.0000\n"));
        // The device itself still reports the current it sets.
        QCOMPARE(Reply(device, 2).mid(6, 11), QByteArray("41 40 00 00"));
        // A line of three: two parked at 4 mA, all with the error.
        hartsim::Loop loop(s, 3);
        // 12.05 from the first device plus 4.05 from each of the two devices parked at 4 mA gives
        // 20.15.
        QCOMPARE(hartsim::MeterText(hartsim::LoopMeterCurrent(loop, Now)), std::string("20.1500\n"));
    }

    // hart-sim across two runs: the state file carries a write over, the meter file follows
    // the output.
    void acrossRuns()
    {
        // HART_SIM must name the program under test. Its meter file must show 12.05 at start: 20
        // kPa gives 12 mA plus the 0.05 error.
        QVERIFY2(!qEnvironmentVariable("HART_SIM").isEmpty(), "HART_SIM is not set");
        QTemporaryDir dir;
        const QString state = dir.filePath("state.json");
        const QString meter = dir.filePath("meter");
        const QStringList args{"--revision", "7", "--pv", "20", "--state", state, "--meter", meter, "--dac-error", "0.05"};
        {
            QProcess sim;
            const QString path = Start(sim, args);
            QVERIFY(!path.isEmpty());
            QVERIFY(FileHolds(meter, "12.0500\n"));
            Line line(path);
            // mid(4, 2) is the response code and status after delimiter, address, command and byte
            // count; writing the long tag must set status 0x40.
            QCOMPARE(line.Exchange(22, QByteArray("PT-7 OUTLET").leftJustified(32, '\0')).mid(4, 2).toHex(' '),
                     QByteArray("00 40"));
            QCOMPARE(line.Exchange(40, QByteArray::fromHex("40 80 00 00")).mid(4, 2).toHex(' '), QByteArray("00 58"));
            // Once the output is fixed at 4 mA, the meter file must follow with 4.05.
            QVERIFY(FileHolds(meter, "4.0500\n"));
            QVERIFY(Stop(sim));
        }
        QFile saved(state);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray text = saved.readAll();
        saved.close();
        QVERIFY2(text.contains("\"long_tag\": \"PT-7 OUTLET\"") && text.contains("\"configuration_change_counter\": 1"), text);
        // Neither the state file nor the meter file may leave a ".tmp" companion behind.
        QVERIFY(!QFile::exists(state + ".tmp") && !QFile::exists(meter + ".tmp"));
        {
            QProcess sim;
            const QString path = Start(sim, args);
            QVERIFY(!path.isEmpty());
            Line line(path);
            const QByteArray longTag = line.Exchange(20);
            // The long tag sits after response code and status, hence offset 6 in the reply frame.
            QCOMPARE(longTag.mid(6, 32), QByteArray("PT-7 OUTLET").leftJustified(32, '\0'));
            // The counter came along; the flag starts clear, as after a power cycle.
            QCOMPARE(line.Exchange(0).mid(4, 2 + 16).right(4).toHex(' '), QByteArray("05 03 00 01"));
            // The fixed current from the first run is not carried over, so the meter goes back to
            // 12.05.
            QVERIFY(FileHolds(meter, "12.0500\n")); // fixed current ends with the run
            QVERIFY(Stop(sim));
        }
        // A state file that cannot be taken stops the start.
        QVERIFY(saved.open(QIODevice::WriteOnly | QIODevice::Truncate) && saved.write("{\"format\": 1, \"devices\": [{\"damping\": -1}]}") > 0);
        // Separate channels let stderr be read. The program must exit with code 1 and name the
        // refused field, just as LoadStateDocument reports it.
        saved.close();
        QProcess broken;
        broken.setProcessChannelMode(QProcess::SeparateChannels);
        broken.start(qEnvironmentVariable("HART_SIM"), args);
        QVERIFY(broken.waitForFinished(5000));
        QCOMPARE(broken.exitCode(), 1);
        QVERIFY(broken.readAllStandardError().contains("\"damping\" wants a number from 0 to 32"));
    }
};

// A core application object is needed, since QProcess relies on it.
QTEST_GUILESS_MAIN(TestSimState)
#include "tst_sim_state.moc"
