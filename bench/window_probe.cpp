// The start-up probe: hart-tool's main window built and shown as hart-tool's main() does
// (tool-window), or a plain QWidget of the same size (bare-window), or that plain window with
// one line of text (text-window: what the font system's first use costs any window), or a plain
// QWidget without children that paints what the window's first page shows (page-floor: the
// least any program can spend to show that page; `page-floor FILE` plays the QPicture that
// `tool-window --record-floor FILE` recorded of the first page, texts in the window's fonts, and
// draws its pictures from FILE.images, raw pixels read as they are). It
// reports its first complete frame, its phases and its memory; tool-window with --clicks N also
// clicks every command button N times in a row (command by command) against the device behind
// COM3; --wait MS replaces the product's wait (only for runs that measure memory, not time);
// --trace FILE opens the traffic log (hart::TraceFile, as hart-tool --trace does) on FILE and
// sets it on the window, so that the clicks are timed with the log on; --all-commands shows the
// all-commands page's tab, as hart-tool --all-commands does; --trend SECONDS opens COM3 and the
// live trend after the first frame, lets it poll for SECONDS at its own interval and closes it.
//
// Output lines (times are CLOCK_MONOTONIC nanoseconds; durations in nanoseconds; sizes in kB):
//   frame <first paint> <frame done> <VmHWM> <VmRSS> <RssAnon> <RssFile>
//   map <Rss> <mapping>            with --memory-map N: the N largest mappings at the first frame
//   census <class> <count>         with --census: the window's widgets by class, table items
//   click <command> <repetition> <to last cell> <to click return> <cells written> <reply shown>
//         <CPU time of the click> <time it waited for a CPU>
//         <overshoot of a plain 100 ms sleep right after: the machine's wake-up latency>
//   hwm-end <VmHWM> <VmRSS>        after the last click
//   map-end <Rss> <mapping>        with --memory-map N: the N largest mappings then
//   trend <rounds> <rounds without a reply> <VmHWM while open> <VmRSS while open>
//         <VmRSS after close> <Qt Charts mapped: at the first frame> <while open> <after close>
//   trend-plugin <path of the trend plugin loaded>
//   error <text>                   the click's error box, or a failed step
//   phases <main> <application made> <window made> <shown> <event loop left> <window gone>
//          <application gone>
#include "bench/support.h"

#include <QApplication>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

#if defined(HART_BENCH_TEXT)
#include <QLabel>
#elif defined(HART_BENCH_FLOOR)
#include "app/window_fonts.h"

#include <QFile>
#include <QPainter>
#include <QPicture>
#elif !defined(HART_BENCH_BARE)
#include "app/all_commands_page.h"
#include "app/form1.h"
#include "app/guard.h"
#include "app/reply_grid.h"
#include "app/trend_launcher.h"
#include "hart/engine/trace.h"
#include "pages/layout.h"

#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPicture>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace {

// When main() reached each step of its life.
struct Phases {
    std::int64_t main = 0, application = 0, built = 0, shown = 0, loopLeft = 0, windowGone = 0,
                 applicationGone = 0;
};

int g_memoryMapEntries = 0;
bool g_census = false;

// How many widgets of each class the window holds, and the items of its tables.
void PrintCensus(QWidget *window)
{
    std::map<std::string, int> classes;
    int items = 0, visible = 0;
    const auto children = window->findChildren<QWidget *>();
    for (QWidget *child : children) {
        ++classes[child->metaObject()->className()];
        if (child->isVisible())
            ++visible;
        if (auto *table = qobject_cast<QTableWidget *>(child))
            for (int row = 0; row < table->rowCount(); ++row)
                for (int column = 0; column < table->columnCount(); ++column)
                    items += table->item(row, column) ? 1 : 0;
#if !defined(HART_BENCH_BARE) && !defined(HART_BENCH_TEXT) && !defined(HART_BENCH_FLOOR)
        if (auto *grid = qobject_cast<app::ReplyGrid *>(child))
            items += grid->rowCount() * grid->columnCount();
#endif
    }
    std::printf("census widgets %d\ncensus visible-widgets %d\ncensus table-items %d\n",
                int(children.size()), visible, items);
    for (const auto &[name, count] : classes)
        std::printf("census %s %d\n", name.c_str(), count);
}

// Watches the window for its first paint (the window shown) and runs `next` once the first
// frame with its whole page is complete: the first frame painted once `ready` holds (a window
// that builds its controls after its first frame paints them in a later one).
class FirstFrame : public QObject {
public:
    FirstFrame(QWidget *window, std::function<void()> next, std::function<bool()> ready = [] { return true; })
        : m_window(window), m_next(std::move(next)), m_ready(std::move(ready))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || event->type() != QEvent::Paint)
            return false;
        if (m_paintNs == 0)
            m_paintNs = bench::NowNs();
        if (!m_frameDue && m_ready()) {
            m_frameDue = true;
            // Every child of the window is painted in the same pass: a zero timer runs after it.
            QTimer::singleShot(0, this, [this] {
                const std::int64_t frameNs = bench::NowNs();
                std::printf("frame %lld %lld %ld %ld %ld %ld\n", static_cast<long long>(m_paintNs),
                            static_cast<long long>(frameNs), bench::StatusKb("VmHWM"),
                            bench::StatusKb("VmRSS"), bench::StatusKb("RssAnon"),
                            bench::StatusKb("RssFile"));
                for (const auto &[kb, name] : bench::LargestMappings(g_memoryMapEntries))
                    std::printf("map %ld %s\n", kb, name.c_str());
                if (g_census)
                    PrintCensus(m_window);
                std::fflush(stdout);
                m_next();
            });
        }
        return false;
    }

private:
    QWidget *m_window;
    std::function<void()> m_next;
    std::function<bool()> m_ready;
    std::int64_t m_paintNs = 0;
    bool m_frameDue = false;
};

#if defined(HART_BENCH_FLOOR)

// One picture of the page as raw pixels: where it goes and its ARGB32 premultiplied rows.
struct RawImage {
    QPoint at;
    QImage image;
};

// The pictures of FILE.images: for each, a line "x y width height\n" and then its pixels.
std::vector<RawImage> ReadRawImages(QFile &file, QByteArray &pixels)
{
    std::vector<RawImage> images;
    pixels = file.readAll();
    qsizetype at = 0;
    while (at < pixels.size()) {
        const qsizetype end = pixels.indexOf('\n', at);
        if (end < 0)
            break;
        int x = 0, y = 0, w = 0, h = 0;
        if (std::sscanf(pixels.constData() + at, "%d %d %d %d", &x, &y, &w, &h) != 4 || w <= 0 || h <= 0)
            break;
        const qsizetype size = qsizetype(w) * h * 4;
        if (end + 1 + size > pixels.size())
            break;
        const auto *bits = reinterpret_cast<const uchar *>(pixels.constData() + end + 1);
        images.push_back({QPoint(x, y), QImage(bits, w, h, w * 4, QImage::Format_ARGB32_Premultiplied)});
        at = end + 1 + size;
    }
    return images;
}

// The first page as one picture: its texts, lines and boxes played from a QPicture, its
// pictures drawn from raw pixels, all with one QPainter.
class PageFloor : public QWidget {
public:
    PageFloor(const QPicture &picture, const std::vector<RawImage> &images) : m_picture(picture), m_images(images) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawPicture(0, 0, m_picture);
        for (const RawImage &raw : m_images)
            painter.drawImage(raw.at, raw.image);
    }

private:
    const QPicture &m_picture;
    const std::vector<RawImage> &m_images;
};

#endif

#if !defined(HART_BENCH_BARE) && !defined(HART_BENCH_TEXT) && !defined(HART_BENCH_FLOOR)

void Fail(const QString &text)
{
    std::printf("error %s\n", qPrintable(text));
    std::fflush(stdout);
}

QString Name(std::string_view name)
{
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

constexpr int kCommands[] = {0,  1,  2,  3,  6,  11, 12, 13, 14, 15, 16, 17, 18,
                             19, 34, 35, 40, 41, 42, 43, 44, 45, 46, 47, 49, 59};

// What the first frame showed, for page-floor to paint: the window without its pictures as a
// QPicture in `path` (texts, lines, boxes), and the pictures (as painted) as raw pixels in
// `path`.images, which page-floor reads without decoding or drawing anything.
void RecordFloor(QWidget &form, const QString &path)
{
    // The contact area's pictures (Image4-6), drawn by the window when painted, and any label
    // showing a pixmap.
    QList<QWidget *> pictures;
    for (QWidget *widget : form.findChildren<QWidget *>()) {
        const auto *label = qobject_cast<QLabel *>(widget);
        if (widget->isVisible() && (widget->objectName().startsWith(QStringLiteral("Image")) || (label && !label->pixmap().isNull())))
            pictures << widget;
    }
    QFile raw(path + QStringLiteral(".images"));
    if (!raw.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Fail(QStringLiteral("cannot write the pictures of the first page"));
    for (QWidget *shown : pictures) {
        const QImage image = shown->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QPoint at = shown->mapTo(&form, QPoint(0, 0));
        raw.write(QStringLiteral("%1 %2 %3 %4\n").arg(at.x()).arg(at.y()).arg(image.width()).arg(image.height()).toLatin1());
        for (int y = 0; y < image.height(); ++y)
            raw.write(reinterpret_cast<const char *>(image.constScanLine(y)), image.width() * 4);
        shown->hide();
    }
    QPicture picture;
    form.render(&picture);
    for (QWidget *shown : pictures)
        shown->show();
    if (!picture.save(path))
        Fail(QStringLiteral("cannot write the picture of the first page"));

    // How closely the floor shows the window: the recording played as page-floor plays it,
    // against the window itself (on standard error, for the record).
    QImage played(form.size(), QImage::Format_ARGB32_Premultiplied);
    played.fill(Qt::transparent);
    {
        QPainter painter(&played);
        painter.drawPicture(0, 0, picture);
        for (QWidget *shown : pictures)
            painter.drawImage(shown->mapTo(&form, QPoint(0, 0)), shown->grab().toImage());
    }
    const QImage shown = form.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    long differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            differing += shown.pixel(x, y) != played.pixel(x, y);
    std::fprintf(stderr, "page-floor: %ld of %lld pixels differ from the window's first page\n", differing,
                 static_cast<long long>(shown.width()) * shown.height());
}

// Opens COM3 with the "打开" button, as a user does, the runner keeping the product's wait
// (`waitMs` < 0) or waiting `waitMs`; `error` is where the error handler puts the error box's
// text. False, with an error line, when the port did not open.
bool OpenPort(app::TForm1 &form, int waitMs, const QString &error)
{
    if (waitMs >= 0) {
        form.runner().setWait(std::chrono::milliseconds(waitMs));
    } else if (form.runner().wait() != hart::kReplyWait) {
        Fail(QStringLiteral("the runner's wait is not the product's wait"));
        return false;
    }
    form.find<QPushButton>(QStringLiteral("Button1"))->click();
    if (!form.link().Active() || !error.isEmpty()) {
        Fail(QStringLiteral("the port did not open: ") + error);
        return false;
    }
    return true;
}

// Clicks every command button `repetitions` times in a row, command by command, against the
// device behind COM3. (Round by round would not do: command 18 writes the tag that command 11
// reads the identity by, so 11 is answered only before the first 18.)
void RunClicks(app::TForm1 &form, int repetitions, int waitMs)
{
    QString error;
    app::SetErrorHandler([&error](QWidget *, const QString &message) { error = message; });
    if (!OpenPort(form, waitMs, error))
        return;

    std::int64_t lastWriteNs = 0;
    int writes = 0;
    for (int number : kCommands) {
        const pages::Group *group = pages::FindGroup(number);
        auto *grid = group ? form.find<app::ReplyGrid>(Name(group->grid)) : nullptr;
        if (!grid || !form.find<QPushButton>(Name(group->button)))
            return Fail(QStringLiteral("no grid or button for command %1").arg(number));
        QObject::connect(grid, &app::ReplyGrid::cellChanged, grid, [&] {
            lastWriteNs = bench::NowNs();
            ++writes;
        });
    }

    for (int number : kCommands) {
        const pages::Group *group = pages::FindGroup(number);
        auto *grid = form.find<app::ReplyGrid>(Name(group->grid));
        auto *button = form.find<QPushButton>(Name(group->button));
        for (int repetition = 1; repetition <= repetitions; ++repetition) {
            // Every click starts from an empty grid, as the first click on a fresh window does,
            // so that each reply cell is a real change; then the window settles, untimed.
            grid->clearCells();
            QCoreApplication::processEvents();

            error.clear();
            writes = 0;
            lastWriteNs = 0;
            const bench::ThreadUsage before = bench::ThisThreadUsage();
            const std::int64_t clickNs = bench::NowNs();
            button->click();
            const std::int64_t returnNs = bench::NowNs();
            const bench::ThreadUsage after = bench::ThisThreadUsage();
            const bool shown = !grid->cell(1, 0).isEmpty();
            QCoreApplication::processEvents(); // the grid repaints between clicks, untimed

            // The control: how late a plain sleep wakes up on this machine at this moment.
            constexpr std::chrono::milliseconds kControlSleep{100};
            const std::int64_t sleepNs = bench::NowNs();
            std::this_thread::sleep_for(kControlSleep);
            const std::int64_t overshootNs = bench::NowNs() - sleepNs
                                           - std::chrono::nanoseconds(kControlSleep).count();

            std::printf("click %d %d %lld %lld %d %d %lld %lld %lld\n", number, repetition,
                        static_cast<long long>(lastWriteNs ? lastWriteNs - clickNs : 0),
                        static_cast<long long>(returnNs - clickNs), writes, shown ? 1 : 0,
                        static_cast<long long>(after.cpuNs - before.cpuNs),
                        static_cast<long long>(after.runQueueNs - before.runQueueNs),
                        static_cast<long long>(overshootNs));
            if (!error.isEmpty())
                Fail(QStringLiteral("command %1: %2").arg(number).arg(error));
            std::fflush(stdout);
        }
    }
    std::printf("hwm-end %ld %ld\n", bench::StatusKb("VmHWM"), bench::StatusKb("VmRSS"));
    for (const auto &[kb, name] : bench::LargestMappings(g_memoryMapEntries))
        std::printf("map-end %ld %s\n", kb, name.c_str());
    std::fflush(stdout);
}

constexpr const char *kChartsLibrary = "libQt6Charts";

// The live trend as a user runs it: COM3 opened with "打开", the trend opened by the launcher
// behind the "连续读取并显示趋势" item of the command 1-3 grids' menu, `seconds` of polling at
// the trend's own interval with the event loop running, then its window closed and gone. Quits
// the application when done (exit status 3 when a step failed).
class TrendRun : public QObject {
public:
    TrendRun(app::TForm1 &form, int seconds) : m_form(form), m_seconds(seconds) {}
    ~TrendRun() override
    {
        if (m_started) // later error boxes become error lines, never a box no one closes
            app::SetErrorHandler([](QWidget *, const QString &message) { Fail(message); });
    }

    void start()
    {
        m_started = true;
        m_chartsAtFrame = bench::Mapped(kChartsLibrary);
        app::SetErrorHandler([this](QWidget *, const QString &message) { m_error = message; });
        auto *launcher = m_form.findChild<app::TrendLauncher *>();
        if (!launcher)
            return fail(QStringLiteral("the window has no trend launcher"));
        if (!OpenPort(m_form, -1, m_error))
            return fail({});
        if (!launcher->open() || !launcher->window())
            return fail(QStringLiteral("the trend did not open: ") + m_error);
        m_window = launcher->window()->window();
        const auto *interval = m_window->findChild<QSpinBox *>(QStringLiteral("trendInterval"));
        if (!interval || interval->value() != 1000)
            return fail(QStringLiteral("the trend's interval is not 1000 ms"));
        QTimer::singleShot(std::chrono::seconds(m_seconds), this, [this] { closeTrend(); });
    }

private:
    void closeTrend()
    {
        if (!m_window)
            return fail(QStringLiteral("the trend window closed before its time: ") + m_error);
        m_hwmOpenKb = bench::StatusKb("VmHWM");
        m_rssOpenKb = bench::StatusKb("VmRSS");
        m_chartsOpen = bench::Mapped(kChartsLibrary);
        // "N 轮, 无应答 M 次. ...": the trend's own count of rounds and of rounds without a reply.
        const auto *chart = m_window->findChild<QWidget *>(QStringLiteral("trendChart"));
        // Read without QRegularExpression, whose library (0.4 MB resident) the tool does not load.
        const QString description = chart ? chart->accessibleDescription() : QString();
        const QStringList words = description.section(QLatin1Char('.'), 0, 0).split(QLatin1Char(' '));
        bool roundsRead = false, noReplyRead = false;
        if (words.size() == 5 && words[1] == QStringLiteral("轮,") && words[2] == QStringLiteral("无应答")
            && words[4] == QStringLiteral("次")) {
            m_rounds = words[0].toInt(&roundsRead);
            m_noReply = words[3].toInt(&noReplyRead);
        }
        if (!roundsRead || !noReplyRead)
            m_rounds = m_noReply = -1;
        m_window->close();
        // The window deletes itself once the event loop runs again.
        m_deadlineNs = bench::NowNs() + std::int64_t(10) * 1'000'000'000;
        auto *gone = new QTimer(this);
        connect(gone, &QTimer::timeout, this, [this, gone] {
            if (m_window && bench::NowNs() < m_deadlineNs)
                return;
            gone->stop();
            if (m_window)
                return fail(QStringLiteral("the trend window was not deleted within 10 s of its close"));
            report();
        });
        gone->start(10);
    }

    void report()
    {
        std::printf("trend %d %d %ld %ld %ld %d %d %d\ntrend-plugin %s\n", m_rounds, m_noReply, m_hwmOpenKb,
                    m_rssOpenKb, bench::StatusKb("VmRSS"), int(m_chartsAtFrame), int(m_chartsOpen),
                    int(bench::Mapped(kChartsLibrary)), qPrintable(app::TrendLauncher::pluginPath()));
        for (const auto &[kb, name] : bench::LargestMappings(g_memoryMapEntries))
            std::printf("map-after-trend %ld %s\n", kb, name.c_str());
        std::fflush(stdout);
        QCoreApplication::quit();
    }

    void fail(const QString &text)
    {
        if (!text.isEmpty())
            Fail(text);
        QCoreApplication::exit(3);
    }

    app::TForm1 &m_form;
    int m_seconds;
    QString m_error;
    QPointer<QWidget> m_window;
    std::int64_t m_deadlineNs = 0;
    bool m_started = false;
    bool m_chartsAtFrame = false, m_chartsOpen = false;
    long m_hwmOpenKb = -1, m_rssOpenKb = -1;
    int m_rounds = -1, m_noReply = -1;
};

// With the all-commands page asked for, its tab must be there, last, and not the page shown:
// the first frame shows the same first page as without it.
bool CheckAllCommandsTab(app::TForm1 &form)
{
    const auto *pages = form.find<QTabWidget>(QStringLiteral("PageControl1"));
    const int at = pages ? pages->indexOf(form.findChild<QWidget *>(QStringLiteral("TabSheetAll"))) : -1;
    if (at < 0 || at != pages->count() - 1 || pages->currentIndex() != 0) {
        Fail(QStringLiteral("--all-commands: the all-commands tab is not the last tab behind the first page"));
        return false;
    }
    return true;
}

#endif

} // namespace

int main(int argc, char *argv[])
{
    Phases phases;
    phases.main = bench::NowNs();
    int clicks = 0;
    int waitMs = -1; // the product's
    const char *tracePath = nullptr;
    const char *recordFloor = nullptr;
    int trendSeconds = 0;
    bool allCommands = false;
    for (int i = 1; i < argc; ++i) {
        g_census = g_census || std::strcmp(argv[i], "--census") == 0;
        allCommands = allCommands || std::strcmp(argv[i], "--all-commands") == 0;
    }
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--clicks") == 0)
            clicks = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--wait") == 0)
            waitMs = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--memory-map") == 0)
            g_memoryMapEntries = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--trace") == 0)
            tracePath = argv[i + 1];
        if (std::strcmp(argv[i], "--record-floor") == 0)
            recordFloor = argv[i + 1];
        if (std::strcmp(argv[i], "--trend") == 0)
            trendSeconds = std::atoi(argv[i + 1]);
    }
    if (trendSeconds > 0 && clicks > 0) {
        std::printf("error --trend and --clicks are separate runs\n");
        return 2;
    }
    int status = 0;

    {
#if defined(HART_BENCH_FLOOR)
        (void)clicks;
        (void)waitMs;
        (void)tracePath;
        (void)recordFloor;
        (void)trendSeconds;
        (void)allCommands;
        QApplication application(argc, argv);
        QApplication::setApplicationName(QStringLiteral("page-floor"));
        phases.application = bench::NowNs();
        {
            // The window's fonts, as hart-tool installs them, and its first page as painted.
            app::InstallFontSubstitutions();
            QPicture picture;
            QFile imageFile(argc < 2 ? QString() : QString::fromLocal8Bit(argv[1]) + QStringLiteral(".images"));
            if (argc < 2 || !picture.load(QString::fromLocal8Bit(argv[1])) || !imageFile.open(QIODevice::ReadOnly)) {
                std::printf("error no picture of the first page (page-floor FILE)\n");
                return 2;
            }
            QByteArray pixels;
            const std::vector<RawImage> images = ReadRawImages(imageFile, pixels);
            PageFloor form(picture, images);
            form.resize(1255, 747);
            FirstFrame probe(&form, [] { QCoreApplication::quit(); });
            phases.built = bench::NowNs();
            form.show();
            phases.shown = bench::NowNs();
            QApplication::exec();
            phases.loopLeft = bench::NowNs();
        }
        phases.windowGone = bench::NowNs();
#elif defined(HART_BENCH_BARE) || defined(HART_BENCH_TEXT)
        (void)clicks;
        (void)waitMs;
        (void)tracePath;
        (void)recordFloor;
        (void)trendSeconds;
        (void)allCommands;
        QApplication application(argc, argv);
        QApplication::setApplicationName(QStringLiteral("bare-window"));
        phases.application = bench::NowNs();
        {
            QWidget form;
            form.resize(1255, 747);
#ifdef HART_BENCH_TEXT
            auto *label = new QLabel(QStringLiteral("QorvaneHart 调试软件 V2.3"), &form);
            label->move(8, 8);
#endif
            FirstFrame probe(&form, [] { QCoreApplication::quit(); });
            phases.built = bench::NowNs();
            form.show();
            phases.shown = bench::NowNs();
            QApplication::exec();
            phases.loopLeft = bench::NowNs();
        }
        phases.windowGone = bench::NowNs();
#else
        // As hart-tool's main() builds and shows the window.
        QApplication application(argc, argv);
        QApplication::setApplicationName(QStringLiteral("hart-tool"));
        phases.application = bench::NowNs();
        app::Guarded(nullptr, [&] {
            {
                // The log outlives the window, as in hart-tool's main().
                hart::TraceFile trace;
                if (tracePath) {
                    if (const auto failure = trace.Open(tracePath, "hart-tool"))
                        Fail(QStringLiteral("cannot open the traffic log: ") + QString::fromStdString(*failure));
                }
                app::TForm1 form(nullptr, nullptr, app::TForm1::Build::AfterFirstFrame);
                if (trace.IsOpen())
                    form.setTrace(&trace);
                form.whenBuilt([&] {
                    if (allCommands)
                        form.allCommands().setShown(true);
                });
                TrendRun trend(form, trendSeconds);
                FirstFrame probe(&form, [&] {
                    if (allCommands && !CheckAllCommandsTab(form))
                        return QCoreApplication::exit(3);
                    if (recordFloor)
                        RecordFloor(form, QString::fromLocal8Bit(recordFloor));
                    if (clicks > 0)
                        RunClicks(form, clicks, waitMs);
                    if (trendSeconds > 0)
                        return trend.start(); // quits when the trend is closed
                    QCoreApplication::quit();
                }, [&form] { return form.isBuilt(); });
                phases.built = bench::NowNs();
                form.show();
                phases.shown = bench::NowNs();
                status = QApplication::exec();
                phases.loopLeft = bench::NowNs();
            }
            phases.windowGone = bench::NowNs();
        });
#endif
    }
    phases.applicationGone = bench::NowNs();
    std::printf("phases %lld %lld %lld %lld %lld %lld %lld\n", static_cast<long long>(phases.main),
                static_cast<long long>(phases.application), static_cast<long long>(phases.built),
                static_cast<long long>(phases.shown), static_cast<long long>(phases.loopLeft),
                static_cast<long long>(phases.windowGone),
                static_cast<long long>(phases.applicationGone));
    return status;
}
