// Page "44 45 46 47 49": PV unit, DAC trims, transfer function, sensor serial number, preambles.
#include "pages/common/loop_current_rows.h"
#include "pages/layout.h"

namespace pages {

namespace {

using namespace hart;
using common::kLoopCurrentHexRows;
using common::kLoopCurrentLabels;
using common::kLoopCurrentValues;

// Command 44: write the PV unit code; row 13 repeats the echoed code under the row-10 label.
constexpr RequestField kCommand44Request[] = {{.entry = Entry::HexByte, .control = "Edit29", .name = "unit"}};
// Row 10 is the echoed unit byte and row 11 the checksum, so the command uses 12 hex rows.
constexpr Label kCommand44Labels[] = {{10, "PV单位代码"}, {11, "校验码"}, {13, "PV单位代码"}};
// Row 13 shows row 10's byte as hex.
constexpr Combined kCommand44Values[] = {{13, Value::Hex, 10}};
constexpr Note kCommand44Notes[] = {{10, RowMeaning::Unit}};
// Full mode makes RunTransaction put the request's last byte in the checksum header box and the
// received byte count in the count box.
constexpr Command kCommand44{44, FrameForm::Long, DisplayMode::Full, GridPolicy::EmptyAfterReception,
                             "Button38", "AdvStringGrid36", kCommand44Request, 12, kCommand44Labels,
                             kCommand44Values, kCommand44Notes};

// Commands 45 and 46: trim the loop current at the fixed 4.0 and 20.0 mA.
constexpr RequestField kCommand45Request[] = {
    {.entry = Entry::Constant, .constant = {0x40, 0x80, 0x00, 0x00}, .constantSize = 4},
};
// The constant field needs no input box: NamesExist skips it and FieldsNamed requires it to stay
// unnamed, so its four bytes are fixed by this table.
constexpr Command kCommand45{45, FrameForm::Long, DisplayMode::Silent, GridPolicy::EmptyAfterReception,
                             "Button27", "AdvStringGrid31", kCommand45Request, kLoopCurrentHexRows,
                             kLoopCurrentLabels, kLoopCurrentValues};

// Same shape as command 45; only the four constant bytes differ.
constexpr RequestField kCommand46Request[] = {
    {.entry = Entry::Constant, .constant = {0x41, 0xA0, 0x00, 0x00}, .constantSize = 4},
};
// Same rows as command 45: the echo at rows 10-13, the checksum at row 14 and the decoded current
// at row 16.
constexpr Command kCommand46{46, FrameForm::Long, DisplayMode::Silent, GridPolicy::EmptyAfterReception,
                             "Button34", "AdvStringGrid32", kCommand46Request, kLoopCurrentHexRows,
                             kLoopCurrentLabels, kLoopCurrentValues};

// Command 47: write the output transfer function, the selected list index; the echo shows as hex.
constexpr RequestField kCommand47Request[] = {{.entry = Entry::ItemIndex, .control = "ComboBox8", .name = "function"}};
// The echoed function byte sits at row 10, with the checksum at row 11.
constexpr Label kCommand47Labels[] = {{10, "DA输出特性"}, {11, "校验码"}, {13, "组合->DA输出特性"}};
constexpr Combined kCommand47Values[] = {{13, Value::Hex, 10}};
// Row 10 also gets a note explaining the transfer function.
constexpr Note kCommand47Notes[] = {{10, RowMeaning::TransferFunction}};
// The request reads ComboBox8's item index, which NamesExist accepts only from a drop-down list;
// choosing the second item sends index 1.
constexpr Command kCommand47{47, FrameForm::Long, DisplayMode::Silent, GridPolicy::EmptyAfterReception,
                             "Button35", "AdvStringGrid33", kCommand47Request, 12, kCommand47Labels,
                             kCommand47Values, kCommand47Notes};

// Command 49: write the sensor serial number, 24 bits typed in decimal.
constexpr RequestField kCommand49Request[] = {{.entry = Entry::Decimal24, .control = "Edit27", .name = "serial"}};
// Rows 10-12 hold the three serial-number bytes, row 13 the checksum and row 15 their decoded
// value.
constexpr Label kCommand49Labels[] = {
    {10, "传感器序列号", 3}, {13, "校验码"}, {15, "组合->传感器序列号"},
};
// Row 15 decodes the three bytes starting at row 10 as one unsigned number.
constexpr Combined kCommand49Values[] = {{15, Value::Unsigned24, 10}};
// 14 hex rows end at the checksum row 13, and Full mode also fills both header boxes.
constexpr Command kCommand49{49, FrameForm::Long, DisplayMode::Full, GridPolicy::EmptyAfterReception,
                             "Button36", "AdvStringGrid34", kCommand49Request, 14, kCommand49Labels,
                             kCommand49Values};

// Command 59: write the device's reply preamble count; the reply is shown as one without data
// (its row 10 holds the echoed count, which the note says).
constexpr RequestField kCommand59Request[] = {{.entry = Entry::DecimalByte, .control = "Edit28", .name = "preambles"}};
// Row 10 is labelled as the checksum, and row 13 carries the fixed answer text.
constexpr Label kCommand59Labels[] = {{10, "校验码"}, {13, "组合->前导符FF个数"}};
// Row 13 shows fixed text instead of a value decoded from the reply.
constexpr Combined kCommand59Values[] = {{13, Value::FixedText, 0, 0, "没有返回"}};
// The row-10 note explains that byte as the response preamble count.
constexpr Note kCommand59Notes[] = {{10, RowMeaning::ResponsePreambles}};
// 11 hex rows end at row 10, the only labelled byte row.
constexpr Command kCommand59{59, FrameForm::Long, DisplayMode::Silent, GridPolicy::EmptyAfterReception,
                             "Button37", "AdvStringGrid35", kCommand59Request, 11, kCommand59Labels,
                             kCommand59Values, kCommand59Notes};

// Edit29 starts at 0C, the text the unit field reads until it is changed.
constexpr Control kGroup37Controls[] = {
    {.kind = Kind::Label, .name = "Label35", .text = "新PV单位代码：", .rect = {21, 555, 0, 0}},
    {.kind = Kind::Edit, .name = "Edit29", .text = "0C", .rect = {121, 552, 49, 21}, .tinted = true},
    {.kind = Kind::Label, .name = "Label36", .text = "注：Tamrik固定回复/格式不对", .rect = {5, 584, 0, 0}},
};

// The drop-down list starts on item 0; NamesExist rejects an empty list or a selection outside
// 0-1.
constexpr std::string_view kTransferItems[] = {"线性输出", "开方输出"};

constexpr Control kGroup34Controls[] = {
    {.kind = Kind::Label, .name = "Label30", .text = "DA输出特性：", .rect = {44, 539, 0, 0}},
    {.kind = Kind::ComboList, .name = "ComboBox8", .rect = {50, 562, 78, 21}, .tinted = true,
     .items = kTransferItems, .selected = 0, .visibleItems = 16},
};

// The serial number starts at 201785 and is read as decimal text.
constexpr Control kGroup35Controls[] = {
    {.kind = Kind::Label, .name = "Label31", .text = "新传感器序列号(C14读)：", .rect = {21, 539, 0, 0}},
    {.kind = Kind::Edit, .name = "Edit27", .text = "201785", .rect = {46, 564, 67, 21}, .tinted = true},
    {.kind = Kind::Label, .name = "Label33", .text = "注：对应长帧后三字节 见C0", .rect = {11, 587, 0, 0}},
};

// The arrows start at 5, the text of their edit box.
constexpr Control kGroup36Controls[] = {
    {.kind = Kind::Label, .name = "Label34", .text = "前导符FF个数：", .rect = {44, 539, 0, 0}},
    {.kind = Kind::Edit, .name = "Edit28", .text = "5", .rect = {46, 564, 35, 21}, .tinted = true},
    {.kind = Kind::UpDown, .name = "UpDown1", .rect = {81, 564, 16, 21}, .minimum = 5, .maximum = 20,
     .buddy = "Edit28"},
};

// Left to right on the page.
constexpr Group kGroups[] = {
    {"GroupBox37", "C44 写PV单位代码", {5, 2, 185, 648}, "AdvStringGrid36", 23, 120, 60, GridFit::Top, 510,
     true, "Button38", "C44 写", {48, 608, 89, 25}, On::Group, kGroup37Controls, &kCommand44},
    {"GroupBox32", "C45 DA微调4mA", {196, 1, 185, 648}, "AdvStringGrid31", 23, 120, 60, GridFit::Top, 510,
     true, "Button27", "C45 写", {42, 608, 89, 25}, On::Group, {}, &kCommand45},
    {"GroupBox33", "C46 DA微调20mA", {389, 2, 185, 648}, "AdvStringGrid32", 23, 120, 60, GridFit::Top, 510,
     true, "Button34", "C46 写", {42, 608, 89, 25}, On::Group, {}, &kCommand46},
    {"GroupBox34", "C47 写DA输出特性", {581, 2, 185, 648}, "AdvStringGrid33", 23, 120, 60, GridFit::Top, 510,
     true, "Button35", "C47 写", {47, 609, 89, 25}, On::Group, kGroup34Controls, &kCommand47},
    {"GroupBox35", "C49 写传感器序列号", {773, 2, 185, 648}, "AdvStringGrid34", 23, 120, 60, GridFit::Top,
     510, true, "Button36", "C49 写", {48, 608, 89, 25}, On::Group, kGroup35Controls, &kCommand49},
    {"GroupBox36", "C59 写前导符FF个数", {965, 2, 185, 648}, "AdvStringGrid35", 23, 120, 60, GridFit::Top,
     510, true, "Button37", "C59 写", {47, 609, 89, 25}, On::Group, kGroup36Controls, &kCommand59},
};

// Also checks that UpDown1's buddy, Edit28, is an edit box in the same group, and that every combo
// box selection is in range.
HART_CHECK_PAGE_TABLE(kGroups);

} // namespace

// FindCommand finds commands 44 to 59 here, after searching the four earlier pages.
constexpr Page kTabSheet9{"TabSheet9", "44 45 46 47 49", kGroups};

} // namespace pages
