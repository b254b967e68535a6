// The code tables that explain replies, and the notes the command engine puts beside the rows.
#include "fakes.h"
#include "hart/engine/command.h"
#include "hart/catalogue/explain.h"
#include "hart/protocol/format.h"
#include "hart/engine/runner.h"
#include "pages/layout.h"

#include <QtTest>

#include <chrono>

using hart::Byte;
using hart::Severity;

// Registers Severity with Qt's meta-type system so it can serve as a QTest column type for
// addColumn and QFETCH.
Q_DECLARE_METATYPE(hart::Severity)

namespace {

// std::string goes through fromStdString, which reads it as UTF-8, so the Chinese halves of the
// notes compare intact.
QString Q(const std::string &text) { return QString::fromStdString(text); }
// Uses fromUtf8 with an explicit length because a string_view need not end in a null character.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Every fragment occurs in the text.
void ExpectFragments(const QString &text, const QStringList &fragments)
{
    // A failing QVERIFY2 returns only from this helper, so the calling test keeps running its
    // later checks. The message names both the whole text and the fragment it lacks.
    for (const QString &fragment : fragments)
        QVERIFY2(text.contains(fragment), qPrintable(QString("\"%1\" lacks \"%2\"").arg(text, fragment)));
}

// A long-frame reply from the device at the fixed address: header, status, data and checksum.
testing::Bytes LongReply(Byte command, Byte code, Byte status, const testing::Bytes &data)
{
    // The count byte is data.size() + 2 because it covers the response code and status as well as
    // the data. With empty data it is 2, the "status only" case; the frame is then 11 bytes, with
    // the checksum at index 10.
    testing::Bytes reply{0x86, 0xA6, 0x7C, 0x03, 0x14, 0x39, command, Byte(data.size() + 2), code, status};
    for (Byte b : data)
        reply.push_back(b);
    // Computed over every byte pushed so far and appended last, so the engine's check passes
    // unless a test edits the frame afterwards.
    reply.push_back(hart::Checksum(reply));
    return reply;
}

// A text in packed ASCII, four characters to three bytes.
testing::Bytes Packed(std::string_view text)
{
    testing::Bytes out;
    // Steps through the text four characters at a time. substr clamps at the end, so a text whose
    // length is not a multiple of four packs a shorter last group.
    for (std::size_t i = 0; i < text.size(); i += 4)
        for (Byte b : hart::PackAscii(text.substr(i, 4)))
            out.push_back(b);
    return out;
}

testing::Bytes WithPreambles(testing::Bytes reply)
{
    // Five 0xFF bytes go ahead of the frame. The row numbers in these tests count from the first
    // byte after them: row 6 is the command and row 10 is the first data byte.
    reply.insert(reply.begin(), 5, 0xFF);
    return reply;
}

// The real engine over the scripted link and the map view, with no wait.
struct Engine {
    testing::FakeLink link;
    hart::HartBuffer buffer;
    testing::FakeView view;
    // Declared after link, buffer and view, so those members are already constructed when the
    // runner receives references to them.
    hart::CommandRunner runner{link, buffer, view, std::chrono::milliseconds(0)};

    // One click of `command`; `reception` (or silence) answers its request.
    const hart::Command &Run(int command, const testing::Bytes &reception = {})
    {
        // The reception must be scripted before the run so that the runner's request is answered
        // with it; an empty list leaves the request unanswered.
        link.Script(reception);
        // The result of FindCommand is dereferenced unchecked, so `command` must be one the pages
        // define. The returned reference lets callers look up that command's grid afterwards.
        const hart::Command &c = *pages::FindCommand(command);
        runner.Run(c);
        return c;
    }
};

} // namespace

// QtTest runs each slot once for every row that its `_data` slot of the same name adds, and
// fetches the row's columns with QFETCH.
class TestExplain : public QObject {
    Q_OBJECT
private slots:
    void responseCodes_data();
    void responseCodes();
    void responseCodeText_data();
    void responseCodeText();
    void statusBytes_data();
    void statusBytes();
    void units_data();
    void units();
    void everyUnitCodeReads();
    void codeTables_data();
    void codeTables();
    void laterTableRows_data();
    void laterTableRows();
    void byteCount_data();
    void byteCount();
    void floats_data();
    void floats();
    void packedText();
    void commandNames();

    void engineNotes_data();
    void engineNotes();
    void staleRows();
    void notesFollowTheGrid();
};

void TestExplain::responseCodes_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("code");
    QTest::addColumn<Severity>("severity");
    QTest::addColumn<QString>("english"); // "" for a code no table defines

    // Code 0 reads as success for any command.
    QTest::newRow("0 success") << 0 << 0 << Severity::Success << "success";
    // Codes 9 to 14 carry command 35's own range meanings; 14 is the one that is only a warning.
    QTest::newRow("35: 9") << 35 << 9 << Severity::Error << "lower range value too high";
    QTest::newRow("35: 10") << 35 << 10 << Severity::Error << "lower range value too low";
    QTest::newRow("35: 11") << 35 << 11 << Severity::Error << "upper range value too high";
    QTest::newRow("35: 12") << 35 << 12 << Severity::Error << "upper range value too low";
    QTest::newRow("35: 13") << 35 << 13 << Severity::Error << "upper and lower range values out of limits";
    QTest::newRow("35: 14 is a warning") << 35 << 14 << Severity::Warning << "span too small";
    // Command 40 defines code 11 with a meaning of its own, unrelated to command 35's range codes.
    QTest::newRow("40: 11 is its own") << 40 << 11 << Severity::Error << "in multidrop mode";
    QTest::newRow("34: 3") << 34 << 3 << Severity::Error << "passed parameter too large";
    QTest::newRow("34: 4") << 34 << 4 << Severity::Error << "passed parameter too small";
    QTest::newRow("40: 3") << 40 << 3 << Severity::Error << "passed parameter too large";
    QTest::newRow("40: 4") << 40 << 4 << Severity::Error << "passed parameter too small";
    QTest::newRow("34: 8 warning") << 34 << 8 << Severity::Warning << "set to nearest possible value";
    QTest::newRow("59: 8 warning") << 59 << 8 << Severity::Warning << "set to nearest possible value";
    QTest::newRow("1: 8 warning") << 1 << 8 << Severity::Warning << "update failure";
    QTest::newRow("6: 2") << 6 << 2 << Severity::Error << "invalid poll address selection";
    QTest::newRow("18: 9") << 18 << 9 << Severity::Error << "invalid date code detected";
    QTest::newRow("43: 9") << 43 << 9 << Severity::Error << "applied process too high";
    QTest::newRow("44: 2") << 44 << 2 << Severity::Error << "invalid selection";
    QTest::newRow("45: 9") << 45 << 9 << Severity::Error << "not in proper current mode";
    QTest::newRow("47: 2") << 47 << 2 << Severity::Error << "invalid selection";
    // These "common" rows pair a command with a code from the table shared by all commands, so the
    // command number does not change the meaning.
    QTest::newRow("common 7 on 17") << 17 << 7 << Severity::Error << "in write-protect mode";
    QTest::newRow("common 5 on 49") << 49 << 5 << Severity::Error << "too few data bytes received";
    QTest::newRow("common 16") << 13 << 16 << Severity::Error << "access restricted";
    QTest::newRow("common 32") << 42 << 32 << Severity::Error << "busy";
    QTest::newRow("common 64") << 99 << 64 << Severity::Error << "command not implemented";
    QTest::newRow("common 20") << 1 << 20 << Severity::Error << "invalid extended command number";
    QTest::newRow("common 30 is a warning") << 3 << 30 << Severity::Warning << "response truncated";
    // Codes that no table defines still get a severity from the range they fall in: 14, 31 and 100
    // read as warnings, while 1, 9 and 70 read as errors.
    QTest::newRow("31 undefined: warning by range") << 1 << 31 << Severity::Warning << "";
    QTest::newRow("9 undefined for 1") << 1 << 9 << Severity::Error << "";
    QTest::newRow("14 undefined for 12: warning by range") << 12 << 14 << Severity::Warning << "";
    QTest::newRow("100 undefined: warning by range") << 1 << 100 << Severity::Warning << "";
    QTest::newRow("70 undefined: error by range") << 1 << 70 << Severity::Error << "";
    QTest::newRow("1 undefined") << 3 << 1 << Severity::Error << "";
}

void TestExplain::responseCodes()
{
    QFETCH(int, command);
    QFETCH(int, code);
    QFETCH(Severity, severity);
    QFETCH(QString, english);
    // ResponseCode returns both a severity and a Meaning that holds English and Chinese text.
    const auto r = hart::ResponseCode(command, Byte(code));
    QCOMPARE(r.severity, severity);
    QCOMPARE(Q(r.meaning.en), english);
    // known() tracks the English text, and the Chinese text is empty exactly when the English one
    // is, so a defined code always carries both languages.
    QCOMPARE(r.meaning.known(), !english.isEmpty());
    QCOMPARE(r.meaning.zh.empty(), english.isEmpty());
}

void TestExplain::responseCodeText_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("fragments");

    // The text shows the code as two hex digits, then " = ", then the decimal value, then the
    // Chinese and the English meaning, and the severity in both languages.
    QTest::newRow("35 RC 9") << 35 << 0x09
        << QStringList{"09 = 9", "下限值过高 (lower range value too high)", "错误 (error)"};
    QTest::newRow("35 RC 14") << 35 << 0x0E << QStringList{"量程过小", "(span too small)", "警告 (warning)"};
    QTest::newRow("7 on 44") << 44 << 0x07 << QStringList{"07 = 7 写保护模式 (in write-protect mode)", "错误"};
    QTest::newRow("success") << 1 << 0x00 << QStringList{"00 = 0 成功 (success)"};
    // An undefined code's text names the command it was looked up for.
    QTest::newRow("undefined") << 1 << 0x09 << QStringList{"未定义", "command 1", "错误"};
    // 0xC2 has bit 7 set, so it reads as a communication error. Its other bits 0x40 and 0x02 give
    // vertical parity and buffer overflow, matching the single-bit rows in statusBytes_data.
    QTest::newRow("communication error") << 1 << 0xC2
        << QStringList{"通信错误 (communication error)", "奇偶校验错 (vertical parity error)", "缓冲区溢出 (buffer overflow)"};
}

void TestExplain::responseCodeText()
{
    QFETCH(int, command);
    QFETCH(int, code);
    QFETCH(QStringList, fragments);
    const QString text = Q(hart::ResponseCodeText(command, Byte(code)));
    ExpectFragments(text, fragments);
    // A success text must carry no severity word in either sense.
    if (code == 0)
        QVERIFY(!text.contains("error") && !text.contains("warning"));
}

void TestExplain::statusBytes_data()
{
    QTest::addColumn<bool>("communication"); // first status byte with bit 7 set, else device status
    QTest::addColumn<int>("byte");
    QTest::addColumn<QStringList>("fragments");
    QTest::addColumn<QStringList>("absent");

    // Each communication row sets bit 7 plus one flag: 0x40 parity, 0x20 overrun, 0x10 framing,
    // 0x08 longitudinal parity, 0x02 buffer overflow. The `absent` words guard against a
    // neighbouring bit's text leaking in.
    QTest::newRow("parity") << true << 0xC0 << QStringList{"vertical parity error"} << QStringList{"overrun"};
    QTest::newRow("overrun") << true << 0xA0 << QStringList{"overrun error"} << QStringList{"framing"};
    QTest::newRow("framing") << true << 0x90 << QStringList{"framing error"} << QStringList{"overrun"};
    QTest::newRow("longitudinal") << true << 0x88 << QStringList{"longitudinal parity error"} << QStringList{"vertical"};
    QTest::newRow("buffer overflow") << true << 0x82 << QStringList{"buffer overflow"} << QStringList{"parity"};
    QTest::newRow("two at once") << true << 0xB0 << QStringList{"overrun error", "framing error"} << QStringList{};
    // A device status byte of 0 still prints its hex value and says that no bits are set.
    QTest::newRow("device ok") << false << 0x00 << QStringList{"00", "no status bits set"} << QStringList{"malfunction"};
    QTest::newRow("malfunction") << false << 0x80 << QStringList{"设备故障 (field device malfunction)"} << QStringList{"cold"};
    QTest::newRow("config changed") << false << 0x40 << QStringList{"configuration changed"} << QStringList{"malfunction"};
    QTest::newRow("cold start") << false << 0x20 << QStringList{"冷启动 (cold start)"} << QStringList{};
    QTest::newRow("more status") << false << 0x10 << QStringList{"more status available"} << QStringList{};
    QTest::newRow("fixed") << false << 0x08 << QStringList{"环路电流已固定 (loop current fixed)"} << QStringList{"saturated"};
    QTest::newRow("saturated") << false << 0x04 << QStringList{"loop current saturated"} << QStringList{"fixed"};
    QTest::newRow("non-primary") << false << 0x02 << QStringList{"non-primary variable out of limits"} << QStringList{};
    QTest::newRow("primary") << false << 0x01 << QStringList{"primary variable out of limits"} << QStringList{"non-primary"};
    // 0x48 is 0x40 | 0x08, so both texts appear and the unset 0x20 text must not.
    QTest::newRow("status 48") << false << 0x48
        << QStringList{"48", "configuration changed", "loop current fixed"} << QStringList{"cold start"};
}

void TestExplain::statusBytes()
{
    QFETCH(bool, communication);
    QFETCH(int, byte);
    QFETCH(QStringList, fragments);
    QFETCH(QStringList, absent);
    const QString text = Q(communication ? hart::CommErrorText(Byte(byte)) : hart::DeviceStatusText(Byte(byte)));
    ExpectFragments(text, fragments);
    for (const QString &word : absent)
        QVERIFY2(!text.contains(word), qPrintable(text));
    if (communication) {
        // A byte with bit 7 set reads the same through ResponseCodeText as through CommErrorText,
        // whatever the command.
        QCOMPARE(Q(hart::ResponseCodeText(1, Byte(byte))), text);
        // Clearing bit 7 makes the same byte no communication error at all, so CommErrorText
        // yields nothing.
        QVERIFY(hart::CommErrorText(Byte(byte & 0x7F)).empty());
    }
}

void TestExplain::units_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("english");

    QTest::newRow("inH2O") << 1 << "inH2O" << "inches of water at 68 °F";
    QTest::newRow("psi") << 6 << "psi" << "pounds per square inch";
    QTest::newRow("0C kPa") << 0x0C << "kPa" << "kilopascal";
    QTest::newRow("MPa") << 237 << "MPa" << "megapascal";
    QTest::newRow("psia") << 175 << "psia" << "pounds per square inch absolute";
    QTest::newRow("flow m3/h") << 19 << "m³/h" << "cubic metres per hour";
    QTest::newRow("flow gal/min") << 16 << "gal/min" << "US gallons per minute";
    QTest::newRow("20 degC") << 0x20 << "°C" << "degrees Celsius";
    QTest::newRow("kelvin") << 35 << "K" << "kelvin";
    QTest::newRow("27 mA") << 0x27 << "mA" << "milliamperes";
    QTest::newRow("level m") << 45 << "m" << "metres";
    QTest::newRow("volume m3") << 43 << "m³" << "cubic metres";
    QTest::newRow("mass kg") << 61 << "kg" << "kilograms";
    QTest::newRow("mass flow kg/h") << 75 << "kg/h" << "kilograms per hour";
    QTest::newRow("time s") << 51 << "s" << "seconds";
    QTest::newRow("percent") << 57 << "%" << "percent";
    QTest::newRow("analytical pH") << 59 << "pH" << "pH";
    QTest::newRow("analytical uS/cm") << 67 << "µS/cm" << "microsiemens per centimetre";
    QTest::newRow("density") << 92 << "kg/m³" << "kilograms per cubic metre";
    // Codes 240 to 249 and 250 to 253 have a meaning but no symbol.
    QTest::newRow("240 manufacturer") << 240 << "" << "manufacturer specific";
    QTest::newRow("249 manufacturer") << 249 << "" << "manufacturer specific";
    QTest::newRow("250 not used") << 250 << "" << "not used";
    QTest::newRow("251 none") << 251 << "" << "none";
    QTest::newRow("252 unknown") << 252 << "" << "unknown";
    QTest::newRow("253 special") << 253 << "" << "special";
    // Codes 0, 254 and 255 are not in the unit table at all.
    QTest::newRow("0 not a unit") << 0 << "" << "";
    QTest::newRow("254 not a unit") << 254 << "" << "";
    QTest::newRow("255 not a unit") << 255 << "" << "";
}

void TestExplain::units()
{
    QFETCH(int, code);
    QFETCH(QString, symbol);
    QFETCH(QString, english);
    QCOMPARE(Q(hart::UnitSymbol(Byte(code))), symbol);
    QCOMPARE(Q(hart::Unit(Byte(code)).en), english);
    const QString text = Q(hart::UnitText(Byte(code)));
    // Every unit text starts with the hex code, " = ", the decimal value and a space; for example,
    // code 12 gives "0C = 12 ".
    QVERIFY2(text.startsWith(Q(hart::Hex2(Byte(code))) + " = " + QString::number(code) + " "), qPrintable(text));
    // Codes without an English meaning fall back to the "not in this table" wording instead of a
    // symbol and meaning.
    if (english.isEmpty())
        QVERIFY(text.contains("not in this table"));
    else
        ExpectFragments(text, {symbol, "(" + english + ")"});
}

void TestExplain::everyUnitCodeReads()
{
    // Every code has a text; a code with a meaning has both languages, and only table rows have a
    // symbol.
    for (int code = 0; code < 256; ++code) {
        const hart::Meaning m = hart::Unit(Byte(code));
        QCOMPARE(m.zh.empty(), m.en.empty());
        QVERIFY(!hart::UnitText(Byte(code)).empty());
        // Only codes below 240 may have a symbol, and only known ones, which matches the
        // symbol-less rows 240 to 253 in units_data.
        if (!hart::UnitSymbol(Byte(code)).empty())
            QVERIFY(m.known() && code < 240);
    }
}

void TestExplain::codeTables_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("fragments");

    // Converts each explain text to QString once, when the row is added, so the test slot only
    // searches strings.
    auto add = [](const char *name, const std::string &text, QStringList fragments) {
        QTest::newRow(name) << Q(text) << fragments;
    };
    // Table texts append the table's own name, here "transfer function", after the meaning.
    add("linear", hart::TransferFunctionText(0), {"00 线性 (linear)", "transfer function"});
    add("square root", hart::TransferFunctionText(1), {"01 开方 (square root)"});
    add("transfer 250", hart::TransferFunctionText(250), {"FA", "not used"});
    add("transfer undefined", hart::TransferFunctionText(7), {"07", "undefined code"});
    add("alarm high", hart::AlarmSelectionText(0), {"高报警 (high)", "alarm selection"});
    add("alarm low", hart::AlarmSelectionText(1), {"(low)"});
    add("alarm hold", hart::AlarmSelectionText(239), {"EF", "hold last output value"});
    add("alarm 251", hart::AlarmSelectionText(251), {"(none)"});
    add("not protected", hart::WriteProtectText(0), {"未写保护 (not write protected)"});
    add("protected", hart::WriteProtectText(1), {"01 写保护 (write protected)"});
    add("protect 252", hart::WriteProtectText(252), {"(unknown)"});
    add("flags none", hart::FlagsText(0), {"none set"});
    add("flags", hart::FlagsText(0x03), {"multi-sensor field device", "EEPROM control"});
    add("flags bridge", hart::FlagsText(0x04), {"protocol bridge device"});
    add("HART 5", hart::UniversalRevisionText(5), {"HART 5", "12"});
    add("HART 6", hart::UniversalRevisionText(6), {"HART 6", "22"});
    add("HART 7", hart::UniversalRevisionText(7), {"HART 7"});
    // The rows imply that the revision is the top five bits (0x08 gives 1, 0x11 gives 2) and the
    // signalling code the low three bits (0x0C gives 4, 0x0D gives 5 in laterTableRows_data).
    add("hardware 08", hart::HardwareRevisionText(0x08), {"hardware revision) 1", "Bell 202 current"});
    add("hardware 11", hart::HardwareRevisionText(0x11), {"hardware revision) 2", "Bell 202 voltage"});
    add("request preambles", hart::RequestPreamblesText(5), {"05 = 5", "number of request preambles"});
    add("response preambles", hart::ResponsePreamblesText(7), {"07 = 7", "number of response preambles"});
    add("response preambles 21", hart::ResponsePreamblesText(21), {"out of range"});
    add("delimiter 86", hart::DelimiterText(0x86), {"long address", "slave to master (ACK)"});
    add("delimiter 06", hart::DelimiterText(0x06), {"short address", "(ACK)"});
    add("delimiter 82", hart::DelimiterText(0x82), {"master to slave (STX)"});
    add("delimiter 01", hart::DelimiterText(0x01), {"burst"});
    add("delimiter expansion", hart::DelimiterText(0xA6), {"1 个扩展字节"});
    // 0x80 reads as primary master with poll address 0. 0x45 has bit 7 clear (secondary), bit 6
    // set (burst 1) and low bits 5 (poll address 5).
    add("short address 80", hart::ShortAddressText(0x80), {"primary master", "poll address) 0"});
    add("short address 45", hart::ShortAddressText(0x45), {"secondary master", "(burst) 1", "poll address) 5"});
    // Byte 0 of a long address shows its manufacturer part as hex 26, since 0xA6 & 0x3F is 0x26.
    // Bit 7 picks primary here and secondary for 0x26.
    add("long address 0", hart::LongAddressText(0, 0xA6), {"primary", "manufacturer ID & 3F) 26", "[设备类型]"});
    add("long address 0 secondary", hart::LongAddressText(0, 0x26), {"secondary"});
    add("long address 1", hart::LongAddressText(1, 0x7C), {"device type"});
    // Index 4 is reported both as the fifth frame byte and as the device ID's third byte.
    add("long address 4", hart::LongAddressText(4, 0x39), {"第5字节", "设备ID第3字节"});
}

void TestExplain::codeTables()
{
    QFETCH(QString, text);
    QFETCH(QStringList, fragments);
    ExpectFragments(text, fragments);
}

// The rows of the common tables' later revisions: response codes 20 and 30, WirelessHART, the
// transfer functions beyond 6, manufacturer-specific alarm selections and the expanded unit
// codes. Codes in between that the tables do not define still read as undefined.
void TestExplain::laterTableRows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("fragments");
    QTest::addColumn<QStringList>("absent");

    // `absent` defaults to empty for rows that only check fragments.
    auto add = [](const QString &name, const std::string &text, QStringList fragments, QStringList absent = {}) {
        QTest::newRow(qPrintable(name)) << Q(text) << fragments << absent;
    };
    add("RC 20", hart::ResponseCodeText(1, 20),
        {"14 = 20 无效的扩展命令号 (invalid extended command number)", "错误 (error)"});
    add("RC 30", hart::ResponseCodeText(3, 30), {"1E = 30 应答被截断 (response truncated)", "警告 (warning)"},
        {"错误"});
    add("signalling 4", hart::HardwareRevisionText(0x0C), {"physical signalling) 4 WirelessHART 无线 (WirelessHART)"},
        {"undefined"});
    add("signalling 5", hart::HardwareRevisionText(0x0D), {"physical signalling) 5 未定义 (undefined)"});

    const std::pair<int, const char *> transfer[] = {
        {10, "equal percentage 1:25"}, {11, "equal percentage 1:33"}, {12, "equal percentage 1:50"},
        {15, "quick open 1:25"}, {16, "quick open 1:33"}, {17, "quick open 1:50"},
        {30, "hyperbolic, shape factor 0.10"}, {31, "hyperbolic, shape factor 0.20"},
        {32, "hyperbolic, shape factor 0.30"}, {34, "hyperbolic, shape factor 0.50"},
        {37, "hyperbolic, shape factor 0.70"}, {40, "hyperbolic, shape factor 1.00"},
        {41, "hyperbolic, shape factor 1.50"}, {42, "hyperbolic, shape factor 2.00"},
        {43, "hyperbolic, shape factor 3.00"}, {44, "hyperbolic, shape factor 4.00"},
        {45, "hyperbolic, shape factor 5.00"}, {100, "flat bottom tank"},
        {101, "conical or pyramidal bottom tank"}, {102, "parabolic bottom tank"},
        {103, "spherical bottom tank"}, {104, "angled bottom tank"}, {105, "flat end cylinder tank"},
        {106, "parabolic end cylinder tank"}, {107, "spherical tank"}, {230, "discrete (switch)"},
        {231, "square root plus special curve"}, {232, "square root third power plus special curve"},
        {233, "square root fifth power plus special curve"},
    };
    // Each defined transfer code shows its hex code, the English name in parentheses, a full-width
    // comma and the table name, and must never read as undefined.
    for (const auto &[code, english] : transfer)
        add(QString("transfer %1").arg(code), hart::TransferFunctionText(Byte(code)),
            {Q(hart::Hex2(Byte(code))) + " ", QString("(%1)，输出特性 (transfer function)").arg(english)},
            {"undefined"});
    // These codes sit in the gaps between the defined ranges, so they must fall through to the
    // undefined wording.
    for (int code : {7, 9, 13, 14, 18, 29, 33, 35, 36, 38, 39, 46, 99, 108, 229, 234})
        add(QString("transfer %1 undefined").arg(code), hart::TransferFunctionText(Byte(code)),
            {Q(hart::Hex2(Byte(code))) + " 未定义的代码 (undefined code)"});

    // Alarm codes 240 to 249 read as manufacturer specific; 238 just below them is undefined and
    // 250 reads as not used.
    for (int code : {240, 245, 249})
        add(QString("alarm %1").arg(code), hart::AlarmSelectionText(Byte(code)),
            {Q(hart::Hex2(Byte(code))) + " 制造商自定义 (manufacturer specific)，告警选择 (alarm selection)"});
    add("alarm 238 undefined", hart::AlarmSelectionText(238), {"EE 未定义的代码 (undefined code)"});
    add("alarm 250", hart::AlarmSelectionText(250), {"FA 未使用 (not used)"});

    const QString expanded = "扩展单位代码 (expanded unit code)，含义取决于设备变量分类 "
                             "(depends on the device variable's classification)";
    // Codes 170 to 179 add a pressure-variable reading after the expanded-unit note, with symbol
    // and names in both languages.
    add("unit 170", hart::UnitText(170),
        {"AA = 170 " + expanded, "压力变量 (for a pressure variable): cmH2O 厘米水柱 (4°C) (centimetres of water at 4 °C)",
         "units code"});
    add("unit 175", hart::UnitText(175), {expanded, "for a pressure variable): psia"});
    add("unit 179", hart::UnitText(179), {expanded, "(metres of mercury at 0 °C)"});
    // Codes from 180 up to 219 carry only the expanded-unit note: no pressure line and no "not in
    // this table" fallback.
    for (int code : {180, 200, 219})
        add(QString("unit %1").arg(code), hart::UnitText(Byte(code)),
            {Q(hart::Hex2(Byte(code))) + " = " + QString::number(code) + " " + expanded + "，单位代码"},
            {"pressure", "not in this table"});
    // 169, 220 and 235 lie outside the expanded range, so none of them mentions the
    // classification.
    add("unit 169", hart::UnitText(169), {"ppb"}, {"expanded", "classification"});
    add("unit 220", hart::UnitText(220), {"not in this table"}, {"classification"});
    add("unit 235", hart::UnitText(235), {"gal/d"}, {"classification"});
    add("unit 89", hart::UnitText(89), {"59 = 89 Dth 十撒姆 (dekatherms)"}, {"卡"});
}

void TestExplain::laterTableRows()
{
    QFETCH(QString, text);
    QFETCH(QStringList, fragments);
    QFETCH(QStringList, absent);
    ExpectFragments(text, fragments);
    for (const QString &word : absent)
        QVERIFY2(!text.contains(word), qPrintable(text));
}

void TestExplain::byteCount_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("verdict");

    // For command 35, a count of 11 is a full reply and 2 is code plus status only. A count of 6
    // is flagged as too few, and 12 as too many.
    QTest::newRow("35 full") << 35 << 11 << "as expected";
    QTest::newRow("35 error reply") << 35 << 2 << "status only";
    QTest::newRow("35 short") << 35 << 6 << "fewer than expected";
    QTest::newRow("35 long") << 35 << 12 << "not as expected";
    // Command 0 accepts 14 and 24 but flags 19, so the check compares against set lengths rather
    // than a range.
    QTest::newRow("0 HART 5") << 0 << 14 << "as expected";
    QTest::newRow("0 HART 7") << 0 << 24 << "as expected";
    QTest::newRow("0 between") << 0 << 19 << "not as expected";
    QTest::newRow("3 two variables") << 3 << 16 << "as expected";
    QTest::newRow("3 odd") << 3 << 13 << "not as expected";
    QTest::newRow("59 echo") << 59 << 3 << "as expected";
    QTest::newRow("41 no data") << 41 << 2 << "as expected";
}

void TestExplain::byteCount()
{
    QFETCH(int, command);
    QFETCH(int, count);
    QFETCH(QString, verdict);
    const QString text = Q(hart::ByteCountText(command, Byte(count)));
    // The count is printed in decimal before "字节随后 (byte count)", followed by the verdict in
    // parentheses.
    ExpectFragments(text, {QString::number(count) + " 字节随后 (byte count)", "(" + verdict + ")"});
}

void TestExplain::floats_data()
{
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<QString>("start");

    // Nine significant digits expose the float's rounding, so 41 9D 47 AE prints as 19.6599998,
    // not 19.66. Every start ends with a full-width colon.
    QTest::newRow("19.66") << "41 9D 47 AE" << "19.6599998：";
    QTest::newRow("zero") << "00 00 00 00" << "0：";
    QTest::newRow("negative") << "BF C0 00 00" << "-1.5：";
    // Both NaN bit patterns must read as NAN, and both infinities as signed INF.
    QTest::newRow("device NaN") << "7F A0 00 00" << "NAN 非数 (not a number";
    QTest::newRow("other NaN") << "FF C0 00 01" << "NAN";
    QTest::newRow("+INF") << "7F 80 00 00" << "+INF 正无穷 (infinity";
    QTest::newRow("-INF") << "FF 80 00 00" << "-INF 负无穷 (infinity";
}

void TestExplain::floats()
{
    QFETCH(QString, bytes);
    QFETCH(QString, start);
    const auto b = testing::ParseHex(bytes.toStdString());
    // The span has a fixed length of four, so ParseHex must yield at least four bytes.
    const QString text = Q(hart::FloatText(std::span<const Byte, 4>(b.data(), 4)));
    QVERIFY2(text.startsWith(start), qPrintable(text));
    // The text also echoes the four bytes in spaced hex.
    QVERIFY2(text.contains(bytes), qPrintable(text));
}

void TestExplain::packedText()
{
    // Trailing spaces are shown as ␣, with the character count and the number of padding spaces
    // stated.
    ExpectFragments(Q(hart::PackedText("ABCD    ")), {"\"ABCD␣␣␣␣\"", "8 个字符", "末尾 4 个空格", "padding"});
    const QString plain = Q(hart::PackedText("ABCD1234"));
    ExpectFragments(plain, {"\"ABCD1234\""});
    // A text with no trailing spaces must not mention padding.
    QVERIFY(!plain.contains("padding"));
    ExpectFragments(Q(hart::PackedText("@@@@")), {"code 0"});
    ExpectFragments(Q(hart::PackedText("    ")), {"all spaces"});
}

void TestExplain::commandNames()
{
    QCOMPARE(Q(hart::CommandName(0)), QString("read unique identifier"));
    QCOMPARE(Q(hart::CommandName(35)), QString("write range values"));
    QCOMPARE(Q(hart::CommandName(59)), QString("write number of response preambles"));
    // Command 48 has no entry, so its name falls back to "unknown command" and its meaning reads
    // as not known.
    QCOMPARE(Q(hart::CommandName(48)), QString("unknown command"));
    QVERIFY(!hart::CommandMeaning(48).known());
    // Every command on the pages has a name and an expected reply length.
    for (const pages::Page *page : pages::CommandPages())
        for (const pages::Group &group : page->groups) {
            const int n = group.command->number;
            QVERIFY2(hart::CommandMeaning(n).known(), qPrintable(QString::number(n)));
            // The expected count's first value is at least 2, because every reply holds the
            // response code and the status.
            QVERIFY(hart::ExpectedReplyCounts(n).first >= 2);
        }
}

// The notes of a whole exchange through the engine: row, and fragments of its note.
void TestExplain::engineNotes_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("fragments");

    const auto hex = [](const testing::Bytes &b) { return Q(testing::ToHex(b)); };
    // With no data, the reply is 11 bytes: row 6 is the command, 7 the count, 8 the code, 9 the
    // status and 10 the checksum.
    const QString range9 = hex(LongReply(35, 9, 0x00, {}));
    QTest::newRow("35 RC 9") << 35 << range9 << 8 << QStringList{"下限值过高 (lower range value too high)", "错误"};
    QTest::newRow("35 byte count 2") << 35 << range9 << 7 << QStringList{"status only"};
    QTest::newRow("35 checksum at 10") << 35 << range9 << 10 << QStringList{"checksum ok"};
    QTest::newRow("35 status") << 35 << range9 << 9 << QStringList{"no status bits set"};
    // Nine data bytes give a count of 11 and fill rows 10 to 18. Row 10 holds unit 0x0C, and 42 20
    // 00 00 is the float 40.0, which the note on row 22 shows.
    const QString range = hex(LongReply(35, 0, 0x48, testing::ParseHex("0C 42 20 00 00 00 00 00 00")));
    QTest::newRow("35 unit hex") << 35 << range << 10 << QStringList{"kPa", "kilopascal"};
    QTest::newRow("35 unit combined") << 35 << range << 21 << QStringList{"0C = 12 kPa"};
    QTest::newRow("35 upper float") << 35 << range << 22 << QStringList{"40：", "42 20 00 00"};
    QTest::newRow("35 status 48") << 35 << range << 9 << QStringList{"configuration changed", "loop current fixed"};
    QTest::newRow("35 command") << 35 << range << 6 << QStringList{"write range values"};
    QTest::newRow("35 address") << 35 << range << 1 << QStringList{"manufacturer ID & 3F) 26"};
    // Unit 0x20 in row 10 is reported on row 17 as °C, and the float in rows 11 to 14 on row 18.
    // Code 8 on command 1 is a warning.
    const QString pv = hex(LongReply(1, 8, 0x00, testing::ParseHex("20 41 9D 47 AE")));
    QTest::newRow("1 RC 8") << 1 << pv << 8 << QStringList{"update failure", "警告 (warning)"};
    QTest::newRow("1 unit degC") << 1 << pv << 17 << QStringList{"°C", "degrees Celsius"};
    QTest::newRow("1 value") << 1 << pv << 18 << QStringList{"19.6599998"};
    // A reply for command 2 answering a request for command 1 is flagged on the command row, row
    // 6.
    const QString wrongCommand = hex(LongReply(2, 0, 0x00, testing::ParseHex("20 41 9D 47 AE")));
    QTest::newRow("command mismatch") << 1 << wrongCommand << 6 << QStringList{"does not match the request"};
    const QString output = hex(LongReply(15, 0, 0x00,
        testing::ParseHex("00 01 0C 42 20 00 00 00 00 00 00 3F 00 00 00 01 26")));
    QTest::newRow("15 alarm") << 15 << output << 10 << QStringList{"high"};
    QTest::newRow("15 transfer") << 15 << output << 30 << QStringList{"square root"};
    QTest::newRow("15 write protect") << 15 << output << 35 << QStringList{"write protected"};
    // 32 characters pack into 24 bytes. The decoded text appears eight characters per row, so row
    // 36 shows "SIMULATE" and row 39 shows the fourth group "MITTER" with its two padding spaces.
    const QString message = hex(LongReply(12, 0, 0x00, Packed("SIMULATED PRESSURE TRANSMITTER  ")));
    QTest::newRow("12 packed") << 12 << message << 36 << QStringList{"\"SIMULATE\""};
    QTest::newRow("12 packed with padding") << 12 << message << 39 << QStringList{"\"MITTER␣␣\"", "2 个空格", "padding"};
    // One echoed data byte gives a count of 3, which byte_count_data accepts for command 59.
    const QString preambles = hex(LongReply(59, 0, 0x00, testing::ParseHex("07")));
    QTest::newRow("59 echoed count") << 59 << preambles << 10 << QStringList{"number of response preambles"};
}

void TestExplain::engineNotes()
{
    QFETCH(int, command);
    QFETCH(QString, reply);
    QFETCH(int, row);
    QFETCH(QStringList, fragments);
    Engine e;
    // These field texts are what the pages read when building each request, so the engine runs its
    // real request path.
    e.view.texts = {{"ComboBox2", "0"}, {"Edit20", "0C"}, {"Edit21", "40"}, {"Edit22", "0"}, {"Edit28", "7"}};
    // The hex string stored in the row is parsed back to bytes and the preambles are added before
    // scripting it.
    const hart::Command &c = e.Run(command, WithPreambles(testing::ParseHex(reply.toStdString())));
    // Column 1 carries each row's note; column 0 holds only labels.
    ExpectFragments(Q(e.view.Note(c.grid, 1, row)), fragments);
    QCOMPARE(e.view.Note(c.grid, 0, row), std::string()); // labels carry none
}

void TestExplain::staleRows()
{
    // An error reply of command 35 with nothing behind it: rows past its checksum hold what an
    // earlier, full reply left in the buffer, and say so.
    Engine e;
    e.view.texts = {{"Edit20", "0C"}, {"Edit21", "40"}, {"Edit22", "0"}};
    // A reference, so the checks below see the view as each later run leaves it.
    const testing::FakeView &view = e.view;
    // A full reply first fills rows up to its checksum at row 19, leaving old bytes behind for the
    // error reply to expose.
    const hart::Command &c = e.Run(35, WithPreambles(LongReply(35, 0, 0, testing::ParseHex("0C 42 20 00 00 00 00 00 00"))));
    for (int row = 0; row < c.hexRows; ++row)
        QVERIFY2(view.Note(c.grid, 1, row).find("(stale)") == std::string::npos, qPrintable(QString::number(row)));

    // The 11-byte error reply covers only rows 0 to 10, which are all fresh.
    e.Run(35, WithPreambles(LongReply(35, 9, 0, {})));
    for (int row = 0; row <= 10; ++row)
        QVERIFY(view.Note(c.grid, 1, row).find("(stale)") == std::string::npos);
    for (int row = 11; row < c.hexRows; ++row) {
        const QString note = Q(view.Note(c.grid, 1, row));
        // Each row past the reply is marked stale and names the reply's length, 11 bytes.
        ExpectFragments(note, {"(stale)", "11 个字节"});
    }
    // Row 11 still holds 0x42, the second data byte of the earlier full reply.
    QCOMPARE(view.Cell(c.grid, 1, 11), std::string("42")); // the old byte is still shown
    // The note on row 22 keeps its decoded upper value, 40, marked as stale.
    ExpectFragments(Q(view.Note(c.grid, 1, 22)), {"(stale)", "40："});

    // Received bytes behind the reply's checksum are not the reply's, but not stale either.
    testing::Bytes twoReplies = WithPreambles(LongReply(35, 9, 0, {}));
    // Three extra bytes land in rows 11 to 13, so 14 bytes were received in all.
    twoReplies.insert(twoReplies.end(), {0x00, 0x11, 0x22});
    e.Run(35, twoReplies);
    ExpectFragments(Q(view.Note(c.grid, 1, 11)), {"after this reply"});
    // Row 14 is past everything received, so it is stale and names the count of 14 bytes.
    ExpectFragments(Q(view.Note(c.grid, 1, 14)), {"(stale)", "14 个字节"});
}

void TestExplain::notesFollowTheGrid()
{
    Engine e;
    const testing::FakeView &view = e.view;

    // An emptied grid loses its notes.
    const hart::Command &c41 = e.Run(41, WithPreambles(LongReply(41, 0, 0x20, {})));
    ExpectFragments(Q(view.Note(c41.grid, 1, 9)), {"cold start"});
    // An unanswered run of command 41 empties its grid. at() throws unless an entry for the grid
    // exists, so that entry must still be present.
    e.Run(41); // silence
    QVERIFY(view.notes.at(std::string(c41.grid)).empty());

    // A grid that is kept has its rows' notes replaced by the next reply, an empty one included.
    const hart::Command &c1 = e.Run(1, WithPreambles(LongReply(1, 0, 0, testing::ParseHex("0C 41 9D 47 AE"))));
    ExpectFragments(Q(view.Note(c1.grid, 1, 17)), {"kPa"});
    // Unlike command 41's grid, command 1's grid keeps both its bytes and its notes when the
    // request goes unanswered.
    e.Run(1); // silence: the grid and its notes stay
    ExpectFragments(Q(view.Note(c1.grid, 1, 17)), {"kPa"});
    e.Run(1, WithPreambles(LongReply(1, 0, 0, testing::ParseHex("20 41 9D 47 AE"))));
    ExpectFragments(Q(view.Note(c1.grid, 1, 17)), {"°C"});
    // The note is replaced rather than added to, so no trace of the old unit remains.
    QVERIFY(view.Note(c1.grid, 1, 17).find("kPa") == std::string::npos);
    // Row 12 is the second byte of the float in rows 11 to 14, so it gets no note of its own.
    QCOMPARE(view.Note(c1.grid, 1, 12), std::string()); // a float byte means nothing alone
}

// Builds a main() without a GUI application. The moc include is needed because TestExplain is
// declared with Q_OBJECT in this .cpp file.
QTEST_GUILESS_MAIN(TestExplain)
#include "tst_explain.moc"
