// Tests of a multidrop line: several simulated devices, each answering only its own addresses.
#include "sim/loop.h"

#include <QtTest>

#include <chrono>

using hartsim::Byte;

namespace {

using std::chrono::milliseconds;

// One fixed time passed to every loop.Answer call in these tests, so each reply is asked for at
// the same instant.
constexpr milliseconds Now{1000};

// QByteArray::fromHex skips characters that are not hex digits, so "A6 7C" gives the two bytes
// 0xA6 and 0x7C.
QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(text);
}

QByteArray ToQt(std::span<const Byte> bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

// Copies address and data into the front of the frame's fixed arrays, with byteCount set to the
// data length, for example 8 for a packed tag. checksumOk is set so the frame counts as received
// whole; badChecksumUnanswered clears it again.
hartsim::RequestFrame Request(hartsim::AddressForm form, const QByteArray &address, int command,
                              const QByteArray &data = {})
{
    hartsim::RequestFrame r;
    r.form = form;
    std::copy(address.begin(), address.end(), r.address.begin());
    r.command = Byte(command);
    r.byteCount = Byte(data.size());
    std::copy(data.begin(), data.end(), r.data.begin());
    r.checksumOk = true;
    return r;
}

hartsim::RequestFrame Short(int pollAddress, int command, const QByteArray &data = {})
{
    // The address byte is 0x80 | pollAddress, so poll address 2 is sent as 0x82.
    return Request(hartsim::AddressForm::Short, QByteArray(1, char(0x80 | pollAddress)), command, data);
}

hartsim::RequestFrame Long(const QByteArray &address, int command, const QByteArray &data = {})
{
    return Request(hartsim::AddressForm::Long, address, command, data);
}

QByteArray LongAddress(int index)
{
    // The last three bytes are the device ID of the device at that index, counting from 03 14 39:
    // index 1 gives 03 14 3A and index -1 gives 03 14 38.
    return Hex("A6 7C 03 14") + char(0x39 + index);
}

QByteArray PackedTag(const char *text)
{
    // Packed the same way as DeviceSettings::tag, so the result compares with a device's tag and
    // serves as command 11 data.
    return ToQt(hartsim::PackText<8>(text));
}

hartsim::DeviceSettings HeldAt20Kpa()
{
    hartsim::DeviceSettings s;
    s.heldPressure = 20.0; // 50 % of 0-40 kPa, 12 mA on a point-to-point loop
    return s;
}

// The index of the device that answered, or -1; the reply must be well formed.
int Answerer(hartsim::Loop &loop, const hartsim::RequestFrame &request)
{
    const auto answer = loop.Answer(request, Now);
    // The optional answer is empty when no device replies; otherwise its device field is the index
    // within the loop.
    return answer ? int(answer->device) : -1;
}

// The data bytes of a successful reply (after the two status bytes), or a text why not.
QByteArray ReplyData(hartsim::Loop &loop, const hartsim::RequestFrame &request)
{
    const auto answer = loop.Answer(request, Now);
    if (!answer)
        return "no answer";
    const QByteArray frame = ToQt(answer->frame);
    // The first byte equal to the response delimiter is taken as the frame start: 0x86 for
    // long-address replies, 0x06 for short ones.
    const qsizetype delimiter = frame.indexOf(char(request.form == hartsim::AddressForm::Long ? 0x86 : 0x06));
    // After the delimiter come the address (5 bytes long form, 1 short) and the command byte, so
    // the byte count sits at delimiter + 7 or delimiter + 3.
    const qsizetype countAt = delimiter + (request.form == hartsim::AddressForm::Long ? 7 : 3);
    // The byte after the count is the response code; any nonzero code is turned into text, which
    // is why callers test with startsWith("response").
    if (frame[countAt + 1] != 0)
        return "response code " + QByteArray::number(quint8(frame[countAt + 1]));
    // The count includes the two status bytes, so data starts at countAt + 3 and runs count - 2
    // bytes; a count of 10 gives 8 data bytes.
    return frame.mid(countAt + 3, quint8(frame[countAt]) - 2);
}

float FloatAt(const QByteArray &bytes, qsizetype at)
{
    std::array<Byte, 4> b{};
    // Reads four bytes from offset at; the caller must make sure at + 4 lies within bytes.
    std::copy_n(bytes.begin() + at, 4, b.begin());
    return hart::BytesToFloat(b);
}

} // namespace

class TestSimMultidrop : public QObject
{
    Q_OBJECT

private slots:
    void memberSettings_data()
    {
        QTest::addColumn<QString>("baseTag");
        QTest::addColumn<int>("basePoll");
        QTest::addColumn<int>("baseId");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("poll");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("tag");
        QTest::newRow("first keeps the base") << "ABCD1234" << 0 << 0x031439 << 0 << 0 << 0x031439 << "ABCD1234";
        // Each member adds its index to the base poll address and device ID, and its tag ends in
        // "-index", cut so that it stays 8 characters: index 1 of "ABCD1234" gives "ABCD12-1".
        QTest::newRow("second") << "ABCD1234" << 0 << 0x031439 << 1 << 1 << 0x03143A << "ABCD12-1";
        QTest::newRow("third") << "ABCD1234" << 0 << 0x031439 << 2 << 2 << 0x03143B << "ABCD12-2";
        QTest::newRow("two digits") << "ABCD1234" << 0 << 0x031439 << 14 << 14 << 0x031447 << "ABCD1-14";
        QTest::newRow("short tag") << "PT-102" << 3 << 0x00A1B2 << 1 << 4 << 0x00A1B3 << "PT-102-1";
        QTest::newRow("one letter") << "X" << 0 << 0x000001 << 2 << 2 << 0x000003 << "X-2";
        // The device ID keeps only 24 bits, so 0xFFFFFF plus 1 wraps to 0x000000.
        QTest::newRow("id wraps") << "T" << 0 << 0xFFFFFF << 1 << 1 << 0x000000 << "T-1";
    }

    void memberSettings()
    {
        QFETCH(QString, baseTag);
        QFETCH(int, basePoll);
        QFETCH(int, baseId);
        QFETCH(int, index);
        QFETCH(int, poll);
        QFETCH(int, id);
        QFETCH(QString, tag);
        hartsim::DeviceSettings base;
        base.tag = hartsim::PackText<8>(baseTag.toStdString());
        base.pollAddress = Byte(basePoll);
        // The 24-bit ID is split most significant byte first: 0x031439 becomes 03 14 39.
        base.deviceId = {Byte(baseId >> 16), Byte(baseId >> 8), Byte(baseId)};
        const hartsim::DeviceSettings s = hartsim::LoopMemberSettings(base, std::size_t(index));
        QCOMPARE(int(s.pollAddress), poll);
        QCOMPARE((s.deviceId[0] << 16) | (s.deviceId[1] << 8) | s.deviceId[2], id);
        QCOMPARE(ToQt(s.tag), PackedTag(tag.toLatin1().constData()));
        QCOMPARE(s.manufacturer, base.manufacturer);
        QCOMPARE(s.deviceType, base.deviceType);
    }

    // Each of three devices answers its own short and long address and its tag, and no other
    // device answers them.
    void ownAddressesOnly_data()
    {
        QTest::addColumn<int>("target");
        for (int t = 0; t < 3; ++t)
            QTest::addRow("device %d", t) << t;
    }

    void ownAddressesOnly()
    {
        QFETCH(int, target);
        // The default settings give device 0 the tag ABCD1234, poll address 0 and ID 03 14 39; the
        // tags array and LongAddress rely on this.
        hartsim::Loop loop(hartsim::DeviceSettings{}, 3);
        const char *tags[] = {"ABCD1234", "ABCD12-1", "ABCD12-2"};
        const QByteArray broadcast = Hex("80 00 00 00 00");
        const hartsim::RequestFrame requests[] = {
            Short(target, 0),
            Long(LongAddress(target), 0),
            Long(LongAddress(target), 1),
            Long(broadcast, 11, PackedTag(tags[target])),
            Long(LongAddress(target), 11, PackedTag(tags[target])),
        };
        for (const auto &request : requests) {
            for (int i = 0; i < 3; ++i)
                QCOMPARE(loop.At(std::size_t(i)).IsAddressed(request), i == target);
            QCOMPARE(Answerer(loop, request), target);
        }
        // Command 0 tells the device's own identity, whichever way it was addressed.
        const QByteArray identity = ReplyData(loop, Short(target, 0));
        // The last three bytes of the command 0 reply are the device ID, the tail of the long
        // address.
        QCOMPARE(identity.right(3), LongAddress(target).right(3));
        QCOMPARE(ReplyData(loop, Long(broadcast, 11, PackedTag(tags[target]))), identity);
    }

    void nobodyElse_data()
    {
        QTest::addColumn<int>("form"); // 0 short, 1 long, 2 command 11
        QTest::addColumn<QByteArray>("what");
        QTest::newRow("poll address 3") << 0 << QByteArray(1, 3);
        QTest::newRow("poll address 15") << 0 << QByteArray(1, 15);
        QTest::newRow("device ID after the last") << 1 << LongAddress(3);
        QTest::newRow("device ID before the first") << 1 << LongAddress(-1);
        QTest::newRow("another device type") << 1 << Hex("A6 7D 03 14 3A");
        QTest::newRow("tag of a fourth device") << 2 << PackedTag("ABCD12-3");
        QTest::newRow("tag of another device at its address") << 3 << PackedTag("ABCD12-2");
    }

    void nobodyElse()
    {
        QFETCH(int, form);
        QFETCH(QByteArray, what);
        hartsim::Loop loop(hartsim::DeviceSettings{}, 3);
        // Form 3 sends command 11 to device 1's long address with device 2's tag: the address and
        // the tag must both match.
        const hartsim::RequestFrame request =
            form == 0   ? Short(what[0], 0)
            : form == 1 ? Long(what, 0)
            : form == 2 ? Long(Hex("80 00 00 00 00"), 11, what)
                        : Long(LongAddress(1), 11, what);
        QVERIFY(!loop.Addressed(request));
        QCOMPARE(Answerer(loop, request), -1);
    }

    void badChecksumUnanswered()
    {
        hartsim::Loop loop(hartsim::DeviceSettings{}, 3);
        hartsim::RequestFrame request = Short(1, 0);
        request.checksumOk = false;
        QCOMPARE(Answerer(loop, request), -1);
    }

    // Command 6 moves the device it is sent to and no other.
    void commandSixMovesOneDevice()
    {
        hartsim::Loop loop(hartsim::DeviceSettings{}, 3);
        QCOMPARE(ReplyData(loop, Long(LongAddress(1), 6, QByteArray(1, 7))), QByteArray(1, 7));
        QCOMPARE(int(loop.At(0).PollAddress()), 0);
        QCOMPARE(int(loop.At(1).PollAddress()), 7);
        QCOMPARE(int(loop.At(2).PollAddress()), 2);
        // Device 1 moved from poll address 1 to 7, so nothing answers at 1 while its long address
        // still reaches it.
        QCOMPARE(Answerer(loop, Short(1, 0)), -1);
        QCOMPARE(Answerer(loop, Short(7, 0)), 1);
        QCOMPARE(Answerer(loop, Short(0, 0)), 0);
        QCOMPARE(Answerer(loop, Short(2, 0)), 2);
        QCOMPARE(Answerer(loop, Long(LongAddress(1), 0)), 1);

        // Moved by a short frame too.
        QCOMPARE(ReplyData(loop, Short(2, 6, QByteArray(1, 1))), QByteArray(1, 1));
        // Device 2 now sits at poll address 1, which device 1 left.
        QCOMPARE(Answerer(loop, Short(1, 0)), 2);
        QCOMPARE(Answerer(loop, Short(2, 0)), -1);

        // Two devices at one poll address: still exactly one answers, the first.
        QCOMPARE(ReplyData(loop, Short(1, 6, QByteArray(1, 0))), QByteArray(1, 0));
        // Devices 0 and 1 now share poll address 0; the lower index answers, and device 1 stays
        // reachable by long address.
        QCOMPARE(Answerer(loop, Short(0, 0)), 0);
        QCOMPARE(Answerer(loop, Long(LongAddress(2), 0)), 2);
    }

    // A device at a poll address other than 0 holds the loop at 4 mA; the percent of range
    // still follows the measurement.
    void loopCurrentInMultidrop()
    {
        hartsim::Loop loop(HeldAt20Kpa(), 3);
        for (int i = 0; i < 3; ++i) {
            const QByteArray two = ReplyData(loop, Short(i, 2));
            QCOMPARE(two.size(), 8);
            // Only the device at poll address 0 drives the loop: 20 kPa is 50 % of 0-40 kPa, 12
            // mA, while the others read 4 mA.
            QCOMPARE(FloatAt(two, 0), i == 0 ? 12.0f : 4.0f);
            QCOMPARE(FloatAt(two, 4), 50.0f);
            const QByteArray three = ReplyData(loop, Short(i, 3));
            QCOMPARE(three.size(), 9);
            QCOMPARE(FloatAt(three, 0), i == 0 ? 12.0f : 4.0f);
            // In the command 3 data the pressure float starts at byte 5, after the four current
            // bytes and one more byte.
            QCOMPARE(FloatAt(three, 5), 20.0f);
        }
        // Moving to poll address 0 releases the current; moving away from it parks it.
        QVERIFY(!ReplyData(loop, Short(0, 6, QByteArray(1, 5))).startsWith("response"));
        QVERIFY(!ReplyData(loop, Short(1, 6, QByteArray(1, 0))).startsWith("response"));
        // Device 0 moved to 5 and device 1 to 0, so Short(5, 2) reaches device 0, now parked at 4
        // mA, and Short(0, 2) reaches device 1 at 12 mA.
        QCOMPARE(FloatAt(ReplyData(loop, Short(5, 2)), 0), 4.0f);
        QCOMPARE(FloatAt(ReplyData(loop, Short(0, 2)), 0), 12.0f);
        QCOMPARE(FloatAt(ReplyData(loop, Short(0, 2)), 4), 50.0f);
        // Fixing the current is refused in multidrop mode.
        QCOMPARE(ReplyData(loop, Short(2, 40, ToQt(hart::FloatToBytes(8.0f)))), "response code 11");
    }

    void singleDeviceLoop()
    {
        hartsim::DeviceSettings s;
        s.pollAddress = 3;
        // With one device its own poll address 3 is the only short address answered, while the
        // broadcast tag request still reaches it.
        hartsim::Loop loop(s, 1);
        QCOMPARE(loop.Size(), std::size_t(1));
        QCOMPARE(Answerer(loop, Short(3, 0)), 0);
        QCOMPARE(Answerer(loop, Short(0, 0)), -1);
        QCOMPARE(Answerer(loop, Long(Hex("80 00 00 00 00"), 11, PackedTag("ABCD1234"))), 0);
    }
};

// The tests drive a Loop directly, with no sockets or event loop, so no application object is
// created.
QTEST_APPLESS_MAIN(TestSimMultidrop)
#include "tst_sim_multidrop.moc"
