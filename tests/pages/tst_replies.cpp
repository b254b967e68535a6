// What the command groups of every page show: whether a grid keeps or loses its rows when no
// reply is found (one table over all commands), the rows of a found reply and the bytes left
// behind an error reply.
#include "pages_fixture.h"

#include <QObject>
#include <QStringList>
#include <QTest>

using namespace pagestest;

namespace {

// An error reply (byte count 2, no data) for the command, without preambles.
QString ErrorReply(int command)
{
    // The head is the frame up to the checksum: short frame 06 80 00 for command 0, otherwise the
    // long frame with address A6 7C 03 14 39 and the command byte, then byte count 02, response
    // code 40 and status 00, so no data follows.
    const testing::Bytes head = command == 0
        ? testing::ParseHex("06 80 00 02 40 00")
        : testing::ParseHex("86 A6 7C 03 14 39 " + hart::Hex2(hart::Byte(command)) + " 02 40 00");
    // The checksum is the XOR of every head byte. For command 1: 86^A6=20, ^7C=5C, ^03=5F, ^14=4B,
    // ^39=72, ^01=73, ^02=71, ^40=31, ^00=31, which is the "31" the C1 row of the stale-byte table
    // expects in row 10.
    hart::Byte sum = 0;
    for (auto b : head)
        sum ^= b;
    // Returned without preambles; callers add them through Reception, and
    // errorReplyShowsStaleBytes also parses this text to know how many rows it covers.
    return Q(testing::ToHex(head) + " " + hart::Hex2(sum));
}

// Checks only the rows listed, both columns of each; rows not in the list are not looked at, so
// one table row can pin a few cells of interest.
void CompareRows(const Bench &b, int command, const Rows &rows)
{
    for (const Row &row : rows) {
        // The row number prefixes each failure message so a mismatch names its row and shows what
        // the grid held.
        const QByteArray where = QByteArray("row ") + QByteArray::number(row.row);
        QVERIFY2(Q(b.Cell(command, 0, row.row)) == row.label,
                 where + " label: " + QByteArray::fromStdString(b.Cell(command, 0, row.row)));
        QVERIFY2(Q(b.Cell(command, 1, row.row)) == row.value,
                 where + " value: " + QByteArray::fromStdString(b.Cell(command, 1, row.row)));
    }
}

// The header rows of a long reply, in grid order.
const QStringList kHeaderLabels = {
    "长帧定界符", "长帧地址-1", "长帧地址-2", "长帧地址-3", "长帧地址-4",
    "长帧地址-5", "命令号",     "数据长度",   "响应码",     "设备状态码",
};

} // namespace

// Each test slot reads its rows from the matching _data slot, which QtTest runs first to build one
// named case per addRow or newRow.
class TestReplies : public QObject {
    Q_OBJECT

private slots:
    void noReply_data();
    void noReply();
    void shownRows_data();
    void shownRows();
    void errorReplyShowsStaleBytes_data();
    void errorReplyShowsStaleBytes();
    void commonReply_data();
    void commonReply();
};

void TestReplies::noReply_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("reception");
    // True means the grid, including the extra "old" cell, must be unchanged and not cleared;
    // false means one clear and no cells left.
    QTest::addColumn<bool>("keeps"); // the grid keeps the earlier reply's rows, or is emptied
    QTest::addColumn<QString>("edit1");
    QTest::addColumn<QString>("edit2");

    // Silence. The universal groups of the first page keep their rows; every other group is
    // emptied. Edit1 shows the request's checksum and Edit2 the reception's length where the group
    // shows them (command 0 writes Edit2 only).
    const QList<QPair<int, QString>> universalEdit1 = {
        {0, kEdit1}, {1, "77"},  {2, "74"},  {3, "75"},  {6, "71"},  {11, "84"}, {12, "7A"},
        {13, "7B"},  {14, "78"}, {15, "79"}, {16, "66"}, {17, "13"}, {18, "57"}, {19, "B4"}};
    // Among the universal groups, only commands 0, 1, 2, 3 and 6 keep their rows, which is what
    // number <= 6 picks out of this list. Command 0 leaves Edit1 as kEdit1, and each group writes
    // Edit2 as "0", the length of the empty reception.
    for (const auto &[number, edit1] : universalEdit1)
        QTest::addRow("C%d silence", number) << number << QString() << (number <= 6) << edit1 << "0";
    // Of the common-practice groups only 44 and 49 write the header boxes, with their request
    // checksum in Edit1 and "0" in Edit2. Every other common group leaves both boxes at
    // "prev1"/"prev2" and is emptied.
    for (int number : kCommon) {
        const bool full = number == 44 || number == 49;
        QTest::addRow("%d silence", number)
            << number << QString() << false << (full ? (number == 44 ? "57" : "6A") : kEdit1)
            << (full ? "0" : kEdit2);
    }

    // Receptions in which the scan finds nothing.
    QTest::newRow("C1 ends in FF FF") << 1 << "86 00 FF FF" << true << "77" << "4";
    // A complete C3 reply behind only two FF bytes still counts as no reply; Edit2 shows its 13
    // bytes and the grid keeps its rows.
    QTest::newRow("C3 two preambles at the start")
        << 3 << "FF FF 86 A6 7C 03 14 39 03 02 40 00 00" << true << "75" << "13";
    // The same noise as the C1 case, but C14 is not one of the groups that keep their rows, so its
    // grid is emptied.
    QTest::newRow("C14 ends in FF FF") << 14 << "86 00 FF FF" << false << "78" << "4";
    QTest::newRow("C19 three bytes") << 19 << "00 FF FF" << false << "B4" << "3";
    // Bytes ending in FF FF hold no reply start.
    QTest::newRow("44 noise") << 44 << "86 00 FF FF" << false << "57" << "4";
    // Group 47 neither keeps its rows nor touches the header boxes, so both still read as before
    // the click.
    QTest::newRow("47 noise") << 47 << "86 00 FF FF" << false << kEdit1 << kEdit2;
    // As with C3, a reply behind two preambles is not found; group 49 empties its grid but still
    // writes both boxes.
    QTest::newRow("49 two preambles at the very start")
        << 49 << "FF FF 86 A6 7C 03 14 39 31 02 00 00 41" << false << "6A" << "13";
}

// A click whose reception holds no reply, after one that filled the grid: the request goes out,
// and the grid keeps or loses every row (a cell past the earlier reply's rows included) as the
// group's policy says.
void TestReplies::noReply()
{
    QFETCH(int, command);
    QFETCH(QString, reception);
    QFETCH(bool, keeps);
    QFETCH(QString, edit1);
    QFETCH(QString, edit2);

    // The first click fills the grid from a long reply so there is something to keep or lose.
    Bench b;
    b.Click(command, LongReception(command));
    // "old" goes in the group's last row, past what the earlier reply wrote, so a partial clear or
    // a rewrite of only the reply's rows would be caught.
    b.view.SetCell(Bench::GridName(command), 1, Bench::Group(command).rows - 1, "old");
    const auto shown = b.Grid(command);
    QVERIFY(!shown.empty());
    // The first click may have written the header boxes; resetting them means a group that writes
    // neither box on the second click must still show "prev1"/"prev2".
    b.ResetHeaderBoxes();
    // The write and clear counts are taken after the first click so only the second click's
    // effects are compared.
    const std::size_t writes = b.link.writes.size();
    const int clears = b.view.clears;

    b.Click(command, testing::ParseHex(reception.toStdString()));

    // Exactly one request goes out even when nothing usable comes back.
    QCOMPARE(b.link.writes.size(), writes + 1);
    QCOMPARE(Q(b.view.edit1), edit1);
    QCOMPARE(Q(b.view.edit2), edit2);
    if (keeps) {
        // A kept grid must match cell for cell, the "old" cell included, and must not have been
        // cleared.
        QVERIFY(b.Grid(command) == shown);
        QCOMPARE(b.view.clears, clears);
    } else {
        // A lost grid must be empty after exactly one clear, so the "old" cell past the reply's
        // rows is gone as well.
        QVERIFY(b.Grid(command).empty());
        QCOMPARE(b.view.clears, clears + 1);
    }
}

void TestReplies::shownRows_data()
{
    QTest::addColumn<int>("command");
    // The test adds the five FF preambles itself, so byte r of this text is what hex row r should
    // show.
    QTest::addColumn<QString>("reply"); // received after five preambles
    QTest::addColumn<Rows>("rows");

    const QString identity = "FE 66 7C 05 05 01 01 01 00 03 14 39";
    // Command 0 derives the long address: byte 1 is the manufacturer byte with its top two bits
    // replaced by 10, so 66 gives A6; rows 21 to 24 repeat device type 7C and the three serial
    // bytes 03 14 39.
    QTest::newRow("C0 long address from identity")
        << 0 << "06 80 00 0E 00 00 " + identity + " 43"
        << Rows{{0, "短帧定界符", "06"}, {1, "短帧地址", "80"}, {5, "设备状态码", "00"},
                {6, "固定值", "FE"}, {7, "制造商唯一标识ID", "66"}, {8, "制造商设备类型", "7C"},
                {13, "硬件版本号/", "01"}, {14, "设备标志", "00"}, {15, "出厂ID-1", "03"},
                {17, "出厂ID-3", "39"}, {18, "校验码", "43"}, {19, "", ""},
                {20, "组合->长帧地址-1", "A6"}, {21, "组合->长帧地址-2", "7C"},
                {22, "组合->长帧地址-3", "03"}, {23, "组合->长帧地址-4", "14"},
                {24, "组合->长帧地址-5", "39"}, {25, "", ""}};
    // The manufacturer byte's top two bits do not matter: E6 and 26 both give A6 in the first
    // long-address row, as 66 does.
    QTest::newRow("C0 manufacturer E6")
        << 0 << "06 80 00 0E 00 00 FE E6 7C 05 05 01 01 01 00 03 14 39 C3"
        << Rows{{7, "制造商唯一标识ID", "E6"}, {20, "组合->长帧地址-1", "A6"}};
    QTest::newRow("C0 manufacturer 26")
        << 0 << "06 80 00 0E 00 00 FE 26 7C 05 05 01 01 01 00 03 14 39 03"
        << Rows{{7, "制造商唯一标识ID", "26"}, {20, "组合->长帧地址-1", "A6"}};

    // The four value bytes 41 9D 47 AE are read as a big-endian IEEE 754 float and shown with
    // three decimals as 19.660.
    QTest::newRow("C1 PV 19.660")
        << 1 << "86 A6 7C 03 14 39 01 07 00 00 0C 41 9D 47 AE 4D"
        << Rows{{0, "长帧定界符", "86"}, {1, "长帧地址-1", "A6"}, {5, "长帧地址-5", "39"},
                {6, "命令号", "01"}, {7, "数据长度", "07"}, {8, "响应码", "00"},
                {9, "设备状态码", "00"}, {10, "PV单位代码", "0C"}, {11, "PV变量值-1", "41"},
                {14, "PV变量值-4", "AE"}, {15, "校验码", "4D"}, {16, "", ""},
                {17, "组合->PV单位代码", "0C"}, {18, "组合->PV变量值", "19.660"}, {19, "", ""}};
    // 41 40 00 00 is 12.0 and 42 C8 00 00 is 100.0 as IEEE 754 floats, giving the current and
    // percent rows.
    QTest::newRow("C2 12.000 mA, 100.000 %")
        << 2 << "86 A6 7C 03 14 39 02 0A 00 00 41 40 00 00 42 C8 00 00 F1"
        << Rows{{10, "PV电流值-1", "41"}, {13, "PV电流值-4", "00"}, {14, "PV百分比-1", "42"},
                {17, "PV百分比-4", "00"}, {18, "校验码", "F1"}, {19, "", ""},
                {20, "组合->PV电流值", "12.000"}, {21, "组合->PV百分比(%)", "100.000"}, {22, "", ""}};
    // Only the PV part of the 26 data bytes gets combined rows; the hex rows still show every byte
    // up to hexRows.
    QTest::newRow("C3 with further variables not shown")
        << 3
        << "86 A6 7C 03 14 39 03 1A 00 00 41 40 00 00 0C 41 9D 47 AE 20 3F 80 00 00 21 00 00 00 "
           "00 22 00 00 00 00 CF"
        << Rows{{10, "PV电流值-1", "41"}, {14, "PV单位代码", "0C"}, {15, "PV值-1", "41"},
                {18, "PV值-4", "AE"}, {19, "校验码", "20"}, {20, "", ""},
                {21, "组合->PV电流值", "12.000"}, {22, "组合->PV单位代码", "0C"},
                {23, "组合->PV数值", "19.660"}, {24, "", ""}};
    // The byte after the checksum still gets a hex row, with an empty label, in row 12.
    QTest::newRow("C6 poll address 05, byte after checksum")
        << 6 << "86 A6 7C 03 14 39 06 03 00 00 05 72 5A"
        << Rows{{6, "命令号", "06"}, {10, "新轮询地址", "05"}, {11, "校验码", "72"}, {12, "", "5A"},
                {13, "组合->新轮询地址", "05"}, {14, "", ""}};

    // C11 has no combined values; row 24 carries only a label and an empty value.
    QTest::newRow("C11 identity, note row")
        << 11 << "86 A6 7C 03 14 39 0B 0E 00 00 " + identity + " BC"
        << Rows{{10, "固定值", "FE"}, {11, "制造商唯一标识ID", "66"}, {12, "制造商设备类型", "7C"},
                {13, "前导符个数", "05"}, {14, "通用命令版本号", "05"}, {15, "设备版本", "01"},
                {16, "软件版本号", "01"}, {17, "硬件版本号/", "01"}, {18, "设备标志", "00"},
                {19, "出厂ID-1", "03"}, {21, "出厂ID-3", "39"}, {22, "校验码", "BC"}, {23, "", ""},
                {24, "数据内容同C0", ""}, {25, "", ""}};

    // 24 message bytes hold 32 six-bit characters; the combined rows show them eight per row over
    // rows 36 to 39.
    const QString message = "04 20 C4 14 61 C8 C7 2C F4 D7 6D F8 0C 3C F4 D7 6D F8 10 4C F4 D7 6D F8";
    const Rows messageRows{{10, "Message消息-1", "04"}, {33, "Message消息-24", "F8"},
                           {35, "", ""}, {36, "组合->Message消息", "ABCDEFGH"},
                           {37, "(32个字符)", "12345678"}, {38, "", "CC345678"},
                           {39, "", "DD345678"}, {40, "", ""}};
    QTest::newRow("C12 message") << 12 << "86 A6 7C 03 14 39 0C 1A 00 00 " + message + " 08"
                                 << messageRows + Rows{{34, "校验码", "08"}};
    QTest::newRow("C17 message") << 17 << "86 A6 7C 03 14 39 11 1A 00 00 " + message + " 15"
                                 << messageRows + Rows{{34, "校验码", "15"}};

    const QString tagAndDescriptor = "C7 2C F4 D7 6D F8 C7 2C F4 D7 6D F8 04 20 C4 14 61 C8";
    const Rows tagRows{{10, "TAG标识-1", "C7"}, {15, "TAG标识-6", "F8"}, {16, "描述符-1", "C7"},
                       {27, "描述符-12", "C8"}, {32, "", ""}, {33, "组合->TAG标识", "12345678"},
                       {34, "(8个字符)", ""}, {35, "组合->描述符", "12345678"},
                       {36, "(16个字符)", "ABCDEFGH"}, {40, "", ""}};
    // The date bytes are day 08, month 07 and year 74. The year is shown as 1900 plus the byte, so
    // 0x74 = 116 gives 2016.
    QTest::newRow("C13 tag, descriptor, date")
        << 13 << "86 A6 7C 03 14 39 0D 17 00 00 " + tagAndDescriptor + " 08 07 74 4E"
        << tagRows + Rows{{28, "日", "08"}, {29, "月", "07"}, {30, "年", "74"}, {31, "校验码", "4E"},
                          {37, "组合->年", "2016"}, {38, "组合->月", "7"}, {39, "组合->日", "8"}};
    // Year byte 00 gives the low end, 1900.
    QTest::newRow("C13 year byte 00")
        << 13 << "86 A6 7C 03 14 39 0D 17 00 00 " + tagAndDescriptor + " 01 01 00 35"
        << Rows{{37, "组合->年", "1900"}, {38, "组合->月", "1"}, {39, "组合->日", "1"}};
    QTest::newRow("C18 tag, descriptor, date")
        << 18 << "86 A6 7C 03 14 39 12 17 00 00 " + tagAndDescriptor + " 08 07 74 51"
        << tagRows + Rows{{31, "校验码", "51"}, {37, "组合->年", "2016"}, {38, "组合->月", "7"},
                          {39, "组合->日", "8"}};
    // Year byte FF = 255 gives 2155, the top of the range; day 1F and month 0C show as 31 and 12.
    QTest::newRow("C18 year byte FF")
        << 18 << "86 A6 7C 03 14 39 12 17 00 00 " + tagAndDescriptor + " 1F 0C FF C6"
        << Rows{{37, "组合->年", "2155"}, {38, "组合->月", "12"}, {39, "组合->日", "31"}};

    // The three serial bytes 01 02 03 form one big-endian number, 0x010203 = 66051. The limits 42
    // C8 00 00 and C2 C8 00 00 read as 100.0 and -100.0.
    QTest::newRow("C14 sensor information")
        << 14
        << "86 A6 7C 03 14 39 0E 12 00 00 01 02 03 05 42 C8 00 00 C2 C8 00 00 00 00 00 00 EB"
        << Rows{{10, "传感器序列号-1", "01"}, {12, "传感器序列号-3", "03"}, {13, "PV单位代码", "05"},
                {14, "传感器上限值-1", "42"}, {17, "传感器上限值-4", "00"},
                {18, "传感器下限值-1", "C2"}, {21, "传感器下限值-4", "00"},
                {22, "传感器最小量程-1", "00"}, {25, "传感器最小量程-4", "00"}, {26, "校验码", "EB"},
                {27, "", ""}, {28, "组合->传感器序列号", "66051"}, {29, "组合->PV单位代码", "05"},
                {30, "组合->传感器上限值", "100.000"}, {31, "组合->传感器下限值", "-100.000"},
                {32, "组合->传感器最小量程", "0.000"}, {33, "", ""}};
    // FF FF FF gives the largest serial, 16777215, and the unit byte is shown as it is, not looked
    // up.
    QTest::newRow("C14 serial FF FF FF, unit 3A")
        << 14
        << "86 A6 7C 03 14 39 0E 12 00 00 FF FF FF 3A 42 C8 00 00 C2 C8 00 00 00 00 00 00 2B"
        << Rows{{13, "PV单位代码", "3A"}, {28, "组合->传感器序列号", "16777215"},
                {29, "组合->PV单位代码", "3A"}};

    // %1 is the output-characteristic byte, %2 the write-protect byte and %3 the checksum. The
    // range limits read as 100.0 and 0.0 and the damping 3F 00 00 00 as 0.5.
    const QString c15 = "86 A6 7C 03 14 39 0F 13 00 00 00 %1 0C 42 C8 00 00 00 00 00 00 3F 00 00 00 %2 FA %3";
    QTest::newRow("C15 linear, not protected")
        << 15 << c15.arg("00", "00", "2D")
        << Rows{{10, "PV告警选择码", "00"}, {11, "PV输出特性", "00"}, {12, "PV单位代码", "0C"},
                {13, "PV量程上限值-1", "42"}, {16, "PV量程上限值-4", "00"},
                {17, "PV量程下限值-1", "00"}, {20, "PV量程下限值-4", "00"}, {21, "PV阻尼值-1", "3F"},
                {24, "PV阻尼值-4", "00"}, {25, "写保护", "00"}, {26, "//未知", "FA"},
                {27, "校验码", "2D"}, {28, "", ""}, {29, "组合->告警选择码", "00"},
                {30, "组合->输出特性", "线性"}, {31, "组合->PV单位代码", "0C"},
                {32, "组合->PV量程上限", "100.000"}, {33, "组合->PV量程下限", "0.000"},
                {34, "组合->PV量程阻尼", "0.500"}, {35, "组合->写保护", "没写保护"}, {36, "", ""}};
    // Only byte 00 gives the linear and not-protected texts; 01, 02 and FF all show the
    // square-root and protected texts.
    QTest::newRow("C15 01: square root, protected")
        << 15 << c15.arg("01", "01", "2D")
        << Rows{{30, "组合->输出特性", "开方"}, {35, "组合->写保护", "写保护"}};
    QTest::newRow("C15 02 and FF")
        << 15 << c15.arg("02", "FF", "D0")
        << Rows{{30, "组合->输出特性", "开方"}, {35, "组合->写保护", "写保护"}};
    QTest::newRow("C15 FF and 02")
        << 15 << c15.arg("FF", "02", "D0")
        << Rows{{30, "组合->输出特性", "开方"}, {35, "组合->写保护", "写保护"}};

    // The assembly number is three big-endian bytes: 0x83ECBD = 131·65536 + 236·256 + 189 =
    // 8645821.
    const Rows assemblyRows{{10, "装配号-1", "83"}, {12, "装配号-3", "BD"}, {14, "", ""},
                            {15, "组合->装配号", "8645821"}, {16, "", ""}};
    QTest::newRow("C16 assembly number") << 16 << "86 A6 7C 03 14 39 10 05 00 00 83 EC BD B5"
                                         << assemblyRows + Rows{{13, "校验码", "B5"}};
    QTest::newRow("C19 assembly number") << 19 << "86 A6 7C 03 14 39 13 05 00 00 83 EC BD B6"
                                         << assemblyRows + Rows{{13, "校验码", "B6"}};
}

void TestReplies::shownRows()
{
    QFETCH(int, command);
    QFETCH(QString, reply);
    QFETCH(Rows, rows);

    Bench b;
    const testing::Bytes reception = Reception(reply);
    b.Click(command, reception);

    // Edit2 counts the whole reception, preambles included, e.g. 5 + 16 = 21 for the C1 reply.
    QCOMPARE(Q(b.view.edit2), QString::number(reception.size()));
    CompareRows(b, command, rows);
    // Every hex row shows its reply byte.
    const testing::Bytes bytes = testing::ParseHex(reply.toStdString());
    // Rows past the reply's last byte are skipped; up to hexRows, every row must show its byte as
    // two hex digits.
    const int hexRows = Bench::Command(command).hexRows;
    for (int r = 0; r < hexRows && r < int(bytes.size()); ++r)
        QCOMPARE(Q(b.Cell(command, 1, r)), Q(hart::Hex2(bytes[std::size_t(r)])));
}

void TestReplies::errorReplyShowsStaleBytes_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<Rows>("rows"); // the error reply's checksum row and the combined rows

    // The earlier reception left reply byte r = 40 + r (hex) behind the error reply's checksum.
    QTest::newRow("C0") << 0
                        << Rows{{6, "固定值", "C4"}, {18, "校验码", "52"},
                                {20, "组合->长帧地址-1", "87"}, {21, "组合->长帧地址-2", "48"},
                                {22, "组合->长帧地址-3", "4F"}, {23, "组合->长帧地址-4", "50"},
                                {24, "组合->长帧地址-5", "51"}};
    // The error reply's checksum 31 lands in row 10. Rows 11 to 14 keep 4B 4C 4D 4E, which as a
    // float is 0x4C4D4E·2^0 = 13389134.0, and row 15 keeps 4F as the checksum.
    QTest::newRow("C1") << 1
                        << Rows{{10, "PV单位代码", "31"}, {15, "校验码", "4F"},
                                {17, "组合->PV单位代码", "31"}, {18, "组合->PV变量值", "13389134.000"}};
    QTest::newRow("C2") << 2
                        << Rows{{10, "PV电流值-1", "32"}, {18, "校验码", "52"},
                                {20, "组合->PV电流值", "0.000"},
                                {21, "组合->PV百分比(%)", "869536832.000"}};
    QTest::newRow("C3") << 3
                        << Rows{{10, "PV电流值-1", "33"}, {19, "校验码", "53"},
                                {21, "组合->PV电流值", "0.000"}, {22, "组合->PV单位代码", "4E"},
                                {23, "组合->PV数值", "3494990336.000"}};
    QTest::newRow("C6") << 6
                        << Rows{{10, "新轮询地址", "36"}, {11, "校验码", "4B"}, {12, "", "4C"},
                                {13, "组合->新轮询地址", "36"}};
    QTest::newRow("C11") << 11
                         << Rows{{10, "固定值", "3B"}, {22, "校验码", "56"}, {24, "数据内容同C0", ""}};
    QTest::newRow("C12") << 12
                         << Rows{{10, "Message消息-1", "3C"}, {34, "校验码", "62"},
                                 {36, "组合->Message消息", "OD-LST9O"}, {37, "(32个字符)", "TEERT5QU"},
                                 {38, "", "U%]XVU)["}, {39, "", "WE5^W6A!"}};
    // The date rows keep day 5C = 92, month 5D = 93 and year 5E = 94, so the year shows 1900 + 94
    // = 1994 and the day and month are shown unchecked.
    QTest::newRow("C13") << 13
                         << Rows{{10, "TAG标识-1", "3D"}, {31, "校验码", "5F"},
                                 {33, "组合->TAG标识", "OT-LST9O"}, {35, "组合->描述符", "TEERT5QU"},
                                 {36, "(16个字符)", "U%]XVU)["}, {37, "组合->年", "1994"},
                                 {38, "组合->月", "93"}, {39, "组合->日", "92"}};
    QTest::newRow("C14") << 14
                         << Rows{{10, "传感器序列号-1", "3E"}, {26, "校验码", "5A"},
                                 {28, "组合->传感器序列号", "4082508"}, {29, "组合->PV单位代码", "4D"},
                                 {30, "组合->传感器上限值", "869536832.000"},
                                 {31, "组合->传感器下限值", "226913239040.000"},
                                 {32, "组合->传感器最小量程", "59193612566528.000"}};
    QTest::newRow("C15") << 15
                         << Rows{{10, "PV告警选择码", "3F"}, {27, "校验码", "5B"},
                                 {29, "组合->告警选择码", "3F"}, {30, "组合->输出特性", "开方"},
                                 {31, "组合->PV单位代码", "4C"}, {32, "组合->PV量程上限", "216331520.000"},
                                 {33, "组合->PV量程下限", "56458821632.000"},
                                 {34, "组合->PV量程阻尼", "14729414180864.000"},
                                 {35, "组合->写保护", "写保护"}};
    // The assembly bytes are the checksum 20 and the stale 4B 4C: 0x204B4C = 2116428.
    QTest::newRow("C16") << 16
                         << Rows{{10, "装配号-1", "20"}, {13, "校验码", "4D"},
                                 {15, "组合->装配号", "2116428"}};
    QTest::newRow("C17") << 17
                         << Rows{{10, "Message消息-1", "21"}, {34, "校验码", "62"},
                                 {36, "组合->Message消息", "HT-LST9O"}, {39, "", "WE5^W6A!"}};
    QTest::newRow("C18") << 18
                         << Rows{{10, "TAG标识-1", "22"}, {31, "校验码", "5F"},
                                 {33, "组合->TAG标识", "H$-LST9O"}, {37, "组合->年", "1994"}};
    QTest::newRow("C19") << 19
                         << Rows{{10, "装配号-1", "23"}, {13, "校验码", "4D"},
                                 {15, "组合->装配号", "2313036"}};
}

void TestReplies::errorReplyShowsStaleBytes()
{
    QFETCH(int, command);
    QFETCH(Rows, rows);

    Bench b;
    // The first click fills the buffer from a 50-byte reply, so every later row holds a known 0x40
    // + r byte.
    b.Click(command, LongReception(command));
    const QString error = ErrorReply(command);
    // The error reply is much shorter and writes only its own bytes.
    b.Click(command, Reception(error));

    const testing::Bytes errorBytes = testing::ParseHex(error.toStdString());
    // The byte-count row is index 3 in a short frame and 7 in a long one (delimiter, five address
    // bytes, command), and it must show the error's count 02.
    QCOMPARE(Q(b.Cell(command, 1, 3 + (command == 0 ? 0 : 4))), QString("02"));
    // Rows up to the error reply's checksum show it; rows past it show the earlier reception.
    for (int r = 0; r < Bench::Command(command).hexRows; ++r) {
        // Bytes the error reply covers come from it; any later row still holds what the first
        // reception left there.
        const hart::Byte expected = r < int(errorBytes.size()) ? errorBytes[std::size_t(r)]
                                                               : hart::Byte(0x40 + r);
        QCOMPARE(Q(b.Cell(command, 1, r)), Q(hart::Hex2(expected)));
    }
    CompareRows(b, command, rows);
}

void TestReplies::commonReply_data()
{
    QTest::addColumn<int>("command");
    // When set, it is received by a first click so the error reply's missing bytes show what it
    // left behind.
    QTest::addColumn<QString>("earlier"); // a reply received by a click before, or empty
    QTest::addColumn<QString>("reply");   // received behind five preambles
    QTest::addColumn<QStringList>("rows"); // "label|value" of rows 10 on; "" for an empty row
    QTest::addColumn<QString>("edit1");
    QTest::addColumn<QString>("edit2");

    QTest::newRow("34 damping 3.10")
        << 34 << "" << "86 A6 7C 03 14 39 22 06 00 00 40 46 66 66 50"
        << QStringList{"新阻尼-1|40", "新阻尼-2|46", "新阻尼-3|66", "新阻尼-4|66", "校验码|50", "",
                       "组合->新阻尼|3.10"}
        << "prev1" << "prev2";
    // With a fresh buffer the bytes after the checksum are zero, so 57 00 00 00 reads as 2^47 =
    // 140737488355328.00; the common groups show two decimals.
    QTest::newRow("34 error reply, fresh buffer")
        << 34 << "" << "86 A6 7C 03 14 39 22 02 05 00 57"
        << QStringList{"新阻尼-1|57", "新阻尼-2|00", "新阻尼-3|00", "新阻尼-4|00", "校验码|00", "",
                       "组合->新阻尼|140737488355328.00"}
        << "prev1" << "prev2";
    // The earlier damping reply left 46 66 66 and checksum 50, so the float becomes 57 46 66 66.
    QTest::newRow("34 error reply behind a longer one")
        << 34 << "86 A6 7C 03 14 39 22 06 00 00 40 46 66 66 50" << "86 A6 7C 03 14 39 22 02 05 00 57"
        << QStringList{"新阻尼-1|57", "新阻尼-2|46", "新阻尼-3|66", "新阻尼-4|66", "校验码|50", "",
                       "组合->新阻尼|218143100239872.00"}
        << "prev1" << "prev2";

    QTest::newRow("35 range 0C 40.00 0.00")
        << 35 << "" << "86 A6 7C 03 14 39 23 0B 00 00 0C 42 20 00 00 00 00 00 00 34"
        << QStringList{"PV单位代码|0C",   "PV量程上限-1|42", "PV量程上限-2|20", "PV量程上限-3|00",
                       "PV量程上限-4|00", "PV量程下限-1|00", "PV量程下限-2|00", "PV量程下限-3|00",
                       "PV量程下限-4|00", "校验码|34",       "",                "组合->PV单位代码|0C",
                       "组合->PV量程上限|40.00", "组合->PV量程下限|0.00"}
        << "prev1" << "prev2";
    QTest::newRow("35 error reply, fresh buffer")
        << 35 << "" << "86 A6 7C 03 14 39 23 02 05 00 56"
        << QStringList{"PV单位代码|56",   "PV量程上限-1|00", "PV量程上限-2|00", "PV量程上限-3|00",
                       "PV量程上限-4|00", "PV量程下限-1|00", "PV量程下限-2|00", "PV量程下限-3|00",
                       "PV量程下限-4|00", "校验码|00",       "",                "组合->PV单位代码|56",
                       "组合->PV量程上限|0.00", "组合->PV量程下限|0.00"}
        << "prev1" << "prev2";
    QTest::newRow("35 error reply behind a longer one")
        << 35 << "86 A6 7C 03 14 39 23 0B 00 00 0C 42 20 00 00 00 00 00 00 34"
        << "86 A6 7C 03 14 39 23 02 05 00 56"
        << QStringList{"PV单位代码|56",   "PV量程上限-1|42", "PV量程上限-2|20", "PV量程上限-3|00",
                       "PV量程上限-4|00", "PV量程下限-1|00", "PV量程下限-2|00", "PV量程下限-3|00",
                       "PV量程下限-4|00", "校验码|34",       "",                "组合->PV单位代码|56",
                       "组合->PV量程上限|40.00", "组合->PV量程下限|0.00"}
        << "prev1" << "prev2";

    const QStringList current20 = {"新mA值-1|41", "新mA值-2|A0", "新mA值-3|00", "新mA值-4|00", "校验码|BD", "",
                                   "组合->新mA值|20.00"};
    QTest::newRow("40 current 20.00") << 40 << "" << "86 A6 7C 03 14 39 28 06 00 00 41 A0 00 00 BD"
                                      << current20 << "prev1" << "prev2";
    QTest::newRow("40 current 0.00")
        << 40 << "" << "86 A6 7C 03 14 39 28 06 00 00 00 00 00 00 5C"
        << QStringList{"新mA值-1|00", "新mA值-2|00", "新mA值-3|00", "新mA值-4|00", "校验码|5C", "",
                       "组合->新mA值|0.00"}
        << "prev1" << "prev2";
    QTest::newRow("45 trim 4.00")
        << 45 << "" << "86 A6 7C 03 14 39 2D 06 00 00 40 80 00 00 99"
        << QStringList{"新mA值-1|40", "新mA值-2|80", "新mA值-3|00", "新mA值-4|00", "校验码|99", "",
                       "组合->新mA值|4.00"}
        << "prev1" << "prev2";
    QTest::newRow("46 trim 20.00")
        << 46 << "" << "86 A6 7C 03 14 39 2E 06 00 00 41 A0 00 00 BB"
        << QStringList{"新mA值-1|41", "新mA值-2|A0", "新mA值-3|00", "新mA值-4|00", "校验码|BB", "",
                       "组合->新mA值|20.00"}
        << "prev1" << "prev2";

    QTest::newRow("41 self test") << 41 << "" << "86 A6 7C 03 14 39 29 02 00 00 59"
                                  << QStringList{"校验码|59"} << "prev1" << "prev2";
    QTest::newRow("42 reset") << 42 << "" << "86 A6 7C 03 14 39 2A 02 00 00 5A" << QStringList{"校验码|5A"}
                              << "prev1" << "prev2";
    // A data byte in a group with no data rows is shown as the checksum, and the real checksum 5C
    // is not shown.
    QTest::newRow("42 reply with a data byte shows it as checksum")
        << 42 << "" << "86 A6 7C 03 14 39 2A 03 00 00 07 5C" << QStringList{"校验码|07"} << "prev1"
        << "prev2";
    QTest::newRow("43 zero trim") << 43 << "" << "86 A6 7C 03 14 39 2B 02 00 00 5B"
                                  << QStringList{"校验码|5B"} << "prev1" << "prev2";

    // Group 44 writes both boxes: Edit1 57 is its request's checksum and Edit2 is 5 + 12 = 17
    // received bytes; row 13 repeats the unit without the combined prefix.
    QTest::newRow("44 unit 0C") << 44 << "" << "86 A6 7C 03 14 39 2C 03 00 00 0C 51"
                                << QStringList{"PV单位代码|0C", "校验码|51", "", "PV单位代码|0C"} << "57"
                                << "17";
    QTest::newRow("44 error reply") << 44 << "" << "86 A6 7C 03 14 39 2C 02 05 00 59"
                                    << QStringList{"PV单位代码|59", "校验码|00", "", "PV单位代码|59"} << "57"
                                    << "16";

    QTest::newRow("47 square root echoed") << 47 << "" << "86 A6 7C 03 14 39 2F 03 00 00 01 5F"
                                           << QStringList{"DA输出特性|01", "校验码|5F", "",
                                                          "组合->DA输出特性|01"}
                                           << "prev1" << "prev2";
    QTest::newRow("47 error reply behind a longer one")
        << 47 << "86 A6 7C 03 14 39 2F 03 00 00 01 5F" << "86 A6 7C 03 14 39 2F 02 05 00 5A"
        << QStringList{"DA输出特性|5A", "校验码|5F", "", "组合->DA输出特性|5A"} << "prev1" << "prev2";

    // The serial is big-endian, 0x031439 = 201785; Edit2 is 5 + 14 = 19.
    QTest::newRow("49 serial 201785")
        << 49 << "" << "86 A6 7C 03 14 39 31 05 00 00 03 14 39 68"
        << QStringList{"传感器序列号-1|03", "传感器序列号-2|14", "传感器序列号-3|39", "校验码|68", "",
                       "组合->传感器序列号|201785"}
        << "6A" << "19";
    QTest::newRow("49 serial 10")
        << 49 << "" << "86 A6 7C 03 14 39 31 05 00 00 00 00 0A 4C"
        << QStringList{"传感器序列号-1|00", "传感器序列号-2|00", "传感器序列号-3|0A", "校验码|4C", "",
                       "组合->传感器序列号|10"}
        << "6A" << "19";
    // With a fresh buffer the checksum 44 is followed by zeros: 0x440000 = 4456448.
    QTest::newRow("49 error reply, fresh buffer")
        << 49 << "" << "86 A6 7C 03 14 39 31 02 05 00 44"
        << QStringList{"传感器序列号-1|44", "传感器序列号-2|00", "传感器序列号-3|00", "校验码|00", "",
                       "组合->传感器序列号|4456448"}
        << "6A" << "16";
    // The earlier reply left 14 39, so the serial becomes 0x441439 = 4461625 and the checksum row
    // keeps 68.
    QTest::newRow("49 error reply behind a longer one")
        << 49 << "86 A6 7C 03 14 39 31 05 00 00 03 14 39 68" << "86 A6 7C 03 14 39 31 02 05 00 44"
        << QStringList{"传感器序列号-1|44", "传感器序列号-2|14", "传感器序列号-3|39", "校验码|68", "",
                       "组合->传感器序列号|4461625"}
        << "6A" << "16";

    // Group 59 shows the same fixed text in row 13 whether or not the reply has a data byte or an
    // error code.
    QTest::newRow("59 no data") << 59 << "" << "86 A6 7C 03 14 39 3B 02 00 00 4B"
                                << QStringList{"校验码|4B", "", "", "组合->前导符FF个数|没有返回"} << "prev1"
                                << "prev2";
    QTest::newRow("59 reply with its data byte") << 59 << "" << "86 A6 7C 03 14 39 3B 03 00 00 05 4F"
                                                 << QStringList{"校验码|05", "", "",
                                                                "组合->前导符FF个数|没有返回"}
                                                 << "prev1" << "prev2";
    QTest::newRow("59 error reply") << 59 << "" << "86 A6 7C 03 14 39 3B 02 05 00 4E"
                                    << QStringList{"校验码|4E", "", "", "组合->前导符FF个数|没有返回"}
                                    << "prev1" << "prev2";
}

void TestReplies::commonReply()
{
    QFETCH(int, command);
    QFETCH(QString, earlier);
    QFETCH(QString, reply);
    QFETCH(QStringList, rows);
    QFETCH(QString, edit1);
    QFETCH(QString, edit2);

    const pages::Group *group = pages::FindGroup(command);
    QVERIFY(group);
    Bench bench;
    const std::string grid = Bench::GridName(command);
    // "old" goes in the last row before any click, so it passes only if the clicks remove it; no
    // expected row lists a value there.
    bench.view.SetCell(grid, 1, group->rows - 1, "old");
    if (!earlier.isEmpty())
        bench.Click(command, Reception(earlier));
    bench.Click(command, Reception(reply));

    // The bytes are parsed without preambles, so reply byte r is what header row r must show.
    const auto bytes = testing::ParseHex(reply.toStdString());
    int filled = 0;
    for (int row = 0; row < group->rows; ++row) {
        QString label, value;
        // Rows 0 to 9 are the fixed long-frame header labels with the reply's bytes; every reply
        // here is at least 11 bytes, so the subspan is in range.
        if (row < kHeaderLabels.size()) {
            label = kHeaderLabels[row];
            value = Q(testing::ToHex(std::span(bytes).subspan(std::size_t(row), 1)));
        } else if (row - 10 < rows.size() && !rows[row - 10].isEmpty()) {
            const QStringList parts = rows[row - 10].split('|');
            QCOMPARE(parts.size(), 2);
            label = parts[0];
            value = parts[1];
        }
        const QString gotLabel = Q(bench.view.Cell(grid, 0, row));
        const QString gotValue = Q(bench.view.Cell(grid, 1, row));
        const QByteArray message = QStringLiteral("row %1: got '%2|%3', want '%4|%5'")
                                       .arg(row).arg(gotLabel, gotValue, label, value).toUtf8();
        QVERIFY2(gotLabel == label && gotValue == value, message.constData());
        // Each non-empty expected text counts once, so the final check needs the view's map to
        // hold exactly these cells; a leftover "old" or a write outside the grid would raise the
        // count.
        filled += int(!label.isEmpty()) + int(!value.isEmpty());
    }
    // Nothing written past the grid's rows or columns.
    QCOMPARE(int(bench.view.grids[grid].size()), filled);
    // Most common groups leave the header boxes as "prev1"/"prev2"; only 44 and 49 expect their
    // own values.
    QCOMPARE(Q(bench.view.edit1), edit1);
    QCOMPARE(Q(bench.view.edit2), edit2);
}

QTEST_GUILESS_MAIN(TestReplies)
#include "tst_replies.moc"
