// What the command groups of every page send: default and typed requests, rejected input, the
// closed port and each command's frame shape, one table over all commands; and the layout of the
// common-practice pages.
#include "pages_fixture.h"

#include "hart/protocol/entry.h"

#include <QObject>
#include <QTest>

#include <algorithm>
#include <vector>

using namespace pagestest;

// Data-driven Qt Test class: QTest runs each slot once per row its matching _data slot adds and
// fetches the columns by name with QFETCH. The last two slots take no data and walk the page
// tables directly.
class TestRequests : public QObject {
    Q_OBJECT

private slots:
    void request_data();
    void request();
    void rejectedInput_data();
    void rejectedInput();
    void portClosed_data();
    void portClosed();
    void frameShape_data();
    void frameShape();
    void commonPageOrder();
    void commonGroupsConsistent();
};

void TestRequests::request_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("control"); // empty: the page's start-up inputs
    QTest::addColumn<QString>("text");
    // The request column holds the exact bytes of the one write as spaced hex. The row passes only
    // if ToHex of that write matches it character for character.
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("edit1");
    QTest::addColumn<QString>("edit2");

    // Universal commands with the start-up inputs. Command 0 leaves Edit1 alone.
    QTest::newRow("C0") << 0 << "" << "" << "FF FF FF FF FF FF FF FF FF FF 02 80 00 00 82" << kEdit1 << "0";
    // From here on a frame is five FF preambles, 82, the five address bytes A6 7C 03 14 39, the
    // command, the data count, the data and a last byte. That last byte is the XOR of every byte
    // from 82 on: 82^A6^7C^03^14^39^01^00 gives 77. Full-mode groups show it in Edit1. Edit2 shows
    // 0 because nothing is received.
    QTest::newRow("C1") << 1 << "" << "" << "FF FF FF FF FF 82 A6 7C 03 14 39 01 00 77" << "77" << "0";
    QTest::newRow("C2") << 2 << "" << "" << "FF FF FF FF FF 82 A6 7C 03 14 39 02 00 74" << "74" << "0";
    QTest::newRow("C3") << 3 << "" << "" << "FF FF FF FF FF 82 A6 7C 03 14 39 03 00 75" << "75" << "0";
    // The data count is 01 and its one byte is the poll address, 00 at start-up. The checksum
    // drops from 77 to 71 accordingly.
    QTest::newRow("C6 poll address 0")
        << 6 << "" << "" << "FF FF FF FF FF 82 A6 7C 03 14 39 06 01 00 71" << "71" << "0";
    // Six data bytes (count 06) carry the tag the request is built from.
    QTest::newRow("C11 fixed tag ABCD1234")
        << 11 << "" << "" << "FF FF FF FF FF 82 A6 7C 03 14 39 0B 06 04 20 C4 C7 2C F4 84" << "84" << "0";
    QTest::newRow("C12") << 12 << "" << "" << "FF FF FF FF FF 82 A6 7C 03 14 39 0C 00 7A" << "7A" << "0";
    QTest::newRow("C13") << 13 << "" << "" << "FF FF FF FF FF 82 A6 7C 03 14 39 0D 00 7B" << "7B" << "0";
    QTest::newRow("C14") << 14 << "" << "" << "FF FF FF FF FF 82 A6 7C 03 14 39 0E 00 78" << "78" << "0";
    QTest::newRow("C15") << 15 << "" << "" << "FF FF FF FF FF 82 A6 7C 03 14 39 0F 00 79" << "79" << "0";
    QTest::newRow("C16") << 16 << "" << "" << "FF FF FF FF FF 82 A6 7C 03 14 39 10 00 66" << "66" << "0";
    // The count byte 18 announces 24 data bytes, and the message field fills all of them.
    QTest::newRow("C17 initial message")
        << 17 << "" << ""
        << "FF FF FF FF FF 82 A6 7C 03 14 39 11 18 04 20 C4 14 61 C8 C7 2C F4 D7 6D F8 0C 3C F4 "
           "D7 6D F8 10 4C F4 D7 6D F8 13"
        << "13" << "0";
    // The count byte 15 announces 21 data bytes: six of tag, twelve of descriptor and three of
    // date.
    QTest::newRow("C18 initial tag, descriptor, date")
        << 18 << "" << ""
        << "FF FF FF FF FF 82 A6 7C 03 14 39 12 15 C7 2C F4 D7 6D F8 C7 2C F4 D7 6D F8 04 20 C4 "
           "14 61 C8 08 07 74 57"
        << "57" << "0";
    // Three data bytes: 8645821 is 0x83ECBD.
    QTest::newRow("C19 initial number 8645821")
        << 19 << "" << "" << "FF FF FF FF FF 82 A6 7C 03 14 39 13 03 83 EC BD B4" << "B4" << "0";

    // Universal commands with a typed entry: Edit1 shows the request's checksum.
    const auto typed = [](const char *name, int command, const QString &control, const QString &text,
                          const QString &request) {
        // Typed rows expect Edit1 to hold the request's last two hex characters, its checksum, and
        // Edit2 to hold 0.
        QTest::newRow(name) << command << control << text << request << request.right(2) << "0";
    };
    const QString c6 = "FF FF FF FF FF 82 A6 7C 03 14 39 06 01 ";
    typed("C6 poll address 5", 6, "ComboBox2", "5", c6 + "05 74");
    // 15 is sent as 0F. Only the data byte and the checksum differ from the poll-address-5 row.
    typed("C6 poll address 15", 6, "ComboBox2", "15", c6 + "0F 7E");

    const QString c19 = "FF FF FF FF FF 82 A6 7C 03 14 39 13 03 ";
    // 123456 is 0x01E240, written most significant byte first.
    typed("C19 123456", 19, "Edit10", "123456", c19 + "01 E2 40 C5");
    typed("C19 16777215", 19, "Edit10", "16777215", c19 + "FF FF FF 99");
    // 16777216 is 0x1000000. Only the low 24 bits are sent, so all three data bytes are 00.
    typed("C19 16777216 loses bit 24", 19, "Edit10", "16777216", c19 + "00 00 00 66");
    // -1 is FFFFFFFF in 32 bits, and its low three bytes are FF FF FF. That is the same frame as
    // 16777215.
    typed("C19 -1 as two's complement", 19, "Edit10", "-1", c19 + "FF FF FF 99");
    // A $ prefix makes the text hexadecimal. $83ECBD yields the same bytes as the start-up value
    // 8645821.
    typed("C19 hex prefix accepted", 19, "Edit10", "$83ECBD", c19 + "83 EC BD B4");

    const QString c18 = "FF FF FF FF FF 82 A6 7C 03 14 39 12 15 ";
    const QString tag = "C7 2C F4 D7 6D F8 ";
    const QString descriptor = "C7 2C F4 D7 6D F8 04 20 C4 14 61 C8 ";
    // The third date byte is the year minus 1900, kept to eight bits: 1899 gives -1, sent as FF,
    // and 2156 gives 256, sent as 00.
    typed("C18 year 1899", 18, "Edit7", "1899", c18 + tag + descriptor + "08 07 FF DC");
    typed("C18 year 2156", 18, "Edit7", "2156", c18 + tag + descriptor + "08 07 00 23");
    // The month is not range-checked: 13 goes out as 0D in the second date byte.
    typed("C18 month 13", 18, "Edit8", "13", c18 + tag + descriptor + "08 0D 74 5D");
    // 0x10 is read as hexadecimal 16 and sent as 10 in the first date byte. A leading blank is
    // also accepted, as the next row shows, while rejectedInput shows a trailing one is not.
    typed("C18 day 0x10", 18, "Edit9", "0x10", c18 + tag + descriptor + "10 07 74 4F");
    typed("C18 day with leading blank", 18, "Edit9", " 8", c18 + tag + descriptor + "08 07 74 57");
    // A one-character tag still fills all six tag bytes, with zeros after the first. The checksum
    // changes to 0E.
    typed("C18 tag one character", 18, "Edit5", "A", c18 + "04 00 00 00 00 00 " + descriptor + "08 07 74 0E");
    typed("C18 tag lower case folded", 18, "Edit5", "abcd5678",
          c18 + "04 20 C4 D7 6D F8 " + descriptor + "08 07 74 A8");
    // Only the first 16 characters count. They pack to the same twelve bytes as the start-up
    // descriptor, so the frame equals the default one.
    typed("C18 descriptor past 16 characters", 18, "Edit6", "12345678ABCDEFGHIJ",
          c18 + tag + descriptor + "08 07 74 57");

    const QString c17 = "FF FF FF FF FF 82 A6 7C 03 14 39 11 18 ";
    // Twenty-one zero bytes. With the three leading bytes of each row they make the 24 bytes that
    // count 18 announces.
    const QString zeros7 = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ";
    typed("C17 lower case abcd folded", 17, "Edit4", "abcd", c17 + "04 20 C4 " + zeros7 + "9F");
    typed("C17 three characters", 17, "Edit4", "ABC", c17 + "04 20 C0 " + zeros7 + "9B");
    // Even five characters keep the field at 24 bytes, padded with zeros.
    typed("C17 five characters", 17, "Edit4", "ABCDE",
          c17 + "04 20 C4 14 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                "00 00 00 00 00 00 00 8B");
    // An empty message sends 24 zero bytes. The checksum 7F then covers only the header bytes.
    typed("C17 empty", 17, "Edit4", "", c17 + "00 00 00 " + zeros7 + "7F");
    const QString initial = "04 20 C4 14 61 C8 C7 2C F4 D7 6D F8 0C 3C F4 D7 6D F8 10 4C F4 D7 6D F8 13";
    // Text past 32 characters is dropped. What remains packs to the start-up message's bytes, so
    // the whole tail including checksum 13 matches the default row.
    typed("C17 past 32 characters", 17, "Edit4", "ABCDEFGH12345678CC345678DD345678XYZ", c17 + initial);
    typed("C17 lower-case message", 17, "Edit4", "abcdefgh12345678cc345678dd345678", c17 + initial);

    // Common-practice commands, start-up or entered inputs. Only 44 and 49 show their request's
    // checksum and the reception's length; the others leave both boxes alone.
    const QString head = "FF FF FF FF FF 82 A6 7C 03 14 39 ";

    // Silent groups leave Edit1 and Edit2 at their kEdit1/kEdit2 start values. 3.1 goes out as the
    // big-endian IEEE-754 single 40 46 66 66.
    QTest::newRow("34 default 3.1") << 34 << "" << "" << head + "22 04 40 46 66 66 56" << kEdit1 << kEdit2;
    // 19.66 as a single float is 41 9D 47 AE.
    QTest::newRow("34 19.66") << 34 << "Edit19" << "19.66" << head + "22 04 41 9D 47 AE 65" << kEdit1 << kEdit2;

    // Nine data bytes: one unit byte, then the upper and lower range values as four-byte floats.
    // The start-up values are 0C, 40.0 (42 20 00 00) and 0.0.
    QTest::newRow("35 default") << 35 << "" << "" << head + "23 09 0C 42 20 00 00 00 00 00 00 32" << kEdit1
                                << kEdit2;
    // The unit box is read as hexadecimal, so 12 sends 0x12, not twelve.
    QTest::newRow("35 unit 12 is hex") << 35 << "Edit20" << "12"
                                       << head + "23 09 12 42 20 00 00 00 00 00 00 2C" << kEdit1 << kEdit2;
    // 1FF is 0x1FF, and only its low byte FF is sent.
    QTest::newRow("35 unit 1FF low byte") << 35 << "Edit20" << "1FF"
                                          << head + "23 09 FF 42 20 00 00 00 00 00 00 C1" << kEdit1 << kEdit2;
    // Lower-case digits and leading zeros convert the same as 0C.
    QTest::newRow("35 unit lower case c") << 35 << "Edit20" << "c"
                                          << head + "23 09 0C 42 20 00 00 00 00 00 00 32" << kEdit1 << kEdit2;
    QTest::newRow("35 unit 00C") << 35 << "Edit20" << "00C"
                                 << head + "23 09 0C 42 20 00 00 00 00 00 00 32" << kEdit1 << kEdit2;
    // A typed lower value lands in the last four data bytes: -1.5 is BF C0 00 00.
    QTest::newRow("35 lower -1.5") << 35 << "Edit22" << "-1.5"
                                   << head + "23 09 0C 42 20 00 00 BF C0 00 00 4D" << kEdit1 << kEdit2;

    QTest::newRow("40 default 0.0") << 40 << "" << "" << head + "28 04 00 00 00 00 5A" << kEdit1 << kEdit2;
    // A combo picked or typed is read as float text. Item 4.0 sends 40 80 00 00.
    QTest::newRow("40 item 4.0") << 40 << "ComboBox7" << "4.0" << head + "28 04 40 80 00 00 9A" << kEdit1
                                 << kEdit2;
    QTest::newRow("40 item 20.8") << 40 << "ComboBox7" << "20.8" << head + "28 04 41 A6 66 66 BD" << kEdit1
                                  << kEdit2;
    QTest::newRow("40 typed -1.5") << 40 << "ComboBox7" << "-1.5" << head + "28 04 BF C0 00 00 25" << kEdit1
                                   << kEdit2;
    // 1e-50 is too small for a single float and becomes 0.0 without rejection, whereas 1e39 in
    // rejectedInput is refused.
    QTest::newRow("40 typed 1e-50 underflows") << 40 << "ComboBox7" << "1e-50"
                                               << head + "28 04 00 00 00 00 5A" << kEdit1 << kEdit2;

    // Commands 41 to 43 carry no data: the count is 00 and the checksum follows it.
    QTest::newRow("41") << 41 << "" << "" << head + "29 00 5F" << kEdit1 << kEdit2;
    QTest::newRow("42") << 42 << "" << "" << head + "2A 00 5C" << kEdit1 << kEdit2;
    QTest::newRow("43") << 43 << "" << "" << head + "2B 00 5D" << kEdit1 << kEdit2;

    // 44 is a Full-mode group, so Edit1 shows the request checksum 57 and Edit2 shows 0.
    QTest::newRow("44 default 0C") << 44 << "" << "" << head + "2C 01 0C 57" << "57" << "0";
    // Hexadecimal again: 20 sends 0x20.
    QTest::newRow("44 unit 20 is hex") << 44 << "Edit29" << "20" << head + "2C 01 20 7B" << "7B" << "0";
    QTest::newRow("44 unit lower case 0c") << 44 << "Edit29" << "0c" << head + "2C 01 0C 57" << "57" << "0";

    // No input is entered for 45 and 46. Their four data bytes are 4.0 and 20.0 as single floats.
    QTest::newRow("45 always 4.0") << 45 << "" << "" << head + "2D 04 40 80 00 00 9F" << kEdit1 << kEdit2;
    QTest::newRow("46 always 20.0") << 46 << "" << "" << head + "2E 04 41 A0 00 00 BD" << kEdit1 << kEdit2;

    // Enter accepts only an item text from the ComboBox8 list. The item's index is the data byte:
    // 00 for the first, 01 for the second.
    QTest::newRow("47 linear") << 47 << "ComboBox8" << "线性输出" << head + "2F 01 00 58" << kEdit1 << kEdit2;
    QTest::newRow("47 square root") << 47 << "ComboBox8" << "开方输出" << head + "2F 01 01 59" << kEdit1
                                    << kEdit2;

    // 201785 is 0x031439, sent as three bytes.
    QTest::newRow("49 default 201785") << 49 << "" << "" << head + "31 03 03 14 39 6A" << "6A" << "0";
    // 16777217 is 0x1000001. Bit 24 is dropped, leaving 00 00 01.
    QTest::newRow("49 16777217 drops bit 24") << 49 << "Edit27" << "16777217" << head + "31 03 00 00 01 45"
                                              << "45" << "0";
    QTest::newRow("49 -1") << 49 << "Edit27" << "-1" << head + "31 03 FF FF FF BB" << "BB" << "0";
    // A 0x prefix is read as hexadecimal 16.
    QTest::newRow("49 hex prefix 0x10") << 49 << "Edit27" << "0x10" << head + "31 03 00 00 10 54" << "54"
                                        << "0";

    // 59 sends one data byte, 5 at start-up.
    QTest::newRow("59 default 5") << 59 << "" << "" << head + "3B 01 05 49" << kEdit1 << kEdit2;
    QTest::newRow("59 20") << 59 << "Edit28" << "20" << head + "3B 01 14 58" << kEdit1 << kEdit2;
    // 300 is 0x12C, and only its low byte 2C is sent.
    QTest::newRow("59 300 low byte") << 59 << "Edit28" << "300" << head + "3B 01 2C 60" << kEdit1 << kEdit2;
}

// One click with no reply: exactly one request on the wire, Edit1/Edit2 as the group's display
// mode says. Command 0 alone raises RTS around its write.
void TestRequests::request()
{
    QFETCH(int, command);
    QFETCH(QString, control);
    QFETCH(QString, text);
    QFETCH(QString, request);
    QFETCH(QString, edit1);
    QFETCH(QString, edit2);

    // A fresh Bench for every row, so writes, events and edit boxes never carry over between rows.
    Bench b;
    // An empty control keeps the start-up inputs. Enter returns false when the group has no such
    // control or the list has no such item, which fails the row.
    if (!control.isEmpty())
        QVERIFY(b.Enter(command, control.toStdString(), text.toStdString()));
    // The click scripts no reply, so only the request and the header boxes are checked.
    b.Click(command);

    QCOMPARE(b.link.writes.size(), std::size_t(1));
    // The first and only write, as hex, must match the expected frame byte for byte.
    QCOMPARE(Q(testing::ToHex(b.link.writes[0])), request);
    QCOMPARE(Q(b.view.edit1), edit1);
    QCOMPARE(Q(b.view.edit2), edit2);
    using E = testing::FakeLink::Event;
    // Command 0 is expected to raise RTS before its write and drop it after. Every command then
    // ends with one Count event, and no other event may appear.
    const std::vector<E> events = command == 0 ? std::vector{E::RtsOn, E::Write, E::RtsOff, E::Count}
                                               : std::vector{E::Write, E::Count};
    QVERIFY(b.link.events == events);
}

void TestRequests::rejectedInput_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    // Decimal byte entry (day and month of C18).
    QTest::newRow("decimal byte: letter after digits")
        << 18 << "Edit9" << "12a" << "'12a' is not a valid integer value.";
    // A trailing blank is refused here even though C18's day accepts a leading blank in
    // request_data.
    QTest::newRow("decimal byte: trailing blank")
        << 18 << "Edit8" << "7 " << "'7 ' is not a valid integer value.";
    QTest::newRow("decimal byte: empty") << 18 << "Edit9" << "" << "'' is not a valid integer value.";
    // 24-bit entry (C19).
    QTest::newRow("decimal 24: beyond 32 bits")
        << 19 << "Edit10" << "4294967296" << "'4294967296' is not a valid integer value.";
    // Integer boxes refuse a decimal point even when the fraction is zero.
    QTest::newRow("decimal 24: decimal point")
        << 19 << "Edit10" << "8645821.0" << "'8645821.0' is not a valid integer value.";
    // Year entry (C18).
    QTest::newRow("year: Chinese numerals")
        << 18 << "Edit7" << "二〇一六" << "'二〇一六' is not a valid integer value.";
    QTest::newRow("year: empty") << 18 << "Edit7" << "" << "'' is not a valid integer value.";

    // Hexadecimal byte entry: the message names the text with "0x" put in front.
    QTest::newRow("hex own prefix") << 35 << "Edit20" << "0x0C" << "'0x0x0C' is not a valid integer value.";
    // A leading blank, accepted in decimal boxes, fails here because it ends up after the 0x.
    QTest::newRow("hex leading blank") << 35 << "Edit20" << " 0C" << "'0x 0C' is not a valid integer value.";
    QTest::newRow("hex empty") << 35 << "Edit20" << "" << "'0x' is not a valid integer value.";
    QTest::newRow("hex letter beyond F") << 35 << "Edit20" << "G1" << "'0xG1' is not a valid integer value.";
    QTest::newRow("hex dollar prefix") << 44 << "Edit29" << "$0C" << "'0x$0C' is not a valid integer value.";
    // A sign is refused once it follows the 0x.
    QTest::newRow("hex sign") << 44 << "Edit29" << "-1" << "'0x-1' is not a valid integer value.";
    // 0x123456789 needs more than 32 bits.
    QTest::newRow("hex nine digits") << 44 << "Edit29" << "123456789"
                                     << "'0x123456789' is not a valid integer value.";
    QTest::newRow("hex empty 44") << 44 << "Edit29" << "" << "'0x' is not a valid integer value.";

    // Float entry.
    QTest::newRow("float empty") << 34 << "Edit19" << "" << "'' is not a valid floating point value.";
    QTest::newRow("float letters") << 34 << "Edit19" << "abc" << "'abc' is not a valid floating point value.";
    // 1e39 exceeds the largest single float, about 3.4e38, so it is refused rather than turned
    // into infinity.
    QTest::newRow("float beyond single") << 34 << "Edit19" << "1e39"
                                         << "'1e39' is not a valid floating point value.";
    QTest::newRow("float upper after unit") << 35 << "Edit21" << "1e39"
                                            << "'1e39' is not a valid floating point value.";
    QTest::newRow("float lower, last field") << 35 << "Edit22" << "abc"
                                             << "'abc' is not a valid floating point value.";
    QTest::newRow("float combo empty") << 40 << "ComboBox7" << "" << "'' is not a valid floating point value.";
    // The same limit applies on the negative side and in a combo's typed text.
    QTest::newRow("float combo beyond single") << 40 << "ComboBox7" << "-1e39"
                                               << "'-1e39' is not a valid floating point value.";

    // Decimal integer entry.
    QTest::newRow("decimal point") << 49 << "Edit27" << "1.5" << "'1.5' is not a valid integer value.";
    // 2147483648 is 2^31, one past the largest 32-bit signed value.
    QTest::newRow("decimal beyond int32") << 49 << "Edit27" << "2147483648"
                                          << "'2147483648' is not a valid integer value.";
    QTest::newRow("decimal empty") << 49 << "Edit27" << "" << "'' is not a valid integer value.";
    QTest::newRow("decimal point 59") << 59 << "Edit28" << "1.5" << "'1.5' is not a valid integer value.";
    QTest::newRow("decimal beyond int32 59") << 59 << "Edit28" << "2147483648"
                                             << "'2147483648' is not a valid integer value.";
    QTest::newRow("decimal trailing letter") << 59 << "Edit28" << "12a" << "'12a' is not a valid integer value.";
    QTest::newRow("decimal trailing blank") << 59 << "Edit28" << "5 " << "'5 ' is not a valid integer value.";
}

// Input that does not convert raises its message before anything is sent: the grid an earlier
// reply filled, Edit1 and Edit2 stay as they were.
void TestRequests::rejectedInput()
{
    QFETCH(int, command);
    QFETCH(QString, control);
    QFETCH(QString, text);
    QFETCH(QString, message);

    // A fresh Bench, so the counts taken below start from this test's first click only.
    Bench b;
    // A first click leaves a reply on the grid.
    b.Click(command, Reception(QString("86 A6 7C 03 14 39 %1 02 00 00 00").arg(command, 2, 16, QChar('0'))));
    const auto grid = b.Grid(command);
    QVERIFY(!grid.empty());
    // Full-mode groups wrote Edit1 and Edit2 on the first click. Resetting them lets the final
    // checks expect kEdit1/kEdit2.
    b.ResetHeaderBoxes();
    // Snapshots of writes and clears taken after the first click, so the second click must add
    // none.
    const std::size_t writes = b.link.writes.size();
    const int clears = b.view.clears;

    QVERIFY(b.Enter(command, control.toStdString(), text.toStdString()));
    QString raised;
    try {
        // A reply is scripted for the second click. A request sent by mistake would therefore show
        // up as an extra write and a grid change.
        b.Click(command, testing::ParseHex("FF FF FF FF FF 86 A6 7C 03 14 39 22 02 00 00 00"));
    } catch (const hart::ConversionError &error) {
        raised = QString::fromUtf8(error.what());
    }

    QCOMPARE(raised, message);
    QCOMPARE(b.link.writes.size(), writes);
    QCOMPARE(b.view.clears, clears);
    // The grid must still equal the one the first click left.
    QVERIFY(b.Grid(command) == grid);
    QCOMPARE(Q(b.view.edit1), kEdit1);
    QCOMPARE(Q(b.view.edit2), kEdit2);
}

void TestRequests::portClosed_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("reception");
    QTest::addColumn<QString>("shown"); // row 0's value before the click, or empty for a blank grid

    // Universal rows start from a blank grid.
    for (int number : kUniversal)
        QTest::addRow("C%d", number) << number << "FF FF FF FF FF 86 A6 7C 03 14 39 01 02 00 00 00" << "";
    // Common rows first put 86 into row 0's value cell, so a closed port must leave that cell as
    // well.
    for (int number : kCommon)
        QTest::addRow("%d", number) << number << "FF FF FF FF FF 86 A6 7C 03 14 39 22 02 00 00 00" << "86";
}

// With the port closed a click does nothing at all.
void TestRequests::portClosed()
{
    QFETCH(int, command);
    QFETCH(QString, reception);
    QFETCH(QString, shown);

    Bench b;
    // With the link inactive, the click must neither write nor read.
    b.link.active = false;
    if (!shown.isEmpty())
        b.view.SetCell(Bench::GridName(command), 1, 0, shown.toStdString());
    // A full copy of every grid, compared after the click.
    const auto before = b.view.grids;
    b.Click(command, testing::ParseHex(reception.toStdString()));

    QVERIFY(b.link.writes.empty());
    QVERIFY(b.link.events.empty());
    QCOMPARE(Q(b.view.edit1), kEdit1);
    QCOMPARE(Q(b.view.edit2), kEdit2);
    QVERIFY(b.view.grids == before);
    QCOMPARE(b.view.clears, 0);
    // The scripted reception must never reach the HART buffer, which stays all zeros.
    QVERIFY(std::all_of(b.buffer.bytes.begin(), b.buffer.bytes.end(), [](auto x) { return x == 0; }));
}

void TestRequests::frameShape_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("dataCount");
    // For long frames the length is 14 plus the data count: five preambles, 82, five address
    // bytes, command, count and checksum. C17 gives 14 + 24 = 38.
    QTest::addColumn<int>("length");
    QTest::addColumn<hart::FrameForm>("form");
    QTest::addColumn<hart::DisplayMode>("mode");
    QTest::addColumn<hart::GridPolicy>("policy");

    using F = hart::FrameForm;
    using D = hart::DisplayMode;
    using G = hart::GridPolicy;
    // C0 is a short frame: ten preambles plus five bytes make 15.
    QTest::newRow("C0") << 0 << "Button3" << 0 << 15 << F::ShortCommand0 << D::ShortFrame << G::Keep;
    QTest::newRow("C1") << 1 << "Button13" << 0 << 14 << F::Long << D::Full << G::Keep;
    QTest::newRow("C2") << 2 << "Button4" << 0 << 14 << F::Long << D::Full << G::Keep;
    QTest::newRow("C3") << 3 << "Button28" << 0 << 14 << F::Long << D::Full << G::Keep;
    QTest::newRow("C6") << 6 << "Button5" << 1 << 15 << F::Long << D::Full << G::Keep;
    // From C11 on every group empties its grid after a reception, while C0 to C6 keep theirs.
    QTest::newRow("C11") << 11 << "Button6" << 6 << 20 << F::Long << D::Full << G::EmptyAfterReception;
    QTest::newRow("C12") << 12 << "Button14" << 0 << 14 << F::Long << D::Full << G::EmptyAfterReception;
    QTest::newRow("C13") << 13 << "Button15" << 0 << 14 << F::Long << D::Full << G::EmptyAfterReception;
    QTest::newRow("C14") << 14 << "Button29" << 0 << 14 << F::Long << D::Full << G::EmptyAfterReception;
    QTest::newRow("C15") << 15 << "Button30" << 0 << 14 << F::Long << D::Full << G::EmptyAfterReception;
    QTest::newRow("C16") << 16 << "Button31" << 0 << 14 << F::Long << D::Full << G::EmptyAfterReception;
    QTest::newRow("C17") << 17 << "Button32" << 24 << 38 << F::Long << D::Full << G::EmptyAfterReception;
    QTest::newRow("C18") << 18 << "Button7" << 21 << 35 << F::Long << D::Full << G::EmptyAfterReception;
    QTest::newRow("C19") << 19 << "Button8" << 3 << 17 << F::Long << D::Full << G::EmptyAfterReception;

    // Among the common commands only 44 and 49 are Full. These are the two whose Edit1 and Edit2
    // change in request_data.
    QTest::newRow("34") << 34 << "Button19" << 4 << 18 << F::Long << D::Silent << G::EmptyAfterReception;
    QTest::newRow("35") << 35 << "Button20" << 9 << 23 << F::Long << D::Silent << G::EmptyAfterReception;
    QTest::newRow("40") << 40 << "Button23" << 4 << 18 << F::Long << D::Silent << G::EmptyAfterReception;
    QTest::newRow("41") << 41 << "Button24" << 0 << 14 << F::Long << D::Silent << G::EmptyAfterReception;
    QTest::newRow("42") << 42 << "Button25" << 0 << 14 << F::Long << D::Silent << G::EmptyAfterReception;
    QTest::newRow("43") << 43 << "Button26" << 0 << 14 << F::Long << D::Silent << G::EmptyAfterReception;
    QTest::newRow("44") << 44 << "Button38" << 1 << 15 << F::Long << D::Full << G::EmptyAfterReception;
    QTest::newRow("45") << 45 << "Button27" << 4 << 18 << F::Long << D::Silent << G::EmptyAfterReception;
    QTest::newRow("46") << 46 << "Button34" << 4 << 18 << F::Long << D::Silent << G::EmptyAfterReception;
    QTest::newRow("47") << 47 << "Button35" << 1 << 15 << F::Long << D::Silent << G::EmptyAfterReception;
    QTest::newRow("49") << 49 << "Button36" << 3 << 17 << F::Long << D::Full << G::EmptyAfterReception;
    QTest::newRow("59") << 59 << "Button37" << 1 << 15 << F::Long << D::Silent << G::EmptyAfterReception;
}

void TestRequests::frameShape()
{
    QFETCH(int, command);
    QFETCH(QString, button);
    QFETCH(int, dataCount);
    QFETCH(int, length);
    QFETCH(hart::FrameForm, form);
    QFETCH(hart::DisplayMode, mode);
    QFETCH(hart::GridPolicy, policy);

    // A missing group fails here, before any dereference.
    const pages::Group *group = pages::FindGroup(command);
    QVERIFY(group);
    QVERIFY(group->command);
    const hart::Command &c = *group->command;
    QCOMPARE(c.number, command);
    QCOMPARE(c.form, form);
    // The button name must agree between the command and its group, and so must the grid name.
    QCOMPARE(Q(c.button), button);
    QCOMPARE(Q(group->button), button);
    QCOMPARE(Q(group->grid), Q(c.grid));
    QCOMPARE(c.dataCount(), dataCount);
    QCOMPARE(c.frameLength(), std::size_t(length));
    QCOMPARE(c.mode, mode);
    QCOMPARE(c.policy, policy);

    // Every cell the display writes lies inside the group's grid.
    const std::vector<hart::Byte> reply(std::size_t(hart::DisplayReach(c)), 0);
    for (const auto &cell : hart::RenderReply(c, reply, int(reply.size())))
        QVERIFY2(cell.row < group->rows, qPrintable(QString("row %1").arg(cell.row)));
}

void TestRequests::commonPageOrder()
{
    // A group without a command maps to -1, so a mismatch shows where it sits.
    const auto numbers = [](const pages::Page &page) {
        QList<int> out;
        for (const auto &group : page.groups)
            out << (group.command ? group.command->number : -1);
        return out;
    };
    // The QList comparison checks the order of groups, not just their set.
    QCOMPARE(numbers(pages::kTabSheet7), (QList<int>{34, 35, 40, 41, 42, 43}));
    QCOMPARE(numbers(pages::kTabSheet9), (QList<int>{44, 45, 46, 47, 49, 59}));
    QCOMPARE(Q(pages::kTabSheet7.caption), QStringLiteral("34 35 40 41 42 43"));
    QCOMPARE(Q(pages::kTabSheet9.caption), QStringLiteral("44 45 46 47 49"));
}

// Every input a request reads sits in its group with a matching kind, every up-down has its edit
// box there, and every row the display writes exists in the grid.
void TestRequests::commonGroupsConsistent()
{
    for (const pages::Page *page : {&pages::kTabSheet7, &pages::kTabSheet9}) {
        for (const auto &group : page->groups) {
            // The group name is copied into a QByteArray so QVERIFY2 gets a null-terminated text.
            const QByteArray name(group.name.data(), qsizetype(group.name.size()));
            const char *where = name.constData();
            QVERIFY2(group.command, where);
            for (const auto &field : group.command->request) {
                // Constant fields read no control, so they need none in the group.
                if (field.entry == hart::Entry::Constant)
                    continue;
                const pages::Control *c = FindControl(group, field.control);
                QVERIFY2(c, (name + " lacks " + QByteArray(field.control.data(), qsizetype(field.control.size())))
                                .constData());
                // An item-index field needs a drop-down list. Every other read field needs an edit
                // box or an editable combo.
                if (field.entry == hart::Entry::ItemIndex)
                    QVERIFY2(c->kind == pages::Kind::ComboList, where);
                else
                    QVERIFY2(c->kind == pages::Kind::Edit || c->kind == pages::Kind::ComboEdit, where);
                // Every control a request reads must also be tinted.
                QVERIFY2(c->tinted, where);
            }
            for (const auto &c : group.controls) {
                if (c.kind != pages::Kind::UpDown)
                    continue;
                // An up-down is valid only with an Edit buddy in the same group and a minimum no
                // greater than its maximum.
                const pages::Control *buddy = FindControl(group, c.buddy);
                QVERIFY2(buddy && buddy->kind == pages::Kind::Edit, where);
                QVERIFY2(c.minimum <= c.maximum, where);
            }
            // The highest row written is the larger of the last hex row, each label's last row and
            // each combined row. A label at row 10 with run 4 reaches row 13, and a run of 0
            // counts as 1.
            int last = group.command->hexRows - 1;
            for (const auto &label : group.command->labels)
                last = std::max(last, label.row + std::max(label.run, 1) - 1);
            for (const auto &row : group.command->combined)
                last = std::max(last, row.row);
            QVERIFY2(last < group.rows, where);
        }
    }
}

// The test application needs no GUI: a core application runs every slot.
QTEST_GUILESS_MAIN(TestRequests)
#include "tst_requests.moc"
