// The live trend: a grid's right-click menu opens it, a timer polls through the window's runner,
// and the trend window itself comes from a plugin loaded the first time it opens.
#pragma once

#include "hart/engine/built_command.h"
#include "hart/engine/polling.h"
#include "trend/trend_interface.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace app {

class TForm1;

class TrendLauncher final : public QObject, public trend::Host {
    Q_OBJECT
public:
    explicit TrendLauncher(TForm1 &form);
    ~TrendLauncher() override;

    // Gives `grid` a right-click menu with "连续读取并显示趋势"; with `offered`, only while it
    // holds.
    void attach(QWidget *grid, std::function<bool()> offered = {});

    // Opens the trend window (or raises the one open) and starts polling. Shows an error box
    // and returns false when the plugin cannot be loaded.
    bool open();

    // The trend window, nullptr when none is open.
    QWidget *window() const;
    // Whether a next exchange is due (not paused, stopped or closed).
    bool polling() const { return m_timer.isActive(); }
    // Where the plugin was looked for, first found first; empty when none was found yet.
    static QString pluginPath();
    // The device variables a HART 6 or 7 device gives in one command 9 round: PV, loop current
    // and percent of range.
    static constexpr hart::Byte kPvCode = 246, kCurrentCode = 245, kPercentCode = 244;

    // trend::Host
    void setInterval(int ms) override;
    void setPaused(bool paused) override;
    void trendClosed() override;

private:
    void step();         // one exchange, then the next one or the pause between rounds
    void finishRound();
    // The commands of a round, for the device's universal command revision.
    void planRound();
    int deviceRevision() const;

    TForm1 &m_form;
    QTimer m_timer;
    QPointer<QWidget> m_window;
    trend::Display *m_display = nullptr;
    std::unique_ptr<hart::BuiltCommand> m_command9;
    std::vector<hart::PolledCommand> m_round;
    std::size_t m_next = 0;
    bool m_paused = false;
    QDateTime m_roundStart;
    std::chrono::milliseconds m_interval{1000};
};

} // namespace app
