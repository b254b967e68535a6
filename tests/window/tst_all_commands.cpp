// The all-commands page inside the window: absent unless asked for, shown by the option and by
// the page tabs' menu, built when first shown, and its request form's entry rules.
#include "fakes.h"

#include "app/all_commands_page.h"
#include "app/form1.h"
#include "app/start_options.h"

#include "error_boxes.h"

#include <QtTest>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

using app::TForm1;
using testing::ErrorBoxes;
using testing::FakeLink;

namespace {

// The window over a scripted link with the port open.
struct Bench {
    // Opening the port is optional so that closedPort can build the same bench with Button1 never
    // clicked; every other test keeps the default and clicks it.
    explicit Bench(bool open = true)
    {
        auto owned = std::make_unique<FakeLink>();
        // The raw pointer is taken before the link moves into the form, which owns it from then
        // on, so link is usable only while form lives.
        link = owned.get();
        link->active = false;
        form = std::make_unique<TForm1>(std::move(owned));
        if (open)
            form->find<QPushButton>("Button1")->click();
    }

    QTabWidget *pages() const { return form->find<QTabWidget>("PageControl1"); }

    // Shows the page, makes it current and chooses command `number` in its list.
    void choose(int number)
    {
        form->allCommands().setShown(true);
        // setShown appends the page as the last tab, so count() - 1 is the all-commands page;
        // making it current is what builds its list, as shownAndHidden checks.
        pages()->setCurrentIndex(pages()->count() - 1);
        auto *list = form->find<QTableWidget>("AllCommandsList");
        QVERIFY(list);
        // Column 0 holds the command number as decimal text, so choose(34) matches the row whose
        // first cell is "34"; the helper returns as soon as it selects that row.
        for (int row = 0; row < list->rowCount(); ++row)
            if (list->item(row, 0)->text() == QString::number(number))
                return list->selectRow(row);
        QFAIL("command not in the list");
    }

    void type(const QString &field, const QString &text)
    {
        // Field widgets are named by this prefix plus the field name, e.g.
        // "AllCommandsField_damping"; the field name is printed when none is found.
        QWidget *input = form->control("AllCommandsField_" + field);
        QVERIFY2(input, qPrintable(field));
        // Fields with a list of choices are editable combo boxes, so typed text goes in through
        // setEditText; every other field is a line edit.
        if (auto *combo = qobject_cast<QComboBox *>(input))
            combo->setEditText(text);
        else
            qobject_cast<QLineEdit *>(input)->setText(text);
    }

    FakeLink *link = nullptr;
    std::unique_ptr<TForm1> form;
};

} // namespace

class TestAllCommands : public QObject {
    Q_OBJECT
private slots:
    void absentByDefault();
    void option();
    void shownAndHidden();
    void tabMenu();
    void entry_data();
    void entry();
    void dropDownChoice();
    void closedPort();
    void keyboard();
    void deviceLine();
};

void TestAllCommands::absentByDefault()
{
    TForm1 form;
    auto *pages = form.find<QTabWidget>("PageControl1");
    // Without the option the window has seven pages, none with the all-commands caption, and
    // neither the tab sheet nor its list exists.
    QCOMPARE(pages->count(), 7);
    for (int i = 0; i < pages->count(); ++i)
        QVERIFY(pages->tabText(i) != app::AllCommands::caption());
    QVERIFY(!form.control("TabSheetAll"));
    QVERIFY(!form.control("AllCommandsList"));
    QVERIFY(!form.allCommands().shown());
    // A command line holding only the program name leaves the option off.
    QVERIFY(!app::ReadCommandLine({"hart-tool"}).options.allCommands);
}

void TestAllCommands::option()
{
    const auto line = app::ReadCommandLine({"hart-tool", "--all-commands"});
    // The option changes only the options: the action stays Run, and the help text lists the
    // option.
    QCOMPARE(line.action, app::CommandLine::Action::Run);
    QVERIFY(line.options.allCommands);
    QVERIFY(app::ReadCommandLine({"hart-tool", "--help"}).text.contains("--all-commands"));
}

void TestAllCommands::shownAndHidden()
{
    TForm1 form;
    auto *pages = form.find<QTabWidget>("PageControl1");
    form.allCommands().setShown(true);
    QCOMPARE(pages->count(), 8);
    QCOMPARE(pages->tabText(7), QString("全部命令"));
    // Showing the page adds it as the eighth tab but leaves the first tab current.
    QCOMPARE(pages->currentIndex(), 0);
    // Built when first shown, not before.
    QVERIFY(!form.control("AllCommandsList"));
    // Making the page current builds it; the list then holds more than 50 commands, starting with
    // command 0.
    pages->setCurrentIndex(7);
    auto *list = form.find<QTableWidget>("AllCommandsList");
    QVERIFY(list);
    QVERIFY(list->rowCount() > 50);
    QCOMPARE(list->item(0, 0)->text(), QString("0"));
    // The filter keeps a number's own row and the names that hold the text.
    form.find<QLineEdit>("AllCommandsFilter")->setText("48");
    // "48" matches command 48's number and no other row, so exactly one row remains, and its name
    // column is checked.
    QCOMPARE(list->rowCount(), 1);
    QCOMPARE(list->item(0, 1)->text(), QString("读附加设备状态"));
    // Text that is not a number matches against column 2, case-insensitively; at least two rows
    // hold "long tag".
    form.find<QLineEdit>("AllCommandsFilter")->setText("long tag");
    QVERIFY(list->rowCount() >= 2);
    for (int row = 0; row < list->rowCount(); ++row)
        QVERIFY(list->item(row, 2)->text().contains("long tag", Qt::CaseInsensitive));

    // Hiding removes the tab and moves the current index off it; showing again brings it back as
    // the eighth tab.
    form.allCommands().setShown(false);
    QCOMPARE(pages->count(), 7);
    QVERIFY(pages->currentIndex() < 7);
    form.allCommands().setShown(true);
    QCOMPARE(pages->count(), 8);
}

void TestAllCommands::tabMenu()
{
    TForm1 form;
    form.show();
    auto *pages = form.find<QTabWidget>("PageControl1");
    QStringList seen;
    // The zero timer fires only once an event loop runs, so the callback finds the menu while it
    // is open inside the emitted signal; it records the first action's text and check state,
    // triggers it and closes the menu so that the emit returns.
    auto pick = [&] {
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QAction *action = menu->actions().value(0);
            seen << action->text() + (action->isChecked() ? " [x]" : " [ ]");
            action->trigger();
            menu->close();
        });
        emit pages->tabBar()->customContextMenuRequested(QPoint(5, 5));
    };
    pick();
    QCOMPARE(pages->count(), 8);
    pick();
    QCOMPARE(pages->count(), 7);
    // The first action toggles the page: it reads unchecked while the page is hidden and checked
    // once it is shown, and each trigger moves the tab count between 7 and 8.
    QCOMPARE(seen, QStringList({"显示全部命令页 [ ]", "显示全部命令页 [x]"}));
}

void TestAllCommands::entry_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("others");  // fields filled first: "name=text;name=text"
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("data");    // the request's data bytes, when accepted
    QTest::addColumn<QString>("message"); // the error box, when refused

    // In accepted rows, data is what the request carries after its byte count and message stays
    // empty; the refused float row shows that a comma is not taken as a decimal separator.
    QTest::newRow("float") << 34 << "" << "damping" << "2.5" << "40 20 00 00" << "";
    QTest::newRow("float refused") << 34 << "" << "damping" << "2,5" << ""
                                   << "'2,5' is not a valid floating point value.";
    QTest::newRow("integer hex") << 59 << "" << "response_preambles" << "0x0A" << "0A" << "";
    QTest::newRow("integer not a number") << 59 << "" << "response_preambles" << "abc" << ""
                                          << "'abc' is not a valid integer value.";
    // 21 is one past the top of the field's range 5 to 20.
    QTest::newRow("integer out of range") << 59 << "" << "response_preambles" << "21" << ""
                                          << "'21' is out of range 5-20.";
    // 16777216 is 2 to the 24th, one past the largest 24-bit value 16777215.
    QTest::newRow("24 bits out of range") << 49 << "" << "transducer_serial" << "16777216" << ""
                                          << "'16777216' is out of range 0-16777215.";
    QTest::newRow("packed") << 17 << "" << "message" << "abcd" << "04 20 C4" + QString(" 82 08 20").repeated(7) << "";
    // 33 characters is one past the 32-character limit that the message names; the latin-1 row
    // below is refused the same way.
    QTest::newRow("packed too long") << 17 << "" << "message" << QString("A").repeated(33) << ""
                                     << "'" + QString("A").repeated(33) + "' is too long: at most 32 characters.";
    // The two typed characters are followed by 30 zero bytes, filling the field to 32 bytes.
    QTest::newRow("latin-1") << 22 << "" << "long_tag" << "TT" << "54 54" + QString(" 00").repeated(30) << "";
    QTest::newRow("latin-1 too long") << 22 << "" << "long_tag" << QString("x").repeated(33) << ""
                                      << "'" + QString("x").repeated(33) + "' is too long: at most 32 characters.";
    // Tag and descriptor are filled first so that only the date decides the outcome; 2024 is a
    // leap year, so February 29 is accepted, while in 2023 it is refused with that month's day
    // count.
    QTest::newRow("date") << 18 << "tag=ABCD;descriptor=ABCD" << "date" << "2024-02-29"
                          << "04 20 C4 82 08 20 04 20 C4" + QString(" 82 08 20").repeated(3) + " 1D 02 7C" << "";
    QTest::newRow("date that does not exist") << 18 << "tag=ABCD;descriptor=ABCD" << "date" << "2023-02-29" << ""
                                              << "'2023-02-29' is not a date: February 2023 has 28 days.";
    // Code fields accept a typed number, here 12 sent as the single byte 0C, refuse 300 as past
    // 255, and refuse an empty entry because the field has no default.
    QTest::newRow("code typed") << 44 << "" << "pv_unit" << "12" << "0C" << "";
    QTest::newRow("code out of range") << 44 << "" << "pv_unit" << "300" << "" << "'300' is out of range 0-255.";
    QTest::newRow("required") << 44 << "" << "pv_unit" << "" << "" << "needs a value: the field has no default.";
}

void TestAllCommands::entry()
{
    QFETCH(int, command);
    QFETCH(QString, others);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, data);
    QFETCH(QString, message);

    Bench bench;
    ErrorBoxes boxes;
    bench.choose(command);
    // others is split on ';' with empty parts dropped, so an empty string types nothing; each part
    // is split at its first '=' into field name and text.
    for (const QString &given : others.split(';', Qt::SkipEmptyParts))
        bench.type(given.section('=', 0, 0), given.section('=', 1));
    bench.type(field, text);
    // Enter in the form sends.
    auto *input = bench.form->control("AllCommandsField_" + field);
    // For a combo box the Return key goes to its line edit, since that is where typing lands.
    auto *edit = qobject_cast<QComboBox *>(input) ? qobject_cast<QComboBox *>(input)->lineEdit()
                                                  : qobject_cast<QLineEdit *>(input);
    QTest::keyClick(edit, Qt::Key_Return);
    if (message.isEmpty()) {
        QCOMPARE(boxes.messages, QStringList());
        QCOMPARE(bench.link->writes.size(), std::size_t(1));
        const auto &frame = bench.link->writes.back();
        const auto bytes = testing::ParseHex(data.toStdString());
        // The data ends one byte before the frame's last byte, and the byte just before the data
        // holds its length. With data "0C" and a 20-byte frame, the tail is byte 18 and the count
        // in byte 17 must be 1.
        QVERIFY(frame.size() > bytes.size() + 1);
        const auto tail = std::span(frame).subspan(frame.size() - bytes.size() - 1, bytes.size());
        QCOMPARE(QString::fromStdString(testing::ToHex(tail)), data);
        QCOMPARE(int(frame[frame.size() - bytes.size() - 2]), int(bytes.size())); // the byte count
    } else {
        // A refused entry shows exactly one error box, holding the row's message.
        QCOMPARE(boxes.messages, QStringList{message});
        QVERIFY(bench.link->writes.empty()); // nothing sent
    }
}

void TestAllCommands::dropDownChoice()
{
    Bench bench;
    ErrorBoxes boxes;
    bench.choose(44);
    // Choosing from the list works without typing: items carry their code as unsigned data, and
    // the item with data 12 is the one whose text mentions kPa.
    auto *combo = bench.form->find<QComboBox>("AllCommandsField_pv_unit");
    QVERIFY(combo);
    QVERIFY(combo->count() > 100);
    const int kPa = combo->findData(12u);
    QVERIFY(kPa >= 0);
    QVERIFY(combo->itemText(kPa).contains("kPa"));
    combo->setCurrentIndex(kPa);
    bench.form->find<QPushButton>("AllCommandsSend")->click();
    QCOMPARE(boxes.messages, QStringList());
    QCOMPARE(bench.link->writes.size(), std::size_t(1));
    // The chosen code goes out as the single data byte, just before the frame's last byte, the
    // same place as in the "code typed" row of entry.
    QCOMPARE(int(bench.link->writes[0][bench.link->writes[0].size() - 2]), 12);
}

void TestAllCommands::closedPort()
{
    // As the buttons: nothing is read or sent while the port is closed, and the grid stays empty.
    Bench bench(false);
    ErrorBoxes boxes;
    bench.choose(34);
    // Even the invalid "x" raises no error box, so the closed port stops the send before the field
    // is read; the raw send with number 1 is stopped the same way.
    bench.type("damping", "x");
    bench.form->find<QPushButton>("AllCommandsSend")->click();
    bench.form->find<QLineEdit>("AllCommandsRawNumber")->setText("1");
    bench.form->find<QPushButton>("AllCommandsRawSend")->click();
    QCOMPARE(boxes.messages, QStringList());
    QVERIFY(bench.link->writes.empty());
    // The reply grid has no rows because nothing was read.
    QCOMPARE(bench.form->find<QTableWidget>("AllCommandsReply")->rowCount(), 0);
}

void TestAllCommands::keyboard()
{
    Bench bench;
    bench.form->show();
    // The focus chain is walked only once the window is shown and exposed.
    QVERIFY(QTest::qWaitForWindowExposed(bench.form.get()));
    bench.choose(34);
    QStringList chain;
    QWidget *at = bench.form->control("AllCommandsFilter");
    // Walks at most 12 tab stops from the filter, skipping each widget whose focus policy lacks
    // TabFocus, so widgets that cannot be reached by Tab do not appear in the chain.
    for (int i = 0; i < 12 && at; ++i) {
        chain << at->objectName();
        at = at->nextInFocusChain();
        while (at && (at->focusPolicy() & Qt::TabFocus) == 0)
            at = at->nextInFocusChain();
    }
    const QStringList expected{"AllCommandsFilter", "AllCommandsList", "AllCommandsField_damping", "AllCommandsSend",
                               "AllCommandsRawNumber", "AllCommandsRawData", "AllCommandsRawSend", "AllCommandsReply"};
    // Only the first eight stops are compared: filter, list, command 34's one field, send, then
    // the raw number, raw data, raw send and the reply grid.
    QCOMPARE(chain.mid(0, expected.size()), expected);
    // Each of these widgets must also carry an accessible name.
    for (const QString &name : expected)
        QVERIFY2(!bench.form->control(name)->accessibleName().isEmpty(), qPrintable(name));
}

void TestAllCommands::deviceLine()
{
    hart::catalogue::DeviceMemory memory;
    const hart::LongAddress address{0xA6, 0x7C, 0x03, 0x14, 0x39};
    // An empty DeviceMemory gives the line for a device with no command 0 reply, read as HART 5,
    // followed by the long address as spaced hex bytes.
    QCOMPARE(app::DeviceLine(memory, address),
             QString("尚未收到命令0应答：按 HART 5 解读 (no command 0 reply yet: read as HART 5) · 长帧地址 A6 7C 03 14 39"));
    memory.revision = 7;
    memory.device = hart::catalogue::DeviceKey{0x6089, 0xE0A5};
    // Once revision and device key are set, the line shows revision 7 and the key's two values as
    // bytes, high byte first: 0xE0A5 as E0 A5, printed before 0x6089 as 60 89.
    QCOMPARE(app::DeviceLine(memory, address),
             QString("HART 7 · 扩展设备类型 E0 A5 · 制造商 60 89 · 长帧地址 A6 7C 03 14 39"));
}

QTEST_MAIN(TestAllCommands)
#include "tst_all_commands.moc"
