// Page "0 1 2 3 6": identity (short frame), process variables and poll address.
#include "pages/layout.h"

namespace pages {

namespace {

using namespace hart;

// Command 0: identity by short frame to poll address 0; rows 20-24 compose the long address.
constexpr Label kCommand0Labels[] = {
    {6, "固定值"}, {7, "制造商唯一标识ID"}, {8, "制造商设备类型"}, {9, "前导符个数"},
    {10, "通用命令版本号"}, {11, "设备版本"}, {12, "软件版本号"}, {13, "硬件版本号/"},
    {14, "设备标志"}, {15, "出厂ID", 3}, {18, "校验码"}, {20, "组合->长帧地址", 5},
};
// Rows 20-24: the long address composed from the reply (the first byte from byte 7, then the
// device type and ID rows written above).
constexpr Combined kCommand0Values[] = {
    {20, Value::LongAddress, 0}, {21, Value::LongAddress, 1}, {22, Value::LongAddress, 2},
    {23, Value::LongAddress, 3}, {24, Value::LongAddress, 4},
};
constexpr Note kCommand0Notes[] = {
    {6, RowMeaning::ExpansionCode}, {7, RowMeaning::ManufacturerId}, {8, RowMeaning::DeviceType},
    {9, RowMeaning::RequestPreambles}, {10, RowMeaning::UniversalRevision},
    {11, RowMeaning::DeviceRevision}, {12, RowMeaning::SoftwareRevision},
    {13, RowMeaning::HardwareRevision}, {14, RowMeaning::Flags}, {15, RowMeaning::DeviceId},
    {16, RowMeaning::DeviceId}, {17, RowMeaning::DeviceId}, {21, RowMeaning::LongAddress, 1},
    {22, RowMeaning::LongAddress, 2}, {23, RowMeaning::LongAddress, 3}, {24, RowMeaning::LongAddress, 4},
};
constexpr Command kCommand0{0, FrameForm::ShortCommand0, DisplayMode::ShortFrame, GridPolicy::Keep,
                            "Button3", "AdvStringGrid1", {}, 19, kCommand0Labels, kCommand0Values,
                            kCommand0Notes};

// Command 1: primary variable unit code and value.
constexpr Label kCommand1Labels[] = {
    {10, "PV单位代码"}, {11, "PV变量值", 4}, {15, "校验码"},
    {17, "组合->PV单位代码"}, {18, "组合->PV变量值"},
};
constexpr Combined kCommand1Values[] = {
    {17, Value::Hex, 10}, {18, Value::Float3, 11},
};
constexpr Note kCommand1Notes[] = {{10, RowMeaning::Unit}};
constexpr Command kCommand1{1, FrameForm::Long, DisplayMode::Full, GridPolicy::Keep,
                            "Button13", "AdvStringGrid2", {}, 16, kCommand1Labels, kCommand1Values,
                            kCommand1Notes};

// Command 2: loop current and percent of range.
constexpr Label kCommand2Labels[] = {
    {10, "PV电流值", 4}, {14, "PV百分比", 4}, {18, "校验码"},
    {20, "组合->PV电流值"}, {21, "组合->PV百分比(%)"},
};
constexpr Combined kCommand2Values[] = {
    {20, Value::Float3, 10}, {21, Value::Float3, 14},
};
constexpr Command kCommand2{2, FrameForm::Long, DisplayMode::Full, GridPolicy::Keep,
                            "Button4", "AdvStringGrid3", {}, 19, kCommand2Labels, kCommand2Values};

// Command 3: loop current and the primary variable; further variables of a longer reply are not
// shown (row 19 then holds the secondary variable's unit code).
constexpr Label kCommand3Labels[] = {
    {10, "PV电流值", 4}, {14, "PV单位代码"}, {15, "PV值", 4}, {19, "校验码"},
    {21, "组合->PV电流值"}, {22, "组合->PV单位代码"}, {23, "组合->PV数值"},
};
constexpr Combined kCommand3Values[] = {
    {21, Value::Float3, 10}, {22, Value::Hex, 14}, {23, Value::Float3, 15},
};
constexpr Note kCommand3Notes[] = {{14, RowMeaning::Unit}};
constexpr Command kCommand3{3, FrameForm::Long, DisplayMode::Full, GridPolicy::Keep,
                            "Button28", "AdvStringGrid4", {}, 20, kCommand3Labels, kCommand3Values,
                            kCommand3Notes};

// Command 6: new poll address from the drop-down list's text. Row 12 shows the byte after the
// reply's checksum and has no label.
constexpr RequestField kCommand6Request[] = {
    {.entry = Entry::DecimalByte, .control = "ComboBox2", .name = "poll"},
};
constexpr Label kCommand6Labels[] = {
    {10, "新轮询地址"}, {11, "校验码"}, {13, "组合->新轮询地址"},
};
constexpr Combined kCommand6Values[] = {
    {13, Value::Hex, 10},
};
constexpr Note kCommand6Notes[] = {{10, RowMeaning::PollAddress}};
constexpr Command kCommand6{6, FrameForm::Long, DisplayMode::Full, GridPolicy::Keep,
                            "Button5", "AdvStringGrid5", kCommand6Request, 13, kCommand6Labels,
                            kCommand6Values, kCommand6Notes};

constexpr std::string_view kPollAddresses[] = {
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15",
};
constexpr Control kCommand6Controls[] = {
    {Kind::Label, "Label1", "新Poll轮询地址：", {32, 472, 0, 0}, On::Grid},
    {Kind::ComboList, "ComboBox2", "0", {48, 496, 65, 21}, On::Grid, true, kPollAddresses, 0, 16},
};

constexpr Rect kReadButton{48, 616, 89, 25};
constexpr Rect kButtonOnGrid{39, 599, 89, 25};

constexpr Group kGroups[] = {
    {"GroupBox2", "C0 读取ID值", {8, 8, 185, 657}, "AdvStringGrid1", 26, 120, 60, GridFit::Client, 0,
     true, "Button3", "短帧C0 读", kReadButton, On::Group, {}, &kCommand0},
    {"GroupBox3", "C1 读取PV单位和PV数值", {200, 8, 185, 657}, "AdvStringGrid2", 26, 120, 60,
     GridFit::Client, 0, true, "Button13", "C1 读", kButtonOnGrid, On::Grid, {}, &kCommand1},
    {"GroupBox4", "C2 读取PV电流和PV百分比", {392, 8, 185, 657}, "AdvStringGrid3", 26, 120, 60,
     GridFit::Client, 0, true, "Button4", "C2 读", kButtonOnGrid, On::Grid, {}, &kCommand2, true},
    {"GroupBox5", "C3 读取PV电流及4个单位数值", {584, 8, 185, 657}, "AdvStringGrid4", 26, 120, 60,
     GridFit::Client, 0, true, "Button28", "C3 读", kButtonOnGrid, On::Grid, {}, &kCommand3},
    {"GroupBox6", "C6 写Poll地址和环路电流模式", {776, 8, 185, 657}, "AdvStringGrid5", 20, 120, 60,
     GridFit::Client, 0, true, "Button5", "C6 写", kButtonOnGrid, On::Grid, kCommand6Controls,
     &kCommand6},
};

HART_CHECK_PAGE_TABLE(kGroups);

} // namespace

constexpr Page kTabSheet1{"TabSheet1", "0 1 2 3 6", kGroups};

} // namespace pages
