// Requests of the common-practice groups: frame table, bytes sent per input, rejected inputs.
#include "common_fixture.h"

#include "hart/entry.h"
#include "hart/runner.h"

#include <QObject>
#include <QTest>

#include <algorithm>
#include <chrono>

using namespace commontest;

class CommonRequests : public QObject {
    Q_OBJECT

private slots:
    void frameTable_data();
    void frameTable();
    void pageOrder();
    void groupsConsistent();
    void request_data();
    void request();
    void rejected_data();
    void rejected();
};

// One row per command; length is dataCount + 14 in each row (4 gives 18, 9 gives 23, 0 gives 14),
// and showsHeaders is true only for 44 and 49.
void CommonRequests::frameTable_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("dataCount");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("showsHeaders");

    QTest::newRow("34") << 34 << "Button19" << 4 << 18 << false;
    QTest::newRow("35") << 35 << "Button20" << 9 << 23 << false;
    QTest::newRow("40") << 40 << "Button23" << 4 << 18 << false;
    QTest::newRow("41") << 41 << "Button24" << 0 << 14 << false;
    QTest::newRow("42") << 42 << "Button25" << 0 << 14 << false;
    QTest::newRow("43") << 43 << "Button26" << 0 << 14 << false;
    QTest::newRow("44") << 44 << "Button38" << 1 << 15 << true;
    QTest::newRow("45") << 45 << "Button27" << 4 << 18 << false;
    QTest::newRow("46") << 46 << "Button34" << 4 << 18 << false;
    QTest::newRow("47") << 47 << "Button35" << 1 << 15 << false;
    QTest::newRow("49") << 49 << "Button36" << 3 << 17 << true;
    QTest::newRow("59") << 59 << "Button37" << 1 << 15 << false;
}

// Looks the group up by command number and checks that the command table and the group agree: the
// same button and grid names, the long frame form, the frame length for the data count, the
// display mode chosen by showsHeaders and a grid emptied after reception.
void CommonRequests::frameTable()
{
    QFETCH(int, command);
    QFETCH(QString, button);
    QFETCH(int, dataCount);
    QFETCH(int, length);
    QFETCH(bool, showsHeaders);

    // FindGroup can give null for a number on no page; QVERIFY ends the row there before group is
    // dereferenced.
    const pages::Group *group = pages::FindGroup(command);
    QVERIFY(group);
    const hart::Command *cmd = group->command;
    QCOMPARE(cmd->number, command);
    QCOMPARE(cmd->form, hart::FrameForm::Long);
    QCOMPARE(Q(cmd->button), button);
    QCOMPARE(Q(group->button), button);
    QCOMPARE(Q(cmd->grid), Q(group->grid));
    QCOMPARE(cmd->dataCount(), dataCount);
    // frameLength returns std::size_t, so the int column is cast to let QCOMPARE see one type on
    // both sides.
    QCOMPARE(cmd->frameLength(), std::size_t(length));
    // showsHeaders rows must be Full and all others Silent; no third mode passes.
    QCOMPARE(cmd->mode, showsHeaders ? hart::DisplayMode::Full : hart::DisplayMode::Silent);
    QCOMPARE(cmd->policy, hart::GridPolicy::EmptyAfterReception);
}

// Checks the order of the groups on both sheets, and the sheet captions as literal text kept apart
// from the group lists.
void CommonRequests::pageOrder()
{
    // A group with no command maps to -1, so it appears as a mismatch in the list rather than as a
    // null dereference.
    const auto numbers = [](const pages::Page &page) {
        QList<int> out;
        for (const auto &group : page.groups)
            out << (group.command ? group.command->number : -1);
        return out;
    };
    // The extra parentheses keep the commas of the braced list from splitting the QCOMPARE macro
    // arguments.
    QCOMPARE(numbers(pages::kTabSheet7), (QList<int>{34, 35, 40, 41, 42, 43}));
    QCOMPARE(numbers(pages::kTabSheet9), (QList<int>{44, 45, 46, 47, 49, 59}));
    QCOMPARE(Q(pages::kTabSheet7.caption), QStringLiteral("34 35 40 41 42 43"));
    QCOMPARE(Q(pages::kTabSheet9.caption), QStringLiteral("44 45 46 47 49"));
}

// Every input a request reads sits in its group with a matching kind, every up-down has its edit
// box there, and every row the display writes exists in the grid.
void CommonRequests::groupsConsistent()
{
    for (const pages::Page *page : {&pages::kTabSheet7, &pages::kTabSheet9}) {
        for (const auto &group : page->groups) {
            // The name is copied by data and size into a QByteArray so that constData gives a
            // terminated string for the QVERIFY2 messages.
            const QByteArray name(group.name.data(), qsizetype(group.name.size()));
            const char *where = name.constData();
            QVERIFY2(group.command, where);
            for (const auto &field : group.command->request) {
                // Constant fields read no control, so only typed entries are looked up.
                if (field.entry == hart::Entry::Constant)
                    continue;
                const pages::Control *c = FindControl(group, field.control);
                QVERIFY2(c, (name + " lacks " + QByteArray(field.control.data(), qsizetype(field.control.size())))
                                .constData());
                // An item index is taken from a combo list; every other entry is parsed from text,
                // so it needs an edit box or an editable combo.
                if (field.entry == hart::Entry::ItemIndex)
                    QVERIFY2(c->kind == pages::Kind::ComboList, where);
                else
                    QVERIFY2(c->kind == pages::Kind::Edit || c->kind == pages::Kind::ComboEdit, where);
                // Each control that a request reads must also be tinted.
                QVERIFY2(c->tinted, where);
            }
            for (const auto &c : group.controls) {
                if (c.kind != pages::Kind::UpDown)
                    continue;
                // The buddy must be an Edit in the same group, and the up-down range must not be
                // inverted.
                const pages::Control *buddy = FindControl(group, c.buddy);
                QVERIFY2(buddy && buddy->kind == pages::Kind::Edit, where);
                QVERIFY2(c.minimum <= c.maximum, where);
            }
            // last tracks the highest grid row written: hex rows fill 0 to hexRows-1, each label
            // covers run rows from its own row (a run below 1 counts as one), and combined rows
            // add their row. Example: hexRows 3 and a label at row 5 with run 2 give last 6, so
            // the grid needs at least 7 rows.
            int last = group.command->hexRows - 1;
            for (const auto &label : group.command->labels)
                last = std::max(last, label.row + std::max(label.run, 1) - 1);
            for (const auto &row : group.command->combined)
                last = std::max(last, row.row);
            QVERIFY2(last < group.rows, where);
        }
    }
}

// Each row is one click checked against the whole expected frame; an empty control means only the
// start-up inputs from LoadDefaults are used.
void CommonRequests::request_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("control"); // empty: the page's start-up inputs
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("edit1");   // "prev": left as an earlier command put it

    // Five FF preambles and six fixed bytes shared by every request here; the command byte, data
    // count, data and a last byte follow. The last byte is the XOR of every byte after the
    // preambles: for 41, 82^A6^7C^03^14^39 is 76, and 76^29^00 gives 5F.
    const QString head = "FF FF FF FF FF 82 A6 7C 03 14 39 ";

    // Float inputs go out as four big-endian IEEE single bytes, so 3.1 becomes 40 46 66 66 and
    // 19.66 becomes 41 9D 47 AE.
    QTest::newRow("34 default 3.1") << 34 << "" << "" << head + "22 04 40 46 66 66 56" << "prev";
    QTest::newRow("34 19.66") << 34 << "Edit19" << "19.66" << head + "22 04 41 9D 47 AE 65" << "prev";

    QTest::newRow("35 default") << 35 << "" << "" << head + "23 09 0C 42 20 00 00 00 00 00 00 32" << "prev";
    // Edit20 is read as hexadecimal and only its low byte is kept: 12 gives 12, 1FF gives FF, and
    // c and 00C both give 0C.
    QTest::newRow("35 unit 12 is hex") << 35 << "Edit20" << "12"
                                       << head + "23 09 12 42 20 00 00 00 00 00 00 2C" << "prev";
    QTest::newRow("35 unit 1FF low byte") << 35 << "Edit20" << "1FF"
                                          << head + "23 09 FF 42 20 00 00 00 00 00 00 C1" << "prev";
    QTest::newRow("35 unit lower case c") << 35 << "Edit20" << "c"
                                          << head + "23 09 0C 42 20 00 00 00 00 00 00 32" << "prev";
    QTest::newRow("35 unit 00C") << 35 << "Edit20" << "00C"
                                 << head + "23 09 0C 42 20 00 00 00 00 00 00 32" << "prev";
    QTest::newRow("35 lower -1.5") << 35 << "Edit22" << "-1.5"
                                   << head + "23 09 0C 42 20 00 00 BF C0 00 00 4D" << "prev";

    // Combo text is parsed as a float whether picked or typed; 1e-50 lies below the single range
    // and goes out as zero.
    QTest::newRow("40 default 0.0") << 40 << "" << "" << head + "28 04 00 00 00 00 5A" << "prev";
    QTest::newRow("40 item 4.0") << 40 << "ComboBox7" << "4.0" << head + "28 04 40 80 00 00 9A" << "prev";
    QTest::newRow("40 item 20.8") << 40 << "ComboBox7" << "20.8" << head + "28 04 41 A6 66 66 BD" << "prev";
    QTest::newRow("40 typed -1.5") << 40 << "ComboBox7" << "-1.5" << head + "28 04 BF C0 00 00 25" << "prev";
    QTest::newRow("40 typed 1e-50 underflows") << 40 << "ComboBox7" << "1e-50"
                                               << head + "28 04 00 00 00 00 5A" << "prev";

    // These three send no data, so each frame is the head, the command, a zero count and the XOR
    // byte.
    QTest::newRow("41") << 41 << "" << "" << head + "29 00 5F" << "prev";
    QTest::newRow("42") << 42 << "" << "" << head + "2A 00 5C" << "prev";
    QTest::newRow("43") << 43 << "" << "" << head + "2B 00 5D" << "prev";

    // Only 44 and 49 expect Edit1 to hold the frame's last byte; the other rows expect "prev", so
    // their click leaves Edit1 as it was before the run.
    QTest::newRow("44 default 0C") << 44 << "" << "" << head + "2C 01 0C 57" << "57";
    QTest::newRow("44 unit 20 is hex") << 44 << "Edit29" << "20" << head + "2C 01 20 7B" << "7B";
    QTest::newRow("44 unit lower case 0c") << 44 << "Edit29" << "0c" << head + "2C 01 0C 57" << "57";

    // 45 and 46 read no input, so each sends the same value on every click.
    QTest::newRow("45 always 4.0") << 45 << "" << "" << head + "2D 04 40 80 00 00 9F" << "prev";
    QTest::newRow("46 always 20.0") << 46 << "" << "" << head + "2E 04 41 A0 00 00 BD" << "prev";

    // 47 sends the index of the chosen item in the combo list, not its text: the linear item gives
    // 00 and the square-root item 01.
    QTest::newRow("47 linear") << 47 << "ComboBox8" << "线性输出" << head + "2F 01 00 58" << "prev";
    QTest::newRow("47 square root") << 47 << "ComboBox8" << "开方输出" << head + "2F 01 01 59" << "prev";

    // 49 sends the low 24 bits of a decimal integer in three bytes: 16777217 (0x1000001) gives 00
    // 00 01, -1 gives FF FF FF, and a 0x prefix is read as hex.
    QTest::newRow("49 default 201785") << 49 << "" << "" << head + "31 03 03 14 39 6A" << "6A";
    QTest::newRow("49 16777217 drops bit 24") << 49 << "Edit27" << "16777217" << head + "31 03 00 00 01 45"
                                              << "45";
    QTest::newRow("49 -1") << 49 << "Edit27" << "-1" << head + "31 03 FF FF FF BB" << "BB";
    QTest::newRow("49 hex prefix 0x10") << 49 << "Edit27" << "0x10" << head + "31 03 00 00 10 54" << "54";

    // 59 keeps the low byte of a decimal integer: 20 gives 14 and 300 (0x12C) gives 2C.
    QTest::newRow("59 default 5") << 59 << "" << "" << head + "3B 01 05 49" << "prev";
    QTest::newRow("59 20") << 59 << "Edit28" << "20" << head + "3B 01 14 58" << "prev";
    QTest::newRow("59 300 low byte") << 59 << "Edit28" << "300" << head + "3B 01 2C 60" << "prev";
}

// Fills the view with start-up inputs, types one input if the row names one, runs the command
// against a fake link, then checks the single write and Edit1.
void CommonRequests::request()
{
    QFETCH(int, command);
    QFETCH(QString, control);
    QFETCH(QString, text);
    QFETCH(QString, sent);
    QFETCH(QString, edit1);

    const pages::Group *group = pages::FindGroup(command);
    QVERIFY(group);
    testing::FakeLink link;
    testing::FakeView view;
    hart::HartBuffer buffer;
    LoadDefaults(view);
    if (!control.isEmpty())
        QVERIFY(Enter(*group, view, control.toStdString(), text.toStdString()));
    // Set after Enter so that any later change to these fields can only come from the run.
    view.edit1 = "prev";
    view.edit2 = "prev";

    // A zero delay keeps the run from waiting on the link.
    hart::CommandRunner runner(link, buffer, view, std::chrono::milliseconds(0));
    runner.Run(*group->command);

    // No reply is scripted; only the one request write is checked.
    QCOMPARE(link.writes.size(), std::size_t(1));
    // ToHex gives the spaced upper-case form used in the sent column.
    QCOMPARE(Q(testing::ToHex(link.writes.front())), sent);
    QCOMPARE(Q(view.edit1), edit1);
}

// Each row types one unacceptable text; message is the ConversionError text the run must raise.
void CommonRequests::rejected_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    // Hexadecimal byte entry: the message names the text with "0x" put in front.
    QTest::newRow("hex own prefix") << 35 << "Edit20" << "0x0C" << "'0x0x0C' is not a valid integer value.";
    // Blanks, a sign, a $ prefix, letters past F and nine digits are all refused, and an empty
    // text still gives the '0x' message.
    QTest::newRow("hex leading blank") << 35 << "Edit20" << " 0C" << "'0x 0C' is not a valid integer value.";
    QTest::newRow("hex empty") << 35 << "Edit20" << "" << "'0x' is not a valid integer value.";
    QTest::newRow("hex letter beyond F") << 35 << "Edit20" << "G1" << "'0xG1' is not a valid integer value.";
    QTest::newRow("hex dollar prefix") << 44 << "Edit29" << "$0C" << "'0x$0C' is not a valid integer value.";
    QTest::newRow("hex sign") << 44 << "Edit29" << "-1" << "'0x-1' is not a valid integer value.";
    QTest::newRow("hex nine digits") << 44 << "Edit29" << "123456789"
                                     << "'0x123456789' is not a valid integer value.";
    QTest::newRow("hex empty 44") << 44 << "Edit29" << "" << "'0x' is not a valid integer value.";

    // Float entry.
    QTest::newRow("float empty") << 34 << "Edit19" << "" << "'' is not a valid floating point value.";
    QTest::newRow("float letters") << 34 << "Edit19" << "abc" << "'abc' is not a valid floating point value.";
    // 1e39 lies beyond the single-precision range and is refused, whereas 1e-50 in request_data is
    // accepted and sent as zero.
    QTest::newRow("float beyond single") << 34 << "Edit19" << "1e39"
                                         << "'1e39' is not a valid floating point value.";
    // Edit21 and Edit22 come after the hex unit byte of 35, so a bad float is caught even when the
    // unit before it is valid.
    QTest::newRow("float upper after unit") << 35 << "Edit21" << "1e39"
                                            << "'1e39' is not a valid floating point value.";
    QTest::newRow("float lower, last field") << 35 << "Edit22" << "abc"
                                             << "'abc' is not a valid floating point value.";
    QTest::newRow("float combo empty") << 40 << "ComboBox7" << "" << "'' is not a valid floating point value.";
    QTest::newRow("float combo beyond single") << 40 << "ComboBox7" << "-1e39"
                                               << "'-1e39' is not a valid floating point value.";

    // Decimal integer entry.
    QTest::newRow("decimal point") << 49 << "Edit27" << "1.5" << "'1.5' is not a valid integer value.";
    // Decimal entry stops at the signed 32-bit range; 2147483648 is one past it, while values
    // within it are cut to the field's width as request_data shows.
    QTest::newRow("decimal beyond int32") << 49 << "Edit27" << "2147483648"
                                          << "'2147483648' is not a valid integer value.";
    QTest::newRow("decimal empty") << 49 << "Edit27" << "" << "'' is not a valid integer value.";
    QTest::newRow("decimal point 59") << 59 << "Edit28" << "1.5" << "'1.5' is not a valid integer value.";
    QTest::newRow("decimal beyond int32 59") << 59 << "Edit28" << "2147483648"
                                             << "'2147483648' is not a valid integer value.";
    QTest::newRow("decimal trailing letter") << 59 << "Edit28" << "12a" << "'12a' is not a valid integer value.";
    // A trailing blank is refused.
    QTest::newRow("decimal trailing blank") << 59 << "Edit28" << "5 " << "'5 ' is not a valid integer value.";
}

// Seeds the grid and both edit fields and scripts a reply, then checks that a click with a bad
// input raises ConversionError and leaves the link, grid and fields untouched.
void CommonRequests::rejected()
{
    QFETCH(int, command);
    QFETCH(QString, control);
    QFETCH(QString, text);
    QFETCH(QString, message);

    const pages::Group *group = pages::FindGroup(command);
    QVERIFY(group);
    testing::FakeLink link;
    testing::FakeView view;
    hart::HartBuffer buffer;
    LoadDefaults(view);
    QVERIFY(Enter(*group, view, control.toStdString(), text.toStdString()));
    view.edit1 = "prev1";
    view.edit2 = "prev2";
    const std::string grid(group->command->grid);
    // Two seeded cells give the before-and-after comparison something to lose if the grid were
    // cleared or rewritten.
    view.SetCell(grid, 0, 0, "长帧定界符");
    view.SetCell(grid, 1, 0, "86");
    const auto cellsBefore = view.grids;
    // A reply is scripted so that a run which did send would also have an answer to show; the
    // checks below find none of it in the view.
    link.Script(testing::ParseHex("FF FF FF FF FF 86 A6 7C 03 14 39 22 02 00 00 00"));

    hart::CommandRunner runner(link, buffer, view, std::chrono::milliseconds(0));
    QString raised;
    // Only ConversionError is caught; if nothing is thrown, raised stays empty and the compare
    // fails, since every message here is non-empty.
    try {
        runner.Run(*group->command);
    } catch (const hart::ConversionError &e) {
        raised = QString::fromUtf8(e.what());
    }

    QCOMPARE(raised, message);
    QVERIFY(link.writes.empty());
    QCOMPARE(view.clears, 0);
    // The whole grid map is compared, so any added, removed or changed cell fails the row.
    QVERIFY(view.grids == cellsBefore);
    QCOMPARE(Q(view.edit1), QStringLiteral("prev1"));
    QCOMPARE(Q(view.edit2), QStringLiteral("prev2"));
}

QTEST_APPLESS_MAIN(CommonRequests)
#include "tst_common_requests.moc"
