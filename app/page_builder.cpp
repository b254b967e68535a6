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

QWidget *MakeControl(const pages::Control &desc, QWidget *parent, const Registry &registry)
{
    QWidget *widget = nullptr;
    switch (desc.kind) {
    case pages::Kind::Label:
        widget = new QLabel(ToQString(desc.text), parent);
        break;
    case pages::Kind::Edit: {
        auto *edit = new QLineEdit(ToQString(desc.text), parent);
        edit->setCursorPosition(0); // show a long default text from its start
        widget = edit;
        break;
    }
    case pages::Kind::ComboList:
    case pages::Kind::ComboEdit: {
        auto *combo = new QComboBox(parent);
        const bool editable = desc.kind == pages::Kind::ComboEdit;
        combo->setEditable(editable);
        if (editable)
            combo->setInsertPolicy(QComboBox::NoInsert);
        for (const auto item : desc.items)
            combo->addItem(ToQString(item));
        if (desc.visibleItems > 0)
            combo->setMaxVisibleItems(desc.visibleItems);
        if (!desc.items.empty())
            combo->setCurrentIndex(desc.selected);
        if (editable && !desc.text.empty())
            combo->setEditText(ToQString(desc.text));
        widget = combo;
        break;
    }
    case pages::Kind::UpDown:
        widget = new UpDown(desc.minimum, desc.maximum,
                            qobject_cast<QLineEdit *>(registry.find(desc.buddy)), parent);
        break;
    }
    widget->setObjectName(ToQString(desc.name));
    if (desc.tinted)
        Tint(widget);
    Place(widget, desc.rect);
    return widget;
}

void BuildGroup(QWidget *tab, const pages::Group &desc, Registry &registry, const RunCommand &run)
{
    auto *group = new QGroupBox(ToQString(desc.caption), tab);
    group->setObjectName(ToQString(desc.name));
    group->setGeometry(desc.rect.x, desc.rect.y, desc.rect.w, desc.rect.h);
    registry.add(group);

    auto *grid = new ReplyGrid(desc.rows, desc.labelWidth, desc.valueWidth, desc.editable, group);
    grid->setObjectName(ToQString(desc.grid));
    QRect area = ClientRect(desc.rect);
    if (desc.fit == pages::GridFit::Top)
        area.setHeight(desc.gridHeight);
    grid->setGeometry(area);
    registry.add(grid);
    registry.grids.insert(grid->objectName(), grid);

    for (const auto &control : desc.controls) {
        QWidget *parent = control.on == pages::On::Grid ? static_cast<QWidget *>(grid) : group;
        QWidget *widget = MakeControl(control, parent, registry);
        widget->raise();
        registry.add(widget);
    }

    auto *button = new QPushButton(ToQString(desc.buttonCaption),
                                   desc.buttonOn == pages::On::Grid ? static_cast<QWidget *>(grid) : group);
    button->setObjectName(ToQString(desc.button));
    Place(button, desc.buttonRect);
    button->raise();
    registry.add(button);
    if (desc.command) {
        const hart::Command *command = desc.command;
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
