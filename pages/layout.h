// Placement tables: where each page puts its command groups, grids, buttons and input controls.
#pragma once

#include "hart/command.h"

#include <span>
#include <string_view>

namespace pages {

struct Rect {
    int x, y, w, h;
};

enum class Kind {
    Label,      // static text
    Edit,       // one-line edit box
    ComboList,  // drop-down list, no typing
    ComboEdit,  // editable combo box
    UpDown,     // up/down arrows attached to the edit box named in `buddy`
};

// Which widget a control sits on: the group box, or the group's grid.
enum class On { Group, Grid };

struct Control {
    Kind kind;
    std::string_view name;
    std::string_view text = {};              // caption or initial text
    Rect rect = {};                          // width/height 0: the control's natural size
    On on = On::Group;
    bool tinted = false;                     // light green input background (192, 220, 192)
    std::span<const std::string_view> items = {};
    int selected = 0;                        // initial item of a combo box
    int visibleItems = 0;                    // items shown when dropped down (0: default)
    int minimum = 0, maximum = 0;            // UpDown range, step 1, no wrap-around
    std::string_view buddy = {};             // UpDown: its edit box
};

// How the grid sits in its group: filling the client area, or at the top with a fixed height.
enum class GridFit { Client, Top };

struct Group {
    std::string_view name;
    std::string_view caption;
    Rect rect;                               // on the page
    std::string_view grid;
    int rows;
    int labelWidth;
    int valueWidth;
    GridFit fit = GridFit::Client;
    int gridHeight = 0;                      // GridFit::Top
    bool editable = true;                    // value cells accept typing
    std::string_view button;
    std::string_view buttonCaption;
    Rect buttonRect;
    On buttonOn = On::Group;
    std::span<const Control> controls = {};
    const hart::Command *command = nullptr;
};

struct Page {
    std::string_view name;                   // TabSheetN
    std::string_view caption;
    std::span<const Group> groups;
};

// The command pages in tab order: "0 1 2 3 6", "11 12 13 14 15", "16 17 18 19",
// "34 35 40 41 42 43", "44 45 46 47 49".
std::span<const Page *const> CommandPages();

extern const Page kTabSheet1, kTabSheet3, kTabSheet4; // universal commands
extern const Page kTabSheet7, kTabSheet9;             // common-practice commands

// The command whose HART number is `number`, or nullptr.
const hart::Command *FindCommand(int number);

// The group that runs `number`, or nullptr.
const Group *FindGroup(int number);

} // namespace pages
