// Frames, the send/wait/read exchange, the reply scan and the reply display, over a scripted link.
#include "fakes.h"

#include "hart/engine/command.h"
#include "hart/protocol/entry.h"
#include "hart/protocol/format.h"
#include "hart/protocol/reply.h"
#include "hart/engine/runner.h"
#include "hart/engine/transaction.h"
#include "pages/layout.h"

#include <QtTest>

using namespace hart;
using testing::Bytes;
using testing::FakeLink;
using testing::FakeView;
using testing::ParseHex;
using testing::ToHex;

namespace {

// With a zero wait, an exchange reads only what the fake link already holds when the count is
// taken.
constexpr auto kNoWait = std::chrono::milliseconds(0);

// Two small commands that differ only in their grid policy.
constexpr Label kEchoLabels[] = {{10, "数据"}, {11, "校验码"}, {13, "组合->数据"}};
constexpr Combined kEchoValues[] = {{13, Value::Hex, 10}};
constexpr RequestField kEchoRequest[] = {{Entry::HexByte, "EditA"}};
// Their numbers 100 and 101 also show up in the written frames, as command bytes 64 and 65 hex.
constexpr Command kKeepCommand{100, FrameForm::Long, DisplayMode::Full, GridPolicy::Keep,
                               "ButtonA", "GridA", kEchoRequest, 12, kEchoLabels, kEchoValues};
constexpr Command kEmptyCommand{101, FrameForm::Long, DisplayMode::Silent, GridPolicy::EmptyAfterReception,
                                "ButtonB", "GridB", kEchoRequest, 12, kEchoLabels, kEchoValues};

// Only a shorter name for ParseHex, for reply literals.
Bytes Reply(std::string_view hex) { return ParseHex(hex); }

// "+ W - C R": RTS on, write, RTS off, count, read.
QString EventText(const std::vector<FakeLink::Event> &events)
{
    QStringList seen;
    for (auto e : events) {
        // The name is indexed by the event's value: 0 "+", 1 "-", 2 "W", 3 "C", 4 "R".
        static const char *names[] = {"+", "-", "W", "C", "R"};
        seen << names[int(e)];
    }
    return seen.join(' ');
}

// One row per display mode.
void AddModeRows()
{
    // Shared by the _data functions that vary only the display mode.
    QTest::addColumn<int>("mode");
    QTest::addRow("full") << int(DisplayMode::Full);
    QTest::addRow("short frame") << int(DisplayMode::ShortFrame);
    QTest::addRow("silent") << int(DisplayMode::Silent);
}

} // namespace

class TestExchange : public QObject {
    Q_OBJECT
private slots:
    void frames_data();
    void frames();
    void requestAreaKeepsLongerTail();
    void modes_data();
    void modes();
    void countIsCappedAndRestStaysQueued();
    void lateBytesComeAheadOfNextReply();
    void findReply_data();
    void findReply();
    void staleBytesShowPastShortReply();
    void gridPolicy_data();
    void gridPolicy();
    void closedPortDoesNothing();
    void rejectedInputSendsNothing();
    void linkFailureKeepsWhatWasShown();
    void rtsComesDownWhenTheWriteFails_data();
    void rtsComesDownWhenTheWriteFails();
    void waitTakesInWhatArrivesDuringIt_data();
    void waitTakesInWhatArrivesDuringIt();
    void plainLinkWaitSleeps();
    void replySplitAcrossTheCount();
};

void TestExchange::frames_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("expected");
    // The short frame opens with ten FF bytes, the long frames with five; expected values are
    // ToHex's spaced upper-case form.
    QTest::addRow("command 0, short frame") << 0 << QByteArray("FF FF FF FF FF FF FF FF FF FF 02 80 00 00 82");
    QTest::addRow("command 1") << 1 << QByteArray("FF FF FF FF FF 82 A6 7C 03 14 39 01 00 77");
    QTest::addRow("command 41") << 41 << QByteArray("FF FF FF FF FF 82 A6 7C 03 14 39 29 00 5F");
}

// Command 0 uses the short frame; the others a long header with no data bytes, closed by
// FinishLongFrame, whose returned length limits the comparison.
void TestExchange::frames()
{
    QFETCH(int, command);
    QFETCH(QByteArray, expected);
    HartBuffer buffer;
    std::size_t length = 0;
    if (command == 0) {
        length = ComposeShortFrame(buffer);
    } else {
        ComposeLongHeader(buffer, Byte(command), 0);
        length = FinishLongFrame(buffer, 0);
    }
    QCOMPARE(QByteArray::fromStdString(ToHex(std::span(buffer.bytes).first(length))), expected);
}

// Data starts at index 13 and one byte follows it: 13 + 24 + 1 = 38 bytes, and with no data 13 + 1
// = 14.
void TestExchange::requestAreaKeepsLongerTail()
{
    HartBuffer buffer;
    buffer[kReceiveStart] = 0x5A; // a reception byte must survive composing
    ComposeLongHeader(buffer, 17, 24);
    for (int i = 0; i < 24; ++i)
        buffer[13 + std::size_t(i)] = Byte(0x10 + i);
    QCOMPARE(FinishLongFrame(buffer, 24), std::size_t(38));
    const HartBuffer afterLong = buffer;
    ComposeLongHeader(buffer, 1, 0);
    QCOMPARE(FinishLongFrame(buffer, 0), std::size_t(14));
    // Composing the shorter frame must not clear anything past its own end: bytes 14 to 37 keep
    // the longer request's data.
    QVERIFY(std::equal(buffer.bytes.begin() + 14, buffer.bytes.end(), afterLong.bytes.begin() + 14));
    QCOMPARE(buffer[kReceiveStart], Byte(0x5A));
}

void TestExchange::modes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("edit1");
    QTest::addColumn<QString>("edit2");
    QTest::addColumn<QString>("events");
    // In full mode edit1 shows 77, the last byte sent, and edit2 shows the received count; silent
    // mode touches neither edit.
    QTest::addRow("full") << int(DisplayMode::Full) << "77" << "3" << "W C R";
    // Only short-frame mode raises RTS before the write and drops it after.
    QTest::addRow("short frame") << int(DisplayMode::ShortFrame) << "before" << "3" << "+ W - C R";
    QTest::addRow("silent") << int(DisplayMode::Silent) << "before" << "before" << "W C R";
}

void TestExchange::modes()
{
    QFETCH(int, mode);
    FakeLink link;
    FakeView view;
    view.edit1 = view.edit2 = "before";
    HartBuffer buffer;
    ComposeLongHeader(buffer, 1, 0);
    const auto length = FinishLongFrame(buffer, 0);
    link.Script({0x01, 0x02, 0x03});
    QCOMPARE(RunTransaction(link, buffer, length, DisplayMode(mode), view, kNoWait), 3);
    QFETCH(QString, edit1);
    QFETCH(QString, edit2);
    QFETCH(QString, events);
    QCOMPARE(QString::fromStdString(view.edit1), edit1);
    QCOMPARE(QString::fromStdString(view.edit2), edit2);
    QCOMPARE(EventText(link.events), events);
    QCOMPARE(ToHex(link.writes.at(0)), std::string("FF FF FF FF FF 82 A6 7C 03 14 39 01 00 77"));
    // The third scripted byte lands at received index 2, so reception starts at kReceiveStart.
    QCOMPARE(buffer[kReceiveStart + 2], Byte(0x03));
}

void TestExchange::countIsCappedAndRestStaysQueued()
{
    FakeLink link;
    FakeView view;
    HartBuffer buffer;
    Bytes flood(300);
    for (std::size_t i = 0; i < flood.size(); ++i)
        flood[i] = Byte(i);
    link.Script(flood);
    ComposeLongHeader(buffer, 1, 0);
    const auto length = FinishLongFrame(buffer, 0);
    // 300 bytes wait but at most 255 are read in one exchange; 300 - 255 = 45 stay queued,
    // starting with byte 255.
    QCOMPARE(RunTransaction(link, buffer, length, DisplayMode::Full, view, kNoWait), 255);
    QCOMPARE(view.edit2, std::string("255"));
    QCOMPARE(buffer[kReceiveStart + 254], Byte(254));
    QCOMPARE(link.queue.size(), std::size_t(45));
    QCOMPARE(link.queue.front(), Byte(255));
}

void TestExchange::lateBytesComeAheadOfNextReply()
{
    // A reply that came after the count was taken is read by the next exchange, ahead of its own.
    FakeLink link;
    FakeView view;
    HartBuffer buffer;
    const auto length = ComposeShortFrame(buffer);
    link.Script({});
    // An empty first exchange returns 0, leaving the late reply to be put in the queue.
    QCOMPARE(RunTransaction(link, buffer, length, DisplayMode::ShortFrame, view, kNoWait), 0);
    link.queue = Reply("FF FF 86 A6 7C 03 14 39 01 02 00 00 00");
    link.Script(Reply("FF FF FF 86 A6 7C 03 14 39 02 02 00 00 00"));
    const int count = RunTransaction(link, buffer, length, DisplayMode::ShortFrame, view, kNoWait);
    // 13 queued late bytes plus the next reply's 14 make 27.
    QCOMPARE(count, 27);
    // The scan skips received byte 0, so the late reply's two preambles do not match at the start;
    // the first match is inside the next reply.
    const auto d = FindReply(buffer, count);
    QVERIFY(d);
    // The next reply starts at received index 13; its three preambles take 13 to 15, so the
    // delimiter is at 16.
    QCOMPARE(int(*d - kReceiveStart), 16);
}

void TestExchange::findReply_data()
{
    // The rows follow one rule: the first non-FF byte after at least two FF bytes, with the scan
    // starting at received byte 1. "exactly two at the start" and "count 3 with delimiter" fail
    // because their pair begins at byte 0, and "noise without a pair" skips the single FF and the
    // extra FFs to land on 86 at 8.
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<int>("delimiter"); // received byte index, -1 for none
    QTest::addRow("leading byte") << QByteArray("00 FF FF FF 86 01") << 4;
    QTest::addRow("three preambles") << QByteArray("FF FF FF 86 01 02") << 3;
    QTest::addRow("exactly two at the start") << QByteArray("FF FF 86 01 02 03") << -1;
    QTest::addRow("ends in FF FF") << QByteArray("86 00 FF FF") << -1;
    QTest::addRow("ends in FF FF 86") << QByteArray("00 FF FF 86") << 3;
    QTest::addRow("count 0") << QByteArray("") << -1;
    QTest::addRow("count 1") << QByteArray("FF") << -1;
    QTest::addRow("count 2") << QByteArray("FF FF") << -1;
    QTest::addRow("count 3") << QByteArray("00 FF FF") << -1;
    QTest::addRow("count 3 with delimiter") << QByteArray("FF FF 06") << -1;
    QTest::addRow("two replies, first wins") << QByteArray("00 FF FF 86 01 FF FF 06 02") << 3;
    QTest::addRow("noise without a pair") << QByteArray("12 FF 34 FF FF FF FF FF 86") << 8;
    QTest::addRow("all preambles") << QByteArray("FF FF FF FF FF FF") << -1;
    QTest::addRow("any delimiter value") << QByteArray("00 FF FF 00 00") << 3;
}

void TestExchange::findReply()
{
    QFETCH(QByteArray, received);
    QFETCH(int, delimiter);
    HartBuffer buffer;
    // Stale bytes past the reception must never be scanned.
    std::fill(buffer.bytes.begin() + kReceiveStart, buffer.bytes.end(), Byte(0xFF));
    const Bytes bytes = ParseHex(received.toStdString());
    std::copy(bytes.begin(), bytes.end(), buffer.bytes.begin() + kReceiveStart);
    const auto found = FindReply(buffer, int(bytes.size()));
    QCOMPARE(found ? int(*found - kReceiveStart) : -1, delimiter);
}

void TestExchange::staleBytesShowPastShortReply()
{
    const Command *command0 = pages::FindCommand(0);
    QVERIFY(command0);
    FakeLink link;
    FakeView view;
    HartBuffer buffer;
    CommandRunner runner(link, buffer, view, kNoWait);
    // A full identity first, then an error reply with byte count 2.
    link.Script(Reply("FF FF FF FF FF 06 80 00 0E 00 00 FE 66 7C 05 05 01 01 00 00 03 14 39 E6"));
    runner.Run(*command0);
    QCOMPARE(view.Cell("AdvStringGrid1", 1, 18), std::string("E6"));
    link.Script(Reply("FF FF FF 06 80 00 02 40 00 C4"));
    runner.Run(*command0);
    // edit2 is the second exchange's received count, its 10 bytes.
    QCOMPARE(view.edit2, std::string("10"));
    // The second reply starts two bytes earlier: rows past its checksum show the first reception.
    const char *expected[] = {"06", "80", "00", "02", "40", "00", "C4", "00", "FE", "66", "7C",
                              "05", "05", "01", "01", "00", "00", "03", "14"};
    for (int row = 0; row < 19; ++row)
        QCOMPARE(view.Cell("AdvStringGrid1", 1, row), std::string(expected[row]));
    QCOMPARE(view.Cell("AdvStringGrid1", 1, 20), std::string("80")); // (00 AND 3F) OR 80
    QCOMPARE(view.Cell("AdvStringGrid1", 1, 21), std::string("FE"));
    QCOMPARE(view.Cell("AdvStringGrid1", 1, 24), std::string("03"));
    QCOMPARE(view.Cell("AdvStringGrid1", 0, 19), std::string());
    QCOMPARE(view.Cell("AdvStringGrid1", 1, 19), std::string());
}

void TestExchange::gridPolicy_data()
{
    QTest::addColumn<bool>("keep");
    QTest::addRow("keep") << true;
    QTest::addRow("empty after reception") << false;
}

void TestExchange::gridPolicy()
{
    QFETCH(bool, keep);
    const Command &command = keep ? kKeepCommand : kEmptyCommand;
    FakeLink link;
    FakeView view;
    view.texts["EditA"] = "5";
    HartBuffer buffer;
    CommandRunner runner(link, buffer, view, kNoWait);
    // A leading 00 ahead of the preambles; the scan still finds the reply.
    link.Script(Reply("00 FF FF 86 A6 7C 03 14 39 64 03 00 00 05 F0"));
    runner.Run(command);
    QCOMPARE(view.Cell(command.grid, 1, 13), std::string("05"));
    // Row 7's label does not come from kEchoLabels, yet both commands show it.
    QCOMPARE(view.Cell(command.grid, 0, 7), std::string("数据长度"));
    QCOMPARE(ToHex(link.writes.back()), std::string("FF FF FF FF FF 82 A6 7C 03 14 39 ") +
                                            (keep ? "64" : "65") + " 01 05 " + (keep ? "16" : "17"));
    // With nothing received, Keep leaves the grid as it was, while EmptyAfterReception clears
    // values and labels alike: an empty reception still counts as read.
    link.Script({});
    runner.Run(command);
    QCOMPARE(view.Cell(command.grid, 1, 13), keep ? std::string("05") : std::string());
    QCOMPARE(view.Cell(command.grid, 0, 7), keep ? std::string("数据长度") : std::string());
}

void TestExchange::closedPortDoesNothing()
{
    FakeLink link;
    // An inactive link makes Run return before composing or sending anything: no events, no
    // clears, and buffer byte 0 still zero.
    link.active = false;
    FakeView view;
    view.edit1 = "x";
    view.grids["GridB"][{1, 0}] = "kept";
    HartBuffer buffer;
    CommandRunner runner(link, buffer, view, kNoWait);
    runner.Run(kEmptyCommand);
    QVERIFY(link.events.empty());
    QCOMPARE(view.edit1, std::string("x"));
    QCOMPARE(view.Cell("GridB", 1, 0), std::string("kept"));
    QCOMPARE(view.clears, 0);
    QCOMPARE(buffer[0], Byte(0));
}

void TestExchange::rejectedInputSendsNothing()
{
    FakeLink link;
    FakeView view;
    view.texts["EditA"] = "0x0C";
    view.edit1 = view.edit2 = "before";
    view.grids["GridA"][{1, 0}] = "kept";
    HartBuffer buffer;
    CommandRunner runner(link, buffer, view, kNoWait);
    try {
        runner.Run(kKeepCommand);
        QFAIL("no conversion error");
    } catch (const ConversionError &error) {
        // The message quotes the entry with 0x put in front, so text already written as 0x0C is
        // refused.
        QCOMPARE(QString::fromUtf8(error.what()), QString("'0x0x0C' is not a valid integer value."));
    }
    // Conversion fails before anything is sent, so the edits and the grid keep what they showed.
    QVERIFY(link.writes.empty());
    QCOMPARE(view.edit1, std::string("before"));
    QCOMPARE(view.edit2, std::string("before"));
    QCOMPARE(view.Cell("GridA", 1, 0), std::string("kept"));
}

// A port that fails when asked for the waiting count.
class FailingLink final : public hart::Link {
public:
    void Open(int) override {}
    void Close() override {}
    bool Active() const override { return true; }
    void SetRTS(bool) override {}
    void WriteBuf(std::span<const Byte>) override { ++writes; }
    // Throws on the count query, after the write has gone out.
    int ReadBufUsed() override { throw LinkError("Read error on COM3: Input/output error"); }
    void ReadBuf(std::span<Byte>) override {}
    int writes = 0;
};

void TestExchange::linkFailureKeepsWhatWasShown()
{
    FailingLink link;
    FakeView view;
    view.texts["EditA"] = "5";
    view.grids["GridB"][{1, 0}] = "kept";
    HartBuffer buffer;
    CommandRunner runner(link, buffer, view, kNoWait);
    QVERIFY_THROWS_EXCEPTION(LinkError, runner.Run(kEmptyCommand));
    // Exactly one write before the failure; the exception leaves Run unchanged.
    QCOMPARE(link.writes, 1);
    // The grid is emptied only after a reception was read.
    QCOMPARE(view.Cell("GridB", 1, 0), std::string("kept"));
}

void TestExchange::rtsComesDownWhenTheWriteFails_data()
{
    AddModeRows();
}

void TestExchange::rtsComesDownWhenTheWriteFails()
{
    // A modem left keyed keeps transmitting and hears nothing: RTS must fall even when the write
    // throws, and the write's own error is the one reported.
    QFETCH(int, mode);
    FakeLink link;
    link.failWrite = true;
    FakeView view;
    HartBuffer buffer;
    const auto length = ComposeShortFrame(buffer);
    QVERIFY_THROWS_EXCEPTION(LinkError, RunTransaction(link, buffer, length, DisplayMode(mode), view, kNoWait));
    QVERIFY(!link.rts);
    // A failed write goes straight to the error, with no wait on the port.
    QVERIFY(link.waits.empty());
    QCOMPARE(EventText(link.events), DisplayMode(mode) == DisplayMode::ShortFrame ? QString("+ W -") : QString("W"));
    QString message;
    // Run a second time only to capture the message; RTS must fall again.
    try {
        RunTransaction(link, buffer, length, DisplayMode(mode), view, kNoWait);
    } catch (const LinkError &error) {
        message = error.what();
    }
    QCOMPARE(message, QString("Write error on COM3: Input/output error"));
    QVERIFY(!link.rts);
}

void TestExchange::waitTakesInWhatArrivesDuringIt_data()
{
    AddModeRows();
}

void TestExchange::waitTakesInWhatArrivesDuringIt()
{
    // The reply comes in while the port is waited on, not at the write: it is counted and read
    // by this exchange, and the whole wait is spent in the port's own waiting, once.
    QFETCH(int, mode);
    FakeLink link;
    link.receiveOnlyWhileWaited = true;
    FakeView view;
    HartBuffer buffer;
    const auto length = ComposeShortFrame(buffer);
    link.Script(Reply("FF FF FF 86 A6 7C 03 14 39 00 02 00 00 00"));
    QCOMPARE(RunTransaction(link, buffer, length, DisplayMode(mode), view, std::chrono::milliseconds(1000)), 14);
    // The whole wait is one call on the link with the full 1000 ms.
    QCOMPARE(link.waits, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1000)});
    // In short-frame mode RTS is still up during the wait, so it falls only after it; it is down
    // at the end in every mode.
    QCOMPARE(link.rtsDuringWaits, std::vector<bool>{DisplayMode(mode) == DisplayMode::ShortFrame});
    QVERIFY(!link.rts);
    QVERIFY(link.queue.empty());
    QCOMPARE(buffer[kReceiveStart + 3], Byte(0x86));
    const auto d = FindReply(buffer, 14);
    QVERIFY(d);
    // Three preambles at received bytes 0 to 2 put the delimiter at 3.
    QCOMPARE(int(*d - kReceiveStart), 3);

    // Through the engine: the grid shows the reply of its own click.
    FakeLink engineLink;
    engineLink.receiveOnlyWhileWaited = true;
    view.texts["EditA"] = "5";
    engineLink.Script(Reply("FF FF FF 86 A6 7C 03 14 39 64 03 00 00 05 11"));
    CommandRunner runner(engineLink, buffer, view, std::chrono::milliseconds(1000));
    runner.Run(kKeepCommand);
    // Received byte 13, the 05 sent, appears in row 10: the delimiter is at 3, so row r shows byte
    // 3 + r.
    QCOMPARE(view.Cell("GridA", 1, 10), std::string("05"));
    QCOMPARE(view.edit2, std::string("15"));
}

// Only the base class's waiting: no port of its own to wait on.
class SleepingLink final : public hart::Link {
public:
    void Open(int) override {}
    void Close() override {}
    bool Active() const override { return true; }
    void SetRTS(bool) override {}
    void WriteBuf(std::span<const Byte>) override {}
    int ReadBufUsed() override { return 0; }
    void ReadBuf(std::span<Byte>) override {}
};

void TestExchange::plainLinkWaitSleeps()
{
    SleepingLink link;
    QElapsedTimer timer;
    timer.start();
    // The base class's Wait must take at least the requested time.
    link.Wait(std::chrono::milliseconds(30));
    QVERIFY(timer.elapsed() >= 30);
    // Zero and negative waits must return without error; only that is checked.
    link.Wait(std::chrono::milliseconds(0));
    link.Wait(std::chrono::milliseconds(-5));
}

void TestExchange::replySplitAcrossTheCount()
{
    // Command 1's 21-byte reply of which 16 bytes are in when the count is taken: reply bytes
    // 0-10 are shown, the rows past them show what the buffer holds there; the 5 bytes that come
    // later open the next exchange's reception, ahead of command 2's reply.
    const Bytes reply1 = Reply("FF FF FF FF FF 86 A6 7C 03 14 39 01 07 00 00 0C 41 A0 00 00 14");
    const Bytes reply2 = Reply("FF FF FF FF FF 86 A6 7C 03 14 39 02 0A 00 00 41 40 00 00 42 48 00 00 E3");
    FakeLink link;
    FakeView view;
    HartBuffer buffer;
    CommandRunner runner(link, buffer, view, kNoWait);
    link.Script(Bytes(reply1.begin(), reply1.begin() + 16));
    runner.Run(*pages::FindCommand(1));
    QCOMPARE(view.edit2, std::string("16"));
    // The delimiter is at received byte 5, so rows 0 to 10 show reply bytes 5 to 15, the last ones
    // in.
    for (int row = 0; row < 11; ++row)
        QCOMPARE(view.Cell("AdvStringGrid2", 1, row), hart::Hex2(reply1[std::size_t(5 + row)]));
    // Rows 11 to 15 show what the buffer already held there, zeros in this fresh buffer.
    for (int row = 11; row < 16; ++row)
        QCOMPARE(view.Cell("AdvStringGrid2", 1, row), std::string("00"));
    QCOMPARE(view.Cell("AdvStringGrid2", 1, 17), std::string("0C"));
    QCOMPARE(view.Cell("AdvStringGrid2", 1, 18), std::string("0.000"));

    // The 5 missing bytes arrive late and are queued ahead of command 2's first 16, so the next
    // exchange reads 5 + 16 = 21.
    link.queue.insert(link.queue.end(), reply1.begin() + 16, reply1.end());
    link.Script(Bytes(reply2.begin(), reply2.begin() + 16));
    runner.Run(*pages::FindCommand(2));
    QCOMPARE(view.edit2, std::string("21"));
    QCOMPARE(ToHex(std::span(buffer.bytes).subspan(kReceiveStart, 5)), ToHex(std::span(reply1).last(5)));
    // The 5 late bytes hold no two FF in a row, so the scan finds reply2's delimiter at received
    // byte 10, and row r shows reply2 byte 5 + r.
    for (int row = 0; row < 11; ++row)
        QCOMPARE(view.Cell("AdvStringGrid3", 1, row), hart::Hex2(reply2[std::size_t(5 + row)]));
}

// No application object is created; these tests use only fakes.
QTEST_APPLESS_MAIN(TestExchange)
#include "tst_exchange.moc"
