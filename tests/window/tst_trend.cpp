// The live trend against the simulated device: opened from a grid's menu, polling through the
// window's runner, markers, saved CSV and PNG, interleaved button presses, and Qt Charts loaded
// only once the trend opens.
#include "sim_process.h"

#include "app/all_commands_page.h"
#include "app/form1.h"
#include "app/guard.h"
#include "app/reply_grid.h"
#include "app/target_menu.h"
#include "app/trend_launcher.h"
#include "hart/links/serial_link.h"

#include <QtTest>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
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
        last.assign(bytes.begin(), bytes.end());
        if (!mute)
            m_inner->WriteBuf(bytes);
    }
    void Wait(std::chrono::milliseconds duration) override { m_inner->Wait(duration); }
    int ReadBufUsed() override { return m_inner->ReadBufUsed(); }
    void ReadBuf(std::span<hart::Byte> bytes) override { m_inner->ReadBuf(bytes); }

    bool mute = false;
    std::vector<int> commands;
    std::vector<hart::Byte> last; // the last request's bytes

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
    void hart7RoundIsOneCommand9();
    void hart7AllCommandsGridOffersTheTrend();

private:
    QWidget *openTrend(const char *grid = "AdvStringGrid4");
    // Saves the trend's CSV to `csv` and reads its lines back.
    void saveCsv(QWidget *trend, const QString &csv, QStringList &lines);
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
    QStringList options{"--turnaround", "0", "--pv-profile", "ramp"};
    if (QByteArray(QTest::currentTestFunction()).startsWith("hart7"))
        options << "--revision" << "7";
    m_sim = std::make_unique<testing::SimProcess>(options);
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
    QWidget *table = m_form->control(QString::fromLatin1(grid));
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

void TestTrend::saveCsv(QWidget *trend, const QString &csv, QStringList &lines)
{
    bool saved = false;
    QVERIFY(QMetaObject::invokeMethod(trend, "saveCsv", Q_RETURN_ARG(bool, saved), Q_ARG(QString, csv)));
    QVERIFY(saved);
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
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
    QStringList lines;
    saveCsv(trend, csv, lines);
    if (QTest::currentTestFailed())
        return;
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

    bool saved = false;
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

// A HART 7 device (identified by command 0 first, and reached at its own long address) gives PV, loop current and percent of range in
// one command 9 a round, for device variables 246, 245 and 244; the three come from the same
// moment, so the current follows the percent exactly.
void TestTrend::hart7RoundIsOneCommand9()
{
    m_form->find<QPushButton>("Button3")->click(); // command 0: the device says HART 7
    QCOMPARE(m_form->find<app::ReplyGrid>("AdvStringGrid1")->cell(1, 10), QString("07"));
    // A HART 7 identity makes a long address of its own (A0 7C 03 14 39): use it.
    m_form->targetMenu().menu().findChild<QAction *>("UseLongAddress")->trigger();
    const std::size_t before = m_gate->commands.size();
    QWidget *trend = openTrend();
    QVERIFY(trend);
    QTRY_VERIFY_WITH_TIMEOUT(trend->property("rounds").toInt() >= 3, 10000);
    trend->findChild<QPushButton *>("trendPause")->click();
    const std::vector<int> sent(m_gate->commands.begin() + std::ptrdiff_t(before), m_gate->commands.end());
    QVERIFY(sent.size() >= 3);
    QVERIFY(std::all_of(sent.begin(), sent.end(), [](int command) { return command == 9; }));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(m_gate->last.data()), qsizetype(m_gate->last.size())).toHex(' ').toUpper(),
             QByteArray("FF FF FF FF FF 82 A0 7C 03 14 39 09 03 F6 F5 F4 8D"));
    QCOMPARE(trend->property("markers").toInt(), 0);

    QTemporaryDir dir;
    const QString csv = dir.filePath("trend.csv");
    QStringList lines;
    saveCsv(trend, csv, lines);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(lines.size() >= 4);
    for (const QString &line : lines.mid(1)) {
        const QStringList f = line.split(',');
        QCOMPARE(f.size(), 7);
        bool pvOk = false, currentOk = false, percentOk = false;
        f[1].toDouble(&pvOk);
        const double current = f[3].toDouble(&currentOk), percent = f[4].toDouble(&percentOk);
        QVERIFY2(pvOk && currentOk && percentOk, qPrintable(line));
        QCOMPARE(f[2], QString("kPa"));
        QVERIFY2(std::abs(current - (4 + 16 * percent / 100)) < 0.001, qPrintable(line));
        QCOMPARE(f[5], QString("0"));
    }
}

// The all-commands page's reply grid offers the trend while it shows a reply to command 9 (or
// 33), and not for other commands.
void TestTrend::hart7AllCommandsGridOffersTheTrend()
{
    m_form->find<QPushButton>("Button3")->click();
    m_form->targetMenu().menu().findChild<QAction *>("UseLongAddress")->trigger();
    m_form->allCommands().setShown(true);
    auto *pages = m_form->find<QTabWidget>("PageControl1");
    pages->setCurrentIndex(pages->count() - 1);
    auto *list = m_form->find<QTableWidget>("AllCommandsList");
    QVERIFY(list);
    const auto send = [&](int number) {
        for (int row = 0; row < list->rowCount(); ++row)
            if (list->item(row, 0)->text() == QString::number(number)) {
                list->selectRow(row);
                m_form->find<QPushButton>("AllCommandsSend")->click();
                return true;
            }
        return false;
    };
    QVERIFY(!openTrend("AllCommandsReply")); // no reply shown yet
    QVERIFY(send(1));
    QVERIFY(!openTrend("AllCommandsReply"));
    QVERIFY(send(9));
    QCOMPARE(m_gate->commands.back(), 9);
    QWidget *trend = openTrend("AllCommandsReply");
    QVERIFY(trend);
    const std::size_t before = m_gate->commands.size();
    QTRY_VERIFY_WITH_TIMEOUT(trend->property("rounds").toInt() >= 2, 10000);
    QVERIFY(m_gate->commands.size() > before);
    QVERIFY(std::all_of(m_gate->commands.begin() + std::ptrdiff_t(before), m_gate->commands.end(),
                        [](int command) { return command == 9; }));
}

QTEST_MAIN(TestTrend)
#include "tst_trend.moc"
