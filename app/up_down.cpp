/*
 * A pair of auto-repeating arrow buttons, stacked edge to edge, that step an integer shown in a
 * buddy QLineEdit by one, clamped to [minimum, maximum].
 */
#include "app/up_down.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace app {

UpDown::UpDown(int minimum, int maximum, QLineEdit *buddy, QWidget *parent)
    : QWidget(parent), m_minimum(minimum), m_maximum(maximum), m_position(minimum), m_buddy(buddy)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const auto arrow : {Qt::UpArrow, Qt::DownArrow}) {
        auto *button = new QToolButton(this);
        button->setArrowType(arrow);
        button->setObjectName(arrow == Qt::UpArrow ? QStringLiteral("up") : QStringLiteral("down"));
        button->setAutoRepeat(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, arrow] { stepBy(arrow == Qt::UpArrow ? 1 : -1); });
    }
}

void UpDown::stepBy(int steps)
{
    if (m_buddy) {
        bool ok = false;
        // Example, range 0..15: if the box shows 20, up gives 15; if the box shows text that is
        // not a number, the previous position is used.
        const int shown = m_buddy->text().trimmed().toInt(&ok);
        if (ok)
            m_position = std::clamp(shown, m_minimum, m_maximum);
    }
    m_position = std::clamp(m_position + steps, m_minimum, m_maximum);
    // The buddy is a QPointer, so once the edit box is deleted the position is still tracked but
    // nothing is shown.
    if (m_buddy)
        m_buddy->setText(QString::number(m_position));
}

} // namespace app
