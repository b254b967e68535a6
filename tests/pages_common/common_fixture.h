// Helpers shared by the common-practice page tests: the page's start-up inputs and typed entries.
#pragma once

#include "fakes.h"
#include "pages/defaults.h"
#include "pages/layout.h"

#include <QString>
#include <QTest>

#include <algorithm>
#include <iterator>

namespace commontest {

inline const pages::Control *FindControl(const pages::Group &group, std::string_view name)
{
    const auto it = std::find_if(group.controls.begin(), group.controls.end(),
                                 [name](const pages::Control &c) { return c.name == name; });
    return it == group.controls.end() ? nullptr : &*it;
}

inline int ItemOf(const pages::Control &control, std::string_view text)
{
    const auto it = std::find(control.items.begin(), control.items.end(), text);
    return it == control.items.end() ? -1 : int(std::distance(control.items.begin(), it));
}

// The view reads the window's start-up texts and selections for every input not entered.
inline void LoadDefaults(testing::FakeView &view)
{
    static const pages::DefaultsView defaults;
    view.inputs = &defaults;
}

// What the user does to a control: picks the item of that text from a drop-down list, or types
// the text. Returns false when the group has no such control, or a list has no such item.
inline bool Enter(const pages::Group &group, testing::FakeView &view, std::string_view control,
                  std::string_view text)
{
    const pages::Control *c = FindControl(group, control);
    if (!c)
        return false;
    const std::string name(control);
    const int item = ItemOf(*c, text);
    if (c->kind == pages::Kind::ComboList && item < 0)
        return false;
    view.texts[name] = std::string(text);
    if (c->kind == pages::Kind::ComboList || c->kind == pages::Kind::ComboEdit)
        view.indices[name] = item;
    return true;
}

inline QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

} // namespace commontest
