// Table tests of the tool pages' byte arithmetic, without any widget.
#include "tools/calc.h"

#include "hart/protocol/format.h"

#include <QTest>

#include <span>

using namespace tools;

namespace {

// Bytes as "41 9D 47 AE".
QString Spaced(std::span<const Byte> bytes)
{
    // Formats each byte with hart::Hex2 and joins the parts with single blanks, matching the
    // expected strings in the tables.
    QStringList parts;
    for (Byte b : bytes)
        parts << QString::fromStdString(hart::Hex2(b));
    return parts.join(u' ');
}

// "42 C8 00 00" as values; a part may carry more than two digits ("142").
template <std::size_t N>
std::array<std::int32_t, N> Values(const QString &spaced)
{
    // Each part is read as hex with toUInt and cast to int32, so "FFFFFFFF" becomes -1 and "142"
    // stays 0x142; a part that isn't hex reads as 0, and parts after the first N are ignored.
    const QStringList parts = spaced.split(u' ');
    std::array<std::int32_t, N> values{};
    for (std::size_t i = 0; i < N; ++i)
        values[i] = static_cast<std::int32_t>(parts.at(int(i)).toUInt(nullptr, 16));
    return values;
}

} // namespace

// Tests the converters' and calculators' arithmetic.
class CalcTest : public QObject
{
    Q_OBJECT

private slots:
    void numberToBytes_data();
    void numberToBytes();
    void bytesToNumber_data();
    void bytesToNumber();
    void hexEntries_data();
    void hexEntries();
    void textToPacked_data();
    void textToPacked();
    void packedToText_data();
    void packedToText();
    void longAddressByte0_data();
    void longAddressByte0();
    void shortAddressByte_data();
    void shortAddressByte();
    void delimiterByte_data();
    void delimiterByte();
};

void CalcTest::numberToBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("bytes"); // empty: refused
    QTest::addColumn<QString>("error");

    // Each row: the typed text, then the bytes most significant first or the exact ConversionError
    // message. 19.66 rounds to the single 0x419D47AE, and values too small for a single give a
    // subnormal or zero. Values past the largest single, a comma as decimal separator, letters and
    // empty text are all refused.
    QTest::newRow("default 19.66") << "19.66" << "41 9D 47 AE" << "";
    QTest::newRow("4") << "4" << "40 80 00 00" << "";
    QTest::newRow("20.0") << "20.0" << "41 A0 00 00" << "";
    QTest::newRow("-1.5") << "-1.5" << "BF C0 00 00" << "";
    QTest::newRow("0") << "0" << "00 00 00 00" << "";
    QTest::newRow("leading blank") << " 2" << "40 00 00 00" << "";
    QTest::newRow("exponent") << "1E2" << "42 C8 00 00" << "";
    QTest::newRow("subnormal 1e-40") << "1e-40" << "00 01 16 C2" << "";
    QTest::newRow("1e-50 underflows to zero") << "1e-50" << "00 00 00 00" << "";
    QTest::newRow("largest single") << "3.4028235e38" << "7F 7F FF FF" << "";
    QTest::newRow("beyond single range") << "1e39" << ""
                                         << "'1e39' is not a valid floating point value.";
    QTest::newRow("negative beyond range") << "-1e39" << ""
                                           << "'-1e39' is not a valid floating point value.";
    QTest::newRow("comma separator") << "19,66" << ""
                                     << "'19,66' is not a valid floating point value.";
    QTest::newRow("letters") << "abc" << "" << "'abc' is not a valid floating point value.";
    QTest::newRow("empty") << "" << "" << "'' is not a valid floating point value.";
}

void CalcTest::numberToBytes()
{
    QFETCH(QString, text);
    QFETCH(QString, bytes);
    QFETCH(QString, error);
    // A row passes either by returning bytes when no error is expected or by throwing a
    // ConversionError whose message matches; other exception types are not caught here.
    try {
        const auto result = NumberToBytes(text.toStdString());
        QVERIFY2(error.isEmpty(), "accepted a text that must be refused");
        QCOMPARE(Spaced(result), bytes);
    } catch (const hart::ConversionError &e) {
        QCOMPARE(QString::fromUtf8(e.what()), error);
    }
}

void CalcTest::bytesToNumber_data()
{
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<QString>("text");

    // Each row: four byte values and the text shown. Only the low eight bits of each value count,
    // so "142" and "FFFFFF42" both act as 42. Finite results get three decimals with halves
    // rounded away from zero (0.0625 gives 0.063); NaNs, infinities and the largest single are
    // written differently.
    QTest::newRow("default") << "41 9D 47 AE" << "19.660";
    QTest::newRow("100") << "42 C8 00 00" << "100.000";
    QTest::newRow("only the low byte counts") << "142 C8 00 00" << "100.000";
    QTest::newRow("whole negative value") << "FFFFFF42 C8 00 00" << "100.000";
    QTest::newRow("-1.5") << "BF C0 00 00" << "-1.500";
    QTest::newRow("half rounds away from zero") << "3D 80 00 00" << "0.063";
    QTest::newRow("zero") << "00 00 00 00" << "0.000";
    QTest::newRow("negative zero") << "80 00 00 00" << "0.000";
    QTest::newRow("smallest subnormal") << "00 00 00 01" << "0.000";
    QTest::newRow("NaN") << "7F C0 00 00" << "NAN";
    QTest::newRow("signalling NaN") << "7F A0 00 00" << "NAN";
    QTest::newRow("infinity") << "7F 80 00 00" << "INF";
    QTest::newRow("negative infinity") << "FF 80 00 00" << "-INF";
    QTest::newRow("largest single, general format") << "7F 7F FF FF" << "3.40282346638529E38";
}

void CalcTest::bytesToNumber()
{
    QFETCH(QString, bytes);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(BytesToNumber(Values<4>(bytes))), text);
}

void CalcTest::hexEntries_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("values"); // empty: refused
    QTest::addColumn<QString>("error");

    // Each row: the three typed fields, then their values or the message. The error quotes each
    // field with 0x put in front, so a typed 0x or $ prefix, a blank or an empty field fails.
    // Values up to 32 bits are kept whole, with FFFFFFFF reading as -1, and only the first bad
    // field is reported.
    QTest::newRow("upper and lower case") << QStringList{"0C", "c8", "AE"} << QList<int>{0x0C, 0xC8, 0xAE} << "";
    QTest::newRow("more than a byte kept whole") << QStringList{"1FF", "0", "FFFFFFFF"}
                                                 << QList<int>{0x1FF, 0, -1} << "";
    QTest::newRow("own prefix") << QStringList{"0x41", "00", "00"} << QList<int>{}
                                << "'0x0x41' is not a valid integer value.";
    QTest::newRow("dollar prefix") << QStringList{"$0C", "00", "00"} << QList<int>{}
                                   << "'0x$0C' is not a valid integer value.";
    QTest::newRow("leading blank") << QStringList{" 41", "00", "00"} << QList<int>{}
                                   << "'0x 41' is not a valid integer value.";
    QTest::newRow("empty second field") << QStringList{"07", "", "70"} << QList<int>{}
                                        << "'0x' is not a valid integer value.";
    QTest::newRow("first error wins") << QStringList{"07", "G", ""} << QList<int>{}
                                      << "'0xG' is not a valid integer value.";
    QTest::newRow("beyond 32 bits") << QStringList{"100000000", "0", "0"} << QList<int>{}
                                    << "'0x100000000' is not a valid integer value.";
}

void CalcTest::hexEntries()
{
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, values);
    QFETCH(QString, error);
    // The three fields are passed in order as std::string, since HexEntries reports the first bad
    // one.
    const std::array<std::string, 3> typed{texts[0].toStdString(), texts[1].toStdString(),
                                           texts[2].toStdString()};
    try {
        const auto result = HexEntries(typed);
        QVERIFY2(error.isEmpty(), "accepted a text that must be refused");
        // The result is turned into a QList<int> so it compares directly against the row.
        QCOMPARE(QList<int>(result.begin(), result.end()), values);
    } catch (const hart::ConversionError &e) {
        QCOMPARE(QString::fromUtf8(e.what()), error);
    }
}

void CalcTest::textToPacked_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("bytes");

    // Four characters go into three bytes at six bits each. In A950, A 0x41, 9 0x39, 5 0x35 and 0
    // 0x30 keep their low six bits, 000001 111001 110101 110000, giving 07 9D 70. Missing
    // characters count as zero bits, and letters are upper-cased first. é is taken as Latin-1
    // 0xE9, and characters outside Latin-1 become '?', all ones.
    QTest::newRow("default") << "A950" << "07 9D 70";
    QTest::newRow("only four characters count") << "A950XYZ" << "07 9D 70";
    QTest::newRow("three characters") << "A95" << "07 9D 40";
    QTest::newRow("one character") << "A" << "04 00 00";
    QTest::newRow("empty") << "" << "00 00 00";
    QTest::newRow("digits") << "1234" << "C7 2C F4";
    QTest::newRow("upper case") << "ABCD" << "04 20 C4";
    QTest::newRow("lower case folded") << "abcd" << "04 20 C4";
    QTest::newRow("mixed case") << "a9b0" << "07 90 B0";
    QTest::newRow("Latin-1 letter, not its UTF-8 bytes") << "é" << "A4 00 00";
    QTest::newRow("non-Latin-1 as question marks") << "中文AB" << "FF F0 42";
}

void CalcTest::textToPacked()
{
    QFETCH(QString, text);
    QFETCH(QString, bytes);
    QCOMPARE(Spaced(TextToPacked(text.toStdString())), bytes);
}

void CalcTest::packedToText_data()
{
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<QString>("text");

    // The rows fit a rule where six-bit groups below 0x20 gain bit 6 (0 gives '@', 1 gives 'A')
    // and the others stay as they are (0x3F gives '?'). Only the low byte of each value is used,
    // as the last two rows show.
    QTest::newRow("default") << "07 9D 70" << "A950";
    QTest::newRow("packed ABCD") << "04 20 C4" << "ABCD";
    QTest::newRow("digits") << "C7 2C F4" << "1234";
    QTest::newRow("three characters") << "07 9D 40" << "A95@";
    QTest::newRow("zeros") << "00 00 00" << "@@@@";
    QTest::newRow("ones") << "FF FF FF" << "????";
    QTest::newRow("slot above 255") << "107 9D 70" << "A950";
    QTest::newRow("negative slot") << "FFFFFF07 9D 70" << "A950";
}

void CalcTest::packedToText()
{
    QFETCH(QString, bytes);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(PackedToText(Values<3>(bytes))), text);
}

void CalcTest::longAddressByte0_data()
{
    QTest::addColumn<int>("manufacturer");
    QTest::addColumn<Master>("master");
    QTest::addColumn<WorkMode>("mode");
    QTest::addColumn<int>("byte");

    // The rows build long address byte 0 from three parts: bit 7 for the primary master, bit 6 for
    // burst mode, and the manufacturer's low six bits below them. 0x66 gives 0x26 plus those
    // flags, hence A6, 26, E6 and 66. The higher bits are dropped, so FF, 1FF and -1 all act as
    // 3F.
    QTest::newRow("primary, normal") << 0x66 << Master::Primary << WorkMode::Normal << 0xA6;
    QTest::newRow("secondary, normal") << 0x66 << Master::Secondary << WorkMode::Normal << 0x26;
    QTest::newRow("primary, burst") << 0x66 << Master::Primary << WorkMode::Burst << 0xE6;
    QTest::newRow("secondary, burst") << 0x66 << Master::Secondary << WorkMode::Burst << 0x66;
    QTest::newRow("id FF keeps six bits") << 0xFF << Master::Primary << WorkMode::Normal << 0xBF;
    QTest::newRow("id 1FF") << 0x1FF << Master::Primary << WorkMode::Normal << 0xBF;
    QTest::newRow("id C0 drops both high bits") << 0xC0 << Master::Secondary << WorkMode::Normal << 0x00;
    QTest::newRow("id FFFFFFFF") << -1 << Master::Secondary << WorkMode::Burst << 0x7F;
}

void CalcTest::longAddressByte0()
{
    QFETCH(int, manufacturer);
    QFETCH(Master, master);
    QFETCH(WorkMode, mode);
    QFETCH(int, byte);
    QCOMPARE(int(LongAddressByte0(manufacturer, master, mode)), byte);
}

void CalcTest::shortAddressByte_data()
{
    QTest::addColumn<Master>("master");
    QTest::addColumn<WorkMode>("mode");
    QTest::addColumn<int>("poll");
    QTest::addColumn<int>("byte");

    // The same master and burst bits sit above the poll address, but the poll is not masked: the
    // rows match adding it to the flags and keeping eight bits, so poll 200 gives 0x80 + 0xC8 =
    // 0x148, byte 48, and -1 gives 0x7F.
    QTest::newRow("primary, normal") << Master::Primary << WorkMode::Normal << 0 << 0x80;
    QTest::newRow("secondary, normal") << Master::Secondary << WorkMode::Normal << 0 << 0x00;
    QTest::newRow("primary, burst") << Master::Primary << WorkMode::Burst << 0 << 0xC0;
    QTest::newRow("secondary, burst") << Master::Secondary << WorkMode::Burst << 0 << 0x40;
    QTest::newRow("secondary, poll 15") << Master::Secondary << WorkMode::Normal << 15 << 0x0F;
    QTest::newRow("primary, burst, poll 1") << Master::Primary << WorkMode::Burst << 1 << 0xC1;
    QTest::newRow("poll 200 runs into the high bits") << Master::Primary << WorkMode::Normal << 200 << 0x48;
    QTest::newRow("poll -1") << Master::Primary << WorkMode::Normal << -1 << 0x7F;
    QTest::newRow("largest poll") << Master::Primary << WorkMode::Burst << 2147483647 << 0xBF;
}

void CalcTest::shortAddressByte()
{
    QFETCH(Master, master);
    QFETCH(WorkMode, mode);
    QFETCH(int, poll);
    QFETCH(int, byte);
    QCOMPARE(int(ShortAddressByte(master, mode, poll)), byte);
}

void CalcTest::delimiterByte_data()
{
    QTest::addColumn<AddressType>("type");
    QTest::addColumn<int>("expansion");
    QTest::addColumn<PhysicalLayer>("layer");
    QTest::addColumn<FrameType>("frame");
    QTest::addColumn<int>("byte");

    // One radio combination and the delimiter it makes.
    struct Row {
        const char *name;
        AddressType type;
        PhysicalLayer layer;
        FrameType frame;
        int byte;
    };
    using A = AddressType;
    using P = PhysicalLayer;
    using F = FrameType;
    // All twelve pairings with no expansion bytes: long sets bit 7, synchronous sets bit 3, and
    // the frame type gives 1, 2 or 6 in the low bits.
    static constexpr Row combinations[] = {
        {"short, async, burst", A::Short, P::Asynchronous, F::Burst, 0x01},
        {"short, async, STX", A::Short, P::Asynchronous, F::MasterToSlave, 0x02},
        {"short, async, ACK", A::Short, P::Asynchronous, F::SlaveToMaster, 0x06},
        {"short, sync, burst", A::Short, P::Synchronous, F::Burst, 0x09},
        {"short, sync, STX", A::Short, P::Synchronous, F::MasterToSlave, 0x0A},
        {"short, sync, ACK", A::Short, P::Synchronous, F::SlaveToMaster, 0x0E},
        {"long, async, burst", A::Long, P::Asynchronous, F::Burst, 0x81},
        {"long, async, STX", A::Long, P::Asynchronous, F::MasterToSlave, 0x82},
        {"long, async, ACK", A::Long, P::Asynchronous, F::SlaveToMaster, 0x86},
        {"long, sync, burst", A::Long, P::Synchronous, F::Burst, 0x89},
        {"long, sync, STX", A::Long, P::Synchronous, F::MasterToSlave, 0x8A},
        {"long, sync, ACK", A::Long, P::Synchronous, F::SlaveToMaster, 0x8E},
    };
    for (const Row &row : combinations)
        QTest::newRow(row.name) << row.type << 0 << row.layer << row.frame << row.byte;

    // The expansion count goes in from bit 5 without a mask: the rows match adding count × 32 and
    // keeping eight bits. Four on a long ACK gives 0x86 + 0x80 = 0x106, byte 06, and -1 gives 0xE0
    // + 0x06 = 0xE6.
    QTest::newRow("one expansion byte") << A::Short << 1 << P::Asynchronous << F::SlaveToMaster << 0x26;
    QTest::newRow("three expansion bytes") << A::Long << 3 << P::Synchronous << F::Burst << 0xE9;
    QTest::newRow("four run into bit 7") << A::Short << 4 << P::Asynchronous << F::SlaveToMaster << 0x86;
    QTest::newRow("four on a long frame wrap") << A::Long << 4 << P::Asynchronous << F::SlaveToMaster << 0x06;
    QTest::newRow("minus one") << A::Short << -1 << P::Asynchronous << F::SlaveToMaster << 0xE6;
    QTest::newRow("largest count") << A::Long << 2147483647 << P::Asynchronous << F::MasterToSlave << 0x62;
    QTest::newRow("smallest count") << A::Short << int(-2147483647 - 1) << P::Synchronous << F::Burst << 0x09;
}

void CalcTest::delimiterByte()
{
    QFETCH(AddressType, type);
    QFETCH(int, expansion);
    QFETCH(PhysicalLayer, layer);
    QFETCH(FrameType, frame);
    QFETCH(int, byte);
    QCOMPARE(int(DelimiterByte(type, expansion, layer, frame)), byte);
}

// No QApplication is created, since only arithmetic is tested.
QTEST_APPLESS_MAIN(CalcTest)

#include "tst_calc.moc"
