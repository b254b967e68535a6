/*
 * Gives each edit box and combo box that has no accessible name yet the text of its caption.
 * NameInputs collects the inputs, leaving out the edit field inside a combo box, and asks
 * CaptionOf for each. CaptionOf tries three sources in order: a label in the window whose buddy is
 * the input, then NearbyLabel's search by position among the input's siblings, then the title of
 * the nearest enclosing group box. NearbyLabel uses InputBetween to reject a label that has
 * another box between it and the input. An input that already has a name is skipped, so calling
 * this again changes nothing that was named before.
 */
#include "app/accessible_names.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <limits>

namespace app {

namespace {

// The same two kinds count as inputs both when naming them and when checking for a box between a
// label and its input.
bool IsInputBox(const QObject *object)
{
    return qobject_cast<const QLineEdit *>(object) || qobject_cast<const QComboBox *>(object);
}

// Whether an input box of `parent` lies inside `gap`.
bool InputBetween(const QWidget *parent, const QRect &gap)
{
    // Geometries are in the parent's coordinates, so only direct children of that one parent are
    // compared with `gap`.
    for (const QObject *child : parent->children())
        if (IsInputBox(child) && static_cast<const QWidget *>(child)->geometry().intersects(gap))
            return true;
    return false;
}

// The label beside or just above `input` among its siblings, with no other box between them
// and captioning no other box, or nullptr.
QLabel *NearbyLabel(QWidget *input)
{
    constexpr int kAboveGap = 8;
    const QRect box = input->geometry();
    QLabel *best = nullptr;
    int bestDistance = std::numeric_limits<int>::max();
    for (QObject *child : input->parentWidget()->children()) {
        auto *label = qobject_cast<QLabel *>(child);
        // Blank labels, and labels made the buddy of some other widget, can never caption this
        // input.
        if (!label || label->text().trimmed().isEmpty() || (label->buddy() && label->buddy() != input))
            continue;
        const QRect r = label->geometry();
        int distance = -1;
        const int middle = r.center().y();
        // Left case: the label ends at or before the box's left edge, its vertical centre lies
        // within the box's rows, and the strip between them holds no input. For example, a label
        // ending at x 49 and a box starting at x 60 give a distance of 11. Above case: the label
        // ends at most kAboveGap pixels above the box and overlaps it horizontally.
        if (r.right() <= box.left() && middle >= box.top() && middle <= box.bottom()
            && !InputBetween(input->parentWidget(),
                             QRect(QPoint(r.right() + 1, box.top()), QPoint(box.left() - 1, box.bottom()))))
            distance = box.left() - r.right();
        else if (r.bottom() <= box.top() && box.top() - r.bottom() <= kAboveGap
                 && r.left() < box.right() && r.right() > box.left())
            distance = box.top() - r.bottom();
        // Strictly less, so when two labels are equally near, the one found first among the
        // children wins.
        if (distance >= 0 && distance < bestDistance) {
            best = label;
            bestDistance = distance;
        }
    }
    return best;
}

QString CaptionOf(QWidget *input)
{
    // The search covers the whole window, so a buddy label under another parent still wins over a
    // label placed nearby.
    for (QLabel *label : input->window()->findChildren<QLabel *>())
        if (label->buddy() == input)
            return label->text();
    if (QLabel *label = NearbyLabel(input))
        return label->text();
    // The nearest enclosing group box counts, however deep the input is nested inside it.
    for (QWidget *up = input->parentWidget(); up; up = up->parentWidget())
        if (auto *group = qobject_cast<QGroupBox *>(up))
            return group->title();
    return {};
}

} // namespace

void NameInputs(QWidget *root)
{
    QList<QWidget *> inputs;
    for (QLineEdit *edit : root->findChildren<QLineEdit *>())
        if (!qobject_cast<QComboBox *>(edit->parentWidget())) // a combo box's own edit field
            inputs << edit;
    for (QComboBox *combo : root->findChildren<QComboBox *>())
        inputs << combo;
    for (QWidget *input : inputs) {
        if (!input->accessibleName().isEmpty())
            continue;
        const QString caption = CaptionOf(input).trimmed();
        if (!caption.isEmpty())
            input->setAccessibleName(caption);
    }
}

} // namespace app
