// A bench for the command groups of every page: the real engine over the scripted link and a view
// over the window's start-up inputs, with "prev1"/"prev2" in the header boxes before a click.
#pragma once

#include "fakes.h"
#include "hart/protocol/format.h"
#include "hart/engine/runner.h"
#include "pages/defaults.h"
#include "pages/layout.h"

#include <QList>
#include <QString>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace pagestest {

// The universal commands in page order.
inline constexpr int kUniversal[] = {0, 1, 2, 3, 6, 11, 12, 13, 14, 15, 16, 17, 18, 19};
// The common-practice commands in page order.
inline constexpr int kCommon[] = {34, 35, 40, 41, 42, 43, 44, 45, 46, 47, 49, 59};

// What the header boxes hold before a click; a box left alone still shows it.
inline const QString kEdit1 = QStringLiteral("prev1");
inline const QString kEdit2 = QStringLiteral("prev2");

inline QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// One grid cell as a test expects it: column 0 label and column 1 value of a row.
struct Row {
    int row;
    QString label;
    QString value;
};
using Rows = QList<Row>;

inline const pages::Control *FindControl(const pages::Group &group, std::string_view name)
{
    const auto it = std::find_if(group.controls.begin(), group.controls.end(),
                                 [name](const pages::Control &c) { return c.name == name; });
    return it == group.controls.end() ? nullptr : &*it;
}

// Five preambles ahead of the reply bytes.
inline testing::Bytes Reception(const QString &reply)
{
    return testing::ParseHex("FF FF FF FF FF " + reply.toStdString());
}

// A long reply (short-frame for command 0) whose reply byte r, from the first data byte on, is
// 40 + r (hexadecimal), behind five preambles.
inline testing::Bytes LongReception(int command)
{
    testing::Bytes reply = command == 0
        ? testing::ParseHex("06 80 00 30 00 00")
        : testing::ParseHex("86 A6 7C 03 14 39 " + hart::Hex2(hart::Byte(command)) + " 30 00 00");
    while (reply.size() < 50)
        reply.push_back(hart::Byte(0x40 + reply.size()));
    return Reception(Q(testing::ToHex(reply)));
}

// The engine, its buffer, the scripted link and a view holding every input's initial text.
class Bench {
public:
    Bench()
    {
        view.inputs = &defaults;
        ResetHeaderBoxes();
    }

    // Puts "prev1"/"prev2" back in the header boxes, as if an earlier click never wrote them.
    void ResetHeaderBoxes()
    {
        view.edit1 = kEdit1.toStdString();
        view.edit2 = kEdit2.toStdString();
    }

    static const pages::Group &Group(int number)
    {
        const pages::Group *group = pages::FindGroup(number);
        if (!group || !group->command)
            qFatal("command %d is not on any page", number);
        return *group;
    }
    static const hart::Command &Command(int number) { return *Group(number).command; }
    static std::string GridName(int number) { return std::string(Command(number).grid); }

    // What the user does to a control of the command's group: picks the item of that text from a
    // drop-down list, or types the text. False when the group has no such control, or a list has
    // no such item.
    bool Enter(int number, std::string_view control, std::string_view text)
    {
        const pages::Control *c = FindControl(Group(number), control);
        if (!c)
            return false;
        const auto it = std::find(c->items.begin(), c->items.end(), text);
        const int item = it == c->items.end() ? -1 : int(std::distance(c->items.begin(), it));
        if (c->kind == pages::Kind::ComboList && item < 0)
            return false;
        const std::string name(control);
        view.texts[name] = std::string(text);
        if (c->kind == pages::Kind::ComboList || c->kind == pages::Kind::ComboEdit)
            view.indices[name] = item;
        return true;
    }

    // One click of the command's button; `reception` arrives in answer to its request.
    void Click(int number, const testing::Bytes &reception = {})
    {
        link.Script(reception);
        runner.Run(Command(number));
    }

    std::string Cell(int number, int column, int row) const
    {
        return view.Cell(Command(number).grid, column, row);
    }

    // The grid's cells as the view holds them.
    std::map<std::pair<int, int>, std::string> Grid(int number) const
    {
        const auto it = view.grids.find(Command(number).grid);
        return it == view.grids.end() ? std::map<std::pair<int, int>, std::string>() : it->second;
    }

    testing::FakeLink link;
    hart::HartBuffer buffer;
    const pages::DefaultsView defaults;
    testing::FakeView view;
    hart::CommandRunner runner{link, buffer, view, std::chrono::milliseconds(0)};
};

} // namespace pagestest

Q_DECLARE_METATYPE(pagestest::Rows)
Q_DECLARE_METATYPE(hart::FrameForm)
Q_DECLARE_METATYPE(hart::DisplayMode)
Q_DECLARE_METATYPE(hart::GridPolicy)
