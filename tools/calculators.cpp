// The calculator page: long-frame address, short-frame address and delimiter bytes from their
// bit fields, beside the pictures of those bit layouts.
#include "tools/calc.h"
#include "tools/diagrams.h"
#include "tools/tools.h"
#include "tools/widgets.h"

#include <algorithm>

namespace tools {

namespace {

constexpr int ButtonWidth = 57;
constexpr int ButtonHeight = 25;
constexpr int EditHeight = 19;
// Caption shared by the action buttons of all three calculators.
constexpr const char *Combine = "组合";

// Unlike the converter groups, each calculator group also gets MakeSilver applied once it is made.
QGroupBox *MakeCalculatorGroup(QWidget *page, const char *name, const char *caption, Box box)
{
    QGroupBox *group = MakeGroup(page, name, QString::fromUtf8(caption), box);
    MakeSilver(group);
    return group;
}

QPushButton *MakeCombineButton(QWidget *group, const char *name, int left, int top)
{
    return MakeButton(group, name, QString::fromUtf8(Combine), {left, top, ButtonWidth, ButtonHeight});
}

// Item 0 is Primary and item 1 is Secondary, matching the enum values so that Selected<Master> can
// cast the index; Primary starts checked.
QButtonGroup *MakeMasterChoice(QWidget *group, const char *name, Box box)
{
    return MakeRadioGroup(group, name, QStringLiteral("主机地址"), box, {"第一主机", "第二主机"}, 2,
                          static_cast<int>(Master::Primary));
}

// Normal (item 1) starts checked, so by default the burst bit stays clear.
QButtonGroup *MakeModeChoice(QWidget *group, const char *name, Box box)
{
    return MakeRadioGroup(group, name, QStringLiteral("工作模式"), box, {"突发模式", "正常模式"}, 2,
                          static_cast<int>(WorkMode::Normal));
}

// The radio groups are read by item index only.
template <typename Choice>
Choice Selected(const QButtonGroup *buttons)
{
    // The cast relies on each enum value equalling its radio item's id; an id with no enumerator
    // is passed on as is.
    return static_cast<Choice>(buttons->checkedId());
}

// The long-frame address calculator's controls.
struct LongAddressBoxes {
    QLineEdit *manufacturer;
    QButtonGroup *master;
    QButtonGroup *mode;
    std::array<QLineEdit *, 4> rest;   // device type and unique identifier, copied as typed
    std::array<QLineEdit *, 5> result; // address bytes 0-4
};

// Only byte 0 is computed, with the manufacturer text read as hex. Bytes 1-4 are the four rest
// edits' texts copied without parsing, so result[i + 1] mirrors rest[i]. A rejected manufacturer
// text throws from HexEntry before any result edit changes.
void Button50Click(const LongAddressBoxes &boxes)
{
    const Byte byte0 = LongAddressByte0(hart::HexEntry(Text(boxes.manufacturer)),
                                        Selected<Master>(boxes.master), Selected<WorkMode>(boxes.mode));
    boxes.result[0]->setText(HexText(byte0));
    for (std::size_t i = 0; i < boxes.rest.size(); ++i)
        boxes.result[i + 1]->setText(boxes.rest[i]->text());
}

// The poll address is read as decimal, unlike the hex manufacturer ID; for example 5 with the
// default primary and normal choices gives the byte 0x85.
void Button51Click(const QButtonGroup *master, const QButtonGroup *mode, const QLineEdit *poll,
                   QLineEdit *result)
{
    const std::int32_t address = hart::DecimalEntry(Text(poll));
    result->setText(HexText(ShortAddressByte(Selected<Master>(master), Selected<WorkMode>(mode), address)));
}

// The expansion count is read as decimal; with the defaults (short, 0, asynchronous,
// slave-to-master) the byte is 0x06.
void Button49Click(const QButtonGroup *type, const QLineEdit *expansion, const QButtonGroup *layer,
                   const QButtonGroup *frame, QLineEdit *result)
{
    const std::int32_t count = hart::DecimalEntry(Text(expansion));
    result->setText(HexText(DelimiterByte(Selected<AddressType>(type), count,
                                          Selected<PhysicalLayer>(layer), Selected<FrameType>(frame))));
}

void BuildLongAddress(QWidget *page)
{
    // The controls are made and stored into boxes first, and boxes is copied into the click lambda
    // at the end, so the handler keeps its own set of pointers.
    QGroupBox *group = MakeCalculatorGroup(page, "GroupBox48", "长帧地址-计算工具", {535, 4, 305, 277});
    LongAddressBoxes boxes{};
    boxes.master = MakeMasterChoice(group, "RadioGroup6", {9, 18, 288, 49});
    boxes.mode = MakeModeChoice(group, "RadioGroup7", {8, 76, 289, 49});

    MakeLabel(group, "Label16", QStringLiteral("制造商ID(16进制)"), 20, 140);
    boxes.manufacturer = MakeEdit(group, "Edit58", QStringLiteral("66"), {136, 137, 33, EditHeight});
    MakeLabel(group, "Label40", QStringLiteral("设备类型(16进制)"), 21, 172);
    boxes.rest[0] = MakeEdit(group, "Edit59", QStringLiteral("7C"), {136, 169, 33, EditHeight});
    MakeLabel(group, "Label41", QStringLiteral("出厂ID(16进制)"), 12, 204);
    const auto id = MakeEdits<3>(group, {{{"Edit60", 120, 33, "03"}, {"Edit61", 168, 33, "14"},
                                          {"Edit62", 216, 33, "39"}}},
                                 202, EditHeight);
    // The three identifier edits follow the device type in rest, so result bytes 2-4 take them in
    // the order they are shown.
    std::copy(id.begin(), id.end(), boxes.rest.begin() + 1);

    boxes.result = MakeEdits<5>(group, {{{"Edit51", 82, 35}, {"Edit52", 124, 35}, {"Edit53", 166, 35},
                                         {"Edit54", 208, 35}, {"Edit55", 250, 35}}},
                                240, EditHeight, EditKind::Result);
    // The lambda captures boxes by value because it outlives this function.
    OnClick(MakeCombineButton(group, "Button50", 8, 238), [boxes] { Button50Click(boxes); });
}

void BuildShortAddress(QWidget *page)
{
    QGroupBox *group = MakeCalculatorGroup(page, "GroupBox49", "短帧地址-计算工具", {369, 288, 185, 185});
    QButtonGroup *master = MakeMasterChoice(group, "RadioGroup4", {9, 13, 168, 49});
    QButtonGroup *mode = MakeModeChoice(group, "RadioGroup5", {8, 64, 169, 49});
    MakeLabel(group, "Label42", QStringLiteral("轮询从机地址"), 15, 127);
    QLineEdit *poll = MakeEdit(group, "Edit56", QStringLiteral("0"), {113, 125, 34, EditHeight});
    QLineEdit *result = MakeEdit(group, "Edit57", {}, {112, 151, 41, EditHeight}, EditKind::Result);
    // [=] copies the four control pointers into the handler.
    OnClick(MakeCombineButton(group, "Button51", 32, 149),
            [=] { Button51Click(master, mode, poll, result); });
}

void BuildDelimiter(QWidget *page)
{
    QGroupBox *group = MakeCalculatorGroup(page, "GroupBox47", "定界符-计算工具", {847, 220, 354, 209});
    // The defaults are short, asynchronous and slave-to-master, each set through the item index
    // equal to its enum value.
    QButtonGroup *type = MakeRadioGroup(group, "RadioGroup1", QStringLiteral("地址类型"), {9, 13, 328, 49},
                                        {"短帧1字节(轮询)", "长帧5字节(唯一)"}, 2,
                                        static_cast<int>(AddressType::Short));
    QButtonGroup *layer = MakeRadioGroup(group, "RadioGroup2", QStringLiteral("物理层类型"),
                                         {8, 66, 233, 49}, {"异步(FSK)", "同步(ACK)"}, 2,
                                         static_cast<int>(PhysicalLayer::Asynchronous));
    QButtonGroup *frame = MakeRadioGroup(group, "RadioGroup3", QStringLiteral("帧类型(传输方向)"),
                                         {8, 120, 329, 49}, {"突发模式", "主向从(STX)", "从向主(ACK)"}, 3,
                                         static_cast<int>(FrameType::SlaveToMaster));
    MakeLabel(group, "Label6", QStringLiteral("扩展字节数"), 263, 71);
    QLineEdit *expansion = MakeEdit(group, "Edit49", QStringLiteral("0"), {263, 89, 66, EditHeight});
    QLineEdit *result = MakeEdit(group, "Edit50", {}, {152, 178, 41, EditHeight}, EditKind::Result);
    OnClick(MakeCombineButton(group, "Button49", 72, 176),
            [=] { Button49Click(type, expansion, layer, frame, result); });
}

} // namespace

// The pictures sit beside their calculators without overlapping; for example the long-address
// picture ends at x 529 and its group starts at 535.
void BuildCalculatorPage(QWidget *page)
{
    MakeDiagram(page, "Image2", DiagramKind::LongAddress, {8, 8, 521, 273});
    MakeDiagram(page, "Image1", DiagramKind::Delimiter, {847, 8, 354, 201});
    MakeDiagram(page, "Image3", DiagramKind::ShortAddress, {8, 288, 353, 185});
    BuildLongAddress(page);
    BuildShortAddress(page);
    BuildDelimiter(page);
}

} // namespace tools
