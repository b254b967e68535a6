// Every command button of the real window, pressed with the start-up inputs over a scripted
// link, sends its literal request; the start-up inputs the window shows are the ones
// pages::DefaultsView gives the tests, the benchmarks and the fuzz targets.
#include "fakes.h"

#include "app/form1.h"
#include "hart/engine/command.h"
#include "pages/defaults.h"
#include "pages/layout.h"

#include "error_boxes.h"

#include <QtTest>
#include <QPushButton>

#include <stdexcept>

using app::TForm1;
using pages::DefaultsView;

namespace {

// Table checks that a broken table fails, at compile time.
constexpr hart::RequestField kMissingField[] = {{hart::Entry::HexByte, "EditNowhere"}};
// The only request field names EditNowhere while the group holds just EditX, so NamesExist rejects
// the group, and static_assert turns that into a build failure instead of a test failure.
constexpr hart::Command kMissingCommand{100, hart::FrameForm::Long, hart::DisplayMode::Full,
                                        hart::GridPolicy::Keep, "ButtonX", "GridX", kMissingField,
                                        12, {}, {}};
constexpr pages::Control kOneEdit[] = {{pages::Kind::Edit, "EditX", "1"}};
constexpr pages::Group kMissingGroup{"GroupX", "", {}, "GridX", 20, 120, 60, pages::GridFit::Client,
                                     0, true, "ButtonX", "", {}, pages::On::Group, kOneEdit,
                                     &kMissingCommand};
static_assert(!pages::NamesExist(kMissingGroup), "a request field naming no control is caught");

// Here the name exists, but ItemIndex is read from an edit box, which has no item index;
// NamesExist rejects that too.
constexpr hart::RequestField kIndexOfEdit[] = {{hart::Entry::ItemIndex, "EditX"}};
constexpr hart::Command kIndexCommand{100, hart::FrameForm::Long, hart::DisplayMode::Full,
                                      hart::GridPolicy::Keep, "ButtonX", "GridX", kIndexOfEdit,
                                      12, {}, {}};
constexpr pages::Group kIndexGroup{"GroupX", "", {}, "GridX", 20, 120, 60, pages::GridFit::Client,
                                   0, true, "ButtonX", "", {}, pages::On::Group, kOneEdit,
                                   &kIndexCommand};
static_assert(!pages::NamesExist(kIndexGroup), "an item index read from an edit box is caught");

// The names check passes, so only RequestFits rejects this group, which the assert's message ties
// to a request past position 49.
constexpr hart::RequestField kLongText[] = {{hart::Entry::PackedText, "EditX", 52}};
constexpr hart::Command kLongCommand{100, hart::FrameForm::Long, hart::DisplayMode::Full,
                                     hart::GridPolicy::Keep, "ButtonX", "GridX", kLongText, 12,
                                     {}, {}};
constexpr pages::Group kLongGroup{"GroupX", "", {}, "GridX", 20, 120, 60, pages::GridFit::Client,
                                  0, true, "ButtonX", "", {}, pages::On::Group, kOneEdit,
                                  &kLongCommand};
static_assert(pages::NamesExist(kLongGroup) && !pages::RequestFits(kLongGroup),
              "a request past position 49 is caught");

// The group has no controls and no request fields; only its display entry is checked, and
// DisplayFits rejects it.
constexpr hart::Combined kFarValue[] = {{40, hart::Value::Float3, 33}};
constexpr hart::Command kFarCommand{100, hart::FrameForm::Long, hart::DisplayMode::Full,
                                    hart::GridPolicy::Keep, "ButtonX", "GridX", {}, 12, {},
                                    kFarValue};
constexpr pages::Group kFarGroup{"GroupX", "", {}, "GridX", 20, 120, 60, pages::GridFit::Client,
                                 0, true, "ButtonX", "", {}, pages::On::Group, {}, &kFarCommand};
static_assert(!pages::DisplayFits(kFarGroup), "a display reading past reply byte 34 is caught");

// Prints bytes in the same spaced hex form as the expected request strings, so whole frames
// compare as text.
QString Hex(const testing::Bytes &bytes) { return QString::fromStdString(testing::ToHex(bytes)); }

} // namespace

class TestDefaultRequests : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void windowSendsLiteralRequests_data();
    void windowSendsLiteralRequests();
    void windowShowsTheDefaults();
    void unknownNamesFail();
    void textsLaidOver();
    void writesRecorded();

private:
    // One window and one link serve every data row; the form owns the link, and m_link stays valid
    // while m_form lives.
    std::unique_ptr<TForm1> m_form;
    testing::FakeLink *m_link = nullptr;
};

void TestDefaultRequests::initTestCase()
{
    auto link = std::make_unique<testing::FakeLink>();
    m_link = link.get();
    m_form = std::make_unique<TForm1>(std::move(link));
    // buildAllPages runs once, before any case looks up a button by name.
    m_form->buildAllPages();
}

void TestDefaultRequests::windowSendsLiteralRequests_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("request");
    // Each row gives a command number and its whole request frame in hex; the button in the row
    // name is only a label, since the test finds the button through FindGroup.
    QTest::addRow("C0 Button3") << 0 << "FF FF FF FF FF FF FF FF FF FF 02 80 00 00 82";
    QTest::addRow("C1 Button13") << 1 << "FF FF FF FF FF 82 A6 7C 03 14 39 01 00 77";
    QTest::addRow("C2 Button4") << 2 << "FF FF FF FF FF 82 A6 7C 03 14 39 02 00 74";
    QTest::addRow("C3 Button28") << 3 << "FF FF FF FF FF 82 A6 7C 03 14 39 03 00 75";
    QTest::addRow("C6 Button5") << 6 << "FF FF FF FF FF 82 A6 7C 03 14 39 06 01 00 71";
    QTest::addRow("C11 Button6") << 11 << "FF FF FF FF FF 82 A6 7C 03 14 39 0B 06 04 20 C4 C7 2C F4 84";
    QTest::addRow("C12 Button14") << 12 << "FF FF FF FF FF 82 A6 7C 03 14 39 0C 00 7A";
    QTest::addRow("C13 Button15") << 13 << "FF FF FF FF FF 82 A6 7C 03 14 39 0D 00 7B";
    QTest::addRow("C14 Button29") << 14 << "FF FF FF FF FF 82 A6 7C 03 14 39 0E 00 78";
    QTest::addRow("C15 Button30") << 15 << "FF FF FF FF FF 82 A6 7C 03 14 39 0F 00 79";
    QTest::addRow("C16 Button31") << 16 << "FF FF FF FF FF 82 A6 7C 03 14 39 10 00 66";
    QTest::addRow("C17 Button32") << 17 << "FF FF FF FF FF 82 A6 7C 03 14 39 11 18 04 20 C4 14 61 C8 "
                                           "C7 2C F4 D7 6D F8 0C 3C F4 D7 6D F8 10 4C F4 D7 6D F8 13";
    QTest::addRow("C18 Button7") << 18 << "FF FF FF FF FF 82 A6 7C 03 14 39 12 15 C7 2C F4 D7 6D F8 "
                                          "C7 2C F4 D7 6D F8 04 20 C4 14 61 C8 08 07 74 57";
    QTest::addRow("C19 Button8") << 19 << "FF FF FF FF FF 82 A6 7C 03 14 39 13 03 83 EC BD B4";
    QTest::addRow("C34 Button19") << 34 << "FF FF FF FF FF 82 A6 7C 03 14 39 22 04 40 46 66 66 56";
    QTest::addRow("C35 Button20") << 35 << "FF FF FF FF FF 82 A6 7C 03 14 39 23 09 0C 42 20 00 00 00 00 00 00 32";
    QTest::addRow("C40 Button23") << 40 << "FF FF FF FF FF 82 A6 7C 03 14 39 28 04 00 00 00 00 5A";
    QTest::addRow("C41 Button24") << 41 << "FF FF FF FF FF 82 A6 7C 03 14 39 29 00 5F";
    QTest::addRow("C42 Button25") << 42 << "FF FF FF FF FF 82 A6 7C 03 14 39 2A 00 5C";
    QTest::addRow("C43 Button26") << 43 << "FF FF FF FF FF 82 A6 7C 03 14 39 2B 00 5D";
    QTest::addRow("C44 Button38") << 44 << "FF FF FF FF FF 82 A6 7C 03 14 39 2C 01 0C 57";
    QTest::addRow("C45 Button27") << 45 << "FF FF FF FF FF 82 A6 7C 03 14 39 2D 04 40 80 00 00 9F";
    QTest::addRow("C46 Button34") << 46 << "FF FF FF FF FF 82 A6 7C 03 14 39 2E 04 41 A0 00 00 BD";
    QTest::addRow("C47 Button35") << 47 << "FF FF FF FF FF 82 A6 7C 03 14 39 2F 01 00 58";
    QTest::addRow("C49 Button36") << 49 << "FF FF FF FF FF 82 A6 7C 03 14 39 31 03 03 14 39 6A";
    QTest::addRow("C59 Button37") << 59 << "FF FF FF FF FF 82 A6 7C 03 14 39 3B 01 05 49";
}

void TestDefaultRequests::windowSendsLiteralRequests()
{
    QFETCH(int, command);
    QFETCH(QString, request);
    const pages::Group *group = pages::FindGroup(command);
    QVERIFY(group);
    auto *button = m_form->find<QPushButton>(app::ToQString(group->button));
    QVERIFY(button);

    testing::ErrorBoxes errors;
    // Writes are cleared for each row because the link is shared, so the one write checked below
    // comes from this click.
    m_link->writes.clear();
    button->click();
    QVERIFY(errors.messages.isEmpty());
    QCOMPARE(m_link->writes.size(), std::size_t(1));
    QCOMPARE(Hex(m_link->writes.front()), request);

    // The production defaults compose the same bytes without a window.
    const DefaultsView defaults;
    hart::HartBuffer buffer;
    // DefaultsView composes the request with no window; matching bytes mean the window's start-up
    // inputs and the defaults agree for this command. ComposeRequest returns the frame length, and
    // only that many buffer bytes are compared.
    const std::size_t length = hart::ComposeRequest(*group->command, defaults, buffer);
    QCOMPARE(Hex(testing::Bytes(buffer.bytes.begin(), buffer.bytes.begin() + std::ptrdiff_t(length))), request);
}

void TestDefaultRequests::windowShowsTheDefaults()
{
    // A fresh window, so that no earlier case's typing counts.
    TForm1 form(std::make_unique<testing::FakeLink>());
    const DefaultsView defaults;
    int inputs = 0;
    for (const pages::Page *page : pages::CommandPages())
        for (const pages::Group &group : page->groups)
            for (const pages::Control &control : group.controls) {
                // Every control named in the page tables must exist in the window, input or not;
                // only inputs are compared, by text and by item index.
                QVERIFY2(form.control(app::ToQString(control.name)), control.name.data());
                if (!pages::IsInput(control))
                    continue;
                ++inputs;
                QCOMPARE(QString::fromStdString(defaults.Text(control.name)),
                         QString::fromStdString(form.Text(control.name)));
                QCOMPARE(defaults.ItemIndex(control.name), form.ItemIndex(control.name));
            }
    // Keeps the test from passing with nothing compared.
    QVERIFY(inputs > 0);
}

void TestDefaultRequests::unknownNamesFail()
{
    DefaultsView view;
    // Unknown names throw std::invalid_argument on reads and on writes alike.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, view.Text("EditNowhere"));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, view.ItemIndex("EditNowhere"));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, view.SetText("EditNowhere", "1"));
    // A caption is no input box.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, view.Text("Label1"));
    // A drop-down list holds only its items.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, view.SetText("ComboBox2", "16"));
    // ComboBox2 takes index 15 in textsLaidOver but refuses 16, so its items end at index 15; the
    // refused writes leave its text at the default "0".
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, view.SetItemIndex("ComboBox2", 16));
    QCOMPARE(view.Text("ComboBox2"), std::string("0"));
}

void TestDefaultRequests::textsLaidOver()
{
    DefaultsView view;
    // For ComboBox2 the text and the item index are the same number, so text "15" selects index
    // 15, and index -1 selects nothing and leaves the text empty.
    view.SetText("ComboBox2", "15");
    QCOMPARE(view.Text("ComboBox2"), std::string("15"));
    QCOMPARE(view.ItemIndex("ComboBox2"), 15);
    view.SetItemIndex("ComboBox2", -1);
    QCOMPARE(view.Text("ComboBox2"), std::string());
    QCOMPARE(view.ItemIndex("ComboBox2"), -1);

    hart::HartBuffer buffer;
    view.SetText("ComboBox2", "7");
    // Composing command 6 puts ComboBox2's value at buffer byte 13; the default command 6 frame
    // above has 00 there, and with "7" that byte is 7.
    hart::ComposeRequest(*pages::FindCommand(6), view, buffer);
    QCOMPARE(int(buffer[13]), 7);

    const std::string original = view.Text("Edit4");
    view.SetText("Edit4", "typed");
    QCOMPARE(view.Text("Edit4"), std::string("typed"));
    // ResetInputs restores both the edit and the drop-down to their defaults.
    view.ResetInputs();
    QCOMPARE(view.Text("Edit4"), original);
    QCOMPARE(view.Text("ComboBox2"), std::string("0"));
}

void TestDefaultRequests::writesRecorded()
{
    testing::FakeLink link;
    // The link answers with this scripted frame, and the runner is given a zero duration.
    link.Script(testing::ParseHex("FF FF FF FF FF 86 A6 7C 03 14 39 01 07 00 00 0C 40 80 00 00 00"));
    hart::HartBuffer buffer;
    DefaultsView view;
    hart::CommandRunner runner(link, buffer, view, std::chrono::milliseconds(0));
    runner.Run(*pages::FindCommand(1));
    // The runner reports into the view: "77" equals the last byte of command 1's request above,
    // "21" is the byte count of the scripted reply, and exactly two header boxes are written.
    QCOMPARE(view.Header(hart::HeaderBox::Checksum), std::string("77"));
    QCOMPARE(view.Header(hart::HeaderBox::Count), std::string("21"));
    QCOMPARE(view.HeaderWrites().size(), std::size_t(2));
    // Cell (0, 0) holds a caption, while row 1 holds values, such as 0C in column 10 and 4.000 in
    // column 18.
    QCOMPARE(view.Cell("AdvStringGrid2", 0, 0), std::string("长帧定界符"));
    QCOMPARE(view.Cell("AdvStringGrid2", 1, 10), std::string("0C"));
    QCOMPARE(view.Cell("AdvStringGrid2", 1, 18), std::string("4.000"));
    // Command 1 clears no grid, and its number of cell writes equals the size Grid reports for
    // AdvStringGrid2.
    QVERIFY(view.Clears().empty());
    QCOMPARE(view.CellWrites().size(), std::size_t(view.Grid("AdvStringGrid2").size()));

    runner.Run(*pages::FindCommand(12));
    // Command 12 clears AdvStringGrid7.
    QCOMPARE(view.Clears(), std::vector<std::string>{"AdvStringGrid7"});
    // ForgetWrites empties the header, cell and clear logs but keeps cell contents, so
    // AdvStringGrid2 still shows 4.000.
    view.ForgetWrites();
    QVERIFY(view.HeaderWrites().empty() && view.CellWrites().empty() && view.Clears().empty());
    QCOMPARE(view.Cell("AdvStringGrid2", 1, 18), std::string("4.000"));
}

QTEST_MAIN(TestDefaultRequests)
#include "tst_default_requests.moc"
