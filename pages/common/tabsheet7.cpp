// Page "34 35 40 41 42 43": damping, range, fixed current, self test, reset and zero trim.
#include "pages/common/loop_current_rows.h"
#include "pages/layout.h"

namespace pages {

namespace {

using namespace hart;
using common::kLoopCurrentHexRows;
using common::kLoopCurrentLabels;
using common::kLoopCurrentValues;

// Command 34: write the PV damping value, echoed back as one float.
constexpr RequestField kCommand34Request[] = {{.entry = Entry::Float, .control = "Edit19", .name = "damping"}};
// Rows 10-13 hold the four echoed damping bytes, row 14 the checksum and row 16 the decoded value,
// the same layout as the shared loop current rows.
constexpr Label kCommand34Labels[] = {
    {10, "新阻尼", 4}, {14, "校验码"}, {16, "组合->新阻尼"},
};
// Row 16 shows the float decoded from the bytes starting at row 10, with two decimals.
constexpr Combined kCommand34Values[] = {{16, Value::Float2, 10}};
// Silent mode means RunTransaction writes neither header box. The 15 is the hex row count,
// covering rows 0-14 up to the checksum row.
constexpr Command kCommand34{34, FrameForm::Long, DisplayMode::Silent, GridPolicy::EmptyAfterReception,
                             "Button19", "AdvStringGrid23", kCommand34Request, 15, kCommand34Labels,
                             kCommand34Values};

// Command 35: write the PV range (unit code, upper and lower range values).
constexpr RequestField kCommand35Request[] = {
    {.entry = Entry::HexByte, .control = "Edit20", .name = "unit"},
    {.entry = Entry::Float, .control = "Edit21", .name = "upper"},
    {.entry = Entry::Float, .control = "Edit22", .name = "lower"},
};
// Row 10 is the one-byte unit code, rows 11-14 the upper range float, rows 15-18 the lower range
// float, and row 19 the checksum.
constexpr Label kCommand35Labels[] = {
    {10, "PV单位代码"}, {11, "PV量程上限", 4}, {15, "PV量程下限", 4}, {19, "校验码"},
    {21, "组合->PV单位代码"}, {22, "组合->PV量程上限"}, {23, "组合->PV量程下限"},
};
// Each combined row points back at the first byte row it decodes: row 21 shows row 10 as hex, and
// rows 22 and 23 show the floats starting at rows 11 and 15.
constexpr Combined kCommand35Values[] = {
    {21, Value::Hex, 10}, {22, Value::Float2, 11}, {23, Value::Float2, 15},
};
// Row 10 also gets a note explaining the unit code.
constexpr Note kCommand35Notes[] = {{10, RowMeaning::Unit}};
// 20 hex rows reach the checksum at row 19, and the group's grid has 27 rows so that row 23 still
// fits.
constexpr Command kCommand35{35, FrameForm::Long, DisplayMode::Silent, GridPolicy::EmptyAfterReception,
                             "Button20", "AdvStringGrid24", kCommand35Request, 20, kCommand35Labels,
                             kCommand35Values, kCommand35Notes};

// Command 40: fixed loop current in mA (0 leaves the fixed mode; it is sent like any value).
constexpr RequestField kCommand40Request[] = {{.entry = Entry::Float, .control = "ComboBox7", .name = "current"}};
// The current is read from the editable combo box's text, so a typed value that is not in the list
// is sent as well.
constexpr Command kCommand40{40, FrameForm::Long, DisplayMode::Silent, GridPolicy::EmptyAfterReception,
                             "Button23", "AdvStringGrid27", kCommand40Request, kLoopCurrentHexRows,
                             kLoopCurrentLabels, kLoopCurrentValues};

// Commands 41, 42 and 43 carry no data; their replies show the header and the checksum only.
constexpr Label kNoDataLabels[] = {{10, "校验码"}};
constexpr int kNoDataHexRows = 11;

// An empty request and no combined rows; NamesExist has nothing to check here, since the group has
// no controls.
constexpr Command kCommand41{41, FrameForm::Long, DisplayMode::Silent, GridPolicy::EmptyAfterReception,
                             "Button24", "AdvStringGrid28", {}, kNoDataHexRows, kNoDataLabels, {}};
constexpr Command kCommand42{42, FrameForm::Long, DisplayMode::Silent, GridPolicy::EmptyAfterReception,
                             "Button25", "AdvStringGrid29", {}, kNoDataHexRows, kNoDataLabels, {}};
constexpr Command kCommand43{43, FrameForm::Long, DisplayMode::Silent, GridPolicy::EmptyAfterReception,
                             "Button26", "AdvStringGrid30", {}, kNoDataHexRows, kNoDataLabels, {}};

constexpr Control kGroup24Controls[] = {
    {.kind = Kind::Label, .name = "Label21", .text = "新阻尼系数：", .rect = {12, 539, 0, 0}},
    {.kind = Kind::Edit, .name = "Edit19", .text = "3.1", .rect = {46, 564, 67, 21}, .tinted = true},
};

constexpr Control kGroup25Controls[] = {
    {.kind = Kind::Label, .name = "Label22", .text = "PV单位代码(非修改)：", .rect = {19, 515, 0, 0}},
    {.kind = Kind::Edit, .name = "Edit20", .text = "0C", .rect = {156, 511, 67, 21}, .tinted = true},
    {.kind = Kind::Label, .name = "Label23", .text = "PV量程上限：", .rect = {27, 547, 0, 0}},
    {.kind = Kind::Edit, .name = "Edit21", .text = "40.00", .rect = {123, 543, 67, 21}, .tinted = true},
    {.kind = Kind::Label, .name = "Label24", .text = "PV量程下限：", .rect = {27, 579, 0, 0}},
    {.kind = Kind::Edit, .name = "Edit22", .text = "0.00", .rect = {123, 575, 67, 21}, .tinted = true},
};

constexpr std::string_view kCurrentItems[] = {"0.0", "3.8", "4.0", "8.0", "12.0", "16.0", "20.0", "20.8"};

// The combo box starts at its own text, 0.0, and can show all eight currents at once when dropped
// down.
constexpr Control kGroup28Controls[] = {
    {.kind = Kind::Label, .name = "Label29", .text = "电流mA值(注0是退出固定)：", .rect = {12, 539, 0, 0}},
    {.kind = Kind::ComboEdit, .name = "ComboBox7", .text = "0.0", .rect = {50, 562, 78, 21},
     .tinted = true, .items = kCurrentItems, .visibleItems = 16},
};

// Groups sit left to right, 7 pixels apart: 8 + 185 + 7 = 200. The wider C35 group, 241 pixels
// with 80-pixel values, puts the next group at 448.
constexpr Group kGroups[] = {
    {"GroupBox24", "C34 写PV阻尼系数", {8, 8, 185, 657}, "AdvStringGrid23", 23, 120, 60, GridFit::Top,
     510, true, "Button19", "C34 写", {48, 616, 89, 25}, On::Group, kGroup24Controls, &kCommand34},
    {"GroupBox25", "C35 写PV变送器量程", {200, 8, 241, 657}, "AdvStringGrid24", 27, 120, 80, GridFit::Top,
     489, true, "Button20", "C35 写", {48, 616, 89, 25}, On::Group, kGroup25Controls, &kCommand35},
    {"GroupBox28", "C40 写固定mA输出", {448, 8, 185, 657}, "AdvStringGrid27", 23, 120, 60, GridFit::Top,
     510, true, "Button23", "C40 写", {48, 616, 89, 25}, On::Group, kGroup28Controls, &kCommand40},
    {"GroupBox29", "C41 设备自检", {640, 8, 185, 657}, "AdvStringGrid28", 23, 120, 60, GridFit::Top,
     510, true, "Button24", "C41 写", {42, 616, 89, 25}, On::Group, {}, &kCommand41},
    {"GroupBox30", "C42 重启=复位", {832, 8, 185, 657}, "AdvStringGrid29", 23, 120, 60, GridFit::Top,
     510, true, "Button25", "C42 写", {42, 616, 89, 25}, On::Group, {}, &kCommand42},
    {"GroupBox31", "C43 零点微调", {1024, 8, 185, 657}, "AdvStringGrid30", 23, 120, 60, GridFit::Top,
     510, true, "Button26", "C43 写", {42, 616, 89, 25}, On::Group, {}, &kCommand43},
};

// Fails the build if a request passes position 49, if a display reads too far, or if a command's
// button, grid or input names miss this table.
HART_CHECK_PAGE_TABLE(kGroups);

} // namespace

// Listed in the catalog's tab order, so FindCommand reaches commands 34, 35 and 40 to 43 through
// this page.
constexpr Page kTabSheet7{"TabSheet7", "34 35 40 41 42 43", kGroups};

} // namespace pages
