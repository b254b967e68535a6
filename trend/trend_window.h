// The trend window: PV, loop current and percent of range against wall-clock time, with Qt Charts.
#pragma once

#include "trend/trend_interface.h"
#include "trend/trend_store.h"

#include <QTimer>
#include <QWidget>

#include <array>

class QChart;
class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPushButton;
class QScatterSeries;
class QSpinBox;
class QValueAxis;

namespace trend {

class TrendWindow final : public QWidget, public Display {
    Q_OBJECT
    // For tests and screen readers: the rounds kept, the points drawn, the markers set.
    Q_PROPERTY(int rounds READ rounds)
    Q_PROPERTY(int plottedPoints READ plottedPoints)
    Q_PROPERTY(int markers READ markers)
    Q_PROPERTY(bool polling READ polling)
    Q_PROPERTY(QColor pvColor READ pvColor)
public:
    TrendWindow(Host &host, QWidget *parent);
    ~TrendWindow() override;

    // Display
    QWidget *widget() override { return this; }
    void add(const Sample &sample) override;
    void stopped(const QString &why) override;

    int rounds() const { return int(m_store.size()); }
    int plottedPoints() const;
    int markers() const;
    bool polling() const { return m_polling && !m_paused; }
    QColor pvColor() const;

public slots:
    // Without a path they ask for one; they return whether the file was written.
    bool saveCsv(const QString &path = {});
    bool savePng(const QString &path = {});
    // Draws what came in since the last drawing (the window does it a few times a second).
    void redraw();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void follow();           // the window's font and colours onto the chart
    void showFigures();
    void stopPolling(const QString &why);

    Host &m_host;
    TrendStore m_store;
    QString m_pvUnit;
    QChartView *m_view = nullptr;
    QChart *m_chart = nullptr;
    QDateTimeAxis *m_time = nullptr;
    std::array<QValueAxis *, kQuantities> m_axes{};
    std::array<QLineSeries *, kQuantities> m_series{};
    QValueAxis *m_markerAxis = nullptr;
    QScatterSeries *m_noReplies = nullptr;
    QScatterSeries *m_statusSet = nullptr;
    QSpinBox *m_interval = nullptr;
    QPushButton *m_pause = nullptr;
    QPushButton *m_stop = nullptr;
    std::array<QLabel *, kQuantities> m_figures{};
    QLabel *m_state = nullptr;
    QTimer m_redraw;
    bool m_dirty = false;
    bool m_polling = true;
    bool m_paused = false;
    bool m_closing = false;
};

} // namespace trend
