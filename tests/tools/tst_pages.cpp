// The two tool pages driven through their controls, as the user clicks them.
#include "tools/progress.h"
#include "tools/tools.h"

#include "app/guard.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

namespace {

// Base colour that the calculator result boxes, and only they, must have; boxKinds checks it in
// both directions, so a tinted input box fails too.
constexpr QColor MoneyGreen{192, 220, 192};
// Window colour of the three calculator group boxes, which must also fill their background for it
// to show.
constexpr QColor Silver{192, 192, 192};

// "Name=text" sets the box's text; a bare "RadioGroupN_i" checks that radio button.
using Settings = QStringList;
// "Name=text": the box's text afterwards.
using Expected = QStringList;

// Cuts at the first '=', so the text may itself hold '='; "Edit40=" gives an empty text, which is
// how rows clear a box. Without '=', indexOf gives -1 and both halves are the whole entry, so
// callers test for '=' first.
std::pair<QString, QString> Split(const QString &entry)
{
    const auto eq = entry.indexOf(u'=');
    return {entry.left(eq), entry.mid(eq + 1)};
}

} // namespace

// Tests the placement, defaults and click handlers of both tool pages.
class PagesTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once: fixes the application font, so natural sizes checked in placement and radioGroups
    // are measured with one known font, and sends reported errors into errors_.
    void initTestCase();
    // Runs before every row and builds both pages afresh, so each row starts from the start-up
    // texts and radio choices that the default rows compute with.
    void init();
    void cleanup();

    void placement_data();
    void placement();
    void texts_data();
    void texts();
    void boxKinds();
    void radioGroups_data();
    void radioGroups();

    void converters_data();
    void converters();
    void calculators_data();
    void calculators();
    void failedClickKeepsOutputs_data();
    void failedClickKeepsOutputs();

    void progressTurnsOnlyWhileShown();
    void render();

private:
    template <typename T = QWidget>
    T *find(const QString &name) const;
    void apply(const Settings &settings);
    void click(const QString &button);
    // Applies the row's settings, clicks its button and compares the expected texts.
    void clickAndCompare();

    // Owns the whole widget tree; resetting it in cleanup deletes both pages, leaving converters_
    // and calculators_ dangling until init sets them again.
    std::unique_ptr<QWidget> window_;
    QWidget *converters_ = nullptr;
    QWidget *calculators_ = nullptr;
    // Messages passed to the application's error handler during the current row.
    QStringList errors_;
};

void PagesTest::initTestCase()
{
    // The application's window font.
    QFont font(QStringLiteral("宋体"));
    // Pixel size rather than point size keeps text widths independent of the screen's resolution.
    font.setPixelSize(13);
    QApplication::setFont(font);
    // The handler captures this and stays installed for the whole run; each message is appended,
    // so a row can compare errors_ after its click.
    app::SetErrorHandler([this](QWidget *, const QString &message) { errors_ << message; });
}

void PagesTest::init()
{
    window_ = std::make_unique<QWidget>();
    // The pages stack without overlap: converters at y 0 and calculators at y 665, each 660 high,
    // inside the 1330-high window.
    window_->resize(1255, 1330);
    converters_ = new QWidget(window_.get());
    converters_->setObjectName(QStringLiteral("TabSheet8"));
    converters_->setGeometry(0, 0, 1255, 660);
    calculators_ = new QWidget(window_.get());
    calculators_->setObjectName(QStringLiteral("TabSheet11"));
    calculators_->setGeometry(0, 665, 1255, 660);
    // Controls land under their groups, so placement rows are relative to each control's own
    // parent, e.g. Edit30 at 16,32 inside its group box.
    tools::BuildConverterPage(converters_);
    tools::BuildCalculatorPage(calculators_);
    // Cleared after building, so anything reported while the pages are built is not counted
    // against the row.
    errors_.clear();
}

void PagesTest::cleanup()
{
    window_.reset();
}

template <typename T>
T *PagesTest::find(const QString &name) const
{
    // findChild searches all descendants of the window, so both pages' controls are reachable from
    // one lookup by name.
    T *widget = window_->findChild<T *>(name);
    // The warning names the missing control in the log, since the caller's QVERIFY only reports a
    // null pointer.
    if (!widget)
        qWarning("no control named %s", qPrintable(name));
    return widget;
}

void PagesTest::apply(const Settings &settings)
{
    // Entries apply in list order, so a later entry for the same box wins.
    for (const QString &entry : settings) {
        if (entry.contains(u'=')) {
            const auto [name, text] = Split(entry);
            QLineEdit *edit = find<QLineEdit>(name);
            // QVERIFY returns from this helper only; the failure is still recorded for the row,
            // while the caller goes on to click.
            QVERIFY(edit);
            edit->setText(text);
        } else {
            // A bare entry names a radio button as group name, underscore and zero-based index,
            // e.g. "RadioGroup6_1" is the group's second item.
            QRadioButton *radio = find<QRadioButton>(entry);
            QVERIFY(radio);
            radio->setChecked(true);
        }
    }
}

void PagesTest::click(const QString &button)
{
    QPushButton *b = find<QPushButton>(button);
    QVERIFY(b);
    // click() emits clicked before returning, so the handler's outputs and any error are in place
    // when this returns.
    b->click();
}

void PagesTest::placement_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect"); // relative to its parent; width 0: natural size

    const auto row = [](const char *name, int x, int y, int w, int h) {
        QTest::newRow(name) << QString::fromLatin1(name) << QRect(x, y, w, h);
    };
    // Converter page.
    row("GroupBox43", 8, 8, 369, 81);
    row("GroupBox44", 8, 96, 369, 81);
    row("GroupBox45", 8, 184, 369, 81);
    row("GroupBox46", 8, 272, 369, 81);
    row("Edit30", 16, 32, 73, 21);
    row("Edit34", 312, 32, 41, 21);
    row("Edit38", 168, 32, 41, 21);
    row("Edit39", 279, 32, 73, 21);
    row("Edit43", 261, 32, 41, 21);
    row("Edit44", 231, 32, 73, 21);
    row("Button45", 104, 30, 41, 25);
    row("Button46", 226, 29, 41, 25);
    row("Button47", 104, 30, 41, 25);
    row("Button48", 176, 30, 41, 25);
    // The turning indicator sits on the converter page; progressTurnsOnlyWhileShown finds it by
    // this name.
    row("AdvCircularProgress1", 32, 368, 60, 60);
    // Calculator page.
    row("Image2", 8, 8, 521, 273);
    row("Image1", 847, 8, 354, 201);
    row("Image3", 8, 288, 353, 185);
    row("GroupBox48", 535, 4, 305, 277);
    row("RadioGroup6", 9, 18, 288, 49);
    row("RadioGroup7", 8, 76, 289, 49);
    row("Edit58", 136, 137, 33, 19);
    row("Edit59", 136, 169, 33, 19);
    row("Edit62", 216, 202, 33, 19);
    row("Button50", 8, 238, 57, 25);
    row("Edit51", 82, 240, 35, 19);
    row("Edit55", 250, 240, 35, 19);
    // Labels take their natural size from the 13-pixel font, so only their position is checked.
    row("Label16", 20, 140, 0, 0);
    row("Label40", 21, 172, 0, 0);
    row("Label41", 12, 204, 0, 0);
    row("GroupBox49", 369, 288, 185, 185);
    row("RadioGroup4", 9, 13, 168, 49);
    row("RadioGroup5", 8, 64, 169, 49);
    row("Label42", 15, 127, 0, 0);
    row("Edit56", 113, 125, 34, 19);
    row("Button51", 32, 149, 57, 25);
    row("Edit57", 112, 151, 41, 19);
    row("GroupBox47", 847, 220, 354, 209);
    row("RadioGroup1", 9, 13, 328, 49);
    row("RadioGroup2", 8, 66, 233, 49);
    row("RadioGroup3", 8, 120, 329, 49);
    row("Label6", 263, 71, 0, 0);
    row("Edit49", 263, 89, 66, 19);
    row("Button49", 72, 176, 57, 25);
    row("Edit50", 152, 178, 41, 19);
}

void PagesTest::placement()
{
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    QWidget *widget = find(name);
    QVERIFY(widget);
    // Width 0 in the table marks a naturally sized control; only its top-left is compared.
    if (rect.width() == 0)
        QCOMPARE(widget->pos(), rect.topLeft());
    else
        QCOMPARE(widget->geometry(), rect);
}

void PagesTest::texts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    const auto row = [](const char *name, const char *text) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(text);
    };
    // Trailing blanks in some titles belong to the expected text and are compared exactly.
    row("GroupBox43", "浮点数float转换 -> 四字节Hex");
    row("GroupBox44", "四字节Hex转换 -> 浮点数float ");
    row("GroupBox45", "四ASCII字符压缩 -> 三字节Hex ");
    row("GroupBox46", "三字节Hex 解压缩 -> 四ASCII字符 ");
    row("Button45", "-》");
    row("Button48", "-》");
    // Start-up inputs are the worked examples the default rows convert: 19.66 gives 41 9D 47 AE,
    // and those four bytes give 19.660 back.
    row("Edit30", "19.66");
    row("Edit35", "41");
    row("Edit36", "9D");
    row("Edit37", "47");
    row("Edit38", "AE");
    row("Edit40", "A950");
    row("Edit45", "07");
    row("Edit46", "9D");
    row("Edit47", "70");
    // Output boxes start empty.
    row("Edit31", "");
    row("Edit39", "");
    row("Edit41", "");
    row("Edit44", "");
    row("GroupBox48", "长帧地址-计算工具");
    row("GroupBox49", "短帧地址-计算工具");
    row("GroupBox47", "定界符-计算工具");
    row("RadioGroup6", "主机地址");
    row("RadioGroup7", "工作模式");
    row("RadioGroup1", "地址类型");
    row("RadioGroup2", "物理层类型");
    row("RadioGroup3", "帧类型(传输方向)");
    row("Label16", "制造商ID(16进制)");
    row("Label40", "设备类型(16进制)");
    row("Label41", "出厂ID(16进制)");
    row("Label42", "轮询从机地址");
    row("Label6", "扩展字节数");
    // Calculator inputs start as ID 66 and 7C 03 14 39, which Button50 turns into A6 7C 03 14 39.
    row("Edit58", "66");
    row("Edit59", "7C");
    row("Edit60", "03");
    row("Edit61", "14");
    row("Edit62", "39");
    row("Edit56", "0");
    row("Edit49", "0");
    row("Button49", "组合");
    row("Button50", "组合");
    row("Button51", "组合");
    row("Edit50", "");
    row("Edit51", "");
    row("Edit57", "");
}

void PagesTest::texts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QWidget *widget = find(name);
    QVERIFY(widget);
    // Each kind keeps its text in a different property; radio groups are group boxes, so their
    // title is what gets compared.
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        QCOMPARE(edit->text(), text);
    else if (auto *group = qobject_cast<QGroupBox *>(widget))
        QCOMPARE(group->title(), text);
    else if (auto *button = qobject_cast<QPushButton *>(widget))
        QCOMPARE(button->text(), text);
    else if (auto *label = qobject_cast<QLabel *>(widget))
        QCOMPARE(label->text(), text);
    else
        QFAIL("unexpected kind of control");
}

void PagesTest::boxKinds()
{
    // Converter outputs are ordinary editable boxes.
    for (int i = 30; i <= 47; ++i) {
        // Edit30 to Edit47 cover inputs and outputs of all four converters; none may be read-only.
        QLineEdit *edit = find<QLineEdit>(QStringLiteral("Edit%1").arg(i));
        QVERIFY(edit);
        QVERIFY(!edit->isReadOnly());
    }
    // Calculator results are read-only and money green; their inputs are not.
    for (int i = 49; i <= 62; ++i) {
        QLineEdit *edit = find<QLineEdit>(QStringLiteral("Edit%1").arg(i));
        QVERIFY(edit);
        // Results are Edit50, Edit51 to Edit55 and Edit57; Edit49, Edit56 and Edit58 to Edit62 are
        // inputs.
        const bool result = i == 50 || i == 57 || (i >= 51 && i <= 55);
        QCOMPARE(edit->isReadOnly(), result);
        // Comparing against result checks both ways: a read-only box without the tint fails, and
        // so does a tinted input.
        QCOMPARE(edit->palette().color(QPalette::Base) == MoneyGreen, result);
    }
    for (const char *name : {"GroupBox47", "GroupBox48", "GroupBox49"}) {
        QGroupBox *group = find<QGroupBox>(QString::fromLatin1(name));
        QVERIFY(group);
        QVERIFY(group->isFlat());
        QVERIFY(group->autoFillBackground());
        QCOMPARE(group->palette().color(QPalette::Window), Silver);
    }
}

void PagesTest::radioGroups_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("selected");

    // The selected column is the item checked at start-up; the calculator default rows compute
    // with these choices.
    QTest::newRow("RadioGroup6") << "RadioGroup6" << QStringList{"第一主机", "第二主机"} << 0;
    QTest::newRow("RadioGroup7") << "RadioGroup7" << QStringList{"突发模式", "正常模式"} << 1;
    QTest::newRow("RadioGroup4") << "RadioGroup4" << QStringList{"第一主机", "第二主机"} << 0;
    QTest::newRow("RadioGroup5") << "RadioGroup5" << QStringList{"突发模式", "正常模式"} << 1;
    QTest::newRow("RadioGroup1") << "RadioGroup1" << QStringList{"短帧1字节(轮询)", "长帧5字节(唯一)"} << 0;
    QTest::newRow("RadioGroup2") << "RadioGroup2" << QStringList{"异步(FSK)", "同步(ACK)"} << 0;
    QTest::newRow("RadioGroup3") << "RadioGroup3"
                                 << QStringList{"突发模式", "主向从(STX)", "从向主(ACK)"} << 2;
}

void PagesTest::radioGroups()
{
    QFETCH(QString, name);
    QFETCH(QStringList, items);
    QFETCH(int, selected);
    QGroupBox *group = find<QGroupBox>(name);
    QVERIFY(group);
    // Holds the last pixel column of the previous button; starting at 0 lets the first button sit
    // anywhere from x 0.
    int right = 0;
    for (int i = 0; i < items.size(); ++i) {
        // The same names Settings entries use to check an item.
        auto *radio = group->findChild<QRadioButton *>(QStringLiteral("%1_%2").arg(name).arg(i));
        QVERIFY(radio);
        QCOMPARE(radio->text(), items[i]);
        QCOMPARE(radio->isChecked(), i == selected);
        // One row of columns, left to right, inside the group and wide enough for the text.
        QVERIFY(radio->x() >= right);
        QVERIFY(radio->geometry().bottom() < group->height());
        // At least the size hint, so the caption is not squeezed under the test font.
        QVERIFY(radio->width() >= radio->sizeHint().width());
        right = radio->geometry().right();
    }
    // The last button must end inside the group's width.
    QVERIFY(right < group->width());
}

void PagesTest::converters_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<Expected>("expected");

    // Number to four bytes.
    QTest::newRow("45 default") << "Button45" << Settings{}
                                << Expected{"Edit31=41", "Edit32=9D", "Edit33=47", "Edit34=AE"};
    // -1.5 is binary -1.1 × 2^0: sign bit, exponent 127 and mantissa .1 give BF C0 00 00, most
    // significant byte in Edit31.
    QTest::newRow("45 -1.5") << "Button45" << Settings{"Edit30=-1.5"}
                             << Expected{"Edit31=BF", "Edit32=C0", "Edit33=00", "Edit34=00"};
    // 4 is 1.0 × 2^2: exponent 129 gives the top bits 0 10000001, so 40 80 00 00.
    QTest::newRow("45 4") << "Button45" << Settings{"Edit30=4"}
                          << Expected{"Edit31=40", "Edit32=80", "Edit33=00", "Edit34=00"};
    QTest::newRow("45 0") << "Button45" << Settings{"Edit30=0"}
                          << Expected{"Edit31=00", "Edit32=00", "Edit33=00", "Edit34=00"};
    // 1e-40 is below the smallest normal single, so it is stored subnormal with a zero exponent:
    // 00 01 16 C2.
    QTest::newRow("45 subnormal") << "Button45" << Settings{"Edit30=1e-40"}
                                  << Expected{"Edit31=00", "Edit32=01", "Edit33=16", "Edit34=C2"};
    // 1e-50 is below even the smallest subnormal and rounds to zero, while 1e39, beyond the range,
    // fails instead.
    QTest::newRow("45 1e-50") << "Button45" << Settings{"Edit30=1e-50"}
                              << Expected{"Edit31=00", "Edit32=00", "Edit33=00", "Edit34=00"};
    // Four bytes to number.
    QTest::newRow("46 default") << "Button46" << Settings{} << Expected{"Edit39=19.660"};
    // 42 C8 00 00 is 1.5625 × 2^6 = 100, shown with three decimals.
    QTest::newRow("46 100") << "Button46"
                            << Settings{"Edit35=42", "Edit36=C8", "Edit37=00", "Edit38=00"}
                            << Expected{"Edit39=100.000"};
    QTest::newRow("46 lower case") << "Button46"
                                   << Settings{"Edit35=42", "Edit36=c8", "Edit37=00", "Edit38=00"}
                                   << Expected{"Edit39=100.000"};
    // Each byte box is parsed as hex after an "0x" prefix and only its low byte is kept, so 142
    // reads as 0x142 and contributes 42.
    QTest::newRow("46 142 counts as 42") << "Button46"
                                         << Settings{"Edit35=142", "Edit36=C8", "Edit37=00", "Edit38=00"}
                                         << Expected{"Edit39=100.000"};
    // NaN and the infinities are shown as words rather than failing.
    QTest::newRow("46 NaN") << "Button46" << Settings{"Edit35=7F", "Edit36=C0", "Edit37=00", "Edit38=00"}
                            << Expected{"Edit39=NAN"};
    QTest::newRow("46 INF") << "Button46" << Settings{"Edit35=7F", "Edit36=80", "Edit37=00", "Edit38=00"}
                            << Expected{"Edit39=INF"};
    QTest::newRow("46 -INF") << "Button46" << Settings{"Edit35=FF", "Edit36=80", "Edit37=00", "Edit38=00"}
                             << Expected{"Edit39=-INF"};
    // Negative zero prints without a sign, and the smallest subnormal below prints as 0.000 at
    // three decimals.
    QTest::newRow("46 negative zero") << "Button46"
                                      << Settings{"Edit35=80", "Edit36=00", "Edit37=00", "Edit38=00"}
                                      << Expected{"Edit39=0.000"};
    QTest::newRow("46 subnormal") << "Button46"
                                  << Settings{"Edit35=00", "Edit36=00", "Edit37=00", "Edit38=1"}
                                  << Expected{"Edit39=0.000"};
    // Four characters to three bytes.
    QTest::newRow("47 default") << "Button47" << Settings{}
                                << Expected{"Edit41=07", "Edit42=9D", "Edit43=70"};
    // Each character gives its low six bits: A 1, 9 0x39, 5 0x35, 0 0x30; 000001 111001 110101
    // 110000 regroups as 07 9D 70. Characters after the fourth are ignored.
    QTest::newRow("47 long text") << "Button47" << Settings{"Edit40=A950XYZ"}
                                  << Expected{"Edit41=07", "Edit42=9D", "Edit43=70"};
    // A missing fourth character counts as zero bits, so the last byte drops from 70 to 40.
    QTest::newRow("47 three characters") << "Button47" << Settings{"Edit40=A95"}
                                         << Expected{"Edit41=07", "Edit42=9D", "Edit43=40"};
    QTest::newRow("47 empty") << "Button47" << Settings{"Edit40="}
                              << Expected{"Edit41=00", "Edit42=00", "Edit43=00"};
    // abcd folds to ABCD, values 1 to 4: 000001 000010 000011 000100 is 04 20 C4; unfolded, a
    // (0x61) would give 0x21.
    QTest::newRow("47 lower case folded") << "Button47" << Settings{"Edit40=abcd"}
                                          << Expected{"Edit41=04", "Edit42=20", "Edit43=C4"};
    // é (0xE9) is not folded: its low six bits 101001 start the first byte, A4.
    QTest::newRow("47 Latin-1 letter") << "Button47" << Settings{"Edit40=é"}
                                       << Expected{"Edit41=A4", "Edit42=00", "Edit43=00"};
    // Each Chinese character yields six set bits, then A and B give 1 and 2: 111111 111111 000001
    // 000010 is FF F0 42.
    QTest::newRow("47 Chinese text") << "Button47" << Settings{"Edit40=中文AB"}
                                     << Expected{"Edit41=FF", "Edit42=F0", "Edit43=42"};
    // Three bytes to four characters.
    QTest::newRow("48 default") << "Button48" << Settings{} << Expected{"Edit44=A950"};
    // Unpacking reverses it: values 1 to 4 come back as A to D, as values below 32 gain 0x40.
    QTest::newRow("48 packed ABCD") << "Button48" << Settings{"Edit45=04", "Edit46=20", "Edit47=c4"}
                                    << Expected{"Edit44=ABCD"};
    // All ones gives four values of 63, shown unchanged as '?' (0x3F); zeros give '@' (0x40).
    QTest::newRow("48 ones") << "Button48" << Settings{"Edit45=FF", "Edit46=FF", "Edit47=FF"}
                             << Expected{"Edit44=????"};
    QTest::newRow("48 zeros") << "Button48" << Settings{"Edit45=00", "Edit46=00", "Edit47=00"}
                              << Expected{"Edit44=@@@@"};
    // 107 parses as 0x107 and keeps its low byte 07, the start-up value, so A950 comes back.
    QTest::newRow("48 slot above 255") << "Button48" << Settings{"Edit45=107"}
                                       << Expected{"Edit44=A950"};
}

void PagesTest::converters()
{
    clickAndCompare();
}

void PagesTest::clickAndCompare()
{
    // QFETCH reads the running test function's current row, so converters and calculators share
    // this helper through identical columns.
    QFETCH(QString, button);
    QFETCH(Settings, settings);
    QFETCH(Expected, expected);
    apply(settings);
    click(button);
    // Checked before the outputs, so a failed parse shows its message rather than only a wrong
    // text.
    QCOMPARE(errors_, QStringList{});
    for (const QString &entry : expected) {
        const auto [name, text] = Split(entry);
        QLineEdit *edit = find<QLineEdit>(name);
        QVERIFY(edit);
        QCOMPARE(edit->text(), text);
    }
}

void PagesTest::calculators_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<Expected>("expected");

    // Edit59 to Edit62 are copied into Edit52 to Edit55, so these are their start-up texts.
    const Expected restOfAddress{"Edit52=7C", "Edit53=03", "Edit54=14", "Edit55=39"};
    // Long-frame address: every master/mode combination, then the manufacturer ID.
    QTest::newRow("50 default") << "Button50" << Settings{} << Expected{"Edit51=A6"} + restOfAddress;
    // Bit 7 marks the first master, bit 6 burst mode, and the low six bits come from the ID: 0x66
    // & 0x3F = 0x26, plus 0x80 is A6; the second master leaves 26.
    QTest::newRow("50 second master") << "Button50" << Settings{"RadioGroup6_1"}
                                      << Expected{"Edit51=26"} + restOfAddress;
    QTest::newRow("50 first master, burst") << "Button50" << Settings{"RadioGroup7_0"}
                                            << Expected{"Edit51=E6"} + restOfAddress;
    QTest::newRow("50 second master, burst") << "Button50" << Settings{"RadioGroup6_1", "RadioGroup7_0"}
                                             << Expected{"Edit51=66"} + restOfAddress;
    // FF keeps six bits, 3F, plus 0x80 gives BF; 1FF gives the same, as higher bits are dropped.
    QTest::newRow("50 id FF") << "Button50" << Settings{"Edit58=FF"} << Expected{"Edit51=BF"};
    QTest::newRow("50 id 1FF") << "Button50" << Settings{"Edit58=1FF"} << Expected{"Edit51=BF"};
    QTest::newRow("50 id lower case") << "Button50" << Settings{"Edit58=3f", "RadioGroup6_1"}
                                      << Expected{"Edit51=3F"};
    // Copied boxes are not parsed: empty, non-hex and blank-padded text reach the outputs as
    // typed.
    QTest::newRow("50 copies as typed")
        << "Button50" << Settings{"Edit59=", "Edit60=abcdef", "Edit61=中文", "Edit62= 1 "}
        << Expected{"Edit51=A6", "Edit52=", "Edit53=abcdef", "Edit54=中文", "Edit55= 1 "};
    // Short-frame address.
    QTest::newRow("51 default") << "Button51" << Settings{} << Expected{"Edit57=80"};
    // Short frame: first master gives 80 with poll address 0; the second master gives 00, and
    // burst adds 40.
    QTest::newRow("51 second master") << "Button51" << Settings{"RadioGroup4_1"} << Expected{"Edit57=00"};
    QTest::newRow("51 first master, burst") << "Button51" << Settings{"RadioGroup5_0"}
                                            << Expected{"Edit57=C0"};
    QTest::newRow("51 second master, burst") << "Button51" << Settings{"RadioGroup4_1", "RadioGroup5_0"}
                                             << Expected{"Edit57=40"};
    QTest::newRow("51 second master, poll 15") << "Button51" << Settings{"RadioGroup4_1", "Edit56=15"}
                                               << Expected{"Edit57=0F"};
    QTest::newRow("51 burst, poll 1") << "Button51" << Settings{"RadioGroup5_0", "Edit56=1"}
                                      << Expected{"Edit57=C1"};
    // The poll address is not cut to six bits: 200 (C8) with the default 80 ends as 48, and -1 as
    // 7F, keeping only the low byte.
    QTest::newRow("51 poll 200") << "Button51" << Settings{"Edit56=200"} << Expected{"Edit57=48"};
    // The poll box takes decimal or 0x-prefixed hex and a leading blank, but not a trailing blank
    // or letters.
    QTest::newRow("51 0x10 is 16") << "Button51" << Settings{"Edit56=0x10"} << Expected{"Edit57=90"};
    QTest::newRow("51 leading blank") << "Button51" << Settings{"Edit56= 5"} << Expected{"Edit57=85"};
    QTest::newRow("51 poll -1") << "Button51" << Settings{"Edit56=-1"} << Expected{"Edit57=7F"};

    // Delimiter: every address type / physical layer / frame type combination.
    // Radio item indices of the three groups and the delimiter they make.
    struct Row {
        // Index of the checked item in RadioGroup1, RadioGroup2 and RadioGroup3.
        int type, layer, frame;
        const char *byte;
    };
    // Type 1 adds 0x80, layer 1 adds 0x08, frames give 01, 02, 06: {1,1,2} is 80 + 08 + 06 = 8E.
    static constexpr Row combinations[] = {
        {0, 0, 0, "01"}, {0, 0, 1, "02"}, {0, 0, 2, "06"}, {0, 1, 0, "09"}, {0, 1, 1, "0A"}, {0, 1, 2, "0E"},
        {1, 0, 0, "81"}, {1, 0, 1, "82"}, {1, 0, 2, "86"}, {1, 1, 0, "89"}, {1, 1, 1, "8A"}, {1, 1, 2, "8E"},
    };
    for (const Row &row : combinations) {
        const Settings radios{QStringLiteral("RadioGroup1_%1").arg(row.type),
                              QStringLiteral("RadioGroup2_%1").arg(row.layer),
                              QStringLiteral("RadioGroup3_%1").arg(row.frame)};
        // The row name lists the three radio names, so each combination is reported on its own.
        QTest::addRow("49 %s", qPrintable(radios.join(u' ')))
            << "Button49" << radios << Expected{QStringLiteral("Edit50=") + QLatin1String(row.byte)};
    }
    // Start-up choices are items 0, 0 and 2, so the default is 06.
    QTest::newRow("49 default") << "Button49" << Settings{} << Expected{"Edit50=06"};
    // Expansion bytes shift left five bits: 1 adds 0x20, giving 26; 4 becomes 0x80, the type bit,
    // giving 86.
    QTest::newRow("49 one expansion byte") << "Button49" << Settings{"Edit49=1"} << Expected{"Edit50=26"};
    QTest::newRow("49 four run into bit 7") << "Button49" << Settings{"Edit49=4"} << Expected{"Edit50=86"};
    QTest::newRow("49 0x3") << "Button49" << Settings{"Edit49=0x3"} << Expected{"Edit50=66"};
    // -1 shifted gives a low byte of E0, which with 06 is E6.
    QTest::newRow("49 minus one") << "Button49" << Settings{"Edit49=-1"} << Expected{"Edit50=E6"};
}

void PagesTest::calculators()
{
    clickAndCompare();
}

void PagesTest::failedClickKeepsOutputs_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QString>("error");

    // Outputs each button would write; they are preset, so any write on failure shows.
    const QStringList bytes4{"Edit31", "Edit32", "Edit33", "Edit34"};
    const QStringList bytes3{"Edit41", "Edit42", "Edit43"};
    const QStringList address{"Edit51", "Edit52", "Edit53", "Edit54", "Edit55"};
    QTest::newRow("45 beyond single range") << "Button45" << Settings{"Edit30=1e39"} << bytes4
                                            << "'1e39' is not a valid floating point value.";
    QTest::newRow("45 comma") << "Button45" << Settings{"Edit30=19,66"} << bytes4
                              << "'19,66' is not a valid floating point value.";
    QTest::newRow("45 empty") << "Button45" << Settings{"Edit30="} << bytes4
                              << "'' is not a valid floating point value.";
    // Byte boxes are parsed with "0x" prepended, as the quoted text shows: typing 0x41 doubles the
    // prefix, and a leading blank lands after it.
    QTest::newRow("46 own prefix") << "Button46" << Settings{"Edit35=0x41"} << QStringList{"Edit39"}
                                   << "'0x0x41' is not a valid integer value.";
    QTest::newRow("46 blank") << "Button46" << Settings{"Edit35= 41"} << QStringList{"Edit39"}
                              << "'0x 41' is not a valid integer value.";
    QTest::newRow("46 empty second byte") << "Button46" << Settings{"Edit36="} << QStringList{"Edit39"}
                                          << "'0x' is not a valid integer value.";
    // A bad last byte still leaves Edit39 untouched, so all four bytes are parsed before anything
    // is written.
    QTest::newRow("46 last byte bad") << "Button46" << Settings{"Edit38=AG"} << QStringList{"Edit39"}
                                      << "'0xAG' is not a valid integer value.";
    QTest::newRow("48 dollar prefix") << "Button48" << Settings{"Edit45=$07"} << QStringList{"Edit44"}
                                      << "'0x$07' is not a valid integer value.";
    QTest::newRow("48 empty last byte") << "Button48" << Settings{"Edit47="} << QStringList{"Edit44"}
                                        << "'0x' is not a valid integer value.";
    // Edit59 holds valid text, yet none of the five outputs change: the ID is checked before the
    // copies are made.
    QTest::newRow("50 own prefix") << "Button50" << Settings{"Edit58=0x66", "Edit59=AA"} << address
                                   << "'0x0x66' is not a valid integer value.";
    QTest::newRow("50 empty id") << "Button50" << Settings{"Edit58="} << address
                                 << "'0x' is not a valid integer value.";
    QTest::newRow("51 letters") << "Button51" << Settings{"Edit56=12a"} << QStringList{"Edit57"}
                                << "'12a' is not a valid integer value.";
    QTest::newRow("51 trailing blank") << "Button51" << Settings{"Edit56=5 "} << QStringList{"Edit57"}
                                       << "'5 ' is not a valid integer value.";
    // 2^32 does not fit 32 bits and is reported rather than wrapped.
    QTest::newRow("51 beyond 32 bits") << "Button51" << Settings{"Edit56=4294967296"}
                                       << QStringList{"Edit57"}
                                       << "'4294967296' is not a valid integer value.";
    QTest::newRow("49 empty") << "Button49" << Settings{"Edit49="} << QStringList{"Edit50"}
                              << "'' is not a valid integer value.";
    // The expansion box takes no implied 0x prefix, so bare hex digits fail where 0x3 succeeds.
    QTest::newRow("49 bare hex digits") << "Button49" << Settings{"Edit49=1F"} << QStringList{"Edit50"}
                                        << "'1F' is not a valid integer value.";
}

void PagesTest::failedClickKeepsOutputs()
{
    QFETCH(QString, button);
    QFETCH(Settings, settings);
    QFETCH(QStringList, outputs);
    QFETCH(QString, error);
    // Each output gets "was <name>", so any write, even of an empty text, would change it.
    for (const QString &name : outputs) {
        QLineEdit *edit = find<QLineEdit>(name);
        QVERIFY(edit);
        edit->setText(QStringLiteral("was ") + name);
    }
    apply(settings);
    click(button);
    // Exactly one message, the expected one.
    QCOMPARE(errors_, QStringList{error});
    for (const QString &name : outputs)
        QCOMPARE(find<QLineEdit>(name)->text(), QStringLiteral("was ") + name);
}

void PagesTest::progressTurnsOnlyWhileShown()
{
    // Typed lookup: a control of this name but another class would give null.
    auto *progress = find<tools::CircularProgress>(QStringLiteral("AdvCircularProgress1"));
    QVERIFY(progress);
    // Built but not yet shown, the indicator does not turn.
    QVERIFY(!progress->isTurning());
    window_->show();
    QVERIFY(progress->isTurning());
    const int first = progress->step();
    // Waits up to 3000 ms while processing events, so the step can only advance through events
    // handled during the wait.
    QTRY_VERIFY_WITH_TIMEOUT(progress->step() != first, 3000);
    // Hiding only its page, with the window still shown, stops it; showing the page again restarts
    // it.
    converters_->hide();
    QVERIFY(!progress->isTurning());
    converters_->show();
    QVERIFY(progress->isTurning());
    // Hiding the window hides the page with it, which must stop the turning too.
    window_->hide();
    QVERIFY(!progress->isTurning());
}

void PagesTest::render()
{
    // Both pages paint, diagrams included; set TOOLS_SCREENSHOT_DIR to keep the pictures.
    const QString dir = qEnvironmentVariable("TOOLS_SCREENSHOT_DIR");
    window_->show();
    for (QWidget *page : {converters_, calculators_}) {
        // The grab's size must equal the page geometry set in init.
        const QPixmap picture = page->grab();
        QCOMPARE(picture.size(), QSize(1255, 660));
        // Files are named after the page, e.g. tools-page-TabSheet8.png.
        if (!dir.isEmpty())
            QVERIFY(picture.save(QDir(dir).filePath(QStringLiteral("tools-page-%1.png").arg(page->objectName()))));
    }
}

// Creates the QApplication the widgets need and runs every private slot, with init and cleanup
// around each row.
QTEST_MAIN(PagesTest)

#include "tst_pages.moc"
