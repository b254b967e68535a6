#include "app/page_builder.h"

#include "app/reply_grid.h"
#include "app/up_down.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace app {

namespace {

const QColor kInputTint(192, 220, 192);

// The client area of a group box below its caption.
QRect ClientRect(const pages::Rect &group)
{
    return QRect(1, 15, group.w - 2, group.h - 16);
}

void Place(QWidget *widget, const pages::Rect &rect)
{
    if (rect.w > 0 && rect.h > 0) {
        widget->setGeometry(rect.x, rect.y, rect.w, rect.h);
    } else {
        widget->adjustSize();
        widget->move(rect.x, rect.y);
        if (rect.w > 0)
            widget->resize(rect.w, widget->height());
    }
}

void Tint(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, kInputTint);
    widget->setPalette(palette);
}

QWidget *MakeControl(const pages::Control &spec, QWidget *parent, const Registry &registry)
{
    QWidget *widget = nullptr;
    switch (spec.kind) {
    case pages::Kind::Label:
        widget = new QLabel(ToQString(spec.text), parent);
        break;
    case pages::Kind::Edit: {
        auto *edit = new QLineEdit(ToQString(spec.text), parent);
        edit->setCursorPosition(0); // show a long default text from its start
        widget = edit;
        break;
    }
    case pages::Kind::ComboList:
    case pages::Kind::ComboEdit: {
        auto *combo = new QComboBox(parent);
        const bool editable = spec.kind == pages::Kind::ComboEdit;
        combo->setEditable(editable);
        if (editable)
            combo->setInsertPolicy(QComboBox::NoInsert);
        for (const auto item : spec.items)
            combo->addItem(ToQString(item));
        if (spec.visibleItems > 0)
            combo->setMaxVisibleItems(spec.visibleItems);
        if (!spec.items.empty())
            combo->setCurrentIndex(spec.selected);
        if (editable && !spec.text.empty())
            combo->setEditText(ToQString(spec.text));
        widget = combo;
        break;
    }
    case pages::Kind::UpDown:
        widget = new UpDown(spec.minimum, spec.maximum,
                            qobject_cast<QLineEdit *>(registry.find(spec.buddy)), parent);
        break;
    }
    widget->setObjectName(ToQString(spec.name));
    if (spec.tinted)
        Tint(widget);
    Place(widget, spec.rect);
    return widget;
}

void BuildGroup(QWidget *tab, const pages::Group &spec, Registry &registry, const RunCommand &run)
{
    auto *group = new QGroupBox(ToQString(spec.caption), tab);
    group->setObjectName(ToQString(spec.name));
    group->setGeometry(spec.rect.x, spec.rect.y, spec.rect.w, spec.rect.h);
    registry.add(group);

    auto *grid = new ReplyGrid(spec.rows, spec.labelWidth, spec.valueWidth, spec.editable, group);
    grid->setObjectName(ToQString(spec.grid));
    QRect area = ClientRect(spec.rect);
    if (spec.fit == pages::GridFit::Top)
        area.setHeight(spec.gridHeight);
    grid->setGeometry(area);
    registry.add(grid);
    registry.grids.insert(grid->objectName(), grid);

    for (const auto &control : spec.controls) {
        QWidget *parent = control.on == pages::On::Grid ? static_cast<QWidget *>(grid) : group;
        QWidget *widget = MakeControl(control, parent, registry);
        widget->raise();
        registry.add(widget);
    }

    auto *button = new QPushButton(ToQString(spec.buttonCaption),
                                   spec.buttonOn == pages::On::Grid ? static_cast<QWidget *>(grid) : group);
    button->setObjectName(ToQString(spec.button));
    Place(button, spec.buttonRect);
    button->raise();
    registry.add(button);
    if (spec.command) {
        const hart::Command *command = spec.command;
        QObject::connect(button, &QPushButton::clicked, button, [run, command] { run(*command); });
    }
}

} // namespace

void Registry::add(QWidget *widget)
{
    controls.insert(widget->objectName(), widget);
}

QWidget *Registry::find(std::string_view name) const
{
    return controls.value(ToQString(name), nullptr);
}

void BuildCommandPage(QWidget *tab, const pages::Page &page, Registry &registry, const RunCommand &run)
{
    for (const auto &group : page.groups)
        BuildGroup(tab, group, registry, run);
}

} // namespace app
