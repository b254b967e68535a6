// Field encodings, typed-value conversions and display rules of the protocol library.
#include "hart/protocol/encoding.h"
#include "hart/protocol/entry.h"
#include "hart/protocol/format.h"

#include <QtTest>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>

using hart::Byte;

namespace {

// Wraps the array's bytes for the library calls that take a string_view. The view borrows the
// array's storage, so the array must outlive the call, as the fetched locals passed here do.
std::string_view View(const QByteArray &bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

// Copies a byte span into a QByteArray so that results can be compared through toHex(' '). A
// failing comparison then prints readable byte pairs instead of raw bytes.
QByteArray Bytes(std::span<const Byte> bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

// The message of the conversion error the call raises, or a null string when it raises none.
QByteArray ErrorOf(const std::function<void()> &call)
{
    // Only hart::ConversionError is caught here; any other exception propagates out of the test
    // slot.
    try {
        call();
    } catch (const hart::ConversionError &error) {
        return QByteArray(error.what());
    }
    // A null array never equals the non-empty messages built by IntegerError or FloatError, so a
    // conversion that wrongly succeeds fails the comparison.
    return {};
}

// Builds the exact message expected for a rejected integer text, quoting the text as it was handed
// to the converter.
QByteArray IntegerError(const QByteArray &text)
{
    return "'" + text + "' is not a valid integer value.";
}

// Same form as IntegerError, with the floating point wording.
QByteArray FloatError(const QByteArray &text)
{
    return "'" + text + "' is not a valid floating point value.";
}

// Reinterprets a 32-bit pattern as a float, so display rows can start from an exact single
// pattern, such as 0x419D47AE for 19.66.
float Single(quint32 pattern)
{
    return std::bit_cast<float>(pattern);
}

} // namespace

// Checks the encodings, the entry conversions and the float display against fixed examples.
class TestEncoding : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs each slot once per row of the table that its *_data slot fills, and the slot
    // reads the columns with QFETCH.
    void integerEntry_data();
    void integerEntry();
    void hexByteEntry_data();
    void hexByteEntry();
    void floatText_data();
    void floatText();
    void floatEntry_data();
    void floatEntry();
    void floatDisplay_data();
    void floatDisplay();
    // plainTexts, unpackSlots, packUnpackEveryPosition and latin1RoundTrip have no data slot and
    // run once.
    void plainTexts();
    void floatPattern_data();
    void floatPattern();
    void packAscii_data();
    void packAscii();
    void unpackAscii_data();
    void unpackAscii();
    void unpackSlots();
    void packUnpackEveryPosition();
    void toLatin1_data();
    void toLatin1();
    void latin1RoundTrip();
    void twentyFourBit_data();
    void twentyFourBit();
    void yearByte_data();
    void yearByte();
};

// ---- integer entry --------------------------------------------------------------------------

void TestEncoding::integerEntry_data()
{
    // Values are streamed into addRow in column order, and each QFETCH type must match its column
    // type exactly.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");

    // Decimal.
    QTest::addRow("zero") << QByteArray("0") << true << 0;
    QTest::addRow("year") << QByteArray("2016") << true << 2016;
    QTest::addRow("leading zeros") << QByteArray("0008") << true << 8;
    QTest::addRow("plus") << QByteArray("+5") << true << 5;
    QTest::addRow("minus") << QByteArray("-5") << true << -5;
    QTest::addRow("minus zero") << QByteArray("-0") << true << 0;
    QTest::addRow("leading blanks") << QByteArray("   12") << true << 12;
    QTest::addRow("blank before sign") << QByteArray(" -12") << true << -12;
    // INT_MAX and INT_MIN are accepted exactly, and one step beyond either end is rejected, so
    // decimal text is range-checked against int rather than wrapped.
    QTest::addRow("max") << QByteArray("2147483647") << true << INT_MAX;
    QTest::addRow("min") << QByteArray("-2147483648") << true << INT_MIN;
    // Leading zeros don't count toward the range check: 21 characters still give INT_MAX.
    QTest::addRow("max, many leading zeros") << QByteArray("000000000002147483647") << true << INT_MAX;
    QTest::addRow("max + 1") << QByteArray("2147483648") << false << 0;
    QTest::addRow("min - 1") << QByteArray("-2147483649") << false << 0;
    QTest::addRow("4294967296") << QByteArray("4294967296") << false << 0;
    QTest::addRow("20 digits") << QByteArray("99999999999999999999") << false << 0;

    // Hexadecimal prefixes, also accepted in a decimal field.
    QTest::addRow("0x10") << QByteArray("0x10") << true << 16;
    // The prefixes 0x, 0X, $, x and X are all accepted, and hex digits are case-insensitive.
    QTest::addRow("0X10") << QByteArray("0X10") << true << 16;
    QTest::addRow("$ff") << QByteArray("$ff") << true << 255;
    QTest::addRow("x1F") << QByteArray("x1F") << true << 31;
    QTest::addRow("X1f") << QByteArray("X1f") << true << 31;
    QTest::addRow("$7FFFFFFF") << QByteArray("$7FFFFFFF") << true << INT_MAX;
    // Hex text is read as a 32-bit unsigned pattern and then taken as int: $80000000 becomes
    // INT_MIN and $FFFFFFFF becomes -1. Only a ninth significant digit, as in $100000000, is
    // rejected.
    QTest::addRow("$80000000 wraps") << QByteArray("$80000000") << true << INT_MIN;
    QTest::addRow("$FFFFFFFF is -1") << QByteArray("$FFFFFFFF") << true << -1;
    QTest::addRow("hex leading zeros") << QByteArray("0x000000000001") << true << 1;
    // The sign comes before the prefix and is applied after the wrap: -$FFFFFFFF is -(-1) = 1, and
    // -0x80000000 negates INT_MIN back to INT_MIN.
    QTest::addRow("minus hex") << QByteArray("-$10") << true << -16;
    QTest::addRow("plus hex") << QByteArray("+0x10") << true << 16;
    QTest::addRow("minus $FFFFFFFF") << QByteArray("-$FFFFFFFF") << true << 1;
    QTest::addRow("minus 0x80000000") << QByteArray("-0x80000000") << true << INT_MIN;
    // The accepted order is leading spaces, then sign, then prefix, then digits; the invalid rows
    // below break that order.
    QTest::addRow("blank, sign, hex") << QByteArray("  -x1a") << true << -26;
    QTest::addRow("$100000000") << QByteArray("$100000000") << false << 0;
    QTest::addRow("prefix only $") << QByteArray("$") << false << 0;
    QTest::addRow("prefix only 0x") << QByteArray("0x") << false << 0;
    QTest::addRow("prefix only x") << QByteArray("x") << false << 0;
    QTest::addRow("double prefix") << QByteArray("0x0x1") << false << 0;
    QTest::addRow("$ then sign") << QByteArray("$-1") << false << 0;
    QTest::addRow("blank after prefix") << QByteArray("0x 1") << false << 0;
    QTest::addRow("not a hex digit") << QByteArray("$1G") << false << 0;
    QTest::addRow("h suffix") << QByteArray("1Fh") << false << 0;

    // Blanks, signs and junk.
    QTest::addRow("empty") << QByteArray("") << false << 0;
    // Only spaces before the number are skipped. A trailing space, a tab, or a space after the
    // sign is an error.
    QTest::addRow("blanks only") << QByteArray("   ") << false << 0;
    QTest::addRow("sign only") << QByteArray("-") << false << 0;
    QTest::addRow("trailing blank") << QByteArray("12 ") << false << 0;
    QTest::addRow("leading tab") << QByteArray("\t12") << false << 0;
    QTest::addRow("blank after sign") << QByteArray("- 5") << false << 0;
    QTest::addRow("two signs") << QByteArray("+-5") << false << 0;
    QTest::addRow("letter after digits") << QByteArray("12a") << false << 0;
    QTest::addRow("decimal point") << QByteArray("1.0") << false << 0;
    QTest::addRow("exponent") << QByteArray("1e3") << false << 0;
    QTest::addRow("thousands separator") << QByteArray("1,000") << false << 0;
    QTest::addRow("inner blank") << QByteArray("1 2") << false << 0;
    // Only ASCII digits count; these multi-byte UTF-8 digit forms are rejected.
    QTest::addRow("fullwidth digits") << QByteArray("\xEF\xBC\x91\xEF\xBC\x92") << false << 0;
}

void TestEncoding::integerEntry()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(int, value);

    // Valid rows must give the same value through StrToInt and DecimalEntry, so the decimal entry
    // field also takes the hex prefixes. Invalid rows check only the StrToInt message.
    if (valid) {
        QCOMPARE(hart::StrToInt(View(text)), value);
        QCOMPARE(hart::DecimalEntry(View(text)), value);
    } else {
        // The message must quote the text unchanged, including any leading spaces.
        QCOMPARE(ErrorOf([&] { hart::StrToInt(View(text)); }), IntegerError(text));
    }
}

void TestEncoding::hexByteEntry_data()
{
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");

    QTest::addRow("0C") << QByteArray("0C") << true << 0x0C;
    QTest::addRow("0c") << QByteArray("0c") << true << 0x0C;
    QTest::addRow("C") << QByteArray("C") << true << 0x0C;
    QTest::addRow("00C") << QByteArray("00C") << true << 0x0C;
    // Without a prefix the text is always read as hex, so 12 is 0x12, not twelve.
    QTest::addRow("12 is hex") << QByteArray("12") << true << 0x12;
    QTest::addRow("aE") << QByteArray("aE") << true << 0xAE;
    // HexEntry keeps the full value 0x1FF, while HexByteEntry keeps only its low byte 0xFF.
    QTest::addRow("1FF keeps low byte") << QByteArray("1FF") << true << 0x1FF;
    QTest::addRow("8 digits") << QByteArray("7FFFFFFF") << true << INT_MAX;
    QTest::addRow("80000000") << QByteArray("80000000") << true << INT_MIN;
    QTest::addRow("FFFFFFFF") << QByteArray("FFFFFFFF") << true << -1;
    // As with prefixed hex, leading zeros don't count; only a ninth significant digit is rejected.
    QTest::addRow("leading zeros beyond 8") << QByteArray("00000000A6") << true << 0xA6;
    QTest::addRow("9 significant digits") << QByteArray("100000000") << false << 0;
    // The converter adds its own 0x, so a typed prefix produces 0x0x0C or 0x$0C. A typed space or
    // sign ends up after the prefix. Each of these is rejected.
    QTest::addRow("own 0x prefix") << QByteArray("0x0C") << false << 0;
    QTest::addRow("own $ prefix") << QByteArray("$0C") << false << 0;
    QTest::addRow("leading blank") << QByteArray(" 0C") << false << 0;
    QTest::addRow("trailing blank") << QByteArray("0C ") << false << 0;
    QTest::addRow("sign") << QByteArray("-1") << false << 0;
    QTest::addRow("not hex") << QByteArray("0G") << false << 0;
    QTest::addRow("empty") << QByteArray("") << false << 0;
}

void TestEncoding::hexByteEntry()
{
    QFETCH(QByteArray, typed);
    QFETCH(bool, valid);
    QFETCH(int, value);

    if (valid) {
        QCOMPARE(hart::HexEntry(View(typed)), value);
        // value & 0xFF reflects that HexByteEntry keeps the low byte: FFFFFFFF and 1FF both give
        // 0xFF.
        QCOMPARE(hart::HexByteEntry(View(typed)), Byte(value & 0xFF));
    } else {
        // The message names the text as converted, with the added prefix.
        const QByteArray expected = IntegerError("0x" + typed);
        QCOMPARE(ErrorOf([&] { hart::HexEntry(View(typed)); }), expected);
        // For the empty row the expected message quotes just 0x.
        QCOMPARE(ErrorOf([&] { hart::HexByteEntry(View(typed)); }), expected);
    }
}

// ---- float entry ----------------------------------------------------------------------------

void TestEncoding::floatText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");

    // StrToFloat returns a double, and floatText compares bit patterns, so the sign of zero and
    // the last mantissa bit both count.
    QTest::addRow("default text") << QByteArray("19.66") << true << 19.66;
    QTest::addRow("trailing zeros") << QByteArray("40.00") << true << 40.0;
    QTest::addRow("integer") << QByteArray("4") << true << 4.0;
    QTest::addRow("plus") << QByteArray("+2.5") << true << 2.5;
    QTest::addRow("minus") << QByteArray("-1.5") << true << -1.5;
    QTest::addRow("no fraction digits") << QByteArray("1.") << true << 1.0;
    QTest::addRow("no integer digits") << QByteArray(".5") << true << 0.5;
    QTest::addRow("minus, no integer digits") << QByteArray("-.25") << true << -0.25;
    QTest::addRow("exponent") << QByteArray("1e3") << true << 1000.0;
    QTest::addRow("exponent E+") << QByteArray("2.5E+2") << true << 250.0;
    QTest::addRow("exponent e-") << QByteArray("125e-3") << true << 0.125;
    QTest::addRow("point then exponent") << QByteArray("1.e2") << true << 100.0;
    // Unlike integer entry, float text may have spaces both before and after the number, but only
    // spaces: a tab is rejected further down.
    QTest::addRow("blanks around") << QByteArray("  3.25  ") << true << 3.25;
    QTest::addRow("leading zeros") << QByteArray("007.5") << true << 7.5;
    // Underflow below the double range is accepted as +0. Overflow beyond it, as in 1e400, is an
    // error.
    QTest::addRow("below double range") << QByteArray("1e-400") << true << 0.0;
    // Digits beyond double precision are rounded, not rejected.
    QTest::addRow("long mantissa") << QByteArray("0.1000000000000000000000000000001") << true << 0.1;

    QTest::addRow("empty") << QByteArray("") << false << 0.0;
    QTest::addRow("blanks only") << QByteArray("   ") << false << 0.0;
    QTest::addRow("point only") << QByteArray(".") << false << 0.0;
    QTest::addRow("sign and point") << QByteArray("-.") << false << 0.0;
    QTest::addRow("sign only") << QByteArray("+") << false << 0.0;
    QTest::addRow("exponent only") << QByteArray("e5") << false << 0.0;
    QTest::addRow("point and exponent") << QByteArray(".e5") << false << 0.0;
    QTest::addRow("exponent without digits") << QByteArray("1e") << false << 0.0;
    QTest::addRow("exponent sign only") << QByteArray("1e+") << false << 0.0;
    QTest::addRow("blank in exponent") << QByteArray("1e 5") << false << 0.0;
    QTest::addRow("blank in number") << QByteArray("1 .5") << false << 0.0;
    QTest::addRow("comma") << QByteArray("1,5") << false << 0.0;
    QTest::addRow("thousands separator") << QByteArray("1,000.5") << false << 0.0;
    QTest::addRow("two points") << QByteArray("1.2.3") << false << 0.0;
    QTest::addRow("fractional exponent") << QByteArray("1e5.0") << false << 0.0;
    QTest::addRow("two signs") << QByteArray("+-1") << false << 0.0;
    // Only plain decimal text with an optional integer exponent is accepted. inf, nan, hex floats,
    // C suffixes and commas are all rejected.
    QTest::addRow("inf") << QByteArray("inf") << false << 0.0;
    QTest::addRow("INF") << QByteArray("INF") << false << 0.0;
    QTest::addRow("nan") << QByteArray("nan") << false << 0.0;
    QTest::addRow("hex float") << QByteArray("0x1p3") << false << 0.0;
    QTest::addRow("C suffix") << QByteArray("1.5f") << false << 0.0;
    QTest::addRow("tab") << QByteArray("\t1") << false << 0.0;
    QTest::addRow("beyond double range") << QByteArray("1e400") << false << 0.0;
}

void TestEncoding::floatText()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(double, value);

    if (valid)
        QCOMPARE(std::bit_cast<quint64>(hart::StrToFloat(View(text))), std::bit_cast<quint64>(value));
    else
        QCOMPARE(ErrorOf([&] { hart::StrToFloat(View(text)); }), FloatError(text));
}

void TestEncoding::floatEntry_data()
{
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("bytes");

    // Expected bytes are the single pattern, most significant byte first; for example, 19.66
    // becomes 41 9D 47 AE.
    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };
    QTest::addRow("19.66") << QByteArray("19.66") << true << hex("419D47AE");
    QTest::addRow("4") << QByteArray("4") << true << hex("40800000");
    QTest::addRow("20") << QByteArray("20") << true << hex("41A00000");
    QTest::addRow("-1.5") << QByteArray("-1.5") << true << hex("BFC00000");
    QTest::addRow("3.1") << QByteArray("3.1") << true << hex("40466666");
    QTest::addRow("40.00") << QByteArray("40.00") << true << hex("42200000");
    QTest::addRow("0") << QByteArray("0") << true << hex("00000000");
    // FloatEntry keeps the sign of zero, including when a negative value underflows.
    QTest::addRow("-0 stays negative") << QByteArray("-0") << true << hex("80000000");
    QTest::addRow("1e-50 becomes zero") << QByteArray("1e-50") << true << hex("00000000");
    QTest::addRow("-1e-50 becomes -0") << QByteArray("-1e-50") << true << hex("80000000");
    QTest::addRow("1e-400 becomes zero") << QByteArray("1e-400") << true << hex("00000000");
    // Values below the normal single range become subnormals rather than zero.
    QTest::addRow("subnormal") << QByteArray("1e-40") << true << hex("000116C2");
    QTest::addRow("smallest subnormal") << QByteArray("1.4e-45") << true << hex("00000001");
    // At the bottom of the range, values round to nearest. 7.1e-46 lies above half of the smallest
    // subnormal (about 1.4e-45) and rounds up to it; 7e-46 lies below half and rounds to zero.
    QTest::addRow("just above half the smallest") << QByteArray("7.1e-46") << true << hex("00000001");
    QTest::addRow("just below half the smallest") << QByteArray("7e-46") << true << hex("00000000");

    // Correct rounding straight from the decimal text, ties to even.
    QTest::addRow("tie to even, down") << QByteArray("16777217") << true << hex("4B800000");
    QTest::addRow("tie to even, up") << QByteArray("16777219") << true << hex("4B800002");
    // The nearest double to this text is exactly 16777217, because 1e-9 is below half a double ulp
    // at 2^24. Rounding through a double first would therefore hit the tie and go down, while
    // direct rounding must go up to 4B800001.
    QTest::addRow("just above a tie") << QByteArray("16777217.000000001") << true << hex("4B800001");
    // 1 + 2^-24 lies exactly halfway between 1 and the next single 1 + 2^-23, so it ties down to
    // the even value 1. The same text with a trailing 1 must round up.
    QTest::addRow("1 + half ulp") << QByteArray("1.000000059604644775390625") << true << hex("3F800000");
    QTest::addRow("1 + half ulp + tiny")
        << QByteArray("1.0000000596046447753906250000001") << true << hex("3F800001");

    // Range of a single.
    QTest::addRow("FLT_MAX") << QByteArray("3.4028235e38") << true << hex("7F7FFFFF");
    QTest::addRow("-FLT_MAX") << QByteArray("-3.4028235e38") << true << hex("FF7FFFFF");
    // FLT_MAX plus half an ulp is the overflow boundary. Values below it round to FLT_MAX. The tie
    // itself goes to the even pattern past FLT_MAX, which is infinity, and is rejected.
    QTest::addRow("just below the overflow tie")
        << QByteArray("340282356779733661637539395458142568447") << true << hex("7F7FFFFF");
    QTest::addRow("overflow tie") << QByteArray("340282356779733661637539395458142568448") << false
                                  << QByteArray();
    QTest::addRow("3.4028236e38") << QByteArray("3.4028236e38") << false << QByteArray();
    QTest::addRow("1e39") << QByteArray("1e39") << false << QByteArray();
    QTest::addRow("-3.5e38") << QByteArray("-3.5e38") << false << QByteArray();
    QTest::addRow("1e400") << QByteArray("1e400") << false << QByteArray();

    // Syntax.
    QTest::addRow("blanks around") << QByteArray(" 20 ") << true << hex("41A00000");
    QTest::addRow("empty") << QByteArray("") << false << QByteArray();
    QTest::addRow("comma") << QByteArray("19,66") << false << QByteArray();
    QTest::addRow("inf") << QByteArray("inf") << false << QByteArray();
    QTest::addRow("nan") << QByteArray("nan") << false << QByteArray();
}

void TestEncoding::floatEntry()
{
    QFETCH(QByteArray, typed);
    QFETCH(bool, valid);
    QFETCH(QByteArray, bytes);

    if (valid)
        QCOMPARE(Bytes(hart::FloatToBytes(hart::FloatEntry(View(typed)))).toHex(' '), bytes.toHex(' '));
    else
        QCOMPARE(ErrorOf([&] { hart::FloatEntry(View(typed)); }), FloatError(typed));
}

// ---- display --------------------------------------------------------------------------------

void TestEncoding::floatDisplay_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");

    const float inf = std::numeric_limits<float>::infinity();

    // Display rows start from single patterns widened to double. The single nearest 19.66 is not
    // exactly 19.66, yet it still shows as 19.660.
    QTest::addRow("41 9D 47 AE, 0.000") << double(Single(0x419D47AE)) << 3 << "19.660";
    QTest::addRow("41 9D 47 AE, 0.00") << double(Single(0x419D47AE)) << 2 << "19.66";
    QTest::addRow("C1 9D 47 AE, 0.000") << double(Single(0xC19D47AE)) << 3 << "-19.660";
    QTest::addRow("4.0") << double(Single(0x40800000)) << 3 << "4.000";
    QTest::addRow("-1.5, 0.00") << double(Single(0xBFC00000)) << 2 << "-1.50";
    QTest::addRow("100") << 100.0 << 3 << "100.000";
    QTest::addRow("zero") << double(Single(0x00000000)) << 3 << "0.000";
    QTest::addRow("zero, 0.00") << 0.0 << 2 << "0.00";
    // Negative zero is shown without a sign.
    QTest::addRow("negative zero") << double(Single(0x80000000)) << 3 << "0.000";
    QTest::addRow("negative zero, 0.00") << -0.0 << 2 << "0.00";

    // Halves round away from zero.
    QTest::addRow("0.0625") << 0.0625 << 3 << "0.063";
    QTest::addRow("-0.0625") << -0.0625 << 3 << "-0.063";
    QTest::addRow("0.125, 0.00") << 0.125 << 2 << "0.13";
    QTest::addRow("-0.125, 0.00") << -0.125 << 2 << "-0.13";
    QTest::addRow("0.0005") << 0.0005 << 3 << "0.001";
    QTest::addRow("-0.0005") << -0.0005 << 3 << "-0.001";
    QTest::addRow("0.00049") << 0.00049 << 3 << "0.000";
    // Rounding can carry through every digit: 9.9996 gives 10.000, and -99.999 with two decimals
    // gives -100.00.
    QTest::addRow("carry into the integer part") << 9.9996 << 3 << "10.000";
    QTest::addRow("carry to a new digit, 0.00") << -99.999 << 2 << "-100.00";
    // The rounding works on 18 significant digits, not on the exact binary value.
    QTest::addRow("18 digits make a half") << 17592186044416.10546875 << 3 << "17592186044416.106";
    // Here 18 significant digits already end at the third decimal, and that step yields .062, so
    // no half is left for the away-from-zero step.
    QTest::addRow("18 digits drop a half") << 100000000000000.0625 << 3 << "100000000000000.062";

    // Values that round to zero carry no sign.
    QTest::addRow("-0.0001") << -0.0001 << 3 << "0.000";
    QTest::addRow("-0.004, 0.00") << -0.004 << 2 << "0.00";
    QTest::addRow("smallest subnormal") << double(Single(0x00000001)) << 3 << "0.000";
    QTest::addRow("negative subnormal") << double(Single(0x80000001)) << 3 << "0.000";

    // From 1e18 on: general format, 15 significant digits.
    QTest::addRow("largest double below 1e18") << 999999999999999872.0 << 3 << "999999999999999872.000";
    // 1e18f as a single lies below 1e18, so it stays in fixed form.
    QTest::addRow("single nearest 1e18") << double(1e18f) << 3 << "999999984306749440.000";
    // The exponent form uses an upper-case E with no plus sign or padding, and drops trailing
    // zeros of the mantissa.
    QTest::addRow("1e18") << 1e18 << 3 << "1E18";
    QTest::addRow("-1e18") << -1e18 << 2 << "-1E18";
    QTest::addRow("1.5e20") << 1.5e20 << 3 << "1.5E20";
    QTest::addRow("15 digits rounded") << 1.2345678901234567e25 << 3 << "1.23456789012346E25";
    // Rounding to 15 digits produces 10.00..., which carries into the exponent and gives 1E23.
    QTest::addRow("rounding carries into the exponent") << 9.999999999999999e22 << 3 << "1E23";
    QTest::addRow("FLT_MAX") << double(FLT_MAX) << 3 << "3.40282346638529E38";
    QTest::addRow("-FLT_MAX") << double(-FLT_MAX) << 2 << "-3.40282346638529E38";

    // Infinities and NaNs print as INF, -INF and NAN whatever the decimal count, and a NaN with
    // its sign bit set still prints without a sign.
    QTest::addRow("infinity") << double(inf) << 3 << "INF";
    QTest::addRow("-infinity") << double(-inf) << 2 << "-INF";
    QTest::addRow("NaN 7F C0 00 00") << double(Single(0x7FC00000)) << 3 << "NAN";
    QTest::addRow("NaN 7F A0 00 00") << double(Single(0x7FA00000)) << 3 << "NAN";
    QTest::addRow("NaN FF C0 00 00") << double(Single(0xFFC00000)) << 2 << "NAN";
}

void TestEncoding::floatDisplay()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);

    QCOMPARE(QString::fromStdString(hart::FormatFixed(value, decimals)), text);
}

void TestEncoding::plainTexts()
{
    // Hex2 gives two upper-case digits, padded with a zero.
    QCOMPARE(hart::Hex2(0x00), std::string("00"));
    QCOMPARE(hart::Hex2(0x0C), std::string("0C"));
    QCOMPARE(hart::Hex2(0xA6), std::string("A6"));
    QCOMPARE(hart::Hex2(0xFF), std::string("FF"));
    QCOMPARE(hart::Decimal(0), std::string("0"));
    QCOMPARE(hart::Decimal(16777215), std::string("16777215"));
    QCOMPARE(hart::Decimal(-1), std::string("-1"));
    // Decimal takes a 64-bit value and must print its minimum, whose magnitude has no positive
    // int64 counterpart.
    QCOMPARE(hart::Decimal(std::numeric_limits<std::int64_t>::min()),
             std::string("-9223372036854775808"));
}

// ---- float patterns -------------------------------------------------------------------------

void TestEncoding::floatPattern_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<float>("value");

    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };
    QTest::addRow("19.66") << hex("419D47AE") << 19.66f;
    QTest::addRow("4") << hex("40800000") << 4.0f;
    QTest::addRow("20") << hex("41A00000") << 20.0f;
    QTest::addRow("-1.5") << hex("BFC00000") << -1.5f;
    QTest::addRow("negative zero") << hex("80000000") << -0.0f;
    QTest::addRow("smallest subnormal") << hex("00000001") << std::numeric_limits<float>::denorm_min();
    QTest::addRow("-FLT_MAX") << hex("FF7FFFFF") << -FLT_MAX;
    QTest::addRow("infinity") << hex("7F800000") << std::numeric_limits<float>::infinity();
    // Not-a-number patterns must pass through unchanged, signalling ones included.
    QTest::addRow("NaN 7F A0 00 00") << hex("7FA00000") << std::numeric_limits<float>::quiet_NaN();
    QTest::addRow("NaN FF C0 00 01") << hex("FFC00001") << std::numeric_limits<float>::quiet_NaN();
}

void TestEncoding::floatPattern()
{
    QFETCH(QByteArray, bytes);
    QFETCH(float, value);

    // The four bytes are passed in table order, most significant first, as the 19.66 row shows.
    const auto *data = reinterpret_cast<const Byte *>(bytes.constData());
    const float decoded = hart::BytesToFloat(std::span<const Byte, 4>(data, 4));
    // A NaN never compares equal, so NaN rows only check that the decode is a NaN and skip
    // encoding the column value.
    if (std::isnan(value)) {
        QVERIFY(std::isnan(decoded));
    } else {
        QCOMPARE(std::bit_cast<quint32>(decoded), std::bit_cast<quint32>(value));
        QCOMPARE(Bytes(hart::FloatToBytes(value)).toHex(' '), bytes.toHex(' '));
    }
    // Encoding the decoded float again must give the same four bytes, which shows that the whole
    // pattern passed through BytesToFloat and FloatToBytes untouched.
    QCOMPARE(Bytes(hart::FloatToBytes(decoded)).toHex(' '), bytes.toHex(' '));
}

// ---- packed ASCII ---------------------------------------------------------------------------

void TestEncoding::packAscii_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("bytes");

    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };
    // Four six-bit codes fill three bytes, first character highest. A 0x41 gives 000001, 9 0x39
    // gives 111001, 5 0x35 gives 110101 and 0 0x30 gives 110000; joined, these make 07 9D 70.
    QTest::addRow("A950") << QByteArray("A950") << hex("079D70");
    // Characters after the fourth are ignored.
    QTest::addRow("longer text cut to four") << QByteArray("A950XYZ") << hex("079D70");
    QTest::addRow("ABCD") << QByteArray("ABCD") << hex("0420C4");
    QTest::addRow("1234") << QByteArray("1234") << hex("C72CF4");
    // a to z are folded to upper case before the six bits are taken, so abcd packs like ABCD.
    QTest::addRow("lower case folded") << QByteArray("abcd") << hex("0420C4");
    QTest::addRow("mixed case") << QByteArray("a9z0") << hex("0796B0");
    QTest::addRow("blanks") << QByteArray("    ") << hex("820820");
    QTest::addRow("question marks") << QByteArray("????") << hex("FFFFFF");
    QTest::addRow("at signs") << QByteArray("@@@@") << hex("000000");
    // Outside a-z nothing is folded: each byte keeps its low six bits.
    QTest::addRow("` { ~ DEL") << QByteArray("`{~\x7F") << hex("83BFBF");
    // 0xE9 keeps its low six bits, 101001, which fill the top of the first byte: A4 00 00.
    QTest::addRow("Latin-1 e acute") << QByteArray("\xE9") << hex("A40000");
    // Missing positions count as code 0 (the at sign).
    QTest::addRow("three characters") << QByteArray("A95") << hex("079D40");
    QTest::addRow("two characters") << QByteArray("AB") << hex("042000");
    QTest::addRow("one character") << QByteArray("A") << hex("040000");
    QTest::addRow("empty") << QByteArray("") << hex("000000");
}

void TestEncoding::packAscii()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, bytes);

    QCOMPARE(Bytes(hart::PackAscii(View(text))).toHex(' '), bytes.toHex(' '));
}

void TestEncoding::unpackAscii_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("text");

    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };
    QTest::addRow("A950") << hex("079D70") << QByteArray("A950");
    QTest::addRow("three characters and an at sign") << hex("079D40") << QByteArray("A95@");
    // Unpacking adds 0x40 to a code whose bit 5 is clear and keeps a code with bit 5 set: 0x01
    // becomes A and 0x21 becomes !.
    QTest::addRow("codes with bit 5 set") << hex("8628E4") << QByteArray("!\"#$");
    QTest::addRow("all zero") << hex("000000") << QByteArray("@@@@");
    QTest::addRow("all ones") << hex("FFFFFF") << QByteArray("????");
    QTest::addRow("blanks") << hex("820820") << QByteArray("    ");
    // UnpackAsciiRun turns each three-byte group into four characters and joins them.
    QTest::addRow("run of two groups") << hex("0420C4C72CF4") << QByteArray("ABCD1234");
    QTest::addRow("empty run") << QByteArray() << QByteArray();
}

void TestEncoding::unpackAscii()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, text);

    const std::span<const Byte> span(reinterpret_cast<const Byte *>(bytes.constData()),
                                     std::size_t(bytes.size()));
    QCOMPARE(QByteArray::fromStdString(hart::UnpackAsciiRun(span)), text);
    // UnpackAscii takes exactly three bytes, so it is checked only on single-group rows.
    if (span.size() == 3)
        QCOMPARE(QByteArray::fromStdString(hart::UnpackAscii(span.first<3>())), text);
}

void TestEncoding::unpackSlots()
{
    // Only the low byte of each slot counts.
    const int above[3] = {0x107, 0x9D, 0x70};
    // 0x107 contributes 0x07, the same first byte as the A950 pattern.
    QCOMPARE(hart::UnpackAscii(std::span<const int, 3>(above)), std::string("A950"));
    const int negative[3] = {0x07, -0x63, 0x70}; // -0x63 has the low byte 0x9D
    QCOMPARE(hart::UnpackAscii(std::span<const int, 3>(negative)), std::string("A950"));
}

void TestEncoding::packUnpackEveryPosition()
{
    // Every character of the packed set survives the round trip in every position.
    for (int c = 0x20; c <= 0x5F; ++c) {
        for (int position = 0; position < 4; ++position) {
            // The base text mixes @, a space, a letter and _, so each tested character sits beside
            // differing neighbours.
            std::string text = "@ Z_";
            text[position] = char(c);
            const auto packed = hart::PackAscii(text);
            // The unpacked text must equal the input exactly, so no character in the range may be
            // folded or replaced.
            QCOMPARE(hart::UnpackAscii(std::span<const Byte, 3>(packed)), text);
        }
    }
}

void TestEncoding::toLatin1_data()
{
    // Rows feed UTF-8 in and expect one byte per character: code points up to U+00FF keep their
    // value, and everything else becomes a single '?'.
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("latin1");

    QTest::addRow("ASCII") << QByteArray("A950") << QByteArray("A950");
    QTest::addRow("e acute") << QByteArray("\xC3\xA9") << QByteArray("\xE9");
    QTest::addRow("U+0080") << QByteArray("\xC2\x80") << QByteArray("\x80");
    QTest::addRow("y diaeresis") << QByteArray("\xC3\xBF") << QByteArray("\xFF");
    QTest::addRow("U+0100") << QByteArray("\xC4\x80") << QByteArray("?");
    // Each unrepresentable character yields exactly one '?', however many bytes it took.
    QTest::addRow("CJK") << QByteArray("\xE6\xB8\xA9\xE5\xBA\xA6T1") << QByteArray("??T1");
    QTest::addRow("euro sign") << QByteArray("\xE2\x82\xAC") << QByteArray("?");
    QTest::addRow("four-byte character") << QByteArray("\xF0\x9F\x98\x80!") << QByteArray("?!");
    // Overlong encodings are not decoded to their ASCII value; each yields a single '?'.
    QTest::addRow("overlong slash, 2 bytes") << QByteArray("\xC0\xAF") << QByteArray("?");
    QTest::addRow("overlong A") << QByteArray("\xC1\x81") << QByteArray("?");
    QTest::addRow("overlong slash, 3 bytes") << QByteArray("\xE0\x80\xAF") << QByteArray("?");
    QTest::addRow("overlong slash, 4 bytes") << QByteArray("\xF0\x80\x80\xAF") << QByteArray("?");
    QTest::addRow("overlong NUL") << QByteArray("\xC0\x80", 2) << QByteArray("?");
    // The literal is split because a \x escape takes every following hex digit, and B would join
    // it. The lone byte costs one '?' and decoding resumes at the next byte.
    QTest::addRow("lone continuation byte") << QByteArray("A\x80" "B") << QByteArray("A?B");
    QTest::addRow("invalid lead byte") << QByteArray("\xFF" "A") << QByteArray("?A");
    // A sequence cut short by an ASCII byte gives one '?', and the ASCII byte is still decoded.
    QTest::addRow("cut sequence, then ASCII") << QByteArray("\xE6\xB8" "A") << QByteArray("?A");
    QTest::addRow("cut sequence at the end") << QByteArray("A\xC3") << QByteArray("A?");
    QTest::addRow("empty") << QByteArray() << QByteArray();
}

void TestEncoding::toLatin1()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, latin1);

    QCOMPARE(QByteArray::fromStdString(hart::ToLatin1(View(utf8))), latin1);
}

void TestEncoding::latin1RoundTrip()
{
    // Every byte value, 0 and 0x80 to 0xFF included, must become the UTF-8 form of the same code
    // point and come back through ToLatin1 as the same single byte.
    for (int c = 0; c < 256; ++c) {
        const std::string latin1(1, char(c));
        const std::string utf8 = hart::Latin1ToUtf8(latin1);
        QCOMPARE(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())), QString(QChar(c)));
        QCOMPARE(hart::ToLatin1(utf8), latin1);
    }
}

// ---- 24-bit numbers and dates ---------------------------------------------------------------

void TestEncoding::twentyFourBit_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<uint>("readBack");

    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };
    // Write24 keeps the low 24 bits, most significant byte first, and Read24 returns them
    // unsigned: 123456 is 0x01E240.
    QTest::addRow("12345") << 12345 << hex("003039") << 12345u;
    QTest::addRow("123456") << 123456 << hex("01E240") << 123456u;
    QTest::addRow("0") << 0 << hex("000000") << 0u;
    QTest::addRow("16777215") << 16777215 << hex("FFFFFF") << 16777215u;
    // 16777216 is 2^24, whose only set bit is dropped, so it reads back as 0.
    QTest::addRow("16777216 drops bit 24") << 16777216 << hex("000000") << 0u;
    // -1 has every bit set, so the low 24 bits read back as 16777215 and the sign is lost.
    QTest::addRow("-1") << -1 << hex("FFFFFF") << 16777215u;
    QTest::addRow("INT32_MAX") << INT_MAX << hex("FFFFFF") << 16777215u;
    QTest::addRow("INT32_MIN") << INT_MIN << hex("000000") << 0u;
}

void TestEncoding::twentyFourBit()
{
    QFETCH(int, value);
    QFETCH(QByteArray, bytes);
    QFETCH(uint, readBack);

    const auto written = hart::Write24(value);
    QCOMPARE(Bytes(written).toHex(' '), bytes.toHex(' '));
    QCOMPARE(hart::Read24(written), readBack);
}

void TestEncoding::yearByte_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("byte");

    // YearByte keeps year - 1900 modulo 256: 2016 - 1900 = 116 = 0x74.
    QTest::addRow("2016") << 2016 << 0x74;
    QTest::addRow("1900") << 1900 << 0x00;
    QTest::addRow("2155") << 2155 << 0xFF;
    QTest::addRow("2156 wraps") << 2156 << 0x00;
    QTest::addRow("1899 wraps") << 1899 << 0xFF;
    // The same rule holds below 1900: -1900 = -8 * 256 + 148, which gives 0x94.
    QTest::addRow("0") << 0 << 0x94;
    QTest::addRow("-1") << -1 << 0x93;
    // 1900 is 108 modulo 256. INT_MAX ends in byte 0xFF, so it gives 255 - 108 = 147 = 0x93.
    // INT_MIN ends in 0x00, so it gives 256 - 108 = 148 = 0x94.
    QTest::addRow("INT32_MAX") << INT_MAX << 0x93;
    QTest::addRow("INT32_MIN") << INT_MIN << 0x94;
}

void TestEncoding::yearByte()
{
    QFETCH(int, year);
    QFETCH(int, byte);

    // The cast lets QCOMPARE match the result against the int column's type.
    QCOMPARE(int(hart::YearByte(year)), byte);
}

// QTEST_APPLESS_MAIN builds a main that runs the slots without creating a QApplication, which
// these tests don't use.
QTEST_APPLESS_MAIN(TestEncoding)
#include "tst_encoding.moc"
