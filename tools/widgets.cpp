/*
 * Builds named, absolutely positioned controls for the tool pages. Each maker creates the widget
 * on its parent and sets its objectName from a Latin-1 name. Most makers place the widget with
 * setGeometry, while labels move to a point and size themselves to their text. Result edits become
 * read-only with a money-green base. A radio group is a group box plus a QButtonGroup whose ids
 * are the item indices.
 */
#include "tools/widgets.h"

#include <QColor>
#include <QPalette>
#include <QRadioButton>

namespace tools {

namespace {

constexpr QColor MoneyGreen{192, 220, 192};
constexpr QColor Silver{192, 192, 192};

// Height of a radio group's caption band; the items share the rest of the box.
constexpr int RadioCaptionHeight = 14;
constexpr int RadioItemHeight = 17;

// Sets name and geometry together so that every placed control can be found by its objectName.
void Place(QWidget *widget, const QString &name, Box box)
{
    widget->setObjectName(name);
    widget->setGeometry(box.x, box.y, box.w, box.h);
}

} // namespace

QGroupBox *MakeGroup(QWidget *parent, const char *name, const QString &caption, Box box)
{
    auto *group = new QGroupBox(caption, parent);
    Place(group, QString::fromLatin1(name), box);
    return group;
}

QLabel *MakeLabel(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(x, y);
    // The label takes the size its text needs, since only its position is given.
    label->adjustSize();
    return label;
}

QLineEdit *MakeEdit(QWidget *parent, const char *name, const QString &text, Box box,
                    EditKind kind)
{
    auto *edit = new QLineEdit(text, parent);
    Place(edit, QString::fromLatin1(name), box);
    // Only results are locked; input boxes keep the default palette and stay editable.
    if (kind == EditKind::Result) {
        edit->setReadOnly(true);
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, MoneyGreen);
        edit->setPalette(palette);
    }
    return edit;
}

QPushButton *MakeButton(QWidget *parent, const char *name, const QString &caption, Box box)
{
    auto *button = new QPushButton(caption, parent);
    Place(button, QString::fromLatin1(name), box);
    return button;
}

QButtonGroup *MakeRadioGroup(QWidget *parent, const char *name, const QString &caption, Box box,
                             std::initializer_list<const char *> items, int columns, int selected)
{
    QGroupBox *group = MakeGroup(parent, name, caption, box);
    // The button group is a child of the group box, so it is deleted with it.
    auto *buttons = new QButtonGroup(group);
    buttons->setObjectName(group->objectName() + QStringLiteral("Items"));

    // Items run down each column first, the columns sharing the width evenly.
    const int count = static_cast<int>(items.size());
    // Rounded-up division: 5 items in 2 columns gives 3 per column, items 0 to 2 in column 0 and 3
    // to 4 in column 1.
    const int perColumn = (count + columns - 1) / columns;
    // 10 px of the width is kept for the box's borders and the 8 px left inset.
    const int columnWidth = (box.w - 10) / columns;
    // The height below the caption band is split among the rows; for example h 74 with 3 rows
    // gives (74 - 14 - 4) / 3 = 18.
    const int rowHeight = (box.h - RadioCaptionHeight - 4) / perColumn;
    int index = 0;
    for (const char *item : items) {
        auto *radio = new QRadioButton(QString::fromUtf8(item), group);
        const int column = index / perColumn;
        const int row = index % perColumn;
        // Centres each 17 px item in its row: with rowHeight 18, row 1 sits at 14 + 18 + 0 = 32.
        const int top = RadioCaptionHeight + row * rowHeight + (rowHeight - RadioItemHeight) / 2;
        Place(radio, QStringLiteral("%1_%2").arg(group->objectName()).arg(index),
              {8 + column * columnWidth, top, columnWidth - 2, RadioItemHeight});
        // Only the item at `selected` is checked; an index outside the items leaves all unchecked.
        radio->setChecked(index == selected);
        buttons->addButton(radio, index);
        ++index;
    }
    return buttons;
}

void MakeSilver(QGroupBox *group)
{
    // Flat with an auto-filled background, so the silver Window colour fills the whole box.
    group->setFlat(true);
    group->setAutoFillBackground(true);
    QPalette palette = group->palette();
    palette.setColor(QPalette::Window, Silver);
    group->setPalette(palette);
}

} // namespace tools
