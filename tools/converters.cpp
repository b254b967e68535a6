// The converter page: number <-> four single-precision bytes, text <-> three packed-ASCII bytes.
#include "tools/calc.h"
#include "tools/progress.h"
#include "tools/tools.h"
#include "tools/widgets.h"

namespace tools {

namespace {

// All four groups share left, width and height; they stack at tops 8, 96, 184 and 272, 88 apart,
// leaving 7 pixels between groups that are 81 high.
constexpr int GroupLeft = 8;
constexpr int GroupWidth = 369;
constexpr int GroupHeight = 81;
constexpr int EditTop = 32;
constexpr int EditHeight = 21;
constexpr int ButtonWidth = 41;
constexpr int ButtonHeight = 25;
// Caption shared by the four arrow buttons.
constexpr const char *Arrow = "-》";

QGroupBox *MakeConverterGroup(QWidget *page, const char *name, const char *caption, int top)
{
    return MakeGroup(page, name, QString::fromUtf8(caption), {GroupLeft, top, GroupWidth, GroupHeight});
}

QPushButton *MakeArrowButton(QWidget *group, const char *name, int left, int top)
{
    return MakeButton(group, name, QString::fromUtf8(Arrow), {left, top, ButtonWidth, ButtonHeight});
}

// Number to four bytes.
void Button45Click(const QLineEdit *number, const std::array<QLineEdit *, 4> &bytes)
{
    // A text rejected by the float entry throws hart::ConversionError out of the handler, leaving
    // the byte edits as they were.
    ShowBytes(bytes, NumberToBytes(Text(number)));
}

// Four bytes to number.
void Button46Click(const std::array<QLineEdit *, 4> &bytes, QLineEdit *number)
{
    // Each edit is read as hex with 0x put in front; the defaults 41 9D 47 AE are the single
    // pattern of the first group's default 19.66, so the two groups round-trip.
    const auto values = HexEntries(Texts(bytes));
    number->setText(QString::fromStdString(BytesToNumber(values)));
}

// Four characters to three packed bytes.
void Button47Click(const QLineEdit *text, const std::array<QLineEdit *, 3> &bytes)
{
    // Only the first four characters are packed, and lower-case letters count as upper-case.
    ShowBytes(bytes, TextToPacked(Text(text)));
}

// Three packed bytes to four characters.
void Button48Click(const std::array<QLineEdit *, 3> &bytes, QLineEdit *text)
{
    // As in the number group, the first edit that is not hex throws and leaves the text edit
    // unchanged.
    const auto packed = HexEntries(Texts(bytes));
    text->setText(QString::fromStdString(PackedToText(packed)));
}

} // namespace

// Each block makes its inputs, then its outputs, then an arrow button whose lambda captures both
// edit arrays by value.
void BuildConverterPage(QWidget *page)
{
    {
        QGroupBox *group = MakeConverterGroup(page, "GroupBox43", "浮点数float转换 -> 四字节Hex", 8);
        // The one-element MakeEdits calls reuse the same row helper, so a single edit is taken as
        // element 0.
        const auto in = MakeEdits<1>(group, {{{"Edit30", 16, 73, "19.66"}}}, EditTop, EditHeight);
        const auto out = MakeEdits<4>(group, {{{"Edit31", 160, 41}, {"Edit32", 210, 41},
                                               {"Edit33", 261, 41}, {"Edit34", 312, 41}}},
                                      EditTop, EditHeight);
        OnClick(MakeArrowButton(group, "Button45", 104, 30), [in, out] { Button45Click(in[0], out); });
    }
    {
        QGroupBox *group = MakeConverterGroup(page, "GroupBox44", "四字节Hex转换 -> 浮点数float ", 96);
        const auto in = MakeEdits<4>(group, {{{"Edit35", 16, 41, "41"}, {"Edit36", 66, 41, "9D"},
                                              {"Edit37", 117, 41, "47"}, {"Edit38", 168, 41, "AE"}}},
                                     EditTop, EditHeight);
        const auto out = MakeEdits<1>(group, {{{"Edit39", 279, 73}}}, EditTop, EditHeight);
        OnClick(MakeArrowButton(group, "Button46", 226, 29), [in, out] { Button46Click(in, out[0]); });
    }
    {
        QGroupBox *group = MakeConverterGroup(page, "GroupBox45", "四ASCII字符压缩 -> 三字节Hex ", 184);
        const auto in = MakeEdits<1>(group, {{{"Edit40", 16, 73, "A950"}}}, EditTop, EditHeight);
        const auto out = MakeEdits<3>(group, {{{"Edit41", 160, 41}, {"Edit42", 210, 41},
                                               {"Edit43", 261, 41}}},
                                      EditTop, EditHeight);
        OnClick(MakeArrowButton(group, "Button47", 104, 30), [in, out] { Button47Click(in[0], out); });
    }
    {
        QGroupBox *group = MakeConverterGroup(page, "GroupBox46", "三字节Hex 解压缩 -> 四ASCII字符 ", 272);
        const auto in = MakeEdits<3>(group, {{{"Edit45", 16, 41, "07"}, {"Edit46", 66, 41, "9D"},
                                              {"Edit47", 117, 41, "70"}}},
                                     EditTop, EditHeight);
        const auto out = MakeEdits<1>(group, {{{"Edit44", 231, 73}}}, EditTop, EditHeight);
        OnClick(MakeArrowButton(group, "Button48", 176, 30), [in, out] { Button48Click(in, out[0]); });
    }

    // Placed below the last group, which ends at 272 + 81 = 353.
    auto *progress = new CircularProgress(page);
    progress->setObjectName(QStringLiteral("AdvCircularProgress1"));
    progress->setGeometry(32, 368, 60, 60);
}

} // namespace tools
