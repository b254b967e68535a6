// The live trend: a grid's right-click menu opens it, a timer polls through the window's runner,
// and the trend window itself comes from a plugin loaded the first time it opens.
#pragma once

#include "hart/engine/polling.h"
#include "trend/trend_interface.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <vector>

class QWidget;

namespace app {

class TForm1;

class TrendLauncher final : public QObject, public trend::Host {
    Q_OBJECT
public:
    explicit TrendLauncher(TForm1 &form);
    ~TrendLauncher() override;

    // Gives `grid` a right-click menu with "连续读取并显示趋势".
    void attach(QWidget *grid);

    // Opens the trend window (or raises the one open) and starts polling. Shows an error box
    // and returns false when the plugin cannot be loaded.
    bool open();

    // The trend window, nullptr when none is open.
    QWidget *window() const;
    // Whether a next exchange is due (not paused, stopped or closed).
    bool polling() const { return m_timer.isActive(); }
    // Where the plugin was looked for, first found first; empty when none was found yet.
    static QString pluginPath();
    // The commands of a round for a device of this universal command revision.
    static std::vector<const hart::Command *> RoundCommands(int universalRevision);

    // trend::Host
    void setInterval(int ms) override;
    void setPaused(bool paused) override;
    void trendClosed() override;

private:
    void step();         // one exchange, then the next one or the pause between rounds
    void finishRound();
    int deviceRevision() const;

    TForm1 &m_form;
    QTimer m_timer;
    QPointer<QWidget> m_window;
    trend::Display *m_display = nullptr;
    std::vector<hart::PolledCommand> m_round;
    std::size_t m_next = 0;
    bool m_paused = false;
    QDateTime m_roundStart;
    std::chrono::milliseconds m_interval{1000};
};

} // namespace app
