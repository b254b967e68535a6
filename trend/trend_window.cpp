/*
 * Implements the trend Display as a top-level window. add() turns each Sample into a compact store
 * point, and sometimes a marker, and only marks the view dirty. A 250 ms timer then calls
 * redraw(), which decimates each quantity over the kept span, rescales its axis and refreshes the
 * figure labels. Interval and pause changes go straight to the Host; stopping pauses the host and
 * disables those controls, and closing tells the host through trendClosed. TrendFactory, the
 * plugin entry, creates the window.
 */
#include "trend/trend_window.h"

#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QDateTimeAxis>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QSaveFile>
#include <QScatterSeries>
#include <QSpinBox>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>

namespace trend {

namespace {

// With decimated giving two points per bucket, each series draws at most about 2000 points.
constexpr int kBuckets = 1000;   // time buckets drawn at most: two points each
// The time axis always spans at least a minute, ending at the newest point.
constexpr qint64 kShortestSpanMs = 60 * 1000;

const char *const kNames[kQuantities] = {"PV", "环路电流", "百分比"};
const char *const kObjectNames[kQuantities] = {"trendPv", "trendCurrent", "trendPercent"};
// Indexed in Quantity order: PV, current, percent.
constexpr double kLineWidths[kQuantities] = {6, 3.5, 1.5};

// Missing values (NaN) show as "-".
QString Figure(double value) { return std::isfinite(value) ? QString::number(value, 'f', 3) : QStringLiteral("-"); }

// Missing values become an empty CSV field.
QString CsvNumber(float value) { return std::isfinite(value) ? QString::number(double(value), 'f', 3) : QString(); }

} // namespace

TrendWindow::TrendWindow(Host &host, QWidget *parent) : QWidget(parent, Qt::Window), m_host(host)
{
    setObjectName(QStringLiteral("TrendWindow"));
    setWindowTitle(QStringLiteral("趋势 - PV、环路电流、百分比"));
    // The window deletes itself on close; m_closing then keeps the destructor from telling the
    // host a second time.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_WindowPropagation); // the main window's font and palette
    setAccessibleName(windowTitle());

    m_chart = new QChart;
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_time = new QDateTimeAxis;
    m_time->setFormat(QStringLiteral("HH:mm:ss"));
    m_time->setTitleText(QStringLiteral("时间"));
    m_chart->addAxis(m_time, Qt::AlignBottom);
    // The PV axis is on the left; the current and percent axes are on the right.
    const Qt::Alignment sides[kQuantities] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight};
    for (int q = 0; q < kQuantities; ++q) {
        auto *series = new QLineSeries;
        series->setName(QString::fromUtf8(kNames[q]));
        series->setObjectName(QString::fromLatin1(kObjectNames[q]));
        m_chart->addSeries(series);
        auto *axis = new QValueAxis;
        axis->setTickCount(6);
        m_chart->addAxis(axis, sides[q]);
        series->attachAxis(m_time);
        series->attachAxis(axis);
        // Widest first: where the three lines run together (they follow one pressure) each
        // still shows along the others.
        QPen pen = series->pen();
        pen.setWidthF(kLineWidths[q]);
        series->setPen(pen);
        // Each axis takes its series' colour, so it is clear which scale belongs to which line.
        axis->setLinePenColor(series->color());
        axis->setLabelsColor(series->color());
        m_series[std::size_t(q)] = series;
        m_axes[std::size_t(q)] = axis;
    }
    // Markers sit in a strip along the bottom of the plot, on an axis of their own.
    m_markerAxis = new QValueAxis;
    // The marker axis is fixed at 0 to 1 and hidden, so a marker's y of 0.04 keeps it near the
    // bottom of the plot whatever the data axes show.
    m_markerAxis->setRange(0, 1);
    m_markerAxis->setVisible(false);
    m_chart->addAxis(m_markerAxis, Qt::AlignLeft);
    auto marker = [this](const QString &name, const QColor &color, QScatterSeries::MarkerShape shape) {
        auto *series = new QScatterSeries;
        series->setName(name);
        series->setColor(color);
        series->setBorderColor(color);
        series->setMarkerShape(shape);
        series->setMarkerSize(9);
        m_chart->addSeries(series);
        series->attachAxis(m_time);
        series->attachAxis(m_markerAxis);
        return series;
    };
    m_noReplies = marker(QStringLiteral("无应答"), QColor(200, 0, 0), QScatterSeries::MarkerShapeRectangle);
    m_statusSet = marker(QStringLiteral("状态位"), QColor(140, 60, 200), QScatterSeries::MarkerShapeCircle);

    m_view = new QChartView(m_chart, this);
    m_view->setObjectName(QStringLiteral("trendChart"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setAccessibleName(QStringLiteral("趋势图"));
    m_view->setFocusPolicy(Qt::StrongFocus);
    m_view->setMinimumSize(640, 360);

    m_interval = new QSpinBox(this);
    m_interval->setObjectName(QStringLiteral("trendInterval"));
    // The interval ranges from 0 to one hour, in 100 ms steps.
    m_interval->setRange(0, 3600 * 1000);
    m_interval->setSingleStep(100);
    m_interval->setValue(1000);
    m_interval->setSuffix(QStringLiteral(" ms"));
    m_interval->setAccessibleName(QStringLiteral("读取间隔"));
    auto *intervalLabel = new QLabel(QStringLiteral("间隔(&I)"), this);
    intervalLabel->setBuddy(m_interval);
    // Each change of the spin box goes to the host at once.
    connect(m_interval, &QSpinBox::valueChanged, this, [this](int ms) { m_host.setInterval(ms); });

    m_pause = new QPushButton(QStringLiteral("暂停(&P)"), this);
    m_pause->setObjectName(QStringLiteral("trendPause"));
    m_pause->setCheckable(true);
    // The pause button is checkable; its checked state is the paused state, and its caption and
    // the state label follow it.
    connect(m_pause, &QPushButton::toggled, this, [this](bool paused) {
        m_paused = paused;
        m_pause->setText(paused ? QStringLiteral("继续(&P)") : QStringLiteral("暂停(&P)"));
        m_host.setPaused(paused);
        m_state->setText(paused ? QStringLiteral("已暂停") : QStringLiteral("读取中"));
    });
    m_stop = new QPushButton(QStringLiteral("停止(&S)"), this);
    m_stop->setObjectName(QStringLiteral("trendStop"));
    // Stop is final: stopPolling disables the controls that could start polling again.
    connect(m_stop, &QPushButton::clicked, this, [this] { stopPolling(QStringLiteral("已停止")); });
    auto *saveCsvButton = new QPushButton(QStringLiteral("保存 CSV"), this);
    saveCsvButton->setObjectName(QStringLiteral("trendSaveCsv"));
    connect(saveCsvButton, &QPushButton::clicked, this, [this] { saveCsv(); });
    auto *savePngButton = new QPushButton(QStringLiteral("保存图片 PNG"), this);
    savePngButton->setObjectName(QStringLiteral("trendSavePng"));
    connect(savePngButton, &QPushButton::clicked, this, [this] { savePng(); });
    m_state = new QLabel(QStringLiteral("读取中"), this);
    m_state->setObjectName(QStringLiteral("trendState"));

    auto *controls = new QHBoxLayout;
    controls->addWidget(intervalLabel);
    controls->addWidget(m_interval);
    controls->addWidget(m_pause);
    controls->addWidget(m_stop);
    controls->addWidget(m_state, 1);
    controls->addWidget(saveCsvButton);
    controls->addWidget(savePngButton);

    auto *figures = new QGridLayout;
    for (int q = 0; q < kQuantities; ++q) {
        auto *label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(kObjectNames[q]) + QStringLiteral("Figures"));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setFocusPolicy(Qt::TabFocus);
        m_figures[std::size_t(q)] = label;
        figures->addWidget(label, 0, q);
    }

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(m_view, 1);
    layout->addLayout(figures);
    // Tab order follows the control row and then moves to the chart.
    setTabOrder(m_interval, m_pause);
    setTabOrder(m_pause, m_stop);
    setTabOrder(m_stop, saveCsvButton);
    setTabOrder(saveCsvButton, savePngButton);
    setTabOrder(savePngButton, m_view);

    // follow() applies the window's font and colours now; changeEvent keeps them in step later.
    follow();
    showFigures();
    // Samples only mark the view dirty; this timer batches them into at most four redraws a
    // second.
    m_redraw.setInterval(250);
    connect(&m_redraw, &QTimer::timeout, this, [this] {
        if (m_dirty)
            redraw();
    });
    m_redraw.start();
    resize(900, 560);
}

// If the window is destroyed without being closed, the host is still told, once.
TrendWindow::~TrendWindow()
{
    if (!m_closing)
        m_host.trendClosed();
}

// Stops redrawing and tells the host before the window's deletion on close.
void TrendWindow::closeEvent(QCloseEvent *event)
{
    m_closing = true;
    m_redraw.stop();
    m_host.trendClosed();
    event->accept();
}

void TrendWindow::changeEvent(QEvent *event)
{
    // m_view is set only after the chart and axes exist, so changes that arrive during
    // construction are skipped.
    if (m_view && (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange))
        follow();
    QWidget::changeEvent(event);
}

void TrendWindow::follow()
{
    const QPalette colours = palette();
    m_chart->setBackgroundBrush(colours.brush(QPalette::Base));
    m_chart->setTitleBrush(colours.brush(QPalette::Text));
    m_chart->legend()->setFont(font());
    m_chart->legend()->setLabelColor(colours.color(QPalette::Text));
    m_time->setLabelsFont(font());
    m_time->setTitleFont(font());
    m_time->setLabelsColor(colours.color(QPalette::Text));
    m_time->setTitleBrush(colours.brush(QPalette::Text));
    for (QValueAxis *axis : m_axes) {
        axis->setLabelsFont(font());
        axis->setTitleFont(font());
        axis->setTitleBrush(colours.brush(QPalette::Text));
    }
}

void TrendWindow::add(const Sample &sample)
{
    // Values are narrowed to float for compact storage; status keeps only its low 8 bits.
    TrendStore::Point point{sample.time.toMSecsSinceEpoch(),
                            {float(sample.pv), float(sample.current), float(sample.percent)},
                            sample.noReply,
                            std::uint8_t(sample.status)};
    m_store.add(point);
    // The unit stays as the last non-empty one a sample named.
    if (!sample.pvUnit.isEmpty())
        m_pvUnit = sample.pvUnit;
    // A no-reply round gets the no-reply marker only, even if status bits are set.
    if (sample.noReply)
        m_noReplies->append(double(point.ms), 0.04);
    else if (sample.status != 0)
        m_statusSet->append(double(point.ms), 0.04);
    // Drawing is left to the redraw timer.
    m_dirty = true;
}

int TrendWindow::plottedPoints() const
{
    int n = 0;
    for (const QLineSeries *series : m_series)
        n += int(series->count());
    return n;
}

QColor TrendWindow::pvColor() const { return m_series[0]->color(); }

int TrendWindow::markers() const { return int(m_noReplies->count() + m_statusSet->count()); }

void TrendWindow::redraw()
{
    // The dirty flag is cleared first, so samples that arrive later trigger another redraw.
    m_dirty = false;
    if (m_store.size() == 0)
        return;
    const qint64 last = m_store.points().back().ms;
    // Example: first point at 10:00:00 and last at 10:00:20 gives an axis from 09:59:20 to
    // 10:00:20.
    const qint64 first = std::min(m_store.points().front().ms, last - kShortestSpanMs);
    m_time->setRange(QDateTime::fromMSecsSinceEpoch(first), QDateTime::fromMSecsSinceEpoch(last));
    const QString units[kQuantities] = {m_pvUnit, QStringLiteral("mA"), QStringLiteral("%")};
    for (int q = 0; q < kQuantities; ++q) {
        const QList<QPointF> points = m_store.decimated(Quantity(q), first, last, kBuckets);
        m_series[std::size_t(q)]->replace(points);
        QValueAxis *axis = m_axes[std::size_t(q)];
        axis->setTitleText(units[q].isEmpty() ? QString::fromUtf8(kNames[q])
                                              : QStringLiteral("%1 (%2)").arg(QString::fromUtf8(kNames[q]), units[q]));
        if (points.isEmpty())
            continue;
        double low = points.front().y(), high = low;
        for (const QPointF &p : points) {
            low = std::min(low, p.y());
            high = std::max(high, p.y());
        }
        // The padding is 5% of the range, but at least 0.1% of |high| or 0.001, so a flat line
        // still gets a range: all values at 12.0 give 11.988 to 12.012.
        const double pad = std::max((high - low) * 0.05, std::max(std::abs(high) * 1e-3, 1e-3));
        axis->setRange(low - pad, high + pad);
    }
    // Markers older than the kept points go with them.
    for (QScatterSeries *markers : {m_noReplies, m_statusSet})
        while (markers->count() > 0 && markers->at(0).x() < double(m_store.points().front().ms))
            markers->remove(0);
    showFigures();
}

void TrendWindow::showFigures()
{
    const QString units[kQuantities] = {m_pvUnit, QStringLiteral("mA"), QStringLiteral("%")};
    QStringList spoken;
    for (int q = 0; q < kQuantities; ++q) {
        const hart::RunningFigures &f = m_store.figures(Quantity(q));
        const QString unit = units[q].isEmpty() ? QString() : QLatin1Char(' ') + units[q];
        const QString text = QStringLiteral("%1: 当前 %2%3  最小 %4  最大 %5  平均 %6")
                                 .arg(QString::fromUtf8(kNames[q]), Figure(f.last), unit, Figure(f.min), Figure(f.max),
                                      Figure(f.mean()));
        m_figures[std::size_t(q)]->setText(text);
        m_figures[std::size_t(q)]->setAccessibleName(text);
        spoken << text;
    }
    // The chart view's accessible description gives the round count, the no-reply count and all
    // three figure lines.
    m_view->setAccessibleDescription(
        QStringLiteral("%1 轮, 无应答 %2 次. ").arg(m_store.size()).arg(m_noReplies->count()) + spoken.join(QStringLiteral("; ")));
}

void TrendWindow::stopPolling(const QString &why)
{
    // polling() now reads false; the host is paused rather than told the trend closed, so the
    // window stays open with its data.
    m_polling = false;
    m_host.setPaused(true);
    m_pause->setEnabled(false);
    m_stop->setEnabled(false);
    m_interval->setEnabled(false);
    m_state->setText(why);
}

void TrendWindow::stopped(const QString &why) { stopPolling(why); }

bool TrendWindow::saveCsv(const QString &path)
{
    // Without a path the user is asked; a cancelled dialog gives an empty name and nothing is
    // written.
    const QString file = !path.isEmpty() ? path
                                         : QFileDialog::getSaveFileName(this, QStringLiteral("保存 CSV"), QStringLiteral("trend.csv"),
                                                                        QStringLiteral("CSV (*.csv)"));
    if (file.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves any existing file as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    out.write("time,pv,pv_unit,loop_current,percent_of_range,no_reply,device_status\n");
    for (const TrendStore::Point &p : m_store.points()) {
        // Time is written in ISO form with milliseconds and its UTC offset; status is two
        // upper-case hex digits, for example 10 gives "0A".
        const QString line = QStringLiteral("%1,%2,%3,%4,%5,%6,%7\n")
                                 .arg(QDateTime::fromMSecsSinceEpoch(p.ms).toOffsetFromUtc(
                                          QDateTime::fromMSecsSinceEpoch(p.ms).offsetFromUtc()).toString(Qt::ISODateWithMs),
                                      CsvNumber(p.values[0]), m_pvUnit, CsvNumber(p.values[1]), CsvNumber(p.values[2]),
                                      p.noReply ? QStringLiteral("1") : QStringLiteral("0"),
                                      QStringLiteral("%1").arg(p.status, 2, 16, QLatin1Char('0')).toUpper());
        out.write(line.toUtf8());
    }
    return out.commit();
}

bool TrendWindow::savePng(const QString &path)
{
    const QString file = !path.isEmpty() ? path
                                         : QFileDialog::getSaveFileName(this, QStringLiteral("保存图片 PNG"), QStringLiteral("trend.png"),
                                                                        QStringLiteral("PNG (*.png)"));
    if (file.isEmpty())
        return false;
    // Redraws first so that samples not yet drawn appear in the image.
    redraw();
    return m_view->grab().save(file, "PNG");
}

// The plugin's entry.
class TrendFactory final : public QObject, public Factory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID HART_TREND_FACTORY_IID)
    Q_INTERFACES(trend::Factory)
public:
    // The window is a top-level child of parent and deletes itself on close.
    Display *create(Host &host, QWidget *parent) override { return new TrendWindow(host, parent); }
};

} // namespace trend

#include "trend_window.moc"
