// Page "16 17 18 19": final assembly number, message, tag and date written from typed values.
#include "pages/layout.h"
#include "pages/universal/shared_rows.h"

namespace pages {

namespace {

using namespace hart;

// One height shared by every edit box on this page.
constexpr int kEditHeight = 21;

// Command 16: read the final assembly number.
constexpr Command kCommand16{16, FrameForm::Long, DisplayMode::Full, GridPolicy::EmptyAfterReception,
                             "Button31", "AdvStringGrid11", {}, rows::kAssemblyHexRows,
                             rows::kAssemblyLabels, rows::kAssemblyValues};

// Command 17: write the 32-character message; the reply is that of command 12.
constexpr RequestField kCommand17Request[] = {
    {.entry = Entry::PackedText, .control = "Edit4", .chars = 32, .name = "message"},
};
// The reply rows and hex-row count are command 12's, so the grid shows the message as the device
// returns it. The request packs Edit4's 32 characters.
constexpr Command kCommand17{17, FrameForm::Long, DisplayMode::Full, GridPolicy::EmptyAfterReception,
                             "Button32", "AdvStringGrid12", kCommand17Request, rows::kMessageHexRows,
                             rows::kMessageLabels, rows::kMessageValues};
// The label's top (560) lies below the 530 that kGroups gives this group with GridFit::Top. The
// edit, 231 wide starting at x 4, fits inside the 241-wide group.
constexpr Control kCommand17Controls[] = {
    {Kind::Label, "Label7", "新Message信息(32字符)：", {16, 560, 0, 0}},
    {Kind::Edit, "Edit4", "ABCDEFGH12345678CC345678DD345678", {4, 585, 231, kEditHeight}, On::Group,
     true},
};

// Command 18: write tag (8 characters), descriptor (16 characters) and date; the date goes as
// day, month, year and is converted in that order.
constexpr RequestField kCommand18Request[] = {
    {.entry = Entry::PackedText, .control = "Edit5", .chars = 8, .name = "tag"},
    {.entry = Entry::PackedText, .control = "Edit6", .chars = 16, .name = "descriptor"},
    {.entry = Entry::DecimalByte, .control = "Edit9", .name = "day"},
    {.entry = Entry::DecimalByte, .control = "Edit8", .name = "month"},
    {.entry = Entry::Year, .control = "Edit7", .name = "year"},
};
// Shares command 13's reply rows and hex-row count.
constexpr Command kCommand18{18, FrameForm::Long, DisplayMode::Full, GridPolicy::EmptyAfterReception,
                             "Button7", "AdvStringGrid13", kCommand18Request, rows::kTagHexRows,
                             rows::kTagLabels, rows::kTagValues};
// The date edits run year, month, day from left to right (Edit7 at x 62, Edit8 at 110, Edit9 at
// 158). The request reads Edit9, Edit8, Edit7, so screen order and send order differ.
constexpr Control kCommand18Controls[] = {
    {Kind::Label, "Label8", "新TAG标识(8字符)：", {16, 488, 0, 0}},
    {Kind::Edit, "Edit5", "12345678", {16, 505, 65, kEditHeight}, On::Group, true},
    {Kind::Label, "Label9", "新描述符(16字符)：", {16, 535, 0, 0}},
    {Kind::Edit, "Edit6", "12345678ABCDEFGH", {16, 553, 121, kEditHeight}, On::Group, true},
    {Kind::Label, "Label10", "日期：", {16, 583, 0, 0}},
    {Kind::Edit, "Edit7", "2016", {62, 580, 41, kEditHeight}, On::Group, true},
    {Kind::Edit, "Edit8", "7", {110, 580, 41, kEditHeight}, On::Group, true},
    {Kind::Edit, "Edit9", "8", {158, 580, 41, kEditHeight}, On::Group, true},
};

// Command 19: write the final assembly number; bits above the 24th are dropped.
constexpr RequestField kCommand19Request[] = {
    {.entry = Entry::Decimal24, .control = "Edit10", .name = "assembly"},
};
// Reads Edit10 as a decimal of up to 24 bits and shows the reply with command 16's rows.
constexpr Command kCommand19{19, FrameForm::Long, DisplayMode::Full, GridPolicy::EmptyAfterReception,
                             "Button8", "AdvStringGrid14", kCommand19Request, rows::kAssemblyHexRows,
                             rows::kAssemblyLabels, rows::kAssemblyValues};
// The default 8645821 lies below 16777215, the largest 24-bit value, so it is sent unchanged.
constexpr Control kCommand19Controls[] = {
    {Kind::Label, "Label11", "新最终装配号(<16777215)：", {12, 539, 0, 0}},
    {Kind::Edit, "Edit10", "8645821", {46, 564, 67, kEditHeight}, On::Group, true},
    {Kind::Label, "Label32", "注：Tamrik硬件返回0不让写", {9, 595, 0, 0}},
};

// The same rectangle as the read buttons on page 11 12 13 14 15.
constexpr Rect kButton{48, 616, 89, 25};

// The three write groups give GridFit::Top with a value (530, 466, 510) smaller than the top of
// their first control (560, 488, 539). C18 alone passes false in the flag after that value.
constexpr Group kGroups[] = {
    {"GroupBox12", "C16 读取最终装配号", {8, 8, 185, 657}, "AdvStringGrid11", 26, 120, 60,
     GridFit::Client, 0, true, "Button31", "C16 读", kButton, On::Group, {}, &kCommand16},
    {"GroupBox13", "C17 写Message信息(返回与C12相同)", {200, 8, 241, 657}, "AdvStringGrid12", 42, 120,
     80, GridFit::Top, 530, true, "Button32", "C17 写", kButton, On::Group, kCommand17Controls,
     &kCommand17},
    {"GroupBox14", "C18 写TAG标识描述符日期", {446, 8, 241, 657}, "AdvStringGrid13", 43, 125, 80,
     GridFit::Top, 466, false, "Button7", "C18 写", kButton, On::Group, kCommand18Controls,
     &kCommand18},
    {"GroupBox15", "C19 写最终装配号 ", {693, 8, 185, 657}, "AdvStringGrid14", 23, 120, 60,
     GridFit::Top, 510, true, "Button8", "C19 写", kButton, On::Group, kCommand19Controls,
     &kCommand19},
};

HART_CHECK_PAGE_TABLE(kGroups);

} // namespace

// The tab caption lists the command numbers of its four groups.
constexpr Page kTabSheet4{"TabSheet4", "16 17 18 19", kGroups};

} // namespace pages
