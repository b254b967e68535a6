// Page "11 12 13 14 15": identity by tag, message, tag and date, sensor and output information.
#include "pages/layout.h"
#include "pages/universal/shared_rows.h"

namespace pages {

namespace {

using namespace hart;

// Command 11: identity read by a fixed tag, ABCD1234 in packed ASCII; no combined rows.
constexpr RequestField kCommand11Request[] = {
    {Entry::Constant, {}, 0, {0x04, 0x20, 0xC4, 0xC7, 0x2C, 0xF4}, 6},
};
// Identity rows begin at row 10 here, four rows later than in command 0's table. The factory ID
// label spans three rows (19-21) to match the three DeviceId notes below. Row 24 only points the
// reader to command 0, since no combined rows follow.
constexpr Label kCommand11Labels[] = {
    {10, "固定值"}, {11, "制造商唯一标识ID"}, {12, "制造商设备类型"}, {13, "前导符个数"},
    {14, "通用命令版本号"}, {15, "设备版本"}, {16, "软件版本号"}, {17, "硬件版本号/"},
    {18, "设备标志"}, {19, "出厂ID", 3}, {22, "校验码"}, {24, "数据内容同C0"},
};
// Each note gives a reply row its meaning. Each of the ID's three bytes gets its own DeviceId note
// rather than one note spanning all three.
constexpr Note kCommand11Notes[] = {
    {10, RowMeaning::ExpansionCode}, {11, RowMeaning::ManufacturerId}, {12, RowMeaning::DeviceType},
    {13, RowMeaning::RequestPreambles}, {14, RowMeaning::UniversalRevision},
    {15, RowMeaning::DeviceRevision}, {16, RowMeaning::SoftwareRevision},
    {17, RowMeaning::HardwareRevision}, {18, RowMeaning::Flags}, {19, RowMeaning::DeviceId},
    {20, RowMeaning::DeviceId}, {21, RowMeaning::DeviceId},
};
// The hex-row count 23 is one past the checksum row 22, the same relation every command on this
// page keeps. The values slot is empty, so nothing is composed. All five commands here use
// EmptyAfterReception, where the commands of page 0 1 2 3 6 use Keep.
constexpr Command kCommand11{11, FrameForm::Long, DisplayMode::Full, GridPolicy::EmptyAfterReception,
                             "Button6", "AdvStringGrid6", kCommand11Request, 23, kCommand11Labels,
                             {}, kCommand11Notes};

// Command 12: read the message.
constexpr Command kCommand12{12, FrameForm::Long, DisplayMode::Full, GridPolicy::EmptyAfterReception,
                             "Button14", "AdvStringGrid7", {}, rows::kMessageHexRows,
                             rows::kMessageLabels, rows::kMessageValues};

// Command 13: read tag, descriptor and date.
constexpr Command kCommand13{13, FrameForm::Long, DisplayMode::Full, GridPolicy::EmptyAfterReception,
                             "Button15", "AdvStringGrid8", {}, rows::kTagHexRows, rows::kTagLabels,
                             rows::kTagValues};

// Command 14: sensor serial number, unit code, limits and minimum span.
constexpr Label kCommand14Labels[] = {
    {10, "传感器序列号", 3}, {13, "PV单位代码"}, {14, "传感器上限值", 4}, {18, "传感器下限值", 4},
    {22, "传感器最小量程", 4}, {26, "校验码"}, {28, "组合->传感器序列号"}, {29, "组合->PV单位代码"},
    {30, "组合->传感器上限值"}, {31, "组合->传感器下限值"}, {32, "组合->传感器最小量程"},
};
// The serial number's three bytes at row 10 compose as one 24-bit value and the unit shows as hex.
// Each four-byte float starts four rows after the one before (14, 18, 22), as the label spans
// require.
constexpr Combined kCommand14Values[] = {
    {28, Value::Unsigned24, 10}, {29, Value::Hex, 13}, {30, Value::Float3, 14},
    {31, Value::Float3, 18}, {32, Value::Float3, 22},
};
constexpr Note kCommand14Notes[] = {{13, RowMeaning::Unit}};
// The count 27 is one past checksum row 26.
constexpr Command kCommand14{14, FrameForm::Long, DisplayMode::Full, GridPolicy::EmptyAfterReception,
                             "Button29", "AdvStringGrid9", {}, 27, kCommand14Labels, kCommand14Values,
                             kCommand14Notes};

// Command 15: output information; reply byte 26 is shown only as a hex row.
constexpr Label kCommand15Labels[] = {
    {10, "PV告警选择码"}, {11, "PV输出特性"}, {12, "PV单位代码"}, {13, "PV量程上限值", 4},
    {17, "PV量程下限值", 4}, {21, "PV阻尼值", 4}, {25, "写保护"}, {26, "//未知"}, {27, "校验码"},
    {29, "组合->告警选择码"}, {30, "组合->输出特性"}, {31, "组合->PV单位代码"},
    {32, "组合->PV量程上限"}, {33, "组合->PV量程下限"}, {34, "组合->PV量程阻尼"},
    {35, "组合->写保护"},
};
// Rows 30 and 35 each read a single byte (rows 11 and 25) and show one of the two texts given. The
// alarm selection code and the unit stay as hex.
constexpr Combined kCommand15Values[] = {
    {29, Value::Hex, 10},
    {30, Value::ZeroOr, 11, 0, "线性", "开方"},
    {31, Value::Hex, 12},
    {32, Value::Float3, 13},
    {33, Value::Float3, 17},
    {34, Value::Float3, 21},
    {35, Value::ZeroOr, 25, 0, "没写保护", "写保护"},
};
constexpr Note kCommand15Notes[] = {
    {10, RowMeaning::AlarmSelection}, {11, RowMeaning::TransferFunction}, {12, RowMeaning::Unit},
    {25, RowMeaning::WriteProtect},
};
constexpr Command kCommand15{15, FrameForm::Long, DisplayMode::Full, GridPolicy::EmptyAfterReception,
                             "Button30", "AdvStringGrid10", {}, 28, kCommand15Labels, kCommand15Values,
                             kCommand15Notes};

// Every group on this page places its button at this one rectangle relative to the group
// (On::Group), whereas four of page 0 1 2 3 6's groups place it on the grid.
constexpr Rect kReadButton{48, 616, 89, 25};

// The groups sit side by side. The first is 185 wide and the rest 241, with left edges at 8, 200,
// 446, 694 and 942; for example, 200 + 241 = 441 leaves five pixels before the next group.
constexpr Group kGroups[] = {
    {"GroupBox7", "C11 用TAG标识读信息", {8, 8, 185, 657}, "AdvStringGrid6", 26, 120, 60,
     GridFit::Client, 0, true, "Button6", "C11 读", kReadButton, On::Group, {}, &kCommand11},
    {"GroupBox8", "C12 读取Message信息", {200, 8, 241, 657}, "AdvStringGrid7", 42, 125, 80,
     GridFit::Client, 0, true, "Button14", "C12 读 ", kReadButton, On::Group, {}, &kCommand12},
    {"GroupBox9", "C13 读TAG标识描述符日期", {446, 8, 241, 657}, "AdvStringGrid8", 43, 125, 80,
     GridFit::Client, 0, true, "Button15", "C13 读", kReadButton, On::Group, {}, &kCommand13},
    {"GroupBox10", "C14 读PV传感器信息", {694, 8, 241, 657}, "AdvStringGrid9", 35, 120, 80,
     GridFit::Client, 0, true, "Button29", "C14 读", kReadButton, On::Group, {}, &kCommand14},
    {"GroupBox11", "C15 读PV变送器信息", {942, 8, 241, 657}, "AdvStringGrid10", 38, 120, 80,
     GridFit::Client, 0, true, "Button30", "C15 读", kReadButton, On::Group, {}, &kCommand15},
};

HART_CHECK_PAGE_TABLE(kGroups);

} // namespace

constexpr Page kTabSheet3{"TabSheet3", "11 12 13 14 15", kGroups};

} // namespace pages
