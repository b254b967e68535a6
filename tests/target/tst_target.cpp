// The address in use: frames for another device, the address taken from a command 0 reply, the
// start-up options, and the command 0 grid's menu with Edit3 and Label4 showing the choice.
#include "fakes.h"

#include "app/form1.h"
#include "app/guard.h"
#include "app/reply_grid.h"
#include "app/snapshot_menu.h"
#include "app/start_options.h"
#include "app/target_menu.h"
#include "hart/engine/runner.h"
#include "pages/layout.h"

#include <QtTest>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

using namespace hart;
using testing::Bytes;
using testing::FakeLink;
using testing::FakeView;
using testing::ParseHex;
using testing::ToHex;

namespace {

// Zero wait handed to each runner, so a scripted reply is taken at once and the tests spend no
// real time waiting.
constexpr auto kNoWait = std::chrono::milliseconds(0);
// The long address Identity() yields: manufacturer 0x15 with bit 7 set gives 0x95, then device
// type 02 and device ID 0D 91 43, as the first row of addressFromIdentity checks.
constexpr LongAddress kOther{0x95, 0x02, 0x0D, 0x91, 0x43};

// A HART 5 command 0 reply from manufacturer 15, device type 02, device ID 0D 91 43.
Bytes Identity(Byte pollByte = 0x80)
{
    // Five preambles, then delimiter 06; the poll byte comes next so callers can vary the address
    // field of the reply.
    Bytes frame = ParseHex("FF FF FF FF FF 06");
    frame.push_back(pollByte);
    // Command 00, byte count 0E (14 = two status bytes plus the twelve data bytes after them),
    // status 00 00, then the identity data.
    const Bytes rest = ParseHex("00 0E 00 00 FE 15 02 05 05 01 01 08 00 0D 91 43");
    frame.insert(frame.end(), rest.begin(), rest.end());
    // The checksum is the XOR of every byte from the delimiter at index 5 onward, with the
    // preambles left out; the short command 0 frame, for example, gives 02 ^ 80 ^ 00 ^ 00 = 82.
    Byte x = 0;
    for (std::size_t i = 5; i < frame.size(); ++i)
        x ^= frame[i];
    frame.push_back(x);
    return frame;
}

// Renders bytes with ToHex, so frames compare as readable strings and a mismatch prints as hex.
QString Hex(const Bytes &bytes) { return QString::fromStdString(ToHex(bytes)); }

} // namespace

class TestTarget : public QObject {
    Q_OBJECT
private slots:
    void shortFrame_data();
    void shortFrame();
    void longFrameCarriesTheAddress();
    void addressFromIdentity_data();
    void addressFromIdentity();
    void parseLongAddress_data();
    void parseLongAddress();
    void runnerAdoptsOnlyWhenAsked();
    void adoptsOnlyAnIntactIdentity();
    void commandLine_data();
    void commandLine();
    void commandLineErrorsExitBeforeTheWindow_data();
    void commandLineErrorsExitBeforeTheWindow();
    void menuAdoptsAndResets();
    void menuPollAddress();
    void startUpChoiceIsShown();
    void menuBuiltWhenFirstOpened();
};

// Each row holds a poll address and the whole short command 0 frame: ten preambles, delimiter 02,
// address byte 0x80 OR poll (2 gives 82, 63 gives BF), command 00, byte count 00, and a checksum
// of 02 XOR the address byte (82 gives 80, BF gives BD).
void TestTarget::shortFrame_data()
{
    QTest::addColumn<int>("poll");
    QTest::addColumn<QString>("frame");
    QTest::addRow("0 (default)") << 0 << "FF FF FF FF FF FF FF FF FF FF 02 80 00 00 82";
    QTest::addRow("2") << 2 << "FF FF FF FF FF FF FF FF FF FF 02 82 00 00 80";
    QTest::addRow("15") << 15 << "FF FF FF FF FF FF FF FF FF FF 02 8F 00 00 8D";
    QTest::addRow("63") << 63 << "FF FF FF FF FF FF FF FF FF FF 02 BF 00 00 BD";
}

void TestTarget::shortFrame()
{
    QFETCH(int, poll);
    QFETCH(QString, frame);
    HartBuffer buffer;
    const auto length = ComposeShortFrame(buffer, poll);
    // ComposeShortFrame returns the frame length, and only that many buffer bytes are compared, so
    // whatever lies beyond the frame doesn't matter.
    QCOMPARE(Hex(Bytes(buffer.bytes.begin(), buffer.bytes.begin() + std::ptrdiff_t(length))), frame);
}

void TestTarget::longFrameCarriesTheAddress()
{
    FakeLink link;
    FakeView view;
    HartBuffer buffer;
    CommandRunner runner(link, buffer, view, kNoWait);
    // Poll address 0 with a non-default long address: command 1 must then go out as a long frame,
    // and command 0 must not.
    runner.setTarget({kOther, 0});
    runner.Run(*pages::FindCommand(1));
    runner.Run(*pages::FindCommand(0));
    // Five preambles, delimiter 82, the five address bytes, command 01 and byte count 00; the
    // checksum CB is 82 ^ 95 ^ 02 ^ 0D ^ 91 ^ 43 ^ 01 ^ 00.
    QCOMPARE(Hex(link.writes.at(0)), QString("FF FF FF FF FF 82 95 02 0D 91 43 01 00 CB"));
    // Command 0 stays a short frame to poll address 0.
    QCOMPARE(Hex(link.writes.at(1)), QString("FF FF FF FF FF FF FF FF FF FF 02 80 00 00 82"));
}

// In every row, address byte 0 keeps the low six bits of the manufacturer byte at reply index 7
// and sets bit 7 (15 gives 95, FF gives BF, E1 gives A1). The byte at index 8 and the device ID at
// indexes 15 to 17 follow unchanged.
void TestTarget::addressFromIdentity_data()
{
    QTest::addColumn<QString>("reply"); // from the delimiter
    QTest::addColumn<QString>("address");
    QTest::addRow("HART 5") << "06 80 00 0E 00 00 FE 15 02 05 05 01 01 08 00 0D 91 43"
                            << "95 02 0D 91 43";
    QTest::addRow("HART 5, manufacturer bits above six dropped")
        << "06 80 00 0E 00 00 FE FF 7C 05 05 01 01 08 00 00 00 01" << "BF 7C 00 00 01";
    // HART 7: bytes 7-8 are the expanded device type; 22 data bytes follow the status.
    QTest::addRow("HART 7") << "06 81 00 18 00 00 FE E1 2C 05 07 01 01 08 00 12 34 56 05 04 00 01 00 00 26 00 26 00 00"
                            << "A1 2C 12 34 56";
}

void TestTarget::addressFromIdentity()
{
    QFETCH(QString, reply);
    QFETCH(QString, address);
    const Bytes bytes = ParseHex(reply.toStdString());
    const LongAddress got = LongAddressFromIdentity(bytes);
    QCOMPARE(Hex(Bytes(got.begin(), got.end())), address);
}

// Rows with an empty address must be refused; the rest give five bytes. Blanks are dropped
// wherever they stand, and exactly ten hex digits of either case are taken; a 0x prefix, colons,
// an odd count or a non-hex digit all refuse.
void TestTarget::parseLongAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("address"); // empty: refused
    QTest::addRow("blanks") << "95 02 0D 91 43" << "95 02 0D 91 43";
    QTest::addRow("no blanks, lower case") << "95020d9143" << "95 02 0D 91 43";
    QTest::addRow("blanks anywhere") << " 9 5020D 9143 " << "95 02 0D 91 43";
    QTest::addRow("empty") << "" << "";
    QTest::addRow("four bytes") << "95 02 0D 91" << "";
    QTest::addRow("six bytes") << "95 02 0D 91 43 00" << "";
    QTest::addRow("odd digit count") << "95 02 0D 91 4" << "";
    QTest::addRow("not hexadecimal") << "95 02 0D 91 4G" << "";
    QTest::addRow("0x prefix") << "0x95020D9143" << "";
    QTest::addRow("separators other than blanks") << "95:02:0D:91:43" << "";
}

void TestTarget::parseLongAddress()
{
    QFETCH(QString, text);
    QFETCH(QString, address);
    const auto parsed = ParseLongAddress(text.toStdString());
    // has_value must match whether the row expects an address, so a text wrongly accepted or
    // refused fails here, before any bytes are compared.
    QCOMPARE(parsed.has_value(), !address.isEmpty());
    if (parsed)
        QCOMPARE(Hex(Bytes(parsed->begin(), parsed->end())), address);
}

void TestTarget::runnerAdoptsOnlyWhenAsked()
{
    FakeLink link;
    FakeView view;
    HartBuffer buffer;
    CommandRunner runner(link, buffer, view, kNoWait);
    const Command &command0 = *pages::FindCommand(0);

    link.Script(Identity());
    runner.Run(command0);
    // Without adoption, the runner records the identity from a good reply but keeps the default
    // target.
    QVERIFY(runner.lastIdentity() == kOther);
    QVERIFY(runner.target().isDefault()); // shown, not adopted

    runner.setAdoptIdentity(true);
    // With adoption on, a command that gets no reply must leave the default target in place.
    link.Script({}); // no reply: nothing to adopt
    runner.Run(command0);
    QVERIFY(runner.target().isDefault());
    link.Script(Identity());
    runner.Run(command0);
    QVERIFY(runner.target().longAddress == kOther);
    runner.Run(*pages::FindCommand(2));
    // Bytes 6 to 10 of the next frame, after five preambles and the delimiter, are the address;
    // command 2 now carries the adopted one.
    QCOMPARE(Hex(Bytes(link.writes.back().begin() + 6, link.writes.back().begin() + 11)), QString("95 02 0D 91 43"));

    // A reply without an identity (busy: byte count 2) shows the earlier bytes in rows 20-24,
    // but gives nothing to adopt; the address in use stays.
    runner.setTarget({});
    // Delimiter 06, poll byte 80, command 00, byte count 02, status 20 00 and checksum A4 (06 ^ 80
    // ^ 00 ^ 02 ^ 20 ^ 00); with only the two status bytes, there is no identity data to read.
    link.Script(ParseHex("FF FF FF FF FF 06 80 00 02 20 00 A4"));
    runner.Run(command0);
    QVERIFY(!runner.lastIdentity());
    QVERIFY(runner.target().isDefault());
    // Cell (1, 24) still holds 43, the last device ID byte of the earlier Identity() reply,
    // because this reply brought no data to overwrite it.
    QCOMPARE(QString::fromStdString(view.Cell("AdvStringGrid1", 1, 24)), QString("43"));
    // Nor does one cut short.
    Bytes cut = Identity();
    // Dropping the last four bytes removes the checksum and the identity bytes 0D 91 43, so the
    // frame falls short of its byte count.
    cut.resize(cut.size() - 4);
    link.Script(cut);
    runner.Run(command0);
    QVERIFY(!runner.lastIdentity());
    QVERIFY(runner.target().isDefault());
}

// A command 0 reply with a wrong checksum shows its rows but is never adopted by itself; the
// menu still offers its address, saying what is wrong with it.
void TestTarget::adoptsOnlyAnIntactIdentity()
{
    // The form takes ownership of the link; the reference kept here stays valid only while form
    // lives, which covers the whole test.
    auto owned = std::make_unique<FakeLink>();
    FakeLink &link = *owned;
    app::TForm1 form(std::move(owned));
    form.runner().setWait(kNoWait);
    // Default target with adoption on, so only the checksum can stop the reply from being taken.
    form.setTarget({}, true);
    Bytes wrong = Identity();
    // Flipping the checksum's low bit leaves every data byte intact, so the address still reads as
    // kOther.
    wrong.back() ^= 0x01;
    link.Script(wrong);
    // Button3 sends command 0, as the frame it writes in menuPollAddress shows.
    form.find<QPushButton>("Button3")->click();
    QVERIFY(form.runner().lastIdentity() == kOther);
    QVERIFY(form.runner().lastIdentityState() == ReplyState::Checksum);
    QVERIFY(form.runner().target().isDefault());
    // Row 20 of column 1 shows the first address byte, 95, even for the rejected reply.
    QCOMPARE(form.find<app::ReplyGrid>("AdvStringGrid1")->cell(1, 20), QString("95"));
    auto *use = form.targetMenu().menu().findChild<QAction *>("UseLongAddress");
    QVERIFY(use->isEnabled());
    QCOMPARE(use->text(), QString("使用此长帧地址 95 02 0D 91 43（校验和错误）"));
    // Triggering UseLongAddress applies the shown address, checksum error or not.
    use->trigger(); // the user's choice
    QVERIFY(form.runner().target().longAddress == kOther);

    // Back to the default with adoption on: an intact reply is then taken without the menu, and
    // the menu text drops its checksum note.
    form.setTarget({}, true);
    link.Script(Identity());
    form.find<QPushButton>("Button3")->click();
    QVERIFY(form.runner().target().longAddress == kOther);
    QCOMPARE(form.targetMenu().menu().findChild<QAction *>("UseLongAddress")->text(),
             QString("使用此长帧地址 95 02 0D 91 43"));
}

// Each row: arguments after the program name, then the expected long address, poll address and
// adoption flag. A value comes as the next argument or after '=', auto matches in any case, and
// with no long address given the default A6 7C 03 14 39 is kept.
void TestTarget::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("poll");
    QTest::addColumn<bool>("adopt");
    QTest::addRow("none") << QStringList{} << "A6 7C 03 14 39" << 0 << false;
    QTest::addRow("address") << QStringList{"--long-address", "95 02 0D 91 43"} << "95 02 0D 91 43" << 0 << false;
    QTest::addRow("address with =") << QStringList{"--long-address=95020d9143"} << "95 02 0D 91 43" << 0 << false;
    QTest::addRow("auto") << QStringList{"--long-address", "auto"} << "A6 7C 03 14 39" << 0 << true;
    QTest::addRow("poll 2") << QStringList{"--poll-address", "2"} << "A6 7C 03 14 39" << 2 << false;
    QTest::addRow("poll 63, auto") << QStringList{"--poll-address=63", "--long-address=AUTO"}
                                   << "A6 7C 03 14 39" << 63 << true;
}

void TestTarget::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, address);
    QFETCH(int, poll);
    QFETCH(bool, adopt);
    // The program name goes first, as in a real argument list; it is also the prefix of every
    // error message.
    const auto line = app::ReadCommandLine(QStringList{"hart-tool"} + arguments);
    // The enum values are compared as ints, so a mismatch prints as numbers.
    QCOMPARE(int(line.action), int(app::CommandLine::Action::Run));
    const auto &a = line.options.target.target.longAddress;
    QCOMPARE(Hex(Bytes(a.begin(), a.end())), address);
    QCOMPARE(line.options.target.target.pollAddress, poll);
    QCOMPARE(line.options.target.adoptIdentity, adopt);
}

// Each row: the arguments and the single line ReadCommandLine must report. Poll values outside
// 0-63 or written in hex fail, as do long addresses other than ten hex digits or auto, missing
// values, unknown options and any positional argument.
void TestTarget::commandLineErrorsExitBeforeTheWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::addRow("address too short") << QStringList{"--long-address", "95 02 0D 91"}
        << "hart-tool: --long-address: '95 02 0D 91' is not ten hexadecimal digits or auto";
    QTest::addRow("address too long") << QStringList{"--long-address=95020D914300"}
        << "hart-tool: --long-address: '95020D914300' is not ten hexadecimal digits or auto";
    QTest::addRow("address not hex") << QStringList{"--long-address", "device"}
        << "hart-tool: --long-address: 'device' is not ten hexadecimal digits or auto";
    QTest::addRow("address empty") << QStringList{"--long-address="}
        << "hart-tool: --long-address: '' is not ten hexadecimal digits or auto";
    QTest::addRow("address missing") << QStringList{"--long-address"}
        << "hart-tool: Missing value after '--long-address'.";
    QTest::addRow("poll 64") << QStringList{"--poll-address", "64"}
        << "hart-tool: --poll-address: '64' is not a poll address 0-63";
    QTest::addRow("poll negative") << QStringList{"--poll-address=-1"}
        << "hart-tool: --poll-address: '-1' is not a poll address 0-63";
    QTest::addRow("poll hex") << QStringList{"--poll-address", "0x2"}
        << "hart-tool: --poll-address: '0x2' is not a poll address 0-63";
    QTest::addRow("poll missing") << QStringList{"--poll-address"}
        << "hart-tool: Missing value after '--poll-address'.";
    QTest::addRow("unknown option") << QStringList{"--address", "1"} << "hart-tool: Unknown option 'address'.";
    QTest::addRow("stray argument") << QStringList{"COM3"} << "hart-tool: unexpected argument 'COM3'";
}

void TestTarget::commandLineErrorsExitBeforeTheWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const auto line = app::ReadCommandLine(QStringList{"hart-tool"} + arguments);
    QCOMPARE(int(line.action), int(app::CommandLine::Action::Fail));
    QCOMPARE(line.text, message);

    // The program itself: one line on standard error, status 2, no window (no display needed).
    const QString tool = qEnvironmentVariable("HART_TOOL");
    // The process check runs only when HART_TOOL names the built program; otherwise only the parse
    // result is tested.
    if (tool.isEmpty())
        return;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With every display variable removed, no window could be opened, so a run that ends normally
    // with status 2 shows the program stopped before creating one.
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    process.setProcessEnvironment(env);
    process.start(tool, arguments);
    // The program gets ten seconds to end; one that opened a window and kept running would fail
    // here.
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    // Standard error must hold exactly the message and one newline, and standard output nothing.
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()), message + "\n");
    QVERIFY(process.readAllStandardOutput().isEmpty());
}

void TestTarget::menuAdoptsAndResets()
{
    auto owned = std::make_unique<FakeLink>();
    FakeLink &link = *owned;
    app::TForm1 form(std::move(owned));
    form.runner().setWait(kNoWait);
    auto *edit3 = form.find<QLineEdit>("Edit3");
    app::TargetMenu &target = form.targetMenu();
    auto *use = target.menu().findChild<QAction *>("UseLongAddress");
    auto *reset = target.menu().findChild<QAction *>("ResetLongAddress");
    QVERIFY(use && reset);
    // UseLongAddress stays disabled until a command 0 reply has been read.
    QVERIFY(!use->isEnabled()); // no reply yet
    // The grid asks for a custom context menu, which is how a right click reaches the target menu.
    QCOMPARE(form.find<app::ReplyGrid>("AdvStringGrid1")->contextMenuPolicy(), Qt::CustomContextMenu);

    link.Script(Identity());
    form.find<QPushButton>("Button3")->click();
    target.menu();
    QVERIFY(use->isEnabled());
    QCOMPARE(use->text(), QString("使用此长帧地址 95 02 0D 91 43"));
    // Edit3 stays empty while the target is the default; it fills once a non-default long address
    // or poll address is in use.
    QVERIFY(edit3->text().isEmpty()); // shown, not yet in use
    QCOMPARE(form.find<app::ReplyGrid>("AdvStringGrid1")->cell(1, 20), QString("95"));

    use->trigger();
    // Edit3 now names both the long address and the poll address in use, and Label4's tooltip
    // names the same address.
    QCOMPARE(edit3->text(), QString("长帧地址 95 02 0D 91 43  C0轮询地址 0"));
    QVERIFY(form.find<QLabel>("Label4")->toolTip().contains("95 02 0D 91 43"));
    // Button13 sends command 1, here as a long frame to the adopted address.
    form.find<QPushButton>("Button13")->click();
    QCOMPARE(Hex(link.writes.back()), QString("FF FF FF FF FF 82 95 02 0D 91 43 01 00 CB"));

    target.menu();
    // ResetLongAddress is enabled once the address in use differs from the default.
    QVERIFY(reset->isEnabled());
    reset->trigger();
    QVERIFY(edit3->text().isEmpty());
    form.find<QPushButton>("Button13")->click();
    // After the reset, command 1 goes to the default address A6 7C 03 14 39; checksum 77 is 82 ^
    // A6 ^ 7C ^ 03 ^ 14 ^ 39 ^ 01 ^ 00.
    QCOMPARE(Hex(link.writes.back()), QString("FF FF FF FF FF 82 A6 7C 03 14 39 01 00 77"));
}

void TestTarget::menuPollAddress()
{
    auto owned = std::make_unique<FakeLink>();
    FakeLink &link = *owned;
    app::TForm1 form(std::move(owned));
    form.runner().setWait(kNoWait);
    auto *poll5 = form.targetMenu().menu().findChild<QAction *>("PollAddress5");
    QVERIFY(poll5);
    // The poll actions are named PollAddress plus the number, and PollAddress0 is checked at
    // start.
    QVERIFY(form.targetMenu().menu().findChild<QAction *>("PollAddress0")->isChecked());
    poll5->trigger();
    // A non-zero poll address alone fills Edit3, which then shows the default long address too.
    QCOMPARE(form.find<QLineEdit>("Edit3")->text(), QString("长帧地址 A6 7C 03 14 39  C0轮询地址 5"));
    form.find<QPushButton>("Button3")->click();
    // Command 0 now goes to poll 5: address byte 0x80 | 5 = 85, checksum 02 ^ 85 = 87.
    QCOMPARE(Hex(link.writes.back()), QString("FF FF FF FF FF FF FF FF FF FF 02 85 00 00 87"));
    form.targetMenu().menu().findChild<QAction *>("PollAddress0")->trigger();
    // Back at poll 0 with the default long address, Edit3 empties again.
    QVERIFY(form.find<QLineEdit>("Edit3")->text().isEmpty());
}

void TestTarget::startUpChoiceIsShown()
{
    app::TForm1 form(std::make_unique<FakeLink>());
    auto *label4 = form.find<QLabel>("Label4");
    // At start the tooltip marks the default address as the default while Edit3 stays empty.
    QVERIFY(label4->toolTip().contains("A6 7C 03 14 39（默认）"));
    QVERIFY(form.find<QLineEdit>("Edit3")->text().isEmpty());

    // setTarget's second argument turns adoption on, as the AdoptLongAddress check below shows.
    form.setTarget({kOther, 2}, true);
    QCOMPARE(form.find<QLineEdit>("Edit3")->text(), QString("长帧地址 95 02 0D 91 43  C0轮询地址 2"));
    QVERIFY(label4->toolTip().contains("95 02 0D 91 43"));
    QVERIFY(label4->toolTip().contains("轮询地址 (poll address) 2"));
    QVERIFY(form.targetMenu().menu().findChild<QAction *>("AdoptLongAddress")->isChecked());
}

// The command 0 grid's menu is built the first time it is opened (a right click), with every
// entry in its place and the state chosen before it existed.
void TestTarget::menuBuiltWhenFirstOpened()
{
    app::TForm1 form(std::make_unique<FakeLink>());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Lists the top-level QMenu widgets named TargetMenu, so the test can see whether the menu
    // exists yet without calling targetMenu().menu().
    const auto menus = [] {
        QList<QMenu *> found;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *menu = qobject_cast<QMenu *>(widget); menu && menu->objectName() == "TargetMenu")
                found << menu;
        return found;
    };
    QVERIFY(menus().isEmpty());
    // The target and poll address are set before the menu exists; the checks below show that the
    // built menu picks them up.
    form.setTarget({kOther, 3}, false);

    auto *grid = form.find<app::ReplyGrid>("AdvStringGrid1");
    // Emitting customContextMenuRequested has the same effect as a right click on the grid,
    // because the grid uses Qt::CustomContextMenu.
    emit grid->customContextMenuRequested(QPoint(10, 10));
    QCOMPARE(menus().size(), 1);
    QMenu *menu = menus().front();
    // Waits up to two seconds for the menu to be shown.
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 2000);
    QStringList entries;
    for (const QAction *action : menu->actions())
        entries << (action->isSeparator() ? QString("-") : action->objectName().isEmpty() ? action->menu()->objectName() : action->objectName());
    QCOMPARE(entries, QStringList({"UseLongAddress", "ResetLongAddress", "AdoptLongAddress", "PollAddressMenu", "-",
                                   "Arbitrate", "-", "SaveSnapshot", "CompareSnapshot"}));
    // The checked PollAddress3 and the enabled ResetLongAddress reflect the target set earlier;
    // AdoptLongAddress is unchecked because setTarget was given false.
    QVERIFY(menu->findChild<QAction *>("PollAddress3")->isChecked());
    QVERIFY(menu->findChild<QAction *>("ResetLongAddress")->isEnabled());
    QVERIFY(!menu->findChild<QAction *>("AdoptLongAddress")->isChecked());
    // The snapshot menu's save action is the same action object that sits in this menu.
    QCOMPARE(form.snapshotMenu().saveAction(), menu->findChild<QAction *>("SaveSnapshot"));
    menu->hide();

    // A second right click reuses the menu built the first time.
    emit grid->customContextMenuRequested(QPoint(10, 10));
    QCOMPARE(menus().size(), 1); // the same menu again
}

// QTEST_MAIN creates the QApplication that the widget tests need.
QTEST_MAIN(TestTarget)
#include "tst_target.moc"
