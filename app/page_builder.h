// Builds a command page's group boxes, grids, buttons and inputs from its placement table.
#pragma once

#include "pages/layout.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>

namespace app {

class ReplyGrid;

// Every widget the window creates, by objectName.
struct Registry {
    QHash<QString, QWidget *> controls;
    QHash<QString, ReplyGrid *> grids;

    void add(QWidget *widget);
    QWidget *find(std::string_view name) const;
};

using RunCommand = std::function<void(const hart::Command &)>;

// Places every group of `page` on `tab` and connects each group's button to `run`.
void BuildCommandPage(QWidget *tab, const pages::Page &page, Registry &registry, const RunCommand &run);

inline QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace app
