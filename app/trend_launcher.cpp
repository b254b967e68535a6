#include "app/trend_launcher.h"

#include "app/all_commands_page.h"
#include "app/form1.h"
#include "app/guard.h"
#include "app/plugin_loader.h"
#include "hart/links/reply_wait.h"
#include "pages/layout.h"

#include <QMenu>

#include <cmath>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace app {

namespace {

// The trend window's plugin.
PluginPlace TrendPlugin()
{
    return {"HART_TREND_PLUGIN", QStringLiteral(HART_TREND_PLUGIN_FILE),
            QStringLiteral("未找到趋势窗口插件 (trend plugin not found): ")};
}

// Where the plugin was loaded from, once it was.
QString &PluginPath()
{
    static QString path;
    return path;
}

// Hands the heap pages the closed trend window freed (its points, chart items and glyph caches)
// back to the system; the allocator would otherwise keep them for the rest of the run.
void ReturnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace

TrendLauncher::TrendLauncher(TForm1 &form) : QObject(&form), m_form(form)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TrendLauncher::step);
}

TrendLauncher::~TrendLauncher()
{
    m_timer.stop();
    delete m_window.data(); // before the form, whose runner it polls through
}

void TrendLauncher::attach(QWidget *grid, std::function<bool()> offered)
{
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid, offered](const QPoint &at) {
        if (offered && !offered())
            return;
        QMenu menu(grid);
        QAction *trend = menu.addAction(QStringLiteral("连续读取并显示趋势"));
        trend->setObjectName(QStringLiteral("trendAction"));
        connect(trend, &QAction::triggered, this, [this] { open(); });
        menu.exec(grid->mapToGlobal(at));
    });
}

QString TrendLauncher::pluginPath() { return PluginPath(); }

void TrendLauncher::planRound()
{
    m_round.clear();
    const int revision = deviceRevision();
    const hart::catalogue::Command *command9 = hart::catalogue::FindCommand(9);
    if (revision >= 6 && command9) {
        // HART 6 and 7: all three in one command 9, slots for PV, loop current and percent.
        const hart::Byte variables[] = {kPvCode, kCurrentCode, kPercentCode};
        if (!m_command9)
            m_command9 = std::make_unique<hart::BuiltCommand>(9, variables);
        m_round.emplace_back(m_command9->command(), *command9, revision);
        return;
    }
    // HART 5: command 3 (loop current, PV and its unit), then command 2 (percent of range).
    for (const int number : {3, 2})
        m_round.emplace_back(*pages::FindGroup(number)->command);
}

int TrendLauncher::deviceRevision() const
{
    // What the last identity reply of the device in use said (command 0, 11 or 21, from any
    // page); a device not identified yet is read as HART 5, whose commands every device knows.
    return m_form.allCommands().memory().revision.value_or(5);
}

QWidget *TrendLauncher::window() const { return m_window.data(); }

bool TrendLauncher::open()
{
    if (m_window) {
        m_window->raise();
        m_window->activateWindow();
        return true;
    }
    static trend::Factory *factory = nullptr;
    if (!factory) {
        QString error;
        factory = LoadPluginEntry<trend::Factory>(TrendPlugin(), error, &PluginPath());
        if (!factory) {
            ShowError(&m_form, error);
            return false;
        }
    }
    m_display = factory->create(*this, &m_form);
    m_window = m_display->widget();
    connect(m_window, &QObject::destroyed, this, [] { QTimer::singleShot(0, &ReturnFreedMemory); });
    planRound();
    m_next = 0;
    m_paused = false;
    m_window->show();
    m_timer.start(0);
    return true;
}

void TrendLauncher::setInterval(int ms) { m_interval = std::chrono::milliseconds(std::max(ms, 0)); }

void TrendLauncher::setPaused(bool paused)
{
    m_paused = paused;
    if (paused)
        m_timer.stop(); // a round under way goes on where it stopped
    else if (m_window)
        m_timer.start(0);
}

void TrendLauncher::trendClosed()
{
    m_timer.stop();
    m_display = nullptr;
    m_window.clear();
}

void TrendLauncher::step()
{
    if (!m_window || m_round.empty())
        return;
    if (m_next == 0)
        m_roundStart = QDateTime::currentDateTime();
    m_form.runPolled(m_round[m_next]);
    if (!m_window) // closed while the exchange ran
        return;
    if (++m_next < m_round.size()) {
        // The next exchange of the round after whatever the user asked for meanwhile.
        if (!m_paused)
            m_timer.start(0);
        return;
    }
    finishRound();
}

void TrendLauncher::finishRound()
{
    m_next = 0;
    trend::Sample sample;
    sample.time = m_roundStart;
    QStringList reasons;
    bool gone = false;
    for (const hart::PolledCommand &record : m_round) {
        auto number = [&](std::string_view name) {
            const hart::PolledValue *value = record.find(name);
            return value ? value->number : std::nan("");
        };
        if (!std::isfinite(sample.current))
            sample.current = number("loop_current");
        if (!std::isfinite(sample.pv))
            sample.pv = number("pv");
        if (!std::isfinite(sample.percent))
            sample.percent = number("percent_of_range");
        if (const hart::PolledValue *unit = record.find("pv_unit"); unit && !unit->text.empty())
            sample.pvUnit = QString::fromStdString(unit->text);
        if (record.status)
            sample.status |= *record.status;
        if (record.result != hart::PollResult::Answered) {
            sample.noReply = true;
            reasons << QStringLiteral("C%1: %2").arg(record.command->number).arg(QString::fromStdString(record.reason));
        }
        gone = gone || record.result == hart::PollResult::PortGone;
    }
    sample.reason = reasons.join(QStringLiteral("; "));
    m_display->add(sample);
    if (gone) {
        m_display->stopped(QStringLiteral("端口已关闭, 读取停止 (port closed, polling stopped)"));
        return;
    }
    // The interval runs from the end of this round.
    if (!m_paused)
        m_timer.start(m_interval);
}

// Defined here, beside the trend it serves: one exchange of the polling through the buttons'
// runner and link, the link wrapped so that the exchange ends as soon as its reply is whole.
void TForm1::runPolled(hart::PolledCommand &polled)
{
    hart::Link &link = m_runner.link();
    const auto wait = m_runner.wait();
    hart::ReplyWaitLink untilReply(link);
    m_runner.setLink(untilReply);
    try {
        hart::RunPolled(m_runner, m_buffer, polled);
    } catch (const std::exception &) {
        // Recorded as the port gone; the port state below says the rest.
    }
    m_runner.setLink(link);
    m_runner.setWait(wait);
    if (!link.Active())
        showPortState();
}

} // namespace app
