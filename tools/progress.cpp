/*
 * Draws a ring of Segments spokes in which one is fully lit and the Trail spokes behind it fade
 * toward the unlit colour. A QBasicTimer started on show and stopped on hide advances step_ every
 * IntervalMs and asks for a repaint, so the ring turns only while the widget is visible.
 */
#include "tools/progress.h"

#include <QPainter>
#include <QTimerEvent>

#include <algorithm>

namespace tools {

namespace {
constexpr QColor Lit{0, 84, 166};
constexpr QColor Unlit{200, 210, 225};
constexpr int Trail = 4; // segments behind the bright one that fade out
} // namespace

CircularProgress::CircularProgress(QWidget *parent)
    : QWidget(parent)
{}

void CircularProgress::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The ring uses the smaller side so that it fits a non-square widget, centred by the translate
    // below.
    const double side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    // A 2 px margin keeps the round caps inside the widget; the spokes run from 55% of the radius
    // outward.
    const double outer = side / 2 - 2;
    const double inner = outer * 0.55;
    // Spoke thickness scales with size but never drops below 2 px.
    const double thickness = std::max(2.0, side / 12);

    for (int i = 0; i < Segments; ++i) {
        // Segment i sits at i/Segments of a turn, clockwise from twelve o'clock.
        const int behind = (step_ - i + Segments) % Segments;
        QColor colour = Unlit;
        if (behind <= Trail) {
            // Fade factor: behind 0 gives 0 (Lit), behind 4 gives 4/5 = 0.8 (near Unlit); anything
            // further stays Unlit.
            const double f = double(behind) / (Trail + 1);
            colour = QColor::fromRgbF(Lit.redF() + (Unlit.redF() - Lit.redF()) * f,
                                      Lit.greenF() + (Unlit.greenF() - Lit.greenF()) * f,
                                      Lit.blueF() + (Unlit.blueF() - Lit.blueF()) * f);
        }
        // Save and restore keep each rotation from adding to the next spoke's.
        painter.save();
        painter.rotate(360.0 * i / Segments);
        painter.setPen(QPen(colour, thickness, Qt::SolidLine, Qt::RoundCap));
        // The outer end is pulled in by half the pen width so that the round cap ends at the outer
        // radius.
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer + thickness / 2));
        painter.restore();
    }
}

void CircularProgress::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    timer_.start(IntervalMs, this);
}

void CircularProgress::hideEvent(QHideEvent *event)
{
    timer_.stop();
    QWidget::hideEvent(event);
}

void CircularProgress::timerEvent(QTimerEvent *event)
{
    // Timers other than timer_ go to the base class and do not advance the ring.
    if (event->timerId() != timer_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    step_ = (step_ + 1) % Segments;
    update();
}

} // namespace tools
