// hart-cli: its command line, the exchanges it prints over a scripted link, the reply-wait link,
// and the program itself against the simulated device.
#include "program_run.h"
#include "fakes.h"
#include "hartip_peer.h"
#include "sim_process.h"

#include "cli/plan.h"
#include "cli/session.h"
#include "hart/protocol/reply.h"
#include "hart/links/reply_wait.h"

#include <QtTest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sstream>

using testing::Bytes;
using testing::FakeLink;
using testing::ParseHex;
using testing::ToHex;

namespace {

// ReadCommandLine reads its list the way a process reads argv, with the program's name first, so
// every test prepends "hart-cli" here and passes only the arguments themselves.
cli::CommandLine Read(const QStringList &arguments) { return cli::ReadCommandLine(QStringList{"hart-cli"} + arguments); }

// A reply frame to a long-frame request: preambles, 86, address, command, data, checksum.
Bytes LongReply(hart::Byte command, std::string_view data)
{
    // Five FF preambles, the long-frame reply delimiter 86 and the five address bytes A6 7C 03 14
    // 39: the default address that the requests in fieldsByName_data carry. The command byte
    // follows, then the helper adds the byte count, the data and the checksum; for command 23 with
    // data "09 48" the frame becomes "… 39 23 02 09 48 12", as textShowsRowsWithExplanations
    // expects.
    Bytes frame = ParseHex("FF FF FF FF FF 86 A6 7C 03 14 39");
    frame.push_back(command);
    return testing::WithCountAndChecksum(std::move(frame), data);
}

// A reply frame to the short command 0 request: preambles, 06, 80, command 0, data, checksum.
Bytes ShortReply(std::string_view data)
{
    // Short-frame reply to command 0: five preambles, delimiter 06, the one-byte address 80 and
    // command 00. The count, data and checksum are added in the same way as in LongReply.
    Bytes frame = ParseHex("FF FF FF FF FF 06 80 00");
    return testing::WithCountAndChecksum(std::move(frame), data);
}

using Program = testing::ProgramRun;

// The binary's path comes from HART_CLI. Tests that start the real program skip themselves when
// that variable is empty, so the unit-level tests still run without a built program.
Program RunCli(const QStringList &arguments, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    return testing::RunProgram(qEnvironmentVariable("HART_CLI"), arguments, environment);
}

} // namespace

// Two kinds of test run here. Some drive cli::Run or the reply-wait link directly against a
// FakeLink, with replies scripted in order, one per exchange. Others start the hart-cli binary
// against hart-sim or a HART-IP peer and check its exit status, standard output and standard
// error.
class TestCli : public QObject {
    Q_OBJECT
private slots:
    void fieldsByName_data();
    void fieldsByName();
    void badInput_data();
    void badInput();
    void helpListsEveryCommand();
    void outcomes_data();
    void outcomes();
    void textShowsRowsWithExplanations();
    void completeReply_data();
    void completeReply();
    void replyWaitEndsOnWholeReply();
    void replyWaitPassesOtherMastersReply();
    void program_data();
    void program();
    void writeThenRead();
    void jsonReadsBack();
    void overHartIp_data();
    void overHartIp();
    void multidropScan();
    void jsonFields();
    void changeCounterFromIdentity();
    void descriptionsAgainstSim();
    void slowGateway();
    void longWaitKeepsTheSession();
    void replyStates_data();
    void replyStates();
    void corruptReplies_data();
    void corruptReplies();
};

// Each row's expected request is the whole frame of the last write. Its checksum is the XOR of
// every byte from the delimiter on: 82^A6^7C^03^14^39^01^00 = 77 gives the "01 00 77" ending of
// the raw row.
void TestCli::fieldsByName_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("request"); // of the last step, composed with the window's rules
    QTest::addRow("defaults") << QStringList{"34"} << "FF FF FF FF FF 82 A6 7C 03 14 39 22 04 40 46 66 66 56";
    QTest::addRow("damping") << QStringList{"34", "damping=2.5"} << "FF FF FF FF FF 82 A6 7C 03 14 39 22 04 40 20 00 00 30";
    // The unit is typed as hex digits without a prefix, so "0c" becomes byte 0C. The "hex byte
    // refused" row in badInput_data shows the text is parsed with 0x put in front of it.
    QTest::addRow("unit typed as the box takes it") << QStringList{"44", "unit=0c"} << "FF FF FF FF FF 82 A6 7C 03 14 39 2C 01 0C 57";
    // Text and number pick the same list item: both rows send data byte 01.
    QTest::addRow("list item by text") << QStringList{"47", "function=开方输出"} << "FF FF FF FF FF 82 A6 7C 03 14 39 2F 01 01 59";
    QTest::addRow("list item by number") << QStringList{"47", "function=1"} << "FF FF FF FF FF 82 A6 7C 03 14 39 2F 01 01 59";
    QTest::addRow("poll") << QStringList{"6", "poll=5"} << "FF FF FF FF FF 82 A6 7C 03 14 39 06 01 05 74";
    // Only the last 34 is compared, and its request matches the defaults row. A field given to the
    // first 34 therefore does not carry over to a later instance of the same command.
    QTest::addRow("second command keeps its own defaults")
        << QStringList{"34", "damping=2.5", "34"} << "FF FF FF FF FF 82 A6 7C 03 14 39 22 04 40 46 66 66 56";
    // The option's ten hex digits replace the default address bytes, which also changes the
    // checksum to CB.
    QTest::addRow("long address option") << QStringList{"--long-address", "95 02 0D 91 43", "1"}
                                         << "FF FF FF FF FF 82 95 02 0D 91 43 01 00 CB";
    // The catalogue's commands beyond the window's: fields by name, defaults where they have them.
    QTest::addRow("9 reads PV, SV, TV and QV") << QStringList{"9"} << "FF FF FF FF FF 82 A6 7C 03 14 39 09 04 F6 F7 F8 F9 7B";
    // Naming two slots shrinks the request to two data bytes, count 02. The defaults row sends
    // four.
    QTest::addRow("9 two slots") << QStringList{"9", "slot0=246", "slot1=247"}
                                 << "FF FF FF FF FF 82 A6 7C 03 14 39 09 02 F6 F7 7C";
    QTest::addRow("33 reads 0-3") << QStringList{"33"} << "FF FF FF FF FF 82 A6 7C 03 14 39 21 04 00 01 02 03 53";
    // "FT-101 INLET" is 12 characters. The field is filled out to 32 bytes with 00, so the count
    // byte is 20 (hex for 32).
    QTest::addRow("22 long tag") << QStringList{"22", "long_tag=FT-101 INLET"}
        << "FF FF FF FF FF 82 A6 7C 03 14 39 16 20 46 54 2D 31 30 31 20 49 4E 4C 45 54 00 00 00 00 00 00 00 00 00 00 "
           "00 00 00 00 00 00 00 00 00 00 35";
    QTest::addRow("38 counter given") << QStringList{"38", "config_change_counter=3"}
                                      << "FF FF FF FF FF 82 A6 7C 03 14 39 26 02 00 03 51";
    QTest::addRow("raw") << QStringList{"raw", "1"} << "FF FF FF FF FF 82 A6 7C 03 14 39 01 00 77";
    // Numbers above 255 go through command 31 (1F). The number 1025 is 0x0401, so the data is 04
    // 01 followed by the given byte AB, three bytes in all.
    QTest::addRow("raw through command 31") << QStringList{"raw", "1025", "AB"}
                                            << "FF FF FF FF FF 82 A6 7C 03 14 39 1F 03 04 01 AB C4";
}

void TestCli::fieldsByName()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, request);
    // Only Action::Run carries usable options; on failure line.text holds the message, which is
    // printed.
    const auto line = Read(arguments);
    QVERIFY2(line.action == cli::CommandLine::Action::Run, qPrintable(line.text));
    FakeLink link;
    std::ostringstream out;
    auto plan = line.options;
    // Replies are scripted before the run starts, so waiting between exchanges would only slow the
    // test.
    plan.wait = std::chrono::milliseconds(0);
    cli::Run(plan, link, out);
    // Only the final write is checked. Rows with several commands are judged by their last
    // request.
    QCOMPARE(QString::fromStdString(ToHex(link.writes.back())), request);
}

void TestCli::badInput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // Each message is compared in full, prefix included. Tests that run the program see the same
    // text on standard error followed by a newline.
    QTest::addRow("no command") << QStringList{} << "hart-cli: no command given (hart-cli --help lists them)";
    QTest::addRow("unknown command") << QStringList{"4"} << "hart-cli: unknown command '4' (hart-cli --help lists them)";
    QTest::addRow("not a number") << QStringList{"read"} << "hart-cli: unknown command 'read' (hart-cli --help lists them)";
    QTest::addRow("unknown field") << QStringList{"34", "speed=1"} << "hart-cli: command 34 has no field 'speed' (fields: damping)";
    QTest::addRow("field of a command without fields") << QStringList{"1", "unit=0C"}
        << "hart-cli: command 1 has no field 'unit' (it takes none)";
    QTest::addRow("field before a command") << QStringList{"damping=1", "34"} << "hart-cli: 'damping=1' comes before any command";
    QTest::addRow("float refused") << QStringList{"34", "damping=fast"}
        << "hart-cli: command 34, damping: 'fast' is not a valid floating point value.";
    // 1e39 is beyond the largest single-precision float, about 3.4e38, so the value is refused as
    // a float even though it parses as a double.
    QTest::addRow("float beyond single range") << QStringList{"35", "upper=1e39"}
        << "hart-cli: command 35, upper: '1e39' is not a valid floating point value.";
    // The shown value carries the 0x the parser puts in front of the typed hex digits.
    QTest::addRow("hex byte refused") << QStringList{"44", "unit=kPa"}
        << "hart-cli: command 44, unit: '0xkPa' is not a valid integer value.";
    QTest::addRow("integer refused") << QStringList{"18", "year=MMXXVI"}
        << "hart-cli: command 18, year: 'MMXXVI' is not a valid integer value.";
    // The list for poll holds 0 to 15, so 16 is refused; the message lists every allowed item.
    QTest::addRow("not a list item") << QStringList{"6", "poll=16"}
        << "hart-cli: command 6, poll: '16' is not one of: 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15";
    QTest::addRow("bad wait") << QStringList{"--wait", "soon", "1"} << "hart-cli: --wait: 'soon' is not a time of 0-600000 ms";
    QTest::addRow("wait and until-reply") << QStringList{"--wait", "10", "--until-reply", "1"}
        << "hart-cli: --wait and --until-reply exclude each other";
    QTest::addRow("bad long address") << QStringList{"--long-address", "12", "1"}
        << "hart-cli: --long-address: '12' is not ten hexadecimal digits or auto";
    QTest::addRow("bad poll address") << QStringList{"--poll-address", "64", "0"}
        << "hart-cli: --poll-address: '64' is not a poll address 0-63";
    QTest::addRow("scan with more") << QStringList{"scan", "1"} << "hart-cli: scan takes no further arguments ('1')";
    QTest::addRow("scan range reversed") << QStringList{"scan", "--from", "5", "--to", "2"} << "hart-cli: --from 5 is above --to 2";
    QTest::addRow("scan range out of reach") << QStringList{"scan", "--to", "64"} << "hart-cli: --to: '64' is not a poll address 0-63";
    QTest::addRow("from without scan") << QStringList{"--from", "1", "0"} << "hart-cli: --from and --to belong to scan";
    QTest::addRow("unknown option") << QStringList{"--baud", "9600", "1"} << "hart-cli: Unknown option 'baud'.";
    QTest::addRow("catalogue: unknown field") << QStringList{"22", "tag=X"}
        << "hart-cli: command 22 has no field 'tag' (fields: long_tag)";
    QTest::addRow("catalogue: out of range") << QStringList{"9", "slot0=300"}
        << "hart-cli: command 9, slot0: '300' is out of range 0-255.";
    QTest::addRow("catalogue: too long") << QStringList{"22", "long_tag=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456"}
        << "hart-cli: command 22, long_tag: 'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456' is too long: at most 32 characters.";
    // Fields attach to the most recent command. Here "date" lands on command 90, which takes none,
    // after 18 and 13 have been read.
    QTest::addRow("catalogue: no such date") << QStringList{"18", "year=2026", "13", "90", "date=1"}
        << "hart-cli: command 90 has no field 'date' (it takes none)";
    QTest::addRow("raw without number") << QStringList{"raw"} << "hart-cli: raw needs a command number 0-65535 (raw CMD [HEX ...])";
    QTest::addRow("raw number too big") << QStringList{"raw", "65536"} << "hart-cli: raw needs a command number 0-65535 (raw CMD [HEX ...])";
    QTest::addRow("raw odd digits") << QStringList{"raw", "1", "ABC"}
        << "hart-cli: raw 1: the data bytes are not pairs of hexadecimal digits ('ABC')";
    // Thirty-five pairs of A make 35 data bytes, one more than the 34 a request frame can carry.
    QTest::addRow("raw too long") << QStringList{"raw", "300", QString(35 * 2, 'A')}
        << "hart-cli: raw 300: 35 data bytes; a request frame carries at most 34";
    QTest::addRow("bad revision") << QStringList{"--revision", "8", "0"} << "hart-cli: --revision: '8' is not 5, 6 or 7";
    // The file is read while the command line is parsed, so a missing file fails before any port
    // is opened.
    QTest::addRow("description file missing") << QStringList{"--commands", "/nonexistent/own.json", "0"}
        << "hart-cli: /nonexistent/own.json: cannot be read: No such file or directory";
}

void TestCli::badInput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const auto line = Read(arguments);
    // Actions are compared as ints so a failure prints a number rather than an unprintable enum.
    QCOMPARE(int(line.action), int(cli::CommandLine::Action::Fail));
    QCOMPARE(line.text, message);
}

void TestCli::helpListsEveryCommand()
{
    const auto line = Read({"--help"});
    QCOMPARE(int(line.action), int(cli::CommandLine::Action::Print));
    // Each option and each example assignment must appear somewhere in the help text. The quoted
    // field values check that the examples, including non-ASCII ones, are printed in full.
    for (const char *text : {"--port", "--until-reply", "--long-address", "--poll-address", "--json", "--trace",
                             "damping=\"3.1\"", "message=\"ABCDEFGH12345678CC345678DD345678\"", "function=\"线性输出\""})
        QVERIFY2(line.text.contains(QString::fromUtf8(text)), text);
    // Exactly one usage block, so the text is not printed twice.
    QCOMPARE(line.text.count(QStringLiteral("Usage:")), 1);
    // Every command on every page must have a line that starts with a newline, two spaces and the
    // number right-aligned to width two, for example "\n   6  " for command 6.
    for (const pages::Page *page : pages::CommandPages())
        for (const pages::Group &group : page->groups)
            QVERIFY(line.text.contains(QStringLiteral("\n  %1  ").arg(group.command->number, 2)));
}

void TestCli::outcomes_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Each entry is "command|data" in hex. An empty entry scripts an empty reception, which the
    // run treats as silence for that exchange.
    QTest::addColumn<QList<QByteArray>>("replies"); // one per exchange, "" for silence
    QTest::addColumn<int>("outcome");
    // Outcomes are the run's exit codes. Success and warning give 0, an error response code gives
    // 1, and no reply gives 3. Bad input gives 2, as program_data shows.
    QTest::addRow("success") << QStringList{"1"} << QList<QByteArray>{"01|00 00 0C 41 A0 00 00"} << 0;
    QTest::addRow("warning") << QStringList{"35"} << QList<QByteArray>{"23|0E 00 0C 42 20 00 00 00 00 00 00"} << 0;
    QTest::addRow("error code") << QStringList{"1", "35"}
                                << QList<QByteArray>{"01|00 00 0C 41 A0 00 00", "23|09 00"} << 1;
    QTest::addRow("communication error") << QStringList{"1"} << QList<QByteArray>{"01|88 00"} << 1;
    // The first exchange ends in an error code (1) and the second in silence (3). The run returns
    // 3, so the higher code wins regardless of the order of exchanges.
    QTest::addRow("no reply outweighs an error") << QStringList{"35", "1"} << QList<QByteArray>{"23|09 00", ""} << 3;
}

void TestCli::outcomes()
{
    QFETCH(QStringList, arguments);
    QFETCH(QList<QByteArray>, replies);
    QFETCH(int, outcome);
    FakeLink link;
    for (const QByteArray &reply : replies) {
        if (reply.isEmpty()) {
            // One scripted entry is used per exchange, so a silent exchange still needs its own
            // empty script to keep later replies in line.
            link.Script({});
            continue;
        }
        const auto parts = reply.split('|');
        // The part before the bar is read as a hex command byte; the rest is passed as data text.
        link.Script(LongReply(hart::Byte(parts[0].toInt(nullptr, 16)), parts[1].toStdString()));
    }
    auto plan = Read(arguments).options;
    plan.wait = std::chrono::milliseconds(0);
    std::ostringstream out;
    QCOMPARE(int(cli::Run(plan, link, out)), outcome);
}

void TestCli::textShowsRowsWithExplanations()
{
    FakeLink link;
    link.Script(LongReply(0x23, "09 48"));
    auto plan = Read({"35"}).options;
    plan.wait = std::chrono::milliseconds(0);
    std::ostringstream out;
    cli::Run(plan, link, out);
    const QString text = QString::fromStdString(out.str());
    // The header lines come in a fixed order: the command title, the full TX frame with the
    // window's default fields, the RX count and bytes, and the offset where the reply begins. The
    // offset is 5 here because five preambles come before the delimiter.
    QVERIFY2(text.startsWith("command 35 write range values (C35 写)\n"
                             "  TX  FF FF FF FF FF 82 A6 7C 03 14 39 23 09 0C 42 20 00 00 00 00 00 00 32\n"
                             "  RX  16 bytes: FF FF FF FF FF 86 A6 7C 03 14 39 23 02 09 48 12\n"
                             "  reply at received byte 5\n"), qPrintable(text));
    // A row shows its offset in the frame, its label and its byte, then the meaning. The response
    // code is byte 8 counted from the delimiter.
    QVERIFY(text.contains("\n   8  响应码  09  -- 09 = 9 下限值过高 (lower range value too high)"));
    QVERIFY(text.contains("\n  response code: 09 = 9 下限值过高 (lower range value too high)"));
    // The status byte 48 is explained by the bit it holds, 40.
    QVERIFY(text.contains("\n  device status: 48 设备状态 (device status)：40 组态已更改 (configuration changed)"));
}

void TestCli::completeReply_data()
{
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<bool>("complete");
    QTest::addRow("whole long reply") << "FF FF FF FF FF 86 A6 7C 03 14 39 23 02 09 48 12" << true;
    // Noise before the frame is skipped: the reply starts at the two FF preambles that come right
    // before 86.
    QTest::addRow("noise first") << "12 FF 00 FF FF 86 A6 7C 03 14 39 23 02 09 48 12" << true;
    QTest::addRow("checksum not yet in") << "FF FF FF FF FF 86 A6 7C 03 14 39 23 02 09 48" << false;
    QTest::addRow("wrong checksum") << "FF FF FF FF FF 86 A6 7C 03 14 39 23 02 09 48 13" << false;
    // Too few bytes to reach the count, so the frame length cannot yet be known.
    QTest::addRow("header cut") << "FF FF 86 A6 7C" << false;
    // A request delimiter (82) is not taken as a reply even when the frame is whole and its
    // checksum matches.
    QTest::addRow("a request echoed is no reply") << "FF FF FF FF FF 82 A6 7C 03 14 39 01 00 77" << false;
    QTest::addRow("short reply") << "FF FF 06 80 00 02 00 00 84" << true;
    // Two preambles are enough for the short reply above; a single FF before the delimiter is not.
    QTest::addRow("one preamble only") << "FF 06 80 00 02 00 00 84" << false;
    QTest::addRow("nothing") << "" << false;
    QTest::addRow("a cut frame before a whole reply")
        << "FF FF FF FF FF 86 A6 7C 12 FF FF 06 80 00 02 00 00 84 00 00 00 00 12" << true;
}

void TestCli::completeReply()
{
    QFETCH(QString, bytes);
    QFETCH(bool, complete);
    QCOMPARE(hart::HoldsCompleteReply(ParseHex(bytes.toStdString())), complete);
}

void TestCli::replyWaitEndsOnWholeReply()
{
    // The reply is there at once: the wait ends at once, far ahead of its second.
    FakeLink link;
    // A whole 21-byte reply: 5 preambles, delimiter, 5 address bytes, command, count, 7 data bytes
    // and checksum.
    link.Script(LongReply(0x01, "00 00 0C 41 A0 00 00"));
    hart::ReplyWaitLink wait(link);
    const Bytes request = ParseHex("FF FF FF FF FF 82 A6 7C 03 14 39 01 00 77");
    wait.WriteBuf(request);
    QElapsedTimer clock;
    clock.start();
    wait.Wait(std::chrono::milliseconds(5000));
    // The test fails if the wait ran anywhere near its full five seconds; an early end is judged
    // as well under half of it.
    QVERIFY(clock.elapsed() < 2500);
    QCOMPARE(wait.ReadBufUsed(), 21);

    // Silence: it gives up once a device must have started answering, not after the whole wait.
    link.Script({});
    // The 21 bytes of the first reply are drained, so the second round starts from an empty buffer
    // and its count is its own.
    wait.ReadBuf(std::span<hart::Byte>(Bytes(21).data(), 21));
    wait.WriteBuf(request);
    clock.restart();
    // Silence ends the wait early as well. The limit is the same half of the five seconds the
    // first round had.
    wait.Wait(std::chrono::milliseconds(5000));
    QVERIFY(clock.elapsed() < 2500);
    QCOMPARE(wait.ReadBufUsed(), 0);
}

void TestCli::replyWaitPassesOtherMastersReply()
{
    // The secondary master's whole reply (master bit clear) does not end a primary's wait;
    // ours after it does.
    Bytes other = LongReply(0x03, "00 00 0C 41 A0 00 00");
    // Index 6 is the first address byte, A6. Flipping 0x80 clears the master bit there. Flipping
    // the same bit in the XOR checksum keeps the frame valid, so only the master bit makes it
    // someone else's reply.
    other[6] ^= 0x80;
    other.back() ^= 0x80;
    const Bytes ours = LongReply(0x01, "00 00 0C 41 A0 00 00");
    Bytes both = other;
    both.insert(both.end(), ours.begin(), ours.end());
    const Bytes request = ParseHex("FF FF FF FF FF 82 A6 7C 03 14 39 01 00 77");

    FakeLink link;
    // The first exchange receives only the other master's reply. The second receives that reply
    // with ours after it.
    link.Script(other);
    link.Script(both);
    hart::ReplyWaitLink wait(link);
    wait.WriteBuf(request);
    QElapsedTimer clock;
    clock.start();
    wait.Wait(std::chrono::milliseconds(300));
    // The whole 300 ms runs out, less a 10 ms margin, because the other master's complete reply
    // does not end the wait.
    QVERIFY(clock.elapsed() >= 290);
    // What arrived is still handed over in full once the wait ends, even though it did not count
    // as our reply.
    QCOMPARE(wait.ReadBufUsed(), int(other.size()));
    Bytes drain(other.size());
    wait.ReadBuf(drain);

    wait.WriteBuf(request);
    clock.restart();
    wait.Wait(std::chrono::milliseconds(5000));
    QVERIFY(clock.elapsed() < 2500);
    // The wait ends early on our reply, and the buffer then holds both frames.
    QCOMPARE(wait.ReadBufUsed(), int(both.size()));

    // A secondary master's wait ends on the reply with its own bit.
    QVERIFY(hart::HoldsCompleteReply(other, false));
    QVERIFY(!hart::HoldsCompleteReply(other, true));
}

void TestCli::program_data()
{
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out"); // a line the output holds
    QTest::addColumn<QString>("err");
    // The out column is one whole line the output must contain; the err column is compared to
    // standard error in full.
    QTest::addRow("read") << QStringList{} << QStringList{"--until-reply", "1"} << 0
                          << "   6  命令号  01  -- 01 = 1 命令号 (command number)：读主变量 (read primary variable)" << "";
    QTest::addRow("device error") << QStringList{} << QStringList{"--until-reply", "35", "upper=100000", "lower=0"} << 1
                                  << "  response code: 0B = 11 上限值过高 (upper range value too high)，错误 (error)：命令未执行" << "";
    // Nothing answers the long address 95 02 0D 91 43 on the default simulator, so the run ends
    // with 3. The digits may be split by spaces inside the one argument.
    QTest::addRow("no reply") << QStringList{} << QStringList{"--until-reply", "--long-address", "9502 0D9143", "1"} << 3
                              << "  no reply" << "";
    // The simulator's log shows nothing arrived, because the bad field stops the run before the
    // port is used.
    QTest::addRow("bad input: nothing sent") << QStringList{"--log"} << QStringList{"34", "damping=x"} << 2 << ""
                                             << "hart-cli: command 34, damping: 'x' is not a valid floating point value.\n";
    QTest::addRow("port does not open") << QStringList{} << QStringList{"--port", "/nonexistent/tty", "1"} << 2 << ""
                                        << "hart-cli: Specified device not found (/nonexistent/tty).\n";
    // The simulator takes on another identity. Command 0 goes to the default poll address; with
    // --long-address auto, command 2 then goes to the long address taken from that reply, the one
    // the "no reply" row could not reach.
    QTest::addRow("adopt from command 0") << QStringList{"--device-id", "0D9143", "--manufacturer", "15", "--device-type", "02"}
                                          << QStringList{"--until-reply", "--long-address", "auto", "0", "2"} << 0
                                          << "  TX  FF FF FF FF FF 82 95 02 0D 91 43 02 00 C8" << "";
}

void TestCli::program()
{
    QFETCH(QStringList, simArguments);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // These runs need both binaries. Without them the row is skipped, not failed.
    if (qEnvironmentVariableIsEmpty("HART_CLI") || qEnvironmentVariableIsEmpty("HART_SIM"))
        QSKIP("hart-cli or hart-sim is not available");
    testing::SimProcess sim(QStringList{"--turnaround", "0"} + simArguments);
    QVERIFY(!sim.path().isEmpty());
    // The simulator's port is added unless a row names its own port to test a failure to open.
    const QStringList port = arguments.contains("--port") ? QStringList{} : QStringList{"--port", sim.path()};
    const Program run = RunCli(port + arguments);
    QCOMPARE(run.status, status);
    if (!out.isEmpty())
        QVERIFY2(run.out.contains(out + "\n"), qPrintable(run.out));
    QCOMPARE(run.err, err);
    if (simArguments.contains("--log")) {
        // The simulator is stopped first so that its log is complete before it is searched.
        sim.stop();
        QVERIFY2(!sim.log().contains(" RX "), qPrintable(sim.log())); // nothing was sent
    }
}

void TestCli::writeThenRead()
{
    if (qEnvironmentVariableIsEmpty("HART_CLI") || qEnvironmentVariableIsEmpty("HART_SIM"))
        QSKIP("hart-cli or hart-sim is not available");
    testing::SimProcess sim({"--turnaround", "0"});
    // Writes to 34, 35 and 18 come first, then 15 and 13 read the values back in the same run.
    // Each read must show what was written.
    const Program run = RunCli({"--port", sim.path(), "--until-reply", "34", "damping=2.5", "35", "unit=0C",
                                "upper=100", "lower=-20", "18", "tag=pt-101a", "15", "13"});
    QCOMPARE(run.status, 0);
    // The numbers at the start of each line are row offsets in the read-back frames. The tag comes
    // back upper-cased with a trailing '@', as the device stores it.
    for (const char *line : {"  34  组合->PV量程阻尼  2.500", "  31  组合->PV单位代码  0C", "  32  组合->PV量程上限  100.000",
                             "  33  组合->PV量程下限  -20.000", "  33  组合->TAG标识  PT-101A@"})
        QVERIFY2(run.out.contains(QString::fromUtf8(line)), qPrintable(run.out));
}

void TestCli::jsonReadsBack()
{
    if (qEnvironmentVariableIsEmpty("HART_CLI") || qEnvironmentVariableIsEmpty("HART_SIM"))
        QSKIP("hart-cli or hart-sim is not available");
    testing::SimProcess sim({"--turnaround", "0", "--pv", "20"});
    // Command 1 succeeds and 35 is refused for its upper value, so the run's status is 1. Each
    // exchange still prints one JSON object per line.
    const Program run = RunCli({"--port", sim.path(), "--json", "--until-reply", "1", "35", "upper=100000"});
    QCOMPARE(run.status, 1);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QJsonObject first = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    QCOMPARE(first["command"].toInt(), 1);
    QCOMPARE(first["request"].toString(), QString("FF FF FF FF FF 82 A6 7C 03 14 39 01 00 77"));
    // The reply starts after five preambles, and all 21 received bytes are counted.
    QCOMPARE(first["reply_offset"].toInt(), 5);
    QCOMPARE(first["received_count"].toInt(), 21);
    QCOMPARE(first["response_code"].toObject()["severity"].toString(), QString("success"));
    const QJsonArray values = first["values"].toArray();
    QCOMPARE(values.size(), 2);
    QCOMPARE(values[0].toObject()["label"].toString(), QString("组合->PV单位代码"));
    QVERIFY(values[0].toObject()["note"].toString().contains("kPa"));
    // The simulator was started with --pv 20, so the second value reads 20.000.
    QCOMPARE(values[1].toObject()["value"].toString(), QString("20.000"));
    const QJsonObject second = QJsonDocument::fromJson(lines[1].toUtf8()).object();
    // The code is 11 (0B), which textShowsRowsWithExplanations-style output names "upper range
    // value too high".
    QCOMPARE(second["response_code"].toObject()["code"].toInt(), 11);
    QCOMPARE(second["response_code"].toObject()["severity"].toString(), QString("error"));
    QCOMPARE(second["response_code"].toObject()["meaning"].toString(), QString("upper range value too high"));
}

void TestCli::overHartIp_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addRow("UDP") << "hartip";
    QTest::addRow("TCP") << "hartip+tcp";
}

void TestCli::overHartIp()
{
    QFETCH(QString, scheme);
    if (qEnvironmentVariableIsEmpty("HART_CLI") || qEnvironmentVariableIsEmpty("HART_SIM"))
        QSKIP("hart-cli or hart-sim is not available");
    // Port 0 lets the system pick a free port; the simulator then reports the one it bound, and
    // the test checks it is not zero.
    testing::SimProcess sim({"--turnaround", "0", "--pv", "20", "--hartip", "127.0.0.1:0"});
    QVERIFY(sim.hartipPort() != 0);
    const QString port = QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(sim.hartipPort());
    const Program ip = RunCli({"--port", port, "--json", "--until-reply", "0", "1", "15"});
    const Program serial = RunCli({"--port", sim.path(), "--json", "--until-reply", "0", "1", "15"});
    QCOMPARE(ip.status, 0);
    QCOMPARE(serial.status, 0);
    // The same three commands run once over HART-IP and once over the serial link.
    const QStringList a = ip.out.split('\n', Qt::SkipEmptyParts), b = serial.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(a.size(), 3);
    QCOMPARE(b.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QJsonObject x = QJsonDocument::fromJson(a[i].toUtf8()).object();
        QJsonObject y = QJsonDocument::fromJson(b[i].toUtf8()).object();
        QCOMPARE(x["port"].toString(), port);
        // Only the port key differs between the two transports. Everything else in each object
        // must be equal.
        x.remove("port");
        y.remove("port");
        QCOMPARE(x, y); // the same bytes, rows and meanings as over the line
    }
    // Nothing listens on port 1, so the connection fails. That is a setup failure, exit 2, with
    // the usual prefix on standard error.
    const Program refused = RunCli({"--port", scheme + "://127.0.0.1:1", "1"});
    QCOMPARE(refused.status, 2);
    QVERIFY2(refused.err.startsWith("hart-cli: "), qPrintable(refused.err));
}

void TestCli::multidropScan()
{
    if (qEnvironmentVariableIsEmpty("HART_CLI") || qEnvironmentVariableIsEmpty("HART_SIM"))
        QSKIP("hart-cli or hart-sim is not available");
    // Three devices answer at poll addresses 0, 1 and 2; their last address byte counts up from
    // 39.
    testing::SimProcess sim({"--turnaround", "0", "--multidrop", "3"});
    const Program scan = RunCli({"--port", sim.path(), "--until-reply", "scan", "--to", "4"});
    QCOMPARE(scan.status, 0);
    // Each device found gets one line, then a count with the range that was searched. Poll
    // addresses 3 and 4 stay silent without any line of their own.
    QCOMPARE(scan.out,
             QString("poll 0  long address A6 7C 03 14 39  manufacturer 66  device type 7C  device ID 03 14 39  HART 5\n"
                     "poll 1  long address A6 7C 03 14 3A  manufacturer 66  device type 7C  device ID 03 14 3A  HART 5\n"
                     "poll 2  long address A6 7C 03 14 3B  manufacturer 66  device type 7C  device ID 03 14 3B  HART 5\n"
                     "3 devices found at poll addresses 0-4\n"));
    // In JSON each device is one object. With only poll 2 answering in 2-3, the whole output is
    // that single object.
    const Program json = RunCli({"--port", sim.path(), "--until-reply", "--json", "scan", "--from", "2", "--to", "3"});
    QCOMPARE(json.status, 0);
    const QJsonObject device = QJsonDocument::fromJson(json.out.trimmed().toUtf8()).object();
    QCOMPARE(device["poll_address"].toInt(), 2);
    QCOMPARE(device["long_address"].toString(), QString("A6 7C 03 14 3B"));
    QCOMPARE(device["hart_revision"].toInt(), 5);

    // The third device by its poll address, then addressed by what its reply says.
    const Program third = RunCli({"--port", sim.path(), "--until-reply", "--poll-address", "2", "--long-address", "auto",
                                  "0", "2"});
    QCOMPARE(third.status, 0);
    // The adopted address ends in 3B, the third device's, and the checksum follows:
    // 77^(39^3B)^(01^02) = 76.
    QVERIFY2(third.out.contains("  TX  FF FF FF FF FF 82 A6 7C 03 14 3B 02 00 76\n"), qPrintable(third.out));
    QVERIFY(third.out.contains(QString::fromUtf8("  20  组合->PV电流值  4.000")));
    // A range without any device gives exit 3, and the count line is still printed.
    const Program none = RunCli({"--port", sim.path(), "--until-reply", "scan", "--from", "5", "--to", "6"});
    QCOMPARE(none.status, 3);
    QCOMPARE(none.out, QString("0 devices found at poll addresses 5-6\n"));
}

void TestCli::jsonFields()
{
    FakeLink link;
    // The last four data bytes, 41 AE 28 F6, are the single-precision float the test compares with
    // 21.77.
    link.Script(LongReply(0x01, "00 00 0C 41 AE 28 F6"));
    link.Script(LongReply(0x09, "00 00 10 F6 41 0C 41 AE 28 F6 C0"));
    auto plan = Read({"--json", "1", "9", "slot0=246"}).options;
    plan.wait = std::chrono::milliseconds(0);
    std::ostringstream out;
    QCOMPARE(int(cli::Run(plan, link, out)), 0);
    const QStringList lines = QString::fromStdString(out.str()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // A float is the shortest text that reads back to the same single.
    QVERIFY2(lines[0].contains(R"("pv":{"label":"PV值","raw":"41 AE 28 F6","unit":"kPa","value":21.77})"), qPrintable(lines[0]));
    const QJsonObject first = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    const QJsonObject unit = first["fields"].toObject()["pv_unit"].toObject();
    QCOMPARE(unit["raw"].toString(), QString("0C"));
    QCOMPARE(unit["value"].toInt(), 12);
    QCOMPARE(unit["meaning"].toString(), QString("kPa"));
    // The catalogue's "fields" object is added next to the window's "values", which keep their two
    // entries.
    QCOMPARE(first["values"].toArray().size(), 2); // the window's keys stay
    QCOMPARE(first["rows"].toArray()[0].toObject()["label"].toString(), QString("长帧定界符"));

    const QJsonObject second = QJsonDocument::fromJson(lines[1].toUtf8()).object();
    QCOMPARE(second["command"].toInt(), 9);
    QCOMPARE(second["name"].toString(), QString("read device variables with status"));
    // Giving slot0 alone makes a request with one data byte, F6.
    QCOMPARE(second["request"].toString(), QString("FF FF FF FF FF 82 A6 7C 03 14 39 09 01 F6 88"));
    const QJsonObject fields = second["fields"].toObject();
    QCOMPARE(fields["extended_status"].toObject()["meaning"].toString(), QString("outside its limits"));
    QCOMPARE(fields["slot0_code"].toObject()["meaning"].toString(), QString("primary variable"));
    // Compared as a float, because the JSON double only has to convert back to the same single.
    QCOMPARE(float(fields["slot0_value"].toObject()["value"].toDouble()), 21.77f); // reads back to the same single
    QCOMPARE(fields["slot0_status"].toObject()["meaning"].toString(), QString("good, not limited"));
    // The header rows of a catalogue command carry the window's explanations.
    QCOMPARE(second["rows"].toArray()[8].toObject()["label"].toString(), QString("响应码"));

    // The text shows the same fields, one a line.
    link.Script(LongReply(0x01, "00 00 0C 41 AE 28 F6"));
    plan = Read({"1"}).options;
    plan.wait = std::chrono::milliseconds(0);
    std::ostringstream text;
    cli::Run(plan, link, text);
    QVERIFY2(text.str().find("  fields (read as HART 7):\n    pv_unit  PV单位代码  [0C]  12  -- kPa\n"
                             "    pv  PV值  [41 AE 28 F6]  21.77 kPa\n") != std::string::npos, text.str().c_str());
}

void TestCli::changeCounterFromIdentity()
{
    // No counter given and no identity yet: command 0 first, then 38 with its counter (HART 7).
    const std::string hart7 = "00 00 FE E1 7C 05 07 01 02 08 00 03 14 39 05 04 01 02 10 60 26 00 26 01";
    FakeLink link;
    link.Script(ShortReply(hart7));
    link.Script(LongReply(0x26, "00 00 01 02"));
    auto plan = Read({"--json", "38"}).options;
    plan.wait = std::chrono::milliseconds(0);
    std::ostringstream out;
    QCOMPARE(int(cli::Run(plan, link, out)), 0);
    QCOMPARE(link.writes.size(), std::size_t(2));
    // With neither a counter nor an identity, command 0 goes out first in a short frame.
    QCOMPARE(QString::fromStdString(ToHex(link.writes[0])), QString("FF FF FF FF FF FF FF FF FF FF 02 80 00 00 82"));
    // Command 38 is 26 in hex. The counter taken from the identity is sent as its two data bytes
    // 01 02, with count 02.
    QVERIFY(QString::fromStdString(ToHex(link.writes[1])).endsWith("26 02 01 02 51"));
    const QStringList lines = QString::fromStdString(out.str()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QJsonObject identity = QJsonDocument::fromJson(lines[0].toUtf8()).object()["fields"].toObject();
    QCOMPARE(identity["expanded_device_type"].toObject()["value"].toInt(), 0xE17C);
    QCOMPARE(identity["manufacturer_id"].toObject()["raw"].toString(), QString("60 26"));
    QCOMPARE(identity["config_change_counter"].toObject()["value"].toInt(), 258);
    QCOMPARE(identity["extended_status"].toObject()["meaning"].toString(), QString("outside its limits"));
    // Under HART 7 the two bytes after FE are read as the expanded device type (0xE17C), so no
    // plain device_type field appears.
    QVERIFY(!identity.contains("device_type")); // HART 7 reads bytes 1-2 as the expanded device type

    // An identity earlier in the run is used as it is; a HART 5 device's 38 carries no data.
    link.writes.clear();
    // The revision byte is 05 here, so the device is treated as HART 5.
    link.Script(ShortReply("00 00 FE 66 7C 05 05 01 01 08 00 03 14 39"));
    link.Script(LongReply(0x26, "00 00"));
    // Command 0 is part of the run, so its identity is reused and no extra command 0 is sent.
    // Command 38 then goes with no data: count 00, checksum 50.
    plan = Read({"0", "38"}).options;
    plan.wait = std::chrono::milliseconds(0);
    QCOMPARE(int(cli::Run(plan, link, out)), 0);
    QCOMPARE(link.writes.size(), std::size_t(2));
    QVERIFY(QString::fromStdString(ToHex(link.writes[1])).endsWith("26 00 50"));

    // --revision 6: no identity needed, nothing but 38 sent.
    link.writes.clear();
    link.Script(LongReply(0x26, "00 00"));
    // The revision given on the command line replaces the identity, so only 38 is written.
    plan = Read({"--revision", "6", "38"}).options;
    plan.wait = std::chrono::milliseconds(0);
    QCOMPARE(int(cli::Run(plan, link, out)), 0);
    QCOMPARE(link.writes.size(), std::size_t(1));

    // A HART 7 identity without a reply to take the counter from stops the run.
    link.writes.clear();
    // Command 0 gets no reply, leaving nothing to read the counter from. The run throws UsageError
    // after that single write.
    link.Script({});
    plan = Read({"38"}).options;
    plan.wait = std::chrono::milliseconds(0);
    QVERIFY_THROWS_EXCEPTION(cli::UsageError, cli::Run(plan, link, out));
    QCOMPARE(link.writes.size(), std::size_t(1));
}

void TestCli::descriptionsAgainstSim()
{
    if (qEnvironmentVariableIsEmpty("HART_CLI") || qEnvironmentVariableIsEmpty("HART_SIM"))
        QSKIP("hart-cli or hart-sim is not available");
    // One description in the user's folder, one given with --commands; both for the simulated
    // device (manufacturer 66, device type 7C, HART 5).
    QTemporaryDir config;
    // With XDG_CONFIG_HOME pointing at this folder, the program finds descriptions under
    // hart-tool/commands.
    QVERIFY(QDir(config.path()).mkpath("hart-tool/commands"));
    QFile folderFile(config.path() + "/hart-tool/commands/sim.json");
    QVERIFY(folderFile.open(QIODevice::WriteOnly));
    // This description is for manufacturer 66 and device type 7C and replaces the layout of
    // command 1's reply. The own_value field takes its unit from own_unit.
    folderFile.write(R"json({"manufacturer": "0x66", "device_type": "0x7C", "commands": [
        {"number": 1, "title": "read primary variable, own layout",
         "reply": [{"name": "own_unit", "label": "单位", "type": "enum", "table": "unit"},
                   {"name": "own_value", "label": "数值", "type": "float", "unit_from": "own_unit", "dynamic": true}]}]})json");
    folderFile.close();
    QFile given(config.path() + "/given.json");
    QVERIFY(given.open(QIODevice::WriteOnly));
    // Identifiers may be written as numbers: 102 and 124 are 0x66 and 0x7C, the same device as the
    // folder's file.
    given.write(R"json({"manufacturer": 102, "device_type": 124, "commands": [
        {"number": 130, "title": "read trim", "request": [{"name": "point", "type": "u8", "default": "1"}],
         "reply": [{"name": "trim", "type": "float"}]}]})json");
    given.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", config.path());

    testing::SimProcess sim({"--turnaround", "0", "--pv", "20"});
    // The run is 0 for the identity, 130 from the given file and raw 1, which the folder's
    // description decodes.
    const Program run = RunCli({"--port", sim.path(), "--commands", given.fileName(), "--json", "--until-reply",
                                "0", "130", "raw", "1"}, environment);
    QCOMPARE(run.status, 1); // the device does not know 130
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    const QJsonObject own = QJsonDocument::fromJson(lines[1].toUtf8()).object();
    QCOMPARE(own["name"].toString(), QString("read trim"));
    // 130 is 0x82. The default point 1 gives count 01 and data 01, then the checksum.
    QVERIFY(own["request"].toString().endsWith("82 01 01 F4"));
    // The simulator does not know 130 and answers with code 64, which makes the run's status 1.
    QCOMPARE(own["response_code"].toObject()["code"].toInt(), 64);
    const QJsonObject raw = QJsonDocument::fromJson(lines[2].toUtf8()).object();
    QCOMPARE(raw["response_code"].toObject()["severity"].toString(), QString("success"));
    // raw still reports the data in hex, starting with the unit byte 0C, alongside the described
    // fields.
    QCOMPARE(raw["data"].toString().left(2), QString("0C"));
    const QJsonObject fields = raw["fields"].toObject();
    QCOMPARE(fields["own_unit"].toObject()["meaning"].toString(), QString("kPa"));
    // The simulator's value 20 carries the unit named by own_unit.
    QCOMPARE(fields["own_value"].toObject()["value"].toDouble(), 20.0);
    QCOMPARE(fields["own_value"].toObject()["unit"].toString(), QString("kPa"));

    // A described command needs the device's identity first.
    const Program unknown = RunCli({"--port", sim.path(), "--commands", given.fileName(), "--until-reply", "130"}, environment);
    // Without command 0 there is no identity to match the description against. The run stops as a
    // usage error, exit 2.
    QCOMPARE(unknown.status, 2);
    QCOMPARE(unknown.err, QString("hart-cli: command 130 is described for a particular device: put command 0 before it, "
                                  "so that the device is known\n"));

    // raw without a description for the device: the data bytes in hexadecimal only.
    const Program plain = RunCli({"--port", sim.path(), "--until-reply", "raw", "1"});
    QCOMPARE(plain.status, 0);
    QVERIFY2(plain.out.contains("  data: 5 bytes: 0C 41 A0 00 00\n"), qPrintable(plain.out));
    QVERIFY(plain.out.contains(QString::fromUtf8("   8  响应码  00  -- 00 = 0 成功 (success)\n")));
    // Without a description the output has neither a fields block nor the word "fields".
    QVERIFY(!plain.out.contains("fields"));

    // A broken file in the folder stops the run before anything is sent.
    QVERIFY(folderFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A lone "{" is not complete JSON. The error names the file and the byte where parsing
    // stopped.
    folderFile.write("{");
    folderFile.close();
    // No --commands option is given, yet the folder is read and its broken file still stops the
    // run with 2.
    const Program broken = RunCli({"--port", sim.path(), "1"}, environment);
    QCOMPARE(broken.status, 2);
    QCOMPARE(broken.err, "hart-cli: " + folderFile.fileName() + ": not JSON: unterminated object at byte 1\n");
}

// A gateway in front of a slow line hands the reply over 600 ms after the request: the reply
// wait over HART-IP has no early end for silence, only the exchange's wait.
void TestCli::slowGateway()
{
    if (qEnvironmentVariableIsEmpty("HART_CLI"))
        QSKIP("hart-cli is not available");
    // The peer holds back each reply for 600 ms.
    testing::HartIpPeer peer(testing::HartIpPeerScript().Delay(std::chrono::milliseconds(600)));
    QVERIFY(peer.Port() != 0);
    const QString port = QStringLiteral("hartip://127.0.0.1:%1").arg(peer.Port());
    const Program run = RunCli({"--port", port, "--until-reply", "1"});
    QCOMPARE(run.status, 0);
    // The run waits the full 600 ms and gets the whole reply, because --until-reply over HART-IP
    // does not stop early on silence.
    QVERIFY2(run.out.contains("  RX  21 bytes: FF FF FF FF FF 86 A6 7C 03 14 39 01 07 00 00 0C 41 A0 00 00"), qPrintable(run.out));
    QCOMPARE(run.err, QString());
    // The exchange's wait still bounds it, and may be set over HART-IP.
    const Program bounded = RunCli({"--port", port, "--until-reply", "--wait", "300", "1"});
    QCOMPARE(bounded.status, 3);
    QVERIFY2(bounded.out.contains("  no reply\n"), qPrintable(bounded.out));
}

// hart-cli has no event loop: the link keeps its session alive from inside each long wait,
// with keep-alives no closer than a second.
void TestCli::longWaitKeepsTheSession()
{
    if (qEnvironmentVariableIsEmpty("HART_CLI"))
        QSKIP("hart-cli is not available");
    // The test compares every gap between messages against this 2000.
    testing::HartIpPeer peer(testing::HartIpPeerScript().Grant(2000));
    // Two exchanges, each waiting the full 5000 ms, keep the link busy for about ten seconds.
    const Program run = RunCli({"--port", QStringLiteral("hartip://127.0.0.1:%1").arg(peer.Port()), "--json",
                                "--wait", "5000", "1", "1"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QString());
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    for (const QString &line : lines)
        QCOMPARE(QJsonDocument::fromJson(line.toUtf8()).object()["response_code"].toObject()["severity"].toString(),
                 QString("success"));
    const auto arrivals = peer.Arrivals();
    int keepAlives = 0;
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
        // No gap between successive messages reaches 2000 ms.
        QVERIFY(arrivals[i].at - arrivals[i - 1].at < std::chrono::milliseconds(2000));
        if (arrivals[i].header.id == hart::hartip::MessageId::KeepAlive) {
            ++keepAlives;
            // Each keep-alive comes at least a second after the previous message, less a 10 ms
            // margin.
            QVERIFY(arrivals[i].at - arrivals[i - 1].at >= std::chrono::milliseconds(990));
        }
    }
    // About ten seconds of waiting, with keep-alives at least a second apart, should produce eight
    // or more.
    QVERIFY2(keepAlives >= 8, qPrintable(QString::number(keepAlives)));
}

void TestCli::replyStates_data()
{
    QTest::addColumn<QByteArray>("reception");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("err");
    const Bytes whole = LongReply(0x01, "00 00 0C 41 A0 00 00");
    Bytes wrong = whole;
    // Flipping the low bit turns the checksum 99 into 98, the pair the message reports.
    wrong.back() ^= 0x01;
    // The whole frame is 21 bytes, 16 of them from the delimiter on; removing 3 leaves 13 of 16.
    const Bytes cut(whole.begin(), whole.end() - 3);
    // Nine bytes: five preambles, then 86 A6 7C 03. Four bytes after the preambles, the count is
    // not yet reached.
    const Bytes header(whole.begin(), whole.begin() + 9);
    auto raw = [](const Bytes &bytes) { return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())); };
    QTest::addRow("complete") << raw(whole) << "complete" << 0 << "";
    QTest::addRow("wrong checksum") << raw(wrong) << "checksum" << 3
                                    << "hart-cli: command 1: reply checksum wrong (98, expected 99)\n";
    QTest::addRow("cut in its data") << raw(cut) << "cut" << 3 << "hart-cli: command 1: reply cut short: 13 of 16 bytes\n";
    QTest::addRow("cut before its count") << raw(header) << "cut" << 3 << "hart-cli: command 1: reply cut short after 4 bytes\n";
    // Silence is also exit 3, but it leaves standard error empty.
    QTest::addRow("none") << QByteArray() << "none" << 3 << "";
}

// An exchange counts as answered only by a whole frame with a matching checksum; JSON says
// which it was, and standard error why one does not count.
void TestCli::replyStates()
{
    QFETCH(QByteArray, reception);
    QFETCH(QString, reply);
    QFETCH(int, outcome);
    QFETCH(QString, err);
    FakeLink link;
    // The whole reception is delivered to the single exchange exactly as given, damage included.
    link.Script(Bytes(reception.begin(), reception.end()));
    auto plan = Read({"--json", "1"}).options;
    plan.wait = std::chrono::milliseconds(0);
    std::ostringstream out, errors;
    // Standard error goes to its own stream here. The null argument is left empty.
    QCOMPARE(int(cli::Run(plan, link, out, nullptr, &errors)), outcome);
    QCOMPARE(QString::fromStdString(errors.str()), err);
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(out.str())).object();
    QCOMPARE(object["reply"].toString(), reply);
    // The received count matches the bytes delivered even when the reply does not count as one.
    QCOMPARE(object["received_count"].toInt(), int(reception.size())); // the other keys stay
}

void TestCli::corruptReplies_data()
{
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("out"); // a line the output holds
    QTest::addColumn<QString>("err"); // a pattern standard error matches
    const QStringList other{"--device-id", "0D9143", "--manufacturer", "15", "--device-type", "02"};
    // The pattern matches both the line in standard output and the message on standard error, with
    // either pair of hex checksums.
    QTest::addRow("wrong checksum") << QStringList{"--bad-checksum"} << QStringList{"--until-reply", "1"}
                                    << "  reply checksum wrong \\([0-9A-F]{2}, expected [0-9A-F]{2}\\)"
                                    << "hart-cli: command 1: reply checksum wrong \\([0-9A-F]{2}, expected [0-9A-F]{2}\\)\n";
    // The simulator sends 8 bytes, then pauses for 2000 ms. Within the 300 ms wait only those 8
    // bytes arrive: 5 preambles and 3 frame bytes.
    QTest::addRow("cut reply") << QStringList{"--chunk-size", "8", "--chunk-gap", "2000"} << QStringList{"--wait", "300", "1"}
                               << "  reply cut short after 3 bytes" << "hart-cli: command 1: reply cut short after 3 bytes\n";
    // Nothing adopted: command 2 goes to the default address, which nobody answers.
    QTest::addRow("no address from a wrong checksum")
        << QStringList{"--bad-checksum"} + other << QStringList{"--until-reply", "--long-address", "auto", "0", "2"}
        << "  TX  FF FF FF FF FF 82 A6 7C 03 14 39 02 00 74" << "hart-cli: command 0: reply checksum wrong .*\n";
    // A poll whose reply fails its checksum does not count as a device found. The scan then finds
    // none and exits 3.
    QTest::addRow("no device from a wrong checksum") << QStringList{"--bad-checksum"}
                                                     << QStringList{"--until-reply", "scan", "--to", "1"}
                                                     << "0 devices found at poll addresses 0-1"
                                                     << "hart-cli: poll 0: reply checksum wrong .*\n";
}

// The program against a device whose replies are corrupt or cut short: exit 3, with the reason.
void TestCli::corruptReplies()
{
    if (qEnvironmentVariableIsEmpty("HART_CLI") || qEnvironmentVariableIsEmpty("HART_SIM"))
        QSKIP("hart-cli or hart-sim is not available");
    QFETCH(QStringList, simArguments);
    testing::SimProcess sim(QStringList{"--turnaround", "0"} + simArguments);
    QVERIFY(!sim.path().isEmpty());
    QFETCH(QStringList, arguments);
    const Program run = RunCli(QStringList{"--port", sim.path()} + arguments);
    QCOMPARE(run.status, 3);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // Each row's output pattern must match one whole line: at the start of the output or after a
    // newline, and ending with its own newline.
    QVERIFY2(QRegularExpression("(^|\n)" + out + "\n").match(run.out).hasMatch(), qPrintable(run.out));
    // Standard error is anchored at both ends, so the pattern must cover everything the run wrote
    // there.
    QVERIFY2(QRegularExpression("^" + err + "$").match(run.err).hasMatch(), qPrintable(run.err));
}

QTEST_MAIN(TestCli)
#include "tst_cli.moc"
