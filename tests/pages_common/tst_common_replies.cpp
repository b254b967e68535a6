// Reply display of the common-practice groups: rows shown, grid emptying, Edit1/Edit2.
#include "common_fixture.h"

#include "hart/runner.h"

#include <QObject>
#include <QStringList>
#include <QTest>

#include <chrono>

using namespace commontest;

namespace {

// Put in front of every scripted reply except in nothingFound, whose receptions are raw.
const QString kPreambles = "FF FF FF FF FF ";

// The labels of grid rows 0 to 9. reply() expects row n's value to be byte n of the reply without
// preambles.
const QStringList kHeaderLabels = {
    "长帧定界符", "长帧地址-1", "长帧地址-2", "长帧地址-3", "长帧地址-4",
    "长帧地址-5", "命令号",     "数据长度",   "响应码",     "设备状态码",
};

// All twelve common-practice commands. nothingFound and portClosed make one row for each.
const QList<int> kCommands = {34, 35, 40, 41, 42, 43, 44, 45, 46, 47, 49, 59};

// One click on a group set up as the page starts, with "prev1"/"prev2" in the header boxes.
struct Bench {
    // The runner takes link, buffer and view, which are declared before it and so already
    // constructed. The wait passed is zero milliseconds.
    explicit Bench(const pages::Group &g) : group(g), runner(link, buffer, view, std::chrono::milliseconds(0))
    {
        LoadDefaults(view);
        // Sentinel texts: any write to the header boxes replaces them.
        view.edit1 = "prev1";
        view.edit2 = "prev2";
    }
    std::string grid() const { return std::string(group.grid); }
    void Click(const QString &reception)
    {
        // The bytes are queued on the fake link before Run sends the request, so the runner reads
        // them as its reception.
        link.Script(testing::ParseHex(reception.toStdString()));
        runner.Run(*group.command);
    }

    // The group must outlive the Bench. Here it always comes from the static page tables through
    // FindGroup.
    const pages::Group &group;
    testing::FakeLink link;
    testing::FakeView view;
    hart::HartBuffer buffer;
    // The runner must stay the last member, because its constructor uses the members above.
    hart::CommandRunner runner;
};

} // namespace

class CommonReplies : public QObject {
    Q_OBJECT

private slots:
    void reply_data();
    void reply();
    void nothingFound_data();
    void nothingFound();
    void portClosed_data();
    void portClosed();
};

void CommonReplies::reply_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("earlier"); // a reply received by a click before, or empty
    QTest::addColumn<QString>("reply");   // received behind five preambles
    QTest::addColumn<QStringList>("rows"); // "label|value" of rows 10 on; "" for an empty row
    QTest::addColumn<QString>("edit1");
    QTest::addColumn<QString>("edit2");

    // After the response code and status come the four bytes of the float 3.10. The row after the
    // checksum row is blank, then the combined value.
    QTest::newRow("34 damping 3.10")
        << 34 << "" << "86 A6 7C 03 14 39 22 06 00 00 40 46 66 66 50"
        << QStringList{"新阻尼-1|40", "新阻尼-2|46", "新阻尼-3|66", "新阻尼-4|66", "校验码|50", "",
                       "组合->新阻尼|3.10"}
        << "prev1" << "prev2";
    // Count 02 leaves no data. Rows read fixed positions, so the checksum 57 appears as the first
    // data byte and the fresh buffer shows zeros after it. 57 00 00 00 as a float is 2^47 =
    // 140737488355328.
    QTest::newRow("34 error reply, fresh buffer")
        << 34 << "" << "86 A6 7C 03 14 39 22 02 05 00 57"
        << QStringList{"新阻尼-1|57", "新阻尼-2|00", "新阻尼-3|00", "新阻尼-4|00", "校验码|00", "",
                       "组合->新阻尼|140737488355328.00"}
        << "prev1" << "prev2";
    // The earlier reply's bytes stay in the buffer past the new checksum, so 57 46 66 66 combines
    // to 218143100239872.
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
    // The same fixed-position reading: checksum 56 shows as the unit code.
    QTest::newRow("35 error reply, fresh buffer")
        << 35 << "" << "86 A6 7C 03 14 39 23 02 05 00 56"
        << QStringList{"PV单位代码|56",   "PV量程上限-1|00", "PV量程上限-2|00", "PV量程上限-3|00",
                       "PV量程上限-4|00", "PV量程下限-1|00", "PV量程下限-2|00", "PV量程下限-3|00",
                       "PV量程下限-4|00", "校验码|00",       "",                "组合->PV单位代码|56",
                       "组合->PV量程上限|0.00", "组合->PV量程下限|0.00"}
        << "prev1" << "prev2";
    // The range bytes and checksum row 34 come from the earlier, longer reply.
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
    // The checksum row shows whatever sits right after the status, here the data byte 07.
    QTest::newRow("42 reply with a data byte shows it as checksum")
        << 42 << "" << "86 A6 7C 03 14 39 2A 03 00 00 07 5C" << QStringList{"校验码|07"} << "prev1"
        << "prev2";
    QTest::newRow("43 zero trim") << 43 << "" << "86 A6 7C 03 14 39 2B 02 00 00 5B"
                                  << QStringList{"校验码|5B"} << "prev1" << "prev2";

    // Edit1 keeps the request checksum 57. Edit2 shows 17, the received bytes: five preambles plus
    // twelve.
    QTest::newRow("44 unit 0C") << 44 << "" << "86 A6 7C 03 14 39 2C 03 00 00 0C 51"
                                << QStringList{"PV单位代码|0C", "校验码|51", "", "PV单位代码|0C"} << "57"
                                << "17";
    // Sixteen received bytes: five preambles plus eleven. The checksum row reads zero from the
    // fresh buffer.
    QTest::newRow("44 error reply") << 44 << "" << "86 A6 7C 03 14 39 2C 02 05 00 59"
                                    << QStringList{"PV单位代码|59", "校验码|00", "", "PV单位代码|59"} << "57"
                                    << "16";

    QTest::newRow("47 square root echoed") << 47 << "" << "86 A6 7C 03 14 39 2F 03 00 00 01 5F"
                                           << QStringList{"DA输出特性|01", "校验码|5F", "",
                                                          "组合->DA输出特性|01"}
                                           << "prev1" << "prev2";
    // Only the echoed byte changes, to the checksum 5A. The checksum row keeps 5F from the earlier
    // reply.
    QTest::newRow("47 error reply behind a longer one")
        << 47 << "86 A6 7C 03 14 39 2F 03 00 00 01 5F" << "86 A6 7C 03 14 39 2F 02 05 00 5A"
        << QStringList{"DA输出特性|5A", "校验码|5F", "", "组合->DA输出特性|5A"} << "prev1" << "prev2";

    // 03 14 39 is 0x031439 = 201785. Edit2 counts 5 + 14 = 19 bytes.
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
    // 44 00 00 is 0x440000 = 4456448.
    QTest::newRow("49 error reply, fresh buffer")
        << 49 << "" << "86 A6 7C 03 14 39 31 02 05 00 44"
        << QStringList{"传感器序列号-1|44", "传感器序列号-2|00", "传感器序列号-3|00", "校验码|00", "",
                       "组合->传感器序列号|4456448"}
        << "6A" << "16";
    // 44 14 39 is 0x441439 = 4461625.
    QTest::newRow("49 error reply behind a longer one")
        << 49 << "86 A6 7C 03 14 39 31 05 00 00 03 14 39 68" << "86 A6 7C 03 14 39 31 02 05 00 44"
        << QStringList{"传感器序列号-1|44", "传感器序列号-2|14", "传感器序列号-3|39", "校验码|68", "",
                       "组合->传感器序列号|4461625"}
        << "6A" << "16";

    // Two blank rows come before a combined row that shows the same fixed text whatever is
    // received.
    QTest::newRow("59 no data") << 59 << "" << "86 A6 7C 03 14 39 3B 02 00 00 4B"
                                << QStringList{"校验码|4B", "", "", "组合->前导符FF个数|没有返回"} << "prev1"
                                << "prev2";
    // The data byte 05 lands in the checksum row, and the combined row does not change.
    QTest::newRow("59 reply with its data byte") << 59 << "" << "86 A6 7C 03 14 39 3B 03 00 00 05 4F"
                                                 << QStringList{"校验码|05", "", "",
                                                                "组合->前导符FF个数|没有返回"}
                                                 << "prev1" << "prev2";
    QTest::newRow("59 error reply") << 59 << "" << "86 A6 7C 03 14 39 3B 02 05 00 4E"
                                    << QStringList{"校验码|4E", "", "", "组合->前导符FF个数|没有返回"}
                                    << "prev1" << "prev2";
}

void CommonReplies::reply()
{
    QFETCH(int, command);
    QFETCH(QString, earlier);
    QFETCH(QString, reply);
    QFETCH(QStringList, rows);
    QFETCH(QString, edit1);
    QFETCH(QString, edit2);

    const pages::Group *group = pages::FindGroup(command);
    QVERIFY(group);
    Bench bench(*group);
    const std::string grid = bench.grid();
    // Puts old into the last row. The expected table then requires it to be gone or replaced.
    bench.view.SetCell(grid, 1, group->rows - 1, "old");
    // The earlier click leaves a longer reply in the buffer for the error rows to show through.
    if (!earlier.isEmpty())
        bench.Click(kPreambles + earlier);
    bench.Click(kPreambles + reply);

    const auto bytes = testing::ParseHex(reply.toStdString());
    int filled = 0;
    for (int row = 0; row < group->rows; ++row) {
        QString label, value;
        // Rows below ten are the header. Their value is that byte of the reply without preambles.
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
        // Counts non-empty cells so the grid's total entry count can be matched against them
        // below.
        filled += int(!label.isEmpty()) + int(!value.isEmpty());
    }
    // Nothing written past the grid's rows or columns.
    QCOMPARE(int(bench.view.grids[grid].size()), filled);
    QCOMPARE(Q(bench.view.edit1), edit1);
    QCOMPARE(Q(bench.view.edit2), edit2);
}

void CommonReplies::nothingFound_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("reception");
    QTest::addColumn<QString>("edit1");
    QTest::addColumn<QString>("edit2");

    // On silence, 44 and 49 show their request checksum and 0 received bytes. Every other group
    // leaves the sentinels.
    for (int command : kCommands) {
        const bool full = command == 44 || command == 49;
        QTest::addRow("%d silence", command)
            << command << "" << (full ? (command == 44 ? "57" : "6A") : "prev1") << (full ? "0" : "prev2");
    }
    // Bytes ending in FF FF hold no reply start.
    QTest::newRow("44 noise") << 44 << "86 00 FF FF" << "57" << "4";
    QTest::newRow("47 noise") << 47 << "86 00 FF FF" << "prev1" << "prev2";
    // Only two preambles precede the reply at offset 0, and it is not taken as a reply. Edit2
    // still shows 13 = 2 + 11 bytes.
    QTest::newRow("49 two preambles at the very start") << 49 << "FF FF 86 A6 7C 03 14 39 31 02 00 00 41"
                                                        << "6A" << "13";
}

// The grid is emptied whenever the port is open, even when no reply is found.
void CommonReplies::nothingFound()
{
    QFETCH(int, command);
    QFETCH(QString, reception);
    QFETCH(QString, edit1);
    QFETCH(QString, edit2);

    const pages::Group *group = pages::FindGroup(command);
    QVERIFY(group);
    Bench bench(*group);
    const std::string grid = bench.grid();
    // Cells filled before the click must all be cleared by it.
    bench.view.SetCell(grid, 0, 0, "长帧定界符");
    bench.view.SetCell(grid, 1, 0, "86");
    bench.view.SetCell(grid, 1, group->rows - 1, "old");
    bench.Click(reception);

    QCOMPARE(bench.link.writes.size(), std::size_t(1));
    // The open port clears the grid exactly once per click, reply or not.
    QCOMPARE(bench.view.clears, 1);
    QVERIFY(bench.view.grids[grid].empty());
    QCOMPARE(Q(bench.view.edit1), edit1);
    QCOMPARE(Q(bench.view.edit2), edit2);
}

void CommonReplies::portClosed_data()
{
    QTest::addColumn<int>("command");
    for (int command : kCommands)
        QTest::addRow("%d", command) << command;
}

void CommonReplies::portClosed()
{
    QFETCH(int, command);

    const pages::Group *group = pages::FindGroup(command);
    QVERIFY(group);
    Bench bench(*group);
    bench.link.active = false;
    const std::string grid = bench.grid();
    bench.view.SetCell(grid, 1, 0, "86");
    const auto before = bench.view.grids;
    // The reception is never read with the port closed, so its command byte does not matter for
    // any row.
    bench.Click("FF FF FF FF FF 86 A6 7C 03 14 39 22 02 00 00 00");

    QVERIFY(bench.link.writes.empty());
    QCOMPARE(bench.view.clears, 0);
    QVERIFY(bench.view.grids == before);
    QCOMPARE(Q(bench.view.edit1), QStringLiteral("prev1"));
    QCOMPARE(Q(bench.view.edit2), QStringLiteral("prev2"));
}

// No application object is created, and the slots need none.
QTEST_APPLESS_MAIN(CommonReplies)
#include "tst_common_replies.moc"
