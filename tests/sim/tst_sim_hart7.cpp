// Tests of the simulated device as a HART 6 and 7 transmitter: its commands byte for byte, the
// configuration change counter, status faults, mixed revisions on one line, and its options.
#include "sim/loop.h"
#include "sim/options.h"

#include <QtTest>

#include <chrono>

using hartsim::Byte;
using std::chrono::milliseconds;

namespace {

// A fixed clock reading. Steps that give their own time, such as 3500 ms, are measured against it:
// 2.5 s later.
constexpr milliseconds Now{1000};

QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(text);
}

QByteArray ToQt(std::span<const Byte> bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

// A request: "P" primary or "S" secondary master, by short frame at poll address 0.
hartsim::RequestFrame Request(int command, const QByteArray &data = {}, bool primary = true)
{
    // Bit 0x80 of the first address byte marks the primary master, and the low bits give poll
    // address 0. The data is copied into the frame's fixed array, with byteCount set from its
    // size.
    hartsim::RequestFrame r;
    r.form = hartsim::AddressForm::Short;
    r.address[0] = primary ? 0x80 : 0x00;
    r.command = Byte(command);
    r.byteCount = Byte(data.size());
    std::copy(data.begin(), data.end(), r.data.begin());
    r.checksumOk = true;
    return r;
}

hartsim::RequestFrame LongRequest(const QByteArray &address, int command, const QByteArray &data = {})
{
    // Starts from a primary short request, then takes the form and all five address bytes from the
    // given address, so that address alone decides the master bit.
    hartsim::RequestFrame r = Request(command, data);
    r.form = hartsim::AddressForm::Long;
    std::copy(address.begin(), address.end(), r.address.begin());
    return r;
}

// Response code, device status and data of a reply, in hex ("00 00 FE ..."), checking its
// frame (preambles, delimiter, address, command, byte count, checksum) on the way.
QString Answer(hartsim::Device &device, const hartsim::RequestFrame &request, milliseconds now = Now)
{
    // Unwraps the reply frame and returns only the part after the count byte, so every expected
    // string starts with the response code and the status byte.
    const auto reply = device.Answer(request, now);
    if (!reply)
        return QStringLiteral("no reply");
    const QByteArray frame = ToQt(*reply);
    qsizetype at = 0;
    while (at < frame.size() && quint8(frame[at]) == 0xFF)
        ++at;
    // The reply is read with the address size of the request's form: 5 bytes for long, 1 for
    // short.
    const qsizetype addressSize = request.form == hartsim::AddressForm::Long ? 5 : 1;
    // The count byte follows the delimiter, the address and the command. After 5 preambles in a
    // short reply it sits at 5 + 1 + 1 + 1 = 8.
    const qsizetype countAt = at + 1 + addressSize + 1;
    // The count covers the bytes between it and the checksum, so a count of 4 at offset 8 means a
    // frame of 14 bytes.
    if (countAt >= frame.size() || quint8(frame[countAt]) + countAt + 2 != frame.size())
        return QStringLiteral("malformed reply ") + QString::fromLatin1(frame.toHex(' '));
    // The XOR runs from the delimiter to the byte before the checksum and must equal the last
    // byte.
    char sum = 0;
    for (qsizetype i = at; i < frame.size() - 1; ++i)
        sum ^= frame[i];
    if (sum != frame.back() || quint8(frame[countAt - 1]) != request.command)
        return QStringLiteral("bad checksum or command in ") + QString::fromLatin1(frame.toHex(' '));
    return QString::fromLatin1(frame.mid(countAt + 1, quint8(frame[countAt])).toHex(' ').toUpper());
}

hartsim::DeviceSettings Settings(int revision)
{
    // The remaining settings keep their defaults, so every device built here shares the identity
    // seen in the command 0 replies.
    hartsim::DeviceSettings s;
    s.revision = Byte(revision);
    s.heldPressure = 10.0; // 25 % of 0-40 kPa: 8 mA
    return s;
}

// One step of a scenario: a request and the reply it must get (code, status, data in hex).
struct Step
{
    int command;
    QByteArray data;
    // The expected reply in the form Answer returns, or "no reply" when the device stays silent.
    QString reply;
    bool primary = true;
    // The time handed to Device::Answer for this step; only the clock steps change it.
    milliseconds at = Now;
};

using Steps = QList<Step>;

hartsim::DeviceSettings ParseSettings(const QStringList &args, QString *error = nullptr)
{
    // The strings are filled first and the views made afterwards, because push_back may reallocate
    // and would leave earlier views dangling.
    std::vector<std::string> text;
    for (const QString &a : args)
        text.push_back(a.toStdString());
    std::vector<std::string_view> views(text.begin(), text.end());
    const hartsim::CommandLine line = hartsim::ParseCommandLine(views);
    // An empty error string means the arguments were accepted, as commandLine relies on.
    if (error)
        *error = QString::fromStdString(line.error);
    return line.options.device;
}

} // namespace

// Needed before Steps can be a QTest data column.
Q_DECLARE_METATYPE(Steps)

class TestSimHart7 : public QObject
{
    Q_OBJECT

private slots:
    // Command 0 grows with the revision; HART 7 puts the expanded device type in bytes 1-2.
    void identityByRevision_data()
    {
        QTest::addColumn<int>("revision");
        QTest::addColumn<QString>("reply");
        // Bytes 1-2 of the HART 5 reply are 66 7C. HART 6 adds five bytes, and HART 7 adds five
        // more and puts E0 in byte 1.
        QTest::newRow("HART 5") << 5 << "00 00 FE 66 7C 05 05 02 07 08 00 03 14 39";
        QTest::newRow("HART 6") << 6 << "00 00 FE 66 7C 05 06 02 07 08 00 03 14 39 05 03 00 00 00";
        QTest::newRow("HART 7")
            << 7 << "00 00 FE E0 7C 05 07 02 07 08 00 03 14 39 05 03 00 00 00 00 66 00 66 01";
    }

    void identityByRevision()
    {
        QFETCH(int, revision);
        QFETCH(QString, reply);
        hartsim::Device device(Settings(revision));
        QCOMPARE(Answer(device, Request(0)), reply);
        // Command 11 asked with these six tag bytes must return the same identity as command 0.
        QCOMPARE(Answer(device, Request(11, Hex("04 20 C4 C7 2C F4"))), reply);
    }

    // HART 7's long address: the expanded device type without its two top bits, and the ID.
    void longAddress_data()
    {
        QTest::addColumn<int>("revision");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<QByteArray>("ignores");
        // For HART 5 and 6 the first address byte is 0x80 | (0x66 & 0x3F) = A6. An address built
        // from E0 instead, A0, is ignored.
        QTest::newRow("HART 5") << 5 << QStringList() << Hex("A6 7C 03 14 39") << Hex("A0 7C 03 14 39");
        QTest::newRow("HART 6") << 6 << QStringList() << Hex("A6 7C 03 14 39") << Hex("A0 7C 03 14 39");
        // HART 7 takes the expanded type E0 7C: 0x80 | (0xE0 & 0x3F) = A0. A6 no longer matches.
        QTest::newRow("HART 7") << 7 << QStringList() << Hex("A0 7C 03 14 39") << Hex("A6 7C 03 14 39");
        QTest::newRow("HART 7 secondary") << 7 << QStringList() << Hex("20 7C 03 14 39") << Hex("26 7C 03 14 39");
        QTest::newRow("HART 7, own type") << 7 << QStringList{"--expanded-device-type", "E0A5"}
                                          << Hex("A0 A5 03 14 39") << Hex("A0 7C 03 14 39");
        // With type 3F12 the primary address byte is 0x80 | 0x3F = BF. 80 12 must not match.
        QTest::newRow("HART 7, top bits masked") << 7 << QStringList{"--expanded-device-type", "3F12"}
                                                 << Hex("BF 12 03 14 39") << Hex("80 12 03 14 39");
    }

    void longAddress()
    {
        QFETCH(int, revision);
        QFETCH(QStringList, args);
        QFETCH(QByteArray, answers);
        QFETCH(QByteArray, ignores);
        hartsim::DeviceSettings s = ParseSettings(args);
        s.revision = Byte(revision);
        hartsim::Device device(s);
        QVERIFY(device.IsAddressed(LongRequest(answers, 1)));
        QVERIFY(!device.IsAddressed(LongRequest(ignores, 1)));
        const QString identity = Answer(device, LongRequest(answers, 0));
        // Characters 9-13 of the reply text are data bytes 1-2, which must carry the expanded type
        // unmasked, such as 3F 12.
        if (revision == 7)
            QCOMPARE(identity.mid(9, 5), QString::fromLatin1(ToQt(s.expandedDeviceType
                                                                       ? std::array<Byte, 2>{Byte(*s.expandedDeviceType >> 8), Byte(*s.expandedDeviceType)}
                                                                       : std::array<Byte, 2>{0xE0, 0x7C})
                                                                  .toHex(' ')
                                                                  .toUpper()));
    }

    // Request bytes in, exact reply bytes out, over the HART 6/7 commands. Each row is a
    // scenario on a fresh device (pressure held at 10 kPa: 25 %, 8 mA), its steps in order.
    void commands_data()
    {
        QTest::addColumn<int>("revision");
        QTest::addColumn<Steps>("steps");
        // Response code 0 and status 0. After the first write in a scenario the status shows 40,
        // since writes raise configuration changed for both masters.
        const QString status0 = "00 00 ";
        // PV 10 kPa, SV 23.5 °C, TV 31.25 °C, QV 24 - 0.25 × 8 = 22 V.
        QTest::newRow("3: four dynamic variables")
            << 7 << Steps{{3, {}, status0 + "41 00 00 00 0C 41 20 00 00 20 41 BC 00 00 20 41 FA 00 00 3A 41 B0 00 00"}};
        QTest::newRow("6 and 7: poll address and loop current mode")
            << 7 << Steps{{6, Hex("00 00"), "00 40 00 00"}, {7, {}, "00 40 00 00"},
                          {2, {}, "00 40 40 80 00 00 41 C8 00 00"}, // parked at 4 mA
                          {6, Hex("00 01"), "00 40 00 01"},
                          {2, {}, "00 40 41 00 00 00 41 C8 00 00"}, // 8 mA again
                          {6, Hex("40"), "02 40"}, {6, Hex("00 02"), "02 40"},
                          {6, Hex("05"), "00 40 05 00"}}; // a HART 5 master: multidrop
        QTest::newRow("8: classifications") << 7 << Steps{{8, {}, status0 + "41 40 40 00"}};
        QTest::newRow("9: PV, loop current, percent, an unknown code, with time stamp")
            << 7
            << Steps{{9, Hex("F6 F5 F4 07"),
                      status0
                          + "00 F6 41 0C 41 20 00 00 C0 F5 00 27 41 00 00 00 C0 F4 00 39 41 C8 00 00 C0"
                            " 07 00 FA 7F A0 00 00 30 00 00 7D 00"}};
        QTest::newRow("9: HART 6 reads four slots and no time stamp")
            << 6 << Steps{{9, Hex("00 01 02 03 F6"),
                           status0
                               + "00 00 41 0C 41 20 00 00 C0 01 40 20 41 BC 00 00 C0 02 40 20 41 FA 00 00 C0"
                                 " 03 00 3A 41 B0 00 00 C0"}};
        QTest::newRow("9: no code") << 7 << Steps{{9, {}, "05 00"}};
        // The two command 15 replies differ only in the second-to-last byte: FA in HART 7 and the
        // distributor 66 in HART 6.
        QTest::newRow("15: HART 7 reserves byte 16 and adds the analog channel flags")
            << 7 << Steps{{15, {}, status0 + "00 00 0C 42 20 00 00 00 00 00 00 3F 00 00 00 00 FA 00"}};
        QTest::newRow("15: HART 6 keeps the distributor")
            << 6 << Steps{{15, {}, status0 + "00 00 0C 42 20 00 00 00 00 00 00 3F 00 00 00 00 66 00"}};
        const QByteArray longTag = QByteArray("FT-101 INLET").leftJustified(32, '\0');
        const QString longTagHex = QString::fromLatin1(longTag.toHex(' ').toUpper());
        const QString defaultLongTag =
            QString::fromLatin1(QByteArray("ABCD1234").leftJustified(32, '\0').toHex(' ').toUpper());
        QTest::newRow("20, 22 and 21: long tag")
            << 7 << Steps{{20, {}, status0 + defaultLongTag},
                          {22, longTag, "00 40 " + longTagHex},
                          {20, {}, "00 40 " + longTagHex},
                          {21, longTag, "00 40 FE E0 7C 05 07 02 07 08 00 03 14 39 05 03 00 01 00 00 66 00 66 01"},
                          // Padded with spaces, the same long tag; another text, no answer.
                          {21, QByteArray("FT-101 INLET").leftJustified(32, ' '),
                           "00 40 FE E0 7C 05 07 02 07 08 00 03 14 39 05 03 00 01 00 00 66 00 66 01"},
                          {21, QByteArray("FT-101 INLET 2").leftJustified(32, '\0'), "no reply"},
                          {22, longTag.left(31), "05 40"}};
        QTest::newRow("31: extended command numbers are not implemented, and say which")
            << 7 << Steps{{31, Hex("01 00"), "40 00 01 00"}, {31, Hex("01"), "05 00"}};
        QTest::newRow("33: device variables")
            << 7 << Steps{{33, Hex("00 F7 F5"), status0 + "00 0C 41 20 00 00 F7 20 41 BC 00 00 F5 27 41 00 00 00"},
                          {33, Hex("09"), "02 00"}};
        QTest::newRow("36 and 37: the applied pressure as a range value")
            << 7 << Steps{{36, {}, "00 40"}, // URV 10: span 10 - 0
                          {15, {}, "00 40 00 00 0C 41 20 00 00 00 00 00 00 3F 00 00 00 00 FA 00"},
                          {37, {}, "00 40"}, // LRV 10, URV 20
                          {15, {}, "00 40 00 00 0C 41 A0 00 00 41 20 00 00 3F 00 00 00 00 FA 00"}};
        QTest::newRow("48: standard bytes")
            << 7 << Steps{{48, {}, status0 + "00 00 00 00 00 00 00 00 00 00 00 00 00 00"}};
        QTest::newRow("48: fixed current shows in the analog channel fixed byte")
            << 7 << Steps{{40, Hex("41 40 00 00"), "00 18 41 40 00 00"},
                          {48, {}, "00 18 00 00 00 00 00 00 00 00 00 00 00 00 00 01"}};
        QTest::newRow("50 and 51: dynamic variable assignments")
            << 7 << Steps{{50, {}, status0 + "00 01 02 03"},
                          {51, Hex("00 03 FA FA"), "00 40 00 03 FA FA"},
                          {50, {}, "00 40 00 03 FA FA"},
                          {3, {}, "00 40 41 00 00 00 0C 41 20 00 00 3A 41 B0 00 00"},
                          {51, Hex("01 00"), "02 40"},
                          {51, Hex("00 04"), "02 40"}};
        QTest::newRow("53 and 54: device variable units and information")
            << 7 << Steps{{53, Hex("01 21"), "00 40 01 21"}, // sensor temperature in °F
                          {33, Hex("01"), "00 40 01 21 42 94 99 9A"}, // 74.3 °F
                          {53, Hex("01 0C"), "0C 40"},
                          {53, Hex("04 20"), "02 40"},
                          {54, Hex("00"),
                           "00 40 00 03 14 39 0C 43 7A 00 00 C2 C8 00 00 3F 00 00 00 3F 80 00 00 41 FA"
                           " 00 00 0C 80 00"},
                          {54, Hex("F5"), "02 40"}};
        QTest::newRow("71 and 76: lock")
            << 7 << Steps{{76, {}, status0 + "00"},
                          {71, Hex("01"), "00 10 01"}, // more status: configuration locked
                          {76, {}, "00 10 05"},
                          {48, {}, "00 10 00 00 00 00 00 00 00 00 80 00 00 00 00 00"},
                          {18, QByteArray(21, 0), "10 10", false}, // the other master
                          {71, Hex("00"), "10 10", false},
                          {34, Hex("3F 80 00 00"), "00 50 3F 80 00 00"}, // the locking master
                          {71, Hex("02"), "00 50 02"},
                          {76, {}, "00 50 07"},
                          {71, Hex("00"), "00 40 00"},
                          {18, QByteArray(21, 0), "00 40 " + QString("00 ").repeated(20) + "00", false},
                          {71, Hex("04"), "02 40"}};
        QTest::newRow("72: squawk") << 7 << Steps{{72, Hex("02"), status0 + "02"}};
        QTest::newRow("79: a simulated device variable")
            << 7 << Steps{{79, Hex("00 01 0C 41 A0 00 00 80"), "00 10 00 01 0C 41 A0 00 00 80"},
                          {9, Hex("00"), "00 10 00 00 41 0C 41 A0 00 00 80 00 00 7D 00"},
                          {1, {}, "00 10 0C 41 A0 00 00"},
                          {79, Hex("00 01 07 41 A0 00 00 80"), "0C 10"},
                          {79, Hex("00 00 0C 00 00 00 00 00"), "00 00 00 00 0C 00 00 00 00 00"},
                          {1, {}, status0 + "0C 41 20 00 00"}};
        QTest::newRow("89 and 90: the real-time clock")
            << 7 << Steps{{90, {}, status0 + "01 01 7C 00 00 7D 00 00 00 00 00 00 00 00 02"},
                          {89, Hex("01 0D 0C 7E A4 CB 7F E0"), status0 + "01 0D 0C 7E A4 CB 7F E0"},
                          // 2.5 s later: 23:59:59.999 + 2.5 s = 00:00:02.499 on 14 December 2026
                          {90, {}, status0 + "0E 0C 7E 00 01 38 60 0D 0C 7E A4 CB 7F E0 00", true, milliseconds(3500)},
                          {89, Hex("02 0D 0C 7E 00 00 00 00"), "02 00"},
                          {89, Hex("01 0D 0C 7E"), "05 00"}};
        QTest::newRow("95: communication counters")
            << 7 << Steps{{0, {}, status0 + "FE E0 7C 05 07 02 07 08 00 03 14 39 05 03 00 00 00 00 66 00 66 01"},
                          {95, {}, status0 + "00 02 00 02 00 00"}};
        QTest::newRow("103-109: burst settings")
            << 7 << Steps{{105, Hex("00"),
                           status0
                               + "00 01 00 01 02 03 FA FA FA FA 00 03 00 01 00 00 7D 00 00 1D 4C 00 00 00 FA"
                                 " 00 00 00 00"},
                          {103, Hex("01 00 00 9C 40 00 00 7D 00"), "08 40 01 00 00 FA 00 00 00 FA 00"}, // 1.25 s -> 2 s
                          {103, Hex("01 00 00 FA 00 00 1D 4C 00"), "00 40 01 00 00 FA 00 00 1D 4C 00"},
                          {104, Hex("01 02 41 0C 42 48 00 00"), "00 40 01 02 41 0C 42 48 00 00"},
                          {107, Hex("F4 F5 FA FA FA FA FA FA 01"), "00 40 F4 F5 FA FA FA FA FA FA 01"},
                          {108, Hex("00 09 01"), "00 40 00 09 01"},
                          {109, Hex("01 01"), "00 40 01 01"},
                          {105, Hex("01"),
                           "00 40 01 09 F4 F5 FA FA FA FA FA FA 01 03 00 09 00 00 FA 00 00 1D 4C 00 02 41 0C"
                           " 42 48 00 00"},
                          {105, Hex("03"), "09 40"},
                          {108, Hex("00 0A 00"), "02 40"},
                          {109, Hex("02 00"), "02 40"},
                          {106, {}, "00 40"}};
        QTest::newRow("107-109 in HART 6: no message number")
            << 6 << Steps{{108, Hex("03"), "00 40 03"}, {109, Hex("01"), "00 40 01"},
                          {107, Hex("00 01 02 03 04"), "00 40 00 01 02 03"}, {105, {}, "40 40"}};
        QTest::newRow("HART 6 has no real-time clock")
            << 6 << Steps{{90, {}, "40 00"}, {89, Hex("01 0D 0C 7E 05 26 5C 00"), "40 00"}};
        QTest::newRow("write protected")
            << 7 << Steps{{22, QByteArray(32, 'A'), "07 00"}, {107, Hex("00"), "07 00"}, {71, Hex("01"), "00 10 01"}};
    }

    void commands()
    {
        QFETCH(int, revision);
        QFETCH(Steps, steps);
        hartsim::DeviceSettings s = Settings(revision);
        // Write protection is turned on by the data tag, so only the "write protected" scenario
        // gets it.
        s.writeProtect = QByteArray(QTest::currentDataTag()) == "write protected";
        hartsim::Device device(s);
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const Step &step = steps[i];
            // Each step runs on the same device, so every step depends on the state left by the
            // ones before it.
            const QString got = Answer(device, Request(step.command, step.data, step.primary), step.at);
            if (got != step.reply)
                QFAIL(qPrintable(QStringLiteral("step %1 (command %2): %3\n   expected %4")
                                     .arg(i)
                                     .arg(step.command)
                                     .arg(got, step.reply)));
        }
    }

    // Every write counts the configuration change counter up and raises "configuration
    // changed" for both masters; command 38 resets the flag for the master that sends it,
    // only with the count it saw (HART 7), and the counter goes on counting.
    void configurationChangeCounter()
    {
        hartsim::Device device(Settings(7));
        auto counter = [&](bool primary) {
            // Characters 48-52 are returned bytes 16-17, that is command 0 data bytes 14-15 after
            // the code and status bytes.
            return Answer(device, Request(0, {}, primary)).mid(3 * 16, 5); // data bytes 14-15
        };
        QCOMPARE(counter(true), "00 00");
        // Commands 17 and 35 each count, and the refused command 34 does not, so the counter reads
        // 00 02 before command 38.
        QCOMPARE(Answer(device, Request(17, QByteArray(24, 0x20))).left(5), "00 40");
        QCOMPARE(Answer(device, Request(35, Hex("0C 42 20 00 00 00 00 00 00"))).left(5), "00 40");
        QCOMPARE(Answer(device, Request(40, Hex("41 40 00 00"))).left(5), "00 58"); // not a change
        QCOMPARE(Answer(device, Request(40, Hex("00 00 00 00"))).left(5), "00 40");
        QCOMPARE(Answer(device, Request(34, Hex("FF 00 00 00"))).left(5), "04 40"); // refused
        QCOMPARE(counter(true), "00 02");
        // A stale count (00 01) gets 09, and a single byte gets 05. Only the current 00 02 clears
        // the flag, and the reply echoes the counter.
        QCOMPARE(Answer(device, Request(38, Hex("00 01"))), "09 40");
        QCOMPARE(Answer(device, Request(38, Hex("00"))), "05 40");
        QCOMPARE(Answer(device, Request(38, Hex("00 02"))), "00 00 00 02");
        QCOMPARE(Answer(device, Request(1)).left(5), "00 00");
        // The flag cleared by the primary stays set for the secondary until it sends its own
        // command 38.
        QCOMPARE(Answer(device, Request(1, {}, false)).left(5), "00 40"); // the other master
        QCOMPARE(Answer(device, Request(38, {}, false)), "00 00 00 02");  // no counter given
        QCOMPARE(counter(false), "00 02");
        // The counter wraps after 65535 writes.
        for (int i = 0; i < 65534; ++i)
            device.Answer(Request(19, Hex("00 00 01")), Now);
        QCOMPARE(counter(true), "00 00");
        // HART 6: command 38 has no data either way.
        hartsim::Device six(Settings(6));
        QCOMPARE(Answer(six, Request(19, Hex("00 00 01"))), "00 40 00 00 01");
        QCOMPARE(Answer(six, Request(38)), "00 00");
        // HART 5 never reports the change (as the device always did).
        hartsim::Device five(Settings(5));
        QCOMPARE(Answer(five, Request(19, Hex("00 00 01"))), "00 00 00 00 01");
        // HART 5 does not know command 38 and answers code 40.
        QCOMPARE(Answer(five, Request(38)), "40 00");
    }

    // --status, --more-status and --var-status, in each revision.
    void statusFaults_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("reply");
        QTest::newRow("held bits, HART 5") << QStringList{"--status", "80"} << 1 << QByteArray()
                                           << "00 80 0C 41 20 00 00";
        QTest::newRow("more status, HART 5: 48 answers with the bytes given")
            << QStringList{"--more-status", "01 02 03"} << 48 << QByteArray() << "00 10 01 02 03";
        // Given bytes fill the front of the HART 7 command 48 data, and zeros pad it to 14 bytes.
        // Any nonzero byte also sets status bit 10.
        QTest::newRow("more status, HART 7: padded to 14 bytes")
            << QStringList{"--revision", "7", "--more-status", "0102030405060000A0"} << 48 << QByteArray()
            << "00 10 01 02 03 04 05 06 00 00 A0 00 00 00 00 00";
        QTest::newRow("more status, HART 7: extended status byte reaches command 0")
            << QStringList{"--revision", "7", "--more-status", "00 00 00 00 00 00 01"} << 0 << QByteArray()
            << "00 10 FE E0 7C 05 07 02 07 08 00 03 14 39 05 03 00 00 01 00 66 00 66 01";
        QTest::newRow("all zero: no more status")
            << QStringList{"--revision", "7", "--more-status", "00"} << 1 << QByteArray() << "00 00 0C 41 20 00 00";
        QTest::newRow("variable status, with device variable alert")
            << QStringList{"--revision", "7", "--var-status", "1:30", "--var-status", "0:70"} << 9
            << Hex("00 01 02") << "00 10 02 00 41 0C 41 20 00 00 70 01 40 20 41 BC 00 00 30 02 40 20 41 FA 00 00 C0 00 00 7D 00";
        QTest::newRow("variable status through PV code")
            << QStringList{"--revision", "6", "--var-status", "0:4C"} << 9 << Hex("F6") << "00 10 02 F6 41 0C 41 20 00 00 4C";
    }

    void statusFaults()
    {
        QFETCH(QStringList, args);
        QFETCH(int, command);
        QFETCH(QByteArray, data);
        QFETCH(QString, reply);
        // --pv 10 fixes the PV at 10 kPa (41 20 00 00), which these expected replies rely on.
        hartsim::DeviceSettings s = ParseSettings(args + QStringList{"--pv", "10"});
        hartsim::Device device(s);
        QCOMPARE(Answer(device, Request(command, data)), reply);
    }

    // --revision 5,7,7 on a line of three: each device speaks its own revision.
    void mixedMultidrop()
    {
        QString error;
        // One revision is given for each of the three devices, in poll-address order.
        const hartsim::DeviceSettings s = ParseSettings({"--multidrop", "3", "--revision", "5,7,7"}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        hartsim::Loop loop(s, 3);
        const char *identities[] = {
            "00 00 FE 66 7C 05 05 02 07 08 00 03 14 39",
            "00 00 FE E0 7C 05 07 02 07 08 00 03 14 3A 05 03 00 00 00 00 66 00 66 01",
            "00 00 FE E0 7C 05 07 02 07 08 00 03 14 3B 05 03 00 00 00 00 66 00 66 01",
        };
        const QByteArray longAddresses[] = {Hex("A6 7C 03 14 39"), Hex("A0 7C 03 14 3A"), Hex("A0 7C 03 14 3B")};
        for (int i = 0; i < 3; ++i) {
            hartsim::RequestFrame r = Request(0);
            // Poll address i with the primary master bit set.
            r.address[0] = Byte(0x80 | i);
            QCOMPARE(Answer(loop.At(std::size_t(i)), r), QString(identities[i]));
            // Each long address must pick out exactly the device at its own index.
            QCOMPARE(loop.Addressed(LongRequest(longAddresses[i], 1)), std::optional<std::size_t>(i));
        }
        // A HART 7 device at a poll address other than 0 starts with its loop current off.
        QCOMPARE(Answer(loop.At(1), LongRequest(longAddresses[1], 7)), "00 00 01 00");
        // Commands HART 5 does not know stay unknown on the HART 5 device.
        QCOMPARE(Answer(loop.At(0), LongRequest(longAddresses[0], 9, Hex("00"))), "40 00");
        QCOMPARE(Answer(loop.At(2), LongRequest(longAddresses[2], 20)).left(5), "00 00");
    }

    // Burst frames as the line layer will send them.
    void burstFrame()
    {
        hartsim::Device device(Settings(7));
        // Command 108 sets message 0 to burst command 1. The device must accept it, so Answer
        // returns a reply.
        QVERIFY(device.Answer(Request(108, Hex("00 01 00")), Now));
        const std::vector<Byte> frame = device.BurstMessageFrame(0, true, Now);
        // Five preambles, delimiter 81, address E0 7C 03 14 39, command 01 and count 07. The data
        // is code 0, status 40, units 0C and PV 10, and the checksum is 18.
        QCOMPARE(ToQt(frame).toHex(' ').toUpper(),
                 QByteArray("FF FF FF FF FF 81 E0 7C 03 14 39 01 07 00 40 0C 41 20 00 00 18"));
        // The burst frame shows in the fourth counter as 00 01, beside 00 02 for the two requests.
        QCOMPARE(Answer(device, Request(95)), "00 40 00 02 00 02 00 01");
        // The device holds three burst messages, and message 0 now carries command 1.
        QCOMPARE(device.BurstMessages().size(), std::size_t(3));
        QCOMPARE(device.BurstMessages()[0].command, std::uint16_t(1));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("valid");
        // The revision must be 5, 6 or 7, as the 4 and 8 cases show.
        QTest::newRow("revision 6") << QStringList{"--revision", "6"} << true;
        QTest::newRow("revision 4") << QStringList{"--revision", "4"} << false;
        QTest::newRow("revision 8") << QStringList{"--revision", "8"} << false;
        // A comma list needs --multidrop and exactly one entry per device; an empty entry is
        // refused.
        QTest::newRow("revisions for every device") << QStringList{"--multidrop", "2", "--revision", "7,5"} << true;
        QTest::newRow("revisions for too few devices") << QStringList{"--multidrop", "3", "--revision", "7,5"} << false;
        QTest::newRow("revisions without a line") << QStringList{"--revision", "7,5"} << false;
        QTest::newRow("empty revision") << QStringList{"--revision", "7,"} << false;
        // The expanded device type must be four hex digits.
        QTest::newRow("expanded device type of 3 digits") << QStringList{"--expanded-device-type", "E0A"} << false;
        QTest::newRow("status") << QStringList{"--status", "81"} << true;
        // --status takes exactly one byte.
        QTest::newRow("status of 2 bytes") << QStringList{"--status", "181"} << false;
        // --more-status takes up to 25 bytes, in pairs of hex digits.
        QTest::newRow("more status of 25 bytes") << QStringList{"--more-status", QString("00").repeated(25)} << true;
        QTest::newRow("more status of 26 bytes") << QStringList{"--more-status", QString("00").repeated(26)} << false;
        QTest::newRow("more status, odd digits") << QStringList{"--more-status", "012"} << false;
        QTest::newRow("more status, not hex") << QStringList{"--more-status", "0G"} << false;
        QTest::newRow("variable status") << QStringList{"--var-status", "3:C0"} << true;
        // --var-status needs "n:hh" with a variable number up to 3.
        QTest::newRow("variable status, variable 4") << QStringList{"--var-status", "4:C0"} << false;
        QTest::newRow("variable status, no colon") << QStringList{"--var-status", "3"} << false;
    }

    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, valid);
        QString error;
        ParseSettings(args, &error);
        QCOMPARE(error.isEmpty(), valid);
    }
};

QTEST_APPLESS_MAIN(TestSimHart7)
#include "tst_sim_hart7.moc"
