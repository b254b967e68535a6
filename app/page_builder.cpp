#include "app/page_builder.h"

#include "app/reply_grid.h"
#include "app/up_down.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStylePainter>

namespace app {

namespace {

const QColor kInputTint(192, 220, 192);

// The client area of a group box below its caption.
QRect ClientRect(const pages::Rect &group)
{
    return QRect(1, 15, group.w - 2, group.h - 16);
}

// A drop-down list whose face shows the input tint like an edit box does. Styles paint a list's
// face as a button (Fusion lightens and shades it), so the text field is filled with the Base
// colour before the text is drawn; the frame and the arrow stay the style's own.
class TintedList : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, this);
        painter.fillRect(field, palette().brush(QPalette::Base));
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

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
    // A drop-down list has no edit field: the style paints its face with the Button role.
    if (auto *combo = qobject_cast<QComboBox *>(widget); combo && !combo->isEditable())
        palette.setColor(QPalette::Button, kInputTint);
    widget->setPalette(palette);
}

// A rectangle given on the grid, in the group's coordinates.
pages::Rect OnGroup(const pages::Rect &rect, pages::On on, const QRect &gridArea)
{
    if (on != pages::On::Grid)
        return rect;
    return {rect.x + gridArea.x(), rect.y + gridArea.y(), rect.w, rect.h};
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
        const bool editable = desc.kind == pages::Kind::ComboEdit;
        auto *combo = !editable && desc.tinted ? new TintedList(parent) : new QComboBox(parent);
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
    grid->setColumnsResizable(desc.resizableColumns);
    registry.add(grid);
    registry.grids.insert(grid->objectName(), grid);

    // Controls drawn on the grid are the group's children stacked above it at the same pixels,
    // not children of the grid: so the keyboard reaches them in turn and assistive technology
    // sees them among the group's controls.
    QLabel *caption = nullptr;
    for (const auto &control : desc.controls) {
        pages::Control placed = control;
        placed.rect = OnGroup(control.rect, control.on, area);
        QWidget *widget = MakeControl(placed, group, registry);
        widget->raise();
        registry.add(widget);
        // An input box is captioned by the label listed before it.
        if (auto *label = qobject_cast<QLabel *>(widget))
            caption = label;
        else if (caption && pages::IsInput(control)) {
            if (!caption->buddy())
                caption->setBuddy(widget);
            widget->setAccessibleName(caption->text()); // the date's three boxes share theirs
        }
    }

    auto *button = new QPushButton(ToQString(desc.buttonCaption), group);
    button->setObjectName(ToQString(desc.button));
    Place(button, OnGroup(desc.buttonRect, desc.buttonOn, area));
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
