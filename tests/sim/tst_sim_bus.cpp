// The busy loop's pure parts: burst frames, burst intervals, HART 7 period steps and whose
// turn it is.
#include "sim/bus.h"

#include <QtTest>

#include <chrono>

using hartsim::Byte;

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

QByteArray ToQt(std::span<const Byte> bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

hartsim::RequestFrame Request(int command, const QByteArray &data = {})
{
    hartsim::RequestFrame r;
    r.form = hartsim::AddressForm::Long;
    const QByteArray address = QByteArray::fromHex("A67C031439");
    std::copy(address.begin(), address.end(), r.address.begin());
    r.command = Byte(command);
    r.byteCount = Byte(data.size());
    std::copy(data.begin(), data.end(), r.data.begin());
    r.checksumOk = true;
    return r;
}

// The response code and data of a reply to the default device's long address.
QByteArray CodeAndData(const std::vector<Byte> &frame)
{
    return ToQt(frame).mid(5 + 8, frame[5 + 7]).toHex(' ');
}

const hartsim::Instant T0{};

} // namespace

class TestSimBus : public QObject
{
    Q_OBJECT

private slots:
    void burstFrame_data()
    {
        QTest::addColumn<bool>("primary");
        QTest::addColumn<QByteArray>("frame");
        // 20 kPa held: PV 20.0 kPa (41 A0 00 00).
        QTest::newRow("to the primary") << true
            << QByteArray::fromHex("FFFFFFFFFF 81 E67C031439 01 07 00 00 0C 41A00000 DE");
        QTest::newRow("to the secondary") << false
            << QByteArray::fromHex("FFFFFFFFFF 81 667C031439 01 07 00 00 0C 41A00000 5E");
    }

    void burstFrame()
    {
        QFETCH(bool, primary);
        QFETCH(QByteArray, frame);
        hartsim::DeviceSettings settings;
        settings.heldPressure = 20.0;
        settings.busyRequests = 1;
        settings.reportColdStart = true;
        hartsim::Device device(settings);
        QCOMPARE(ToQt(device.BurstFrame(primary, milliseconds(0))).toHex(' '), frame.toHex(' '));
        // A burst frame uses up neither the busy count nor the cold start.
        const auto reply = device.Answer(Request(1), milliseconds(0));
        QVERIFY(reply);
        QCOMPARE(CodeAndData(*reply), QByteArray("20 20"));
    }

    // HART 5 burst control: 108 chooses the command, 109 turns bursting on and off.
    void burstControl()
    {
        hartsim::DeviceSettings settings;
        settings.burst.period = milliseconds(700);
        hartsim::Device device(settings);
        QVERIFY(!device.Burst().enabled);
        QCOMPARE(int(device.Burst().command), 1);
        QCOMPARE(CodeAndData(*device.Answer(Request(108, "\x03"), {})), QByteArray("00 00 03"));
        QCOMPARE(CodeAndData(*device.Answer(Request(108, "\x0b"), {})), QByteArray("02 00"));
        QCOMPARE(CodeAndData(*device.Answer(Request(109, "\x02"), {})), QByteArray("02 00"));
        QCOMPARE(CodeAndData(*device.Answer(Request(109), {})), QByteArray("05 00"));
        QVERIFY(!device.Burst().enabled);
        QCOMPARE(CodeAndData(*device.Answer(Request(109, "\x01"), {})), QByteArray("00 00 01"));
        QVERIFY(device.Burst().enabled);
        QCOMPARE(int(device.Burst().command), 3);
        QCOMPARE(device.Burst().period, milliseconds(700));
        QCOMPARE(ToQt(device.BurstFrame(true, {})).at(5 + 6), char(3));

        settings.writeProtect = true;
        hartsim::Device locked(settings);
        QCOMPARE(CodeAndData(*locked.Answer(Request(109, "\x01"), {})), QByteArray("07 00"));
        QVERIFY(!locked.Burst().enabled);
    }

    void burstInterval_data()
    {
        QTest::addColumn<int>("periodMs");
        QTest::addColumn<int>("frameBytes");
        QTest::addColumn<int>("intervalUs");
        // 21 bytes: 192.5 ms on the line, and 73.3 ms of gap.
        QTest::newRow("as often as it can") << 0 << 21 << 192500 + 73334;
        QTest::newRow("shorter: stretched") << 200 << 21 << 192500 + 73334;
        QTest::newRow("just long enough") << 266 << 21 << 266000;
        QTest::newRow("longer: kept") << 500 << 21 << 500000;
        QTest::newRow("20 preambles") << 300 << 36 << 330000 + 73334;
    }

    void burstInterval()
    {
        QFETCH(int, periodMs);
        QFETCH(int, frameBytes);
        QFETCH(int, intervalUs);
        QCOMPARE(hartsim::BurstInterval(milliseconds(periodMs), std::size_t(frameBytes)).count(), intervalUs);
    }

    void steppedPeriod_data()
    {
        QTest::addColumn<int>("requestedMs");
        QTest::addColumn<int>("steppedMs");
        QTest::newRow("below the shortest") << 100 << 500;
        QTest::newRow("a step") << 2000 << 2000;
        QTest::newRow("between steps: up") << 2001 << 4000;
        QTest::newRow("45 s") << 45000 << 60000;
        QTest::newRow("above an hour") << 7200000 << 3600000;
    }

    void steppedPeriod()
    {
        QFETCH(int, requestedMs);
        QFETCH(int, steppedMs);
        QCOMPARE(hartsim::SteppedBurstPeriod(milliseconds(requestedMs)).count(), steppedMs);
    }

    void otherMasterRequest()
    {
        QCOMPARE(ToQt(hartsim::OtherMasterRequest(hartsim::DeviceSettings{})).toHex(' '),
                 QByteArray::fromHex("FFFFFFFFFF 82 267C031439 03 00 F5").toHex(' '));
    }

    // A burst frame names the master that does not have the next turn: the secondary takes its
    // turn in the gap after a burst frame to the primary, and only then.
    void otherMasterTurnBesideBurst()
    {
        hartsim::BusSchedule bus({milliseconds(100), false}, T0);
        QCOMPARE(bus.Due(T0, true), hartsim::BusAction::Burst);
        QVERIFY(bus.NextBurstPrimary());
        bus.BurstStarts(T0, milliseconds(500), 21);
        const auto end = T0 + microseconds(192500);
        bus.Sent(hartsim::FrameKind::Burst, true, end);
        QVERIFY(!bus.NextBurstPrimary());
        QCOMPARE(bus.Due(end, true), hartsim::BusAction::OtherMasterRequest);
        QCOMPARE(bus.Wake(end, true), std::optional<hartsim::Instant>(end));
        // The gap is over: it waits for its next turn, and the device bursts on its period.
        QCOMPARE(bus.Due(end + hartsim::MastersGap, true), hartsim::BusAction::None);
        QCOMPARE(bus.Wake(end + hartsim::MastersGap, true), std::optional<hartsim::Instant>(T0 + milliseconds(500)));
        // After a burst frame to the secondary it is the primary's turn, not the secondary's.
        bus.BurstStarts(T0 + milliseconds(500), milliseconds(500), 21);
        const auto second = T0 + milliseconds(500) + microseconds(192500);
        bus.Sent(hartsim::FrameKind::Burst, false, second);
        QCOMPARE(bus.Due(second, true), hartsim::BusAction::None);
        // Heard from the master under test: its request has the line; no burst within the gap.
        bus.Heard(second + milliseconds(480));
        QCOMPARE(bus.Due(T0 + milliseconds(1000), true), hartsim::BusAction::None);
        QCOMPARE(bus.Due(second + milliseconds(480) + hartsim::MastersGap, true), hartsim::BusAction::Burst);
        // The burst frame after a reply goes to the master that got it.
        bus.Sent(hartsim::FrameKind::Reply, true, second + milliseconds(700));
        QVERIFY(bus.NextBurstPrimary());
    }

    // Without a bursting device the secondary waits for the line to be quiet for its link
    // quiet time, and then for its period.
    void otherMasterTurnOnQuietLine()
    {
        hartsim::BusSchedule bus({milliseconds(600), false}, T0);
        QCOMPARE(bus.Due(T0 + milliseconds(599), false), hartsim::BusAction::None);
        QCOMPARE(bus.Due(T0 + milliseconds(600), false), hartsim::BusAction::OtherMasterRequest);
        bus.Heard(T0 + milliseconds(500));
        const auto quiet = T0 + milliseconds(500) + hartsim::SecondaryQuietTime;
        QCOMPARE(bus.Wake(T0 + milliseconds(600), false), std::optional<hartsim::Instant>(quiet));
        QCOMPARE(bus.Due(quiet - microseconds(1), false), hartsim::BusAction::None);
        QCOMPARE(bus.Due(quiet, false), hartsim::BusAction::OtherMasterRequest);
        bus.OtherMasterStarts(quiet);
        QCOMPARE(bus.Due(quiet + milliseconds(599), false), hartsim::BusAction::None);
        // Without another master nothing is ever due on a quiet line.
        hartsim::BusSchedule alone({}, T0);
        QCOMPARE(bus.Due(T0 + milliseconds(100000), false), hartsim::BusAction::OtherMasterRequest);
        QCOMPARE(alone.Due(T0 + milliseconds(100000), false), hartsim::BusAction::None);
        QVERIFY(!alone.Wake(T0, false));
    }
};

QTEST_GUILESS_MAIN(TestSimBus)
#include "tst_sim_bus.moc"
