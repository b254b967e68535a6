// The live trend against the simulated device: opened from a grid's menu, polling through the
// window's runner, markers, saved CSV and PNG, interleaved button presses, and Qt Charts loaded
// only once the trend opens.
#include "sim_process.h"

#include "app/form1.h"
#include "app/guard.h"
#include "app/reply_grid.h"
#include "app/trend_launcher.h"
#include "hart/links/serial_link.h"

#include <QtTest>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <memory>

namespace {

// The serial link with a switch that drops requests (the device then never answers), and the
// command number of every request sent.
class GateLink final : public hart::Link {
public:
    explicit GateLink(std::unique_ptr<hart::Link> inner) : m_inner(std::move(inner)) {}
    void Open(int portNumber) override { m_inner->Open(portNumber); }
    void Close() override { m_inner->Close(); }
    bool Active() const override { return m_inner->Active(); }
    void SetRTS(bool on) override { m_inner->SetRTS(on); }
    void WriteBuf(std::span<const hart::Byte> bytes) override
    {
        commands.push_back(bytes.size() > 11 ? bytes[11] : -1);
        if (!mute)
            m_inner->WriteBuf(bytes);
    }
    void Wait(std::chrono::milliseconds duration) override { m_inner->Wait(duration); }
    int ReadBufUsed() override { return m_inner->ReadBufUsed(); }
    void ReadBuf(std::span<hart::Byte> bytes) override { m_inner->ReadBuf(bytes); }

    bool mute = false;
    std::vector<int> commands;

private:
    std::unique_ptr<hart::Link> m_inner;
};

bool ChartsMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains("libQt6Charts");
}

} // namespace

class TestTrend : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pollsAndPlots();
    void markerAfterNoReply();
    void savesCsvAndPng();
    void buttonPressBetweenRounds();
    void closingStopsPolling();

private:
    QWidget *openTrend(const char *grid = "AdvStringGrid4");
    app::TrendLauncher *launcher() const { return m_form->findChild<app::TrendLauncher *>(); }

    std::unique_ptr<testing::SimProcess> m_sim;
    std::unique_ptr<app::TForm1> m_form;
    GateLink *m_gate = nullptr;
    QStringList m_errors;
    app::ErrorHandler m_previousHandler;
};

void TestTrend::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("HART_SIM") || qEnvironmentVariableIsEmpty("HART_TREND_PLUGIN"))
        QSKIP("hart-sim or the trend plugin is not available");
    m_previousHandler = app::SetErrorHandler([this](QWidget *, const QString &m) { m_errors << m; });
}

void TestTrend::init()
{
    m_errors.clear();
    // The pressure rises from the lower to the upper range value over 60 s.
    m_sim = std::make_unique<testing::SimProcess>(QStringList{"--turnaround", "0", "--pv-profile", "ramp"});
    QVERIFY2(!m_sim->path().isEmpty(), "hart-sim did not start");
    qputenv("HART_COM3", m_sim->path().toLocal8Bit());
    auto gate = std::make_unique<GateLink>(std::make_unique<hart::SerialLink>());
    m_gate = gate.get();
    m_form = std::make_unique<app::TForm1>(std::move(gate));
    m_form->show();
    m_form->find<QPushButton>("Button1")->click();
    QVERIFY(m_form->link().Active());
}

void TestTrend::cleanup()
{
    m_form.reset();
    if (m_sim)
        QCOMPARE(m_sim->stop(), 0);
    m_sim.reset();
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
}

// Right-clicks the grid and picks the trend from its menu; returns the trend window.
QWidget *TestTrend::openTrend(const char *grid)
{
    auto *table = m_form->find<app::ReplyGrid>(grid);
    if (!table)
        return nullptr;
    bool offered = false;
    QTimer::singleShot(0, this, [&offered] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions())
            if (action->text() == QString::fromUtf8("连续读取并显示趋势")) {
                offered = true;
                action->trigger();
            }
        menu->close();
    });
    emit table->customContextMenuRequested(QPoint(10, 10));
    if (!offered)
        return nullptr;
    QWidget *window = launcher()->window();
    if (window) {
        window->findChild<QSpinBox *>("trendInterval")->setValue(50);
    }
    return window;
}

void TestTrend::pollsAndPlots()
{
    // The window alone never maps Qt Charts; the trend does.
    QVERIFY(!ChartsMapped());
    auto *pvCell = m_form->find<app::ReplyGrid>("AdvStringGrid4");
    QWidget *trend = openTrend("AdvStringGrid2"); // C1's grid offers it too
    QVERIFY(trend);
    QVERIFY(ChartsMapped());
    QVERIFY(trend->isVisible());
    QCOMPARE(trend->objectName(), QString("TrendWindow"));
    QCOMPARE(trend->font(), m_form->font());
    QTRY_VERIFY_WITH_TIMEOUT(trend->property("rounds").toInt() >= 3, 10000);
    QMetaObject::invokeMethod(trend, "redraw");
    QVERIFY(trend->property("plottedPoints").toInt() >= 9); // three quantities
    // Both commands of the round reach their grids, and the values move on.
    const QString first = pvCell->cell(1, 23);
    QVERIFY(!first.isEmpty());
    QVERIFY(!m_form->find<app::ReplyGrid>("AdvStringGrid3")->cell(1, 21).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(pvCell->cell(1, 23).toDouble() > first.toDouble(), 10000); // the ramp rises
    // Only commands 3 and 2 are polled, one after the other.
    std::vector<int> sent(m_gate->commands.begin(), m_gate->commands.begin() + 4);
    QCOMPARE(sent, (std::vector<int>{3, 2, 3, 2}));
    // A second request raises the same window.
    QCOMPARE(openTrend(), trend);
    QCOMPARE(trend->property("markers").toInt(), 0);
}

void TestTrend::markerAfterNoReply()
{
    QWidget *trend = openTrend();
    QVERIFY(trend);
    QTRY_VERIFY_WITH_TIMEOUT(trend->property("rounds").toInt() >= 1, 10000);
    m_gate->mute = true;
    QTRY_VERIFY_WITH_TIMEOUT(trend->property("markers").toInt() >= 1, 10000);
    m_gate->mute = false;
    const int rounds = trend->property("rounds").toInt();
    QTRY_VERIFY_WITH_TIMEOUT(trend->property("rounds").toInt() > rounds + 1, 10000);
    QVERIFY(trend->property("polling").toBool()); // a no reply never stops it
}

void TestTrend::savesCsvAndPng()
{
    QWidget *trend = openTrend();
    QVERIFY(trend);
    QTRY_VERIFY_WITH_TIMEOUT(trend->property("rounds").toInt() >= 5, 10000);
    trend->findChild<QPushButton *>("trendPause")->click();
    QVERIFY(!trend->property("polling").toBool());
    const int rounds = trend->property("rounds").toInt();
    QTest::qWait(200);
    QCOMPARE(trend->property("rounds").toInt(), rounds); // paused

    QTemporaryDir dir;
    const QString csv = dir.filePath("trend.csv"), png = dir.filePath("trend.png");
    bool saved = false;
    QVERIFY(QMetaObject::invokeMethod(trend, "saveCsv", Q_RETURN_ARG(bool, saved), Q_ARG(QString, csv)));
    QVERIFY(saved);
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), rounds + 1);
    QCOMPARE(lines[0], QString("time,pv,pv_unit,loop_current,percent_of_range,no_reply,device_status"));
    double previousPv = -1e9;
    for (const QString &line : lines.mid(1)) {
        const QStringList f = line.split(',');
        QCOMPARE(f.size(), 7);
        QVERIFY2(QDateTime::fromString(f[0], Qt::ISODateWithMs).isValid(), qPrintable(line));
        bool ok = false;
        const double pv = f[1].toDouble(&ok);
        QVERIFY(ok);
        QVERIFY2(pv >= previousPv, qPrintable(line)); // the ramp, round after round
        previousPv = pv;
        QCOMPARE(f[2], QString("kPa"));
        const double current = f[3].toDouble(&ok), percent = f[4].toDouble(&ok);
        QVERIFY(ok);
        // One round's reading: the current follows the percent (the pressure moves a little
        // between the two exchanges).
        QVERIFY2(std::abs(current - (4 + 16 * percent / 100)) < 0.1, qPrintable(line));
        QCOMPARE(f[5], QString("0"));
    }

    QVERIFY(QMetaObject::invokeMethod(trend, "savePng", Q_RETURN_ARG(bool, saved), Q_ARG(QString, png)));
    QVERIFY(saved);
    const QImage image(png);
    QVERIFY(!image.isNull());
    const QColor line = trend->property("pvColor").value<QColor>();
    int onLine = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == line)
                ++onLine;
    QVERIFY2(onLine > 20, qPrintable(QString::number(onLine))); // the plotted PV line
}

void TestTrend::buttonPressBetweenRounds()
{
    QWidget *trend = openTrend();
    QVERIFY(trend);
    QTRY_VERIFY_WITH_TIMEOUT(trend->property("rounds").toInt() >= 2, 10000);
    auto *c1 = m_form->find<app::ReplyGrid>("AdvStringGrid2");
    QVERIFY(c1->cell(1, 18).isEmpty());
    // A press while polling goes: C1's request between the trend's exchanges, its reply shown.
    QMetaObject::invokeMethod(m_form->find<QPushButton>("Button13"), "click", Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(!c1->cell(1, 18).isEmpty(), 10000);
    const int rounds = trend->property("rounds").toInt();
    QTRY_VERIFY_WITH_TIMEOUT(trend->property("rounds").toInt() > rounds, 10000); // polling goes on
    const auto press = std::find(m_gate->commands.begin(), m_gate->commands.end(), 1);
    QVERIFY(press != m_gate->commands.end());
    QVERIFY(press + 1 != m_gate->commands.end());
    QVERIFY(*(press + 1) == 3 || *(press + 1) == 2);
    QVERIFY(m_errors.isEmpty());
}

void TestTrend::closingStopsPolling()
{
    QWidget *trend = openTrend();
    QVERIFY(trend);
    QTRY_VERIFY_WITH_TIMEOUT(trend->property("rounds").toInt() >= 2, 10000);
    QPointer<QWidget> gone(trend);
    trend->close();
    QTRY_VERIFY(gone.isNull());
    QVERIFY(!launcher()->polling());
    QVERIFY(!launcher()->window());
    const std::size_t sent = m_gate->commands.size();
    QTest::qWait(300);
    QCOMPARE(m_gate->commands.size(), sent);
    // The buttons work as before.
    m_form->find<QPushButton>("Button28")->click();
    QCOMPARE(m_gate->commands.size(), sent + 1);
}

QTEST_MAIN(TestTrend)
#include "tst_trend.moc"
