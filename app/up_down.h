// Up/down arrows attached to an edit box: they step the number shown there within a range.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

namespace app {

// Step 1, no wrap-around. A click starts from the number in the edit box (clamped to the
// range), so a typed value outside the range is brought back into it by the arrows.
class UpDown : public QWidget {
    Q_OBJECT
public:
    UpDown(int minimum, int maximum, QLineEdit *buddy, QWidget *parent = nullptr);

    int position() const { return m_position; }
    void stepBy(int steps);

private:
    int m_minimum;
    int m_maximum;
    int m_position;
    QPointer<QLineEdit> m_buddy;
};

} // namespace app
