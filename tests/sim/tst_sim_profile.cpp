// Tests of the simulated measurement: pressure profiles over the range, recordings replayed
// from CSV, and the PV, percent and loop current that follow them.
#include "sim/device.h"
#include "sim/options.h"

#include <QtTest>

#include <chrono>

using hartsim::Byte;
using std::chrono::milliseconds;

namespace {

// Builds a short-frame request already marked as having a good checksum, so tests can call
// Device::Answer directly; the low bits of the first address byte carry the poll address, here 0,
// and the data bytes are copied in with their count.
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

milliseconds Seconds(double s)
{
    return milliseconds(qint64(s * 1000.0));
}

} // namespace

class TestSimProfile : public QObject
{
    Q_OBJECT

private slots:
    // A kind of -1 marks text that must be refused. Plain "ramp" yields a 60 s period, kind names
    // are case sensitive, and a period after the colon must be a positive number.
    void parseProfile_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind"); // -1: refused
        QTest::addColumn<double>("period");
        QTest::newRow("ramp") << "ramp" << int(hartsim::PvProfileKind::Ramp) << 60.0;
        QTest::newRow("sine with period") << "sine:10" << int(hartsim::PvProfileKind::Sine) << 10.0;
        QTest::newRow("step, fraction") << "step:0.5" << int(hartsim::PvProfileKind::Step) << 0.5;
        QTest::newRow("noise") << "noise:3" << int(hartsim::PvProfileKind::Noise) << 3.0;
        QTest::newRow("unknown kind") << "square" << -1 << 0.0;
        QTest::newRow("upper case") << "RAMP" << -1 << 0.0;
        QTest::newRow("zero period") << "ramp:0" << -1 << 0.0;
        QTest::newRow("negative period") << "ramp:-5" << -1 << 0.0;
        QTest::newRow("empty period") << "ramp:" << -1 << 0.0;
        QTest::newRow("period not a number") << "ramp:ten" << -1 << 0.0;
    }

    // Whether a profile was parsed must match whether the row expects a kind; kind and period are
    // checked only when parsing succeeded.
    void parseProfile()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(double, period);
        const auto profile = hartsim::ParsePvProfile(text.toStdString());
        QCOMPARE(profile.has_value(), kind >= 0);
        if (profile) {
            QCOMPARE(int(profile->kind), kind);
            QCOMPARE(profile->periodS, period);
        }
    }

    // Over a range of 10-50 kPa and a period of 20 s.
    void profilePressure_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("kpa");
        const int ramp = int(hartsim::PvProfileKind::Ramp);
        const int sine = int(hartsim::PvProfileKind::Sine);
        const int step = int(hartsim::PvProfileKind::Step);
        // Ramp rows rise linearly and wrap each period: 10 + 40 × (t mod 20) / 20, so 5 s gives
        // 20, 19.5 s gives 49 and 30 s gives 10 + 40 × 0.5 = 30.
        QTest::newRow("ramp starts at the lower range value") << ramp << 0.0 << 10.0;
        QTest::newRow("ramp a quarter up") << ramp << 5.0 << 20.0;
        QTest::newRow("ramp near the top") << ramp << 19.5 << 49.0;
        QTest::newRow("ramp starts again") << ramp << 20.0 << 10.0;
        QTest::newRow("ramp in its second period") << ramp << 30.0 << 30.0;
        // Sine rows are centred on mid-range 30 with an amplitude of half the span, 20: a quarter
        // period (5 s) reaches 50 and three quarters (15 s) reaches 10.
        QTest::newRow("sine at mid-range") << sine << 0.0 << 30.0;
        QTest::newRow("sine at its top") << sine << 5.0 << 50.0;
        QTest::newRow("sine at its bottom") << sine << 15.0 << 10.0;
        // Step rows stay at the lower value for the first half of each period and switch to the
        // upper value from exactly 10 s on.
        QTest::newRow("step low") << step << 9.9 << 10.0;
        QTest::newRow("step high") << step << 10.0 << 50.0;
        QTest::newRow("step low again") << step << 20.0 << 10.0;
    }

    void profilePressure()
    {
        QFETCH(int, kind);
        QFETCH(double, seconds);
        QFETCH(double, kpa);
        const hartsim::PvProfile profile{hartsim::PvProfileKind(kind), 20.0};
        // Each row's expected pressure must match within 1e-9 kPa.
        QVERIFY(qAbs(hartsim::ProfilePressure(profile, 10.0, 50.0, Seconds(seconds)) - kpa) < 1e-9);
    }

    // Noise stays within a tenth of the span around mid-range, moves, and is the same for the
    // same time.
    void noise()
    {
        // Over a 0-40 kPa range, mid-range is 20 and a tenth of the span is 4, hence the 16-24
        // bound. Ten minutes are sampled every 250 ms, which gives 2400 samples; the spread must
        // exceed 2 kPa, and asking twice for the same time must give the same value.
        const hartsim::PvProfile profile{hartsim::PvProfileKind::Noise, 60.0};
        double lowest = 1e9, highest = -1e9;
        for (int ms = 0; ms < 600000; ms += 250) {
            const double p = hartsim::ProfilePressure(profile, 0.0, 40.0, milliseconds(ms));
            lowest = std::min(lowest, p);
            highest = std::max(highest, p);
        }
        QVERIFY2(lowest >= 16.0 && highest <= 24.0, qPrintable(QStringLiteral("%1-%2").arg(lowest).arg(highest)));
        QVERIFY(highest - lowest > 2.0);
        QCOMPARE(hartsim::ProfilePressure(profile, 0.0, 40.0, milliseconds(12345)),
                 hartsim::ProfilePressure(profile, 0.0, 40.0, milliseconds(12345)));
    }

    // A -1 point count marks a refused recording. Rows show that a non-numeric first line and '#'
    // lines are skipped, blank lines are skipped, CR is tolerated and ';' also separates fields.
    // Errors name the line by its 1-based number, and times must be non-negative and strictly
    // rising.
    void parseRecording_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("points"); // -1: refused
        QTest::addColumn<QString>("error");
        QTest::newRow("plain") << QByteArray("0,10\n1,20\n3,0\n") << 3 << "";
        QTest::newRow("header, comment, blank line, CRLF, no last newline")
            << QByteArray("time,kPa\r\n# a comment\r\n\r\n0, 5.5\r\n2.5;6") << 2 << "";
        QTest::newRow("exponent and sign") << QByteArray("0,-1e1\n1,+2.5E0\n") << 2 << "";
        QTest::newRow("a bad line") << QByteArray("0,1\n1,x\n") << -1 << "line 2: not \"seconds,kPa\"";
        QTest::newRow("no value") << QByteArray("0,1\n2\n") << -1 << "line 2: not \"seconds,kPa\"";
        QTest::newRow("time going back") << QByteArray("0,1\n2,1\n1,1\n") << -1 << "line 3: times must rise from 0 or more";
        QTest::newRow("time repeated") << QByteArray("0,1\n0,2\n") << -1 << "line 2: times must rise from 0 or more";
        QTest::newRow("negative time") << QByteArray("-1,1\n") << -1 << "line 1: times must rise from 0 or more";
        QTest::newRow("only a header") << QByteArray("time,value\n") << -1 << "no points";
        QTest::newRow("empty") << QByteArray() << -1 << "no points";
        QTest::newRow("infinite value") << QByteArray("0,1\n1,inf\n") << -1 << "line 2: not \"seconds,kPa\"";
    }

    void parseRecording()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, points);
        QFETCH(QString, error);
        std::string why;
        const auto recording = hartsim::ParsePvRecording(std::string_view(text.constData(), size_t(text.size())), why);
        // On success, why must stay empty, which the error column checks with "".
        QCOMPARE(recording ? int(recording->size()) : -1, points);
        QCOMPARE(QString::fromStdString(why), error);
    }

    // Linear between points, the first value before the first point, again from the start.
    void recordedPressure()
    {
        // Times before the first point read its value (0 s → 10). Between points the value is
        // linear: 1.5 s → 15, 3 s → midway between 20 and 0, so 10. At exactly 4 s the last value
        // 0 holds. Later times wrap by the last point's time: 5.5 s reads as 1.5 s → 15 and 9 s
        // reads as 1 s → 10.
        const std::vector<hartsim::PvPoint> points{{1.0, 10.0}, {2.0, 20.0}, {4.0, 0.0}};
        const std::pair<double, double> cases[] = {{0.0, 10.0}, {1.0, 10.0}, {1.5, 15.0}, {2.0, 20.0},
                                                   {3.0, 10.0}, {4.0, 0.0},  {5.5, 15.0}, {9.0, 10.0}};
        for (const auto &[seconds, kpa] : cases)
            QVERIFY2(qAbs(hartsim::RecordedPressure(points, Seconds(seconds)) - kpa) < 1e-9,
                     qPrintable(QString::number(seconds)));
        // A single point gives a constant, however late the time.
        const std::vector<hartsim::PvPoint> one{{0.0, 7.0}};
        QCOMPARE(hartsim::RecordedPressure(one, Seconds(100)), 7.0);
    }

    // PV, percent and loop current follow a ramp over the device's range, and a new range.
    void deviceFollowsRamp()
    {
        // A 10 s ramp over the default range, which these numbers show is 0-40 kPa: 2.5 s is a
        // quarter period, so PV 10, 25 % and 4 + 16 × 0.25 = 8 mA; 7.5 s gives 75 % and 16 mA.
        std::vector<std::string> text{"--pv-profile", "ramp:10", "--revision", "7"};
        std::vector<std::string_view> args(text.begin(), text.end());
        const hartsim::CommandLine line = hartsim::ParseCommandLine(args);
        QVERIFY(line.error.empty());
        hartsim::Device device(line.options.device);
        QCOMPARE(device.PrimaryVariable(Seconds(0)), 0.0);
        QCOMPARE(device.PrimaryVariable(Seconds(2.5)), 10.0);
        QCOMPARE(device.PercentOfRange(Seconds(2.5)), 25.0);
        QCOMPARE(device.LoopCurrent(Seconds(2.5)), 8.0);
        QCOMPARE(device.LoopCurrent(Seconds(7.5)), 16.0);
        // A range of 100-200 kPa given in bar (1-2 bar): the ramp now runs over it, in bar.
        QVERIFY(device.Answer(Request(44, QByteArray::fromHex("07")), Seconds(3)));
        // Writes the unit 07 and a range of 2.0 (0x40000000) to 1.0 (0x3F800000) in that unit.
        // Halfway through the period at 5 s the ramp sits at 1.5, which is 50 % and 12 mA.
        QVERIFY(device.Answer(Request(35, QByteArray::fromHex("07 40 00 00 00 3F 80 00 00")), Seconds(3)));
        QVERIFY(qAbs(device.PrimaryVariable(Seconds(5)) - 1.5) < 1e-6);
        QVERIFY(qAbs(device.PercentOfRange(Seconds(5)) - 50.0) < 1e-4);
        QVERIFY(qAbs(device.LoopCurrent(Seconds(5)) - 12.0) < 1e-5);
        // Command 9 reads the same through device variables 244 and 245.
        const auto reply = device.Answer(Request(9, QByteArray::fromHex("F4 F5")), Seconds(5));
        // The slot for variable 244 must carry the float 50.0 (0x42480000) and the slot for 245
        // the float 12.0 (0x41400000), matching PercentOfRange and LoopCurrent above.
        QVERIFY(reply);
        const QByteArray bytes(reinterpret_cast<const char *>(reply->data()), qsizetype(reply->size()));
        QVERIFY2(bytes.toHex(' ').contains("f4 00 39 42 48 00 00 c0 f5 00 27 41 40 00 00 c0"), bytes.toHex(' '));
    }

    void pressureSourcesExcludeEachOther()
    {
        // Only one pressure source may be given, so a fixed --pv together with --pv-profile is a
        // command-line error.
        std::vector<std::string> text{"--pv", "5", "--pv-profile", "ramp"};
        std::vector<std::string_view> args(text.begin(), text.end());
        QCOMPARE(hartsim::ParseCommandLine(args).outcome, hartsim::Outcome::Error);
        // A --pv-file path is checked for readability while the command line is parsed, so it
        // fails before any device is built.
        text = {"--pv-file", "/nonexistent/recording.csv"};
        args.assign(text.begin(), text.end());
        const hartsim::CommandLine line = hartsim::ParseCommandLine(args);
        QCOMPARE(line.outcome, hartsim::Outcome::Error);
        QVERIFY(line.error.find("a readable file") != std::string::npos);
    }
};

// No application object is created, since these tests use neither events nor processes.
QTEST_APPLESS_MAIN(TestSimProfile)
#include "tst_sim_profile.moc"
