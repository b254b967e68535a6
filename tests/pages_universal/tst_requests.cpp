// What the universal command groups send: default and typed requests, rejected input, the closed
// port, and each command's frame shape.
#include "bench.h"

#include "hart/entry.h"
#include "hart/format.h"

#include <algorithm>

using bench::Bench;

// Checks of the universal commands through Bench: the default and typed frames, refused inputs, a
// closed port, and the static shape of each command.
class TestRequests : public QObject {
    Q_OBJECT

private slots:
    void defaultRequest_data();
    void defaultRequest();
    void typedRequest_data();
    void typedRequest();
    void rejectedInput_data();
    void rejectedInput();
    void portClosed_data();
    void portClosed();
    void frameShape_data();
    void frameShape();
};

// Each row is one click with only the start-up inputs; edit1 is what Edit1 should read afterwards.
void TestRequests::defaultRequest_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("edit1");

    // Command 0 leaves Edit1 alone.
    QTest::newRow("C0") << 0 << "FF FF FF FF FF FF FF FF FF FF 02 80 00 00 82" << "E1";
    // From C1 on, Edit1 gets the frame's last byte, the XOR of every byte after the five
    // preambles: 82^A6^7C^03^14^39 is 76, and 76^01^00 gives 77.
    QTest::newRow("C1") << 1 << "FF FF FF FF FF 82 A6 7C 03 14 39 01 00 77" << "77";
    QTest::newRow("C2") << 2 << "FF FF FF FF FF 82 A6 7C 03 14 39 02 00 74" << "74";
    QTest::newRow("C3") << 3 << "FF FF FF FF FF 82 A6 7C 03 14 39 03 00 75" << "75";
    // C6 sends the poll address as its one data byte.
    QTest::newRow("C6 poll address 0") << 6 << "FF FF FF FF FF 82 A6 7C 03 14 39 06 01 00 71" << "71";
    // The eight tag characters fit in six data bytes.
    QTest::newRow("C11 fixed tag ABCD1234")
        << 11 << "FF FF FF FF FF 82 A6 7C 03 14 39 0B 06 04 20 C4 C7 2C F4 84" << "84";
    QTest::newRow("C12") << 12 << "FF FF FF FF FF 82 A6 7C 03 14 39 0C 00 7A" << "7A";
    QTest::newRow("C13") << 13 << "FF FF FF FF FF 82 A6 7C 03 14 39 0D 00 7B" << "7B";
    QTest::newRow("C14") << 14 << "FF FF FF FF FF 82 A6 7C 03 14 39 0E 00 78" << "78";
    QTest::newRow("C15") << 15 << "FF FF FF FF FF 82 A6 7C 03 14 39 0F 00 79" << "79";
    QTest::newRow("C16") << 16 << "FF FF FF FF FF 82 A6 7C 03 14 39 10 00 66" << "66";
    QTest::newRow("C17 initial message")
        << 17
        << "FF FF FF FF FF 82 A6 7C 03 14 39 11 18 04 20 C4 14 61 C8 C7 2C F4 D7 6D F8 0C 3C F4 "
           "D7 6D F8 10 4C F4 D7 6D F8 13"
        << "13";
    QTest::newRow("C18 initial tag, descriptor, date")
        << 18
        << "FF FF FF FF FF 82 A6 7C 03 14 39 12 15 C7 2C F4 D7 6D F8 C7 2C F4 D7 6D F8 04 20 C4 "
           "14 61 C8 08 07 74 57"
        << "57";
    // 8645821 is 0x83ECBD and goes out as three big-endian bytes.
    QTest::newRow("C19 initial number 8645821")
        << 19 << "FF FF FF FF FF 82 A6 7C 03 14 39 13 03 83 EC BD B4" << "B4";
}

// One click with nothing scripted must give exactly one write, the expected Edit1 and "0" in
// Edit2, and for C0 alone RTS raised around the write.
void TestRequests::defaultRequest()
{
    QFETCH(int, command);
    QFETCH(QString, request);
    QFETCH(QString, edit1);

    Bench b;
    b.Click(command);

    QCOMPARE(b.link.writes.size(), 1u);
    QCOMPARE(bench::Q(testing::ToHex(b.link.writes[0])), request);
    QCOMPARE(bench::Q(b.view.edit1), edit1);
    // Bench starts Edit2 at "E2", so "0" shows that the click wrote it.
    QCOMPARE(bench::Q(b.view.edit2), QString("0"));
    using E = testing::FakeLink::Event;
    // For C0 the write sits between RtsOn and RtsOff; the others have no RTS events; both lists
    // end with Count.
    const std::vector<E> events = command == 0 ? std::vector{E::RtsOn, E::Write, E::RtsOff, E::Count}
                                               : std::vector{E::Write, E::Count};
    QVERIFY(b.link.events == events);
}

// Each row types one control and expects the whole frame, whose last byte follows the same XOR
// rule.
void TestRequests::typedRequest_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("request");

    const QString c6 = "FF FF FF FF FF 82 A6 7C 03 14 39 06 01 ";
    // Poll address 15 goes out as 0F.
    QTest::newRow("C6 poll address 5") << 6 << "ComboBox2" << "5" << c6 + "05 74";
    QTest::newRow("C6 poll address 15") << 6 << "ComboBox2" << "15" << c6 + "0F 7E";

    const QString c19 = "FF FF FF FF FF 82 A6 7C 03 14 39 13 03 ";
    // C19 keeps the low 24 bits: 123456 is 0x01E240, 16777216 loses bit 24 and becomes 00 00 00,
    // -1 gives FF FF FF, and a $ prefix is read as hex.
    QTest::newRow("C19 123456") << 19 << "Edit10" << "123456" << c19 + "01 E2 40 C5";
    QTest::newRow("C19 16777215") << 19 << "Edit10" << "16777215" << c19 + "FF FF FF 99";
    QTest::newRow("C19 16777216 loses bit 24") << 19 << "Edit10" << "16777216" << c19 + "00 00 00 66";
    QTest::newRow("C19 -1 as two's complement") << 19 << "Edit10" << "-1" << c19 + "FF FF FF 99";
    QTest::newRow("C19 hex prefix accepted") << 19 << "Edit10" << "$83ECBD" << c19 + "83 EC BD B4";

    const QString c18 = "FF FF FF FF FF 82 A6 7C 03 14 39 12 15 ";
    const QString tag = "C7 2C F4 D7 6D F8 ";
    const QString descriptor = "C7 2C F4 D7 6D F8 04 20 C4 14 61 C8 ";
    // The year byte matches the year minus 1900 modulo 256: 1899 gives FF and 2156 gives 00.
    QTest::newRow("C18 year 1899") << 18 << "Edit7" << "1899" << c18 + tag + descriptor + "08 07 FF DC";
    QTest::newRow("C18 year 2156") << 18 << "Edit7" << "2156" << c18 + tag + descriptor + "08 07 00 23";
    // Month 13 goes out as 0D with no range check; the day accepts a 0x prefix and a leading
    // blank.
    QTest::newRow("C18 month 13") << 18 << "Edit8" << "13" << c18 + tag + descriptor + "08 0D 74 5D";
    QTest::newRow("C18 day 0x10") << 18 << "Edit9" << "0x10" << c18 + tag + descriptor + "10 07 74 4F";
    QTest::newRow("C18 day with leading blank")
        << 18 << "Edit9" << " 8" << c18 + tag + descriptor + "08 07 74 57";
    // A one-character tag leaves the rest of its six bytes at zero, and lower case gives the same
    // bytes as upper case.
    QTest::newRow("C18 tag one character")
        << 18 << "Edit5" << "A" << c18 + "04 00 00 00 00 00 " + descriptor + "08 07 74 0E";
    QTest::newRow("C18 tag lower case folded")
        << 18 << "Edit5" << "abcd5678" << c18 + "04 20 C4 D7 6D F8 " + descriptor + "08 07 74 A8";
    // The descriptor bytes expected here equal those of the default request.
    QTest::newRow("C18 descriptor past 16 characters")
        << 18 << "Edit6" << "12345678ABCDEFGHIJ" << c18 + tag + descriptor + "08 07 74 57";

    const QString c17 = "FF FF FF FF FF 82 A6 7C 03 14 39 11 18 ";
    const QString zeros7 = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ";
    // zeros7 is 21 zero bytes; with the three leading bytes they make C17's 24 data bytes.
    QTest::newRow("C17 lower case abcd folded") << 17 << "Edit4" << "abcd" << c17 + "04 20 C4 " + zeros7 + "9F";
    QTest::newRow("C17 three characters") << 17 << "Edit4" << "ABC" << c17 + "04 20 C0 " + zeros7 + "9B";
    QTest::newRow("C17 five characters")
        << 17 << "Edit4" << "ABCDE" << c17 + "04 20 C4 14 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                                           "00 00 00 00 00 00 00 8B";
    // An empty message sends only zeros, so the last byte depends on the head alone: 76^11^18
    // gives 7F.
    QTest::newRow("C17 empty") << 17 << "Edit4" << "" << c17 + "00 00 00 " + zeros7 + "7F";
    const QString initial = "04 20 C4 14 61 C8 C7 2C F4 D7 6D F8 0C 3C F4 D7 6D F8 10 4C F4 D7 6D F8 13";
    // A message past 32 characters and the lower-case form both give the same bytes as the initial
    // message.
    QTest::newRow("C17 past 32 characters")
        << 17 << "Edit4" << "ABCDEFGH12345678CC345678DD345678XYZ" << c17 + initial;
    QTest::newRow("C17 lower-case message")
        << 17 << "Edit4" << "abcdefgh12345678cc345678dd345678" << c17 + initial;
}

// Sets the control's text in the view directly, clicks, and expects Edit1 to show the frame's last
// two hex digits, its XOR byte.
void TestRequests::typedRequest()
{
    QFETCH(int, command);
    QFETCH(QString, control);
    QFETCH(QString, text);
    QFETCH(QString, request);

    Bench b;
    b.view.texts[control.toStdString()] = text.toStdString();
    b.Click(command);

    QCOMPARE(b.link.writes.size(), 1u);
    QCOMPARE(bench::Q(testing::ToHex(b.link.writes[0])), request);
    QCOMPARE(bench::Q(b.view.edit1), request.right(2));
}

// Refused texts for C18 and C19; each click must throw ConversionError with the given message.
void TestRequests::rejectedInput_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    // Decimal byte entry (day and month of C18).
    QTest::newRow("decimal byte: letter after digits")
        << 18 << "Edit9" << "12a" << "'12a' is not a valid integer value.";
    // The trailing blank is refused, though typedRequest_data accepts a leading one.
    QTest::newRow("decimal byte: trailing blank")
        << 18 << "Edit8" << "7 " << "'7 ' is not a valid integer value.";
    QTest::newRow("decimal byte: empty") << 18 << "Edit9" << "" << "'' is not a valid integer value.";
    // 24-bit entry (C19).
    QTest::newRow("decimal 24: beyond 32 bits")
        << 19 << "Edit10" << "4294967296" << "'4294967296' is not a valid integer value.";
    // A decimal point is refused even with a zero fraction; 4294967296 is refused, while 16777216
    // is accepted and cut.
    QTest::newRow("decimal 24: decimal point")
        << 19 << "Edit10" << "8645821.0" << "'8645821.0' is not a valid integer value.";
    // Year entry (C18).
    QTest::newRow("year: Chinese numerals")
        << 18 << "Edit7" << "二〇一六" << "'二〇一六' is not a valid integer value.";
    // Numerals outside the ASCII digits and an empty text are both refused.
    QTest::newRow("year: empty") << 18 << "Edit7" << "" << "'' is not a valid integer value.";
}

// A first click with a scripted reply fills the grid and edits; then the bad input must throw,
// send nothing more, and leave the grid and both edits as they were.
void TestRequests::rejectedInput()
{
    QFETCH(int, command);
    QFETCH(QString, control);
    QFETCH(QString, text);
    QFETCH(QString, message);

    // The scripted reply carries the command number as two hex digits, so C18 is answered with 12
    // and C19 with 13.
    Bench b;
    // A first click leaves a reply on the grid and texts in Edit1 and Edit2.
    b.Click(command, bench::Reception(QString("86 A6 7C 03 14 39 %1 02 00 00 00")
                                          .arg(command, 2, 16, QChar('0'))));
    // The grid is copied after the first click, so the final compare shows whether the refused
    // click changed it.
    const auto grid = b.Grid(command);
    QVERIFY(!grid.empty());
    // The edits are reset after the first click so the final checks see only the refused click's
    // effect.
    b.view.edit1 = "E1";
    b.view.edit2 = "E2";

    b.view.texts[control.toStdString()] = text.toStdString();
    try {
        b.Click(command);
        // QFAIL is reached only if Click returned without throwing.
        QFAIL("the click went through");
    } catch (const hart::ConversionError &error) {
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
    // The single write is the first click's; the refused click adds none.
    QCOMPARE(b.link.writes.size(), 1u);
    QCOMPARE(bench::Q(b.view.edit1), QString("E1"));
    QCOMPARE(bench::Q(b.view.edit2), QString("E2"));
    QVERIFY(b.Grid(command) == grid);
}

// One row per universal command, named C and its number.
void TestRequests::portClosed_data()
{
    QTest::addColumn<int>("command");
    for (int number : bench::kUniversal)
        QTest::addRow("C%d", number) << number;
}

// With the link inactive a click must touch nothing: no write or RTS event, no edit, grid or
// clear, and the buffer stays all zero even though a reply is scripted.
void TestRequests::portClosed()
{
    QFETCH(int, command);

    Bench b;
    b.link.active = false;
    b.Click(command, bench::Reception("86 A6 7C 03 14 39 01 02 00 00 00"));

    QVERIFY(b.link.writes.empty());
    QVERIFY(b.link.events.empty());
    QCOMPARE(bench::Q(b.view.edit1), QString("E1"));
    QCOMPARE(bench::Q(b.view.edit2), QString("E2"));
    QVERIFY(b.view.grids.empty());
    QCOMPARE(b.view.clears, 0);
    QVERIFY(std::all_of(b.buffer.bytes.begin(), b.buffer.bytes.end(), [](auto x) { return x == 0; }));
}

// length is dataCount + 14 for every row except C0, whose 15 bytes match its request in
// defaultRequest_data; showsChecksum is false only for C0.
void TestRequests::frameShape_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("dataCount");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("showsChecksum");

    QTest::newRow("C0") << 0 << "Button3" << 0 << 15 << false;
    QTest::newRow("C1") << 1 << "Button13" << 0 << 14 << true;
    QTest::newRow("C2") << 2 << "Button4" << 0 << 14 << true;
    QTest::newRow("C3") << 3 << "Button28" << 0 << 14 << true;
    QTest::newRow("C6") << 6 << "Button5" << 1 << 15 << true;
    QTest::newRow("C11") << 11 << "Button6" << 6 << 20 << true;
    QTest::newRow("C12") << 12 << "Button14" << 0 << 14 << true;
    QTest::newRow("C13") << 13 << "Button15" << 0 << 14 << true;
    QTest::newRow("C14") << 14 << "Button29" << 0 << 14 << true;
    QTest::newRow("C15") << 15 << "Button30" << 0 << 14 << true;
    QTest::newRow("C16") << 16 << "Button31" << 0 << 14 << true;
    QTest::newRow("C17") << 17 << "Button32" << 24 << 38 << true;
    QTest::newRow("C18") << 18 << "Button7" << 21 << 35 << true;
    QTest::newRow("C19") << 19 << "Button8" << 3 << 17 << true;
}

// Checks that the command and its group agree on button and grid, the frame length and display
// mode, and that a reply of DisplayReach bytes renders only to rows inside the group's grid.
void TestRequests::frameShape()
{
    QFETCH(int, command);
    QFETCH(QString, button);
    QFETCH(int, dataCount);
    QFETCH(int, length);
    QFETCH(bool, showsChecksum);

    const hart::Command &c = Bench::Command(command);
    const pages::Group *group = pages::FindGroup(command);
    QVERIFY(group);
    QCOMPARE(bench::Q(std::string(c.button)), button);
    QCOMPARE(bench::Q(std::string(group->button)), button);
    QCOMPARE(bench::Q(std::string(group->grid)), bench::Q(std::string(c.grid)));
    QCOMPARE(c.dataCount(), dataCount);
    QCOMPARE(c.frameLength(), std::size_t(length));
    QCOMPARE(c.mode == hart::DisplayMode::Full, showsChecksum);
    // A command not shown in Full mode must be ShortFrame.
    if (!showsChecksum)
        QCOMPARE(c.mode, hart::DisplayMode::ShortFrame);

    // Every cell the display writes lies inside the group's grid.
    const std::vector<hart::Byte> reply(std::size_t(hart::DisplayReach(c)), 0);
    for (const auto &cell : hart::RenderReply(c, reply, int(reply.size())))
        QVERIFY2(cell.row < group->rows, qPrintable(QString("row %1").arg(cell.row)));
}

QTEST_GUILESS_MAIN(TestRequests)
#include "tst_requests.moc"
