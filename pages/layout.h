// Placement tables: where each page puts its command groups, grids, buttons and input controls.
#pragma once

#include "hart/engine/command.h"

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
    bool resizableColumns = false;           // the user may drag the column widths
};

struct Page {
    std::string_view name;                   // TabSheetN
    std::string_view caption;
    std::span<const Group> groups;
};

// Compile-time checks over a page's table (each page file asserts them over its groups).

constexpr bool NamesControl(const Group &group, std::string_view name)
{
    for (const Control &control : group.controls)
        if (control.name == name)
            return !name.empty();
    return false;
}

constexpr bool IsInput(const Control &control)
{
    return control.kind == Kind::Edit || control.kind == Kind::ComboList || control.kind == Kind::ComboEdit;
}

// Every request fits the request area, positions 0-49.
constexpr bool RequestFits(const Group &group)
{
    return !group.command || group.command->frameLength() <= hart::kReceiveStart;
}

// Every display reads at most 34 bytes past the reply's delimiter.
constexpr bool DisplayFits(const Group &group)
{
    return !group.command || std::size_t(hart::DisplayReach(*group.command)) <= hart::kDisplayReach;
}

// Every control the table names exists in the group and is of a kind that can give the value:
// request fields read input boxes (a drop-down list for item indices), arrows sit on an edit
// box, a combo box's selected item is one of its items.
constexpr bool NamesExist(const Group &group)
{
    if (group.command) {
        if (group.command->button != group.button || group.command->grid != group.grid)
            return false;
        for (const hart::RequestField &field : group.command->request) {
            if (field.entry == hart::Entry::Constant)
                continue;
            bool found = false;
            for (const Control &control : group.controls) {
                if (control.name != field.control)
                    continue;
                found = field.entry == hart::Entry::ItemIndex ? control.kind == Kind::ComboList
                                                              : IsInput(control);
            }
            if (!found)
                return false;
        }
    }
    for (const Control &control : group.controls) {
        if (control.kind == Kind::UpDown) {
            bool buddy = false;
            for (const Control &other : group.controls)
                buddy = buddy || (other.name == control.buddy && other.kind == Kind::Edit);
            if (!buddy)
                return false;
        }
        const bool combo = control.kind == Kind::ComboList || control.kind == Kind::ComboEdit;
        if (combo && !control.items.empty()
            && (control.selected < 0 || std::size_t(control.selected) >= control.items.size()))
            return false;
        if (control.kind == Kind::ComboList && control.items.empty())
            return false;
    }
    return true;
}

// No two controls of the group share a name.
constexpr bool NamesUnique(const Group &group)
{
    for (std::size_t i = 0; i < group.controls.size(); ++i)
        for (std::size_t j = i + 1; j < group.controls.size(); ++j)
            if (group.controls[i].name == group.controls[j].name)
                return false;
    return true;
}

// Every field read from an input box has a command-line name, unique within its command.
constexpr bool FieldsNamed(const Group &group)
{
    if (!group.command)
        return true;
    const auto fields = group.command->request;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if ((fields[i].entry == hart::Entry::Constant) != fields[i].name.empty())
            return false;
        for (std::size_t j = i + 1; j < fields.size(); ++j)
            if (!fields[i].name.empty() && fields[i].name == fields[j].name)
                return false;
    }
    return true;
}

template <std::size_t N>
constexpr bool All(const Group (&groups)[N], bool (*check)(const Group &))
{
    for (const Group &group : groups)
        if (!check(group))
            return false;
    return true;
}

// Asserts every check over a page file's kGroups.
#define HART_CHECK_PAGE_TABLE(groups)                                                            \
    static_assert(::pages::All(groups, ::pages::RequestFits), "a request overruns positions 0-49"); \
    static_assert(::pages::All(groups, ::pages::DisplayFits),                                    \
                  "a display reads more than 34 bytes past the delimiter");                      \
    static_assert(::pages::All(groups, ::pages::NamesExist), "a table names a missing control");  \
    static_assert(::pages::All(groups, ::pages::NamesUnique), "two controls share a name");      \
    static_assert(::pages::All(groups, ::pages::FieldsNamed), "a request field has no unique name")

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
