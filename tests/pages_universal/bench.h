// A test bench for the universal command groups: the real engine over the scripted link and a
// view over the window's start-up inputs.
#pragma once

#include "fakes.h"
#include "hart/runner.h"
#include "pages/defaults.h"
#include "pages/layout.h"

#include <QString>
#include <QtTest>

#include <chrono>
#include <string>

namespace bench {

// The universal commands in page order.
inline constexpr int kUniversal[] = {0, 1, 2, 3, 6, 11, 12, 13, 14, 15, 16, 17, 18, 19};

// One grid cell as the test expects it: column 0 label and column 1 value of a row.
struct Row {
    int row;
    QString label;
    QString value;
};
using Rows = QList<Row>;

// The engine, its buffer, the scripted link and a view holding every input's initial text.
class Bench {
public:
    Bench()
    {
        view.inputs = &defaults;
        view.edit1 = "E1";
        view.edit2 = "E2";
    }

    static const hart::Command &Command(int number)
    {
        const hart::Command *command = pages::FindCommand(number);
        if (!command)
            qFatal("command %d is not on any page", number);
        return *command;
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

// Five preambles ahead of the reply bytes.
inline testing::Bytes Reception(const QString &reply)
{
    return testing::ParseHex("FF FF FF FF FF " + reply.toStdString());
}

inline QString Q(const std::string &utf8) { return QString::fromStdString(utf8); }

} // namespace bench

Q_DECLARE_METATYPE(bench::Rows)
