// The converter page's circular busy indicator: it turns by itself while it is visible.
#pragma once

#include <QBasicTimer>
#include <QWidget>

namespace tools {

// A ring of segments with one bright segment stepping round every 100 ms while shown.
class CircularProgress : public QWidget
{
public:
    explicit CircularProgress(QWidget *parent = nullptr);

    static constexpr int Segments = 12;
    static constexpr int IntervalMs = 100;

    int step() const { return step_; }
    bool isTurning() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    QBasicTimer timer_;
    int step_ = 0;
};

} // namespace tools
