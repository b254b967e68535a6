// hart-bench: measures hart-tool and hart-sim side by side and prints the performance table.
// Every figure that has a target is a ratio or a bound measured in the same run, so the table
// reads the same on a fast and a slow machine.
#include "bench/support.h"

#include "hart/engine/command.h"
#include "hart/protocol/encoding.h"
#include "hart/protocol/entry.h"
#include "hart/protocol/format.h"
#include "hart/protocol/frame.h"
#include "hart/protocol/reply.h"
#include "pages/defaults.h"
#include "pages/layout.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using bench::Median;
using bench::NowNs;
using bench::Percentile;
using hart::Byte;

// These are the 26 command numbers that every section walks through, in this order. A click run
// counts as complete only when each number has a grid figure. The turnaround and hart-cli runs
// depend on 11 coming before 18 in this list.
constexpr int kCommands[] = {0,  1,  2,  3,  6,  11, 12, 13, 14, 15, 16, 17, 18,
                             19, 34, 35, 40, 41, 42, 43, 44, 45, 46, 47, 49, 59};

// Targets.
constexpr double kClickRatioTarget = 1.005;
// Each verdict compares a ratio measured in this run with its target. For example, a first frame
// at 250 ms against a page-floor at 210 ms gives 1.19, which meets the 1.25 target.
constexpr double kFrameToFloorTarget = 1.25;   // first frame done, against page-floor
constexpr double kShownToFloorTarget = 1.10;   // window shown (first paint), against page-floor
constexpr double kMemoryToTextTarget = 1.10;   // VmHWM at the first frame, against text-window
constexpr double kExchangedToTextTarget = 1.15; // VmRSS after one exchange per command
constexpr double kTurnaroundTargetUs = 1000.0;
constexpr double kCliRatioTarget = 1.05;
constexpr double kMonitorRateTarget = 0.95;

// 1200 bit/s, 11 bits a character (start, 8 data, odd parity, stop), as hart-sim --line-time.
constexpr double kCharacterMs = 11.0 * 1000.0 / 1200.0;

// What to measure and with which programs (the paths are the build's own).
struct Settings {
    // The program paths come from build macros. Only the simulator path can be replaced at run
    // time, through HART_SIM in main.
    std::string sim = HART_BENCH_SIM;
    std::string toolWindow = HART_BENCH_TOOL_WINDOW;
    std::string bareWindow = HART_BENCH_BARE_WINDOW;
    std::string textWindow = HART_BENCH_TEXT_WINDOW;
    std::string pageFloor = HART_BENCH_PAGE_FLOOR;
    std::string cli = HART_BENCH_CLI;
    std::string trendPlugin = HART_BENCH_TREND_PLUGIN; // empty: the build has no trend window
    // These are the default counts; main replaces them from the command line and clamps each one
    // to its own range.
    int startRuns = 15;
    int clickRepetitions = 3;
    int turnarounds = 1000;
    int traceClickRepetitions = 2; // clicks per command with the traffic log on
    int cliRepetitions = 4;        // timed exchanges per command (one more is run)
    int cliTurnaroundMs = 20;      // hart-sim's default
    int monitorRounds = 200;          // rounds of the rate row (hart-sim --line-time)
    int monitorMemoryRounds = 100000; // rounds of the memory row (no line timing); 0 leaves it out
    int collisionExchanges = 40;   // exchanges beside a bursting device, each way; 0: none
    int trendSeconds = 60;         // how long the trend polls in the memory run; 0: no trend run
    bool clicks = true;
    bool cliExchanges = true;
    bool monitorOnly = false;
    bool verbose = false;
    bool allCommands = false; // the window with its all-commands page (--all-commands)
};

// The window programs run headless unless the caller chose a platform.
std::vector<std::string> ChildEnvironment()
{
    // Only the extra variables are returned. The list is empty when QT_QPA_PLATFORM is already
    // set, so a platform the caller chose is kept.
    std::vector<std::string> env;
    if (!std::getenv("QT_QPA_PLATFORM"))
        env.emplace_back("QT_QPA_PLATFORM=offscreen");
    return env;
}

double Ms(std::int64_t ns) { return double(ns) / 1e6; }

// The upper-case MISSED makes a failed target easy to spot among the table rows.
const char *Verdict(bool met) { return met ? "met" : "MISSED"; }

// ---------------------------------------------------------------------------------------------
// hart-sim on a pseudo-terminal.

// A simulated device on its own pseudo-terminal (by default with no turnaround), stopped at
// destruction.
class Sim {
public:
    // hart-sim must print its pseudo-terminal path as its first line within 5 s. That path is what
    // every client in this file opens, and an empty first line counts as failure. The default
    // arguments remove the simulated turnaround, so the timings show the simulator's own speed.
    bool Start(const Settings &settings, const std::vector<std::string> &args = {"--turnaround", "0"})
    {
        if (!m_child.Start(settings.sim, args, {}, settings.verbose))
            return false;
        const auto line = m_child.ReadLine(5s);
        if (!line || line->empty()) {
            std::fprintf(stderr, "hart-bench: hart-sim printed no line path\n");
            return false;
        }
        m_path = *line;
        return true;
    }
    // Each Sim stops its simulator when it leaves scope. A measuring function therefore gets a
    // fresh device with fresh state, as in the two separate blocks of MeasureMonitor.
    ~Sim() { m_child.Stop(5s); }
    const std::string &path() const { return m_path; }

private:
    bench::Child m_child;
    std::string m_path;
};

// ---------------------------------------------------------------------------------------------
// Start-up and memory of the window programs.

// The window programs of the start-up comparison, by index.
constexpr std::size_t kBare = 0, kText = 1, kFloor = 2, kTool = 3, kProgramCount = 4;
// The names are indexed by kBare to kTool, and the start-up and memory rows are printed in this
// order.
constexpr const char *kProgramNames[kProgramCount] = {"bare-window", "text-window", "page-floor", "hart-tool"};

// One start of a window program; times in ms from the spawn.
struct WindowRun {
    // ok stays false unless StartWindow parsed both the frame line and the phases line, and the
    // child exited with status 0 and a nonzero exit time.
    bool ok = false;
    double paintMs = 0, frameMs = 0, exitMs = 0, cpuMs = 0;
    long hwmKb = 0, rssKb = 0, anonKb = 0, fileKb = 0;
    // main() entered, QApplication made, window made, shown, event loop left, window destroyed,
    // QApplication destroyed.
    std::array<double, 7> phaseMs{};
};

bool ParseFrame(const std::string &line, std::int64_t startNs, WindowRun &run)
{
    std::istringstream in(line);
    std::string word;
    long long paintNs = 0, frameNs = 0;
    if (!(in >> word >> paintNs >> frameNs >> run.hwmKb >> run.rssKb >> run.anonKb >> run.fileKb)
        || word != "frame")
        return false;
    run.paintMs = Ms(paintNs - startNs);
    run.frameMs = Ms(frameNs - startNs);
    return true;
}

// This reads exactly seven stamps after the first word, one for each phaseMs slot. It fails when
// fewer than seven are there or when the first word is not "phases". Any extra words are ignored.
bool ParsePhases(const std::string &line, std::int64_t startNs, WindowRun &run)
{
    std::istringstream in(line);
    std::string word;
    in >> word;
    for (double &phase : run.phaseMs) {
        long long ns = 0;
        if (!(in >> ns))
            return false;
        phase = Ms(ns - startNs);
    }
    return word == "phases";
}

// The frame line must come first, within 30 s. The exit is then awaited for up to 30 s, and that
// wait also returns the exit stamp and the CPU time. The phases line is read only after the exit,
// with zero timeouts.
WindowRun StartWindow(const Settings &settings, const std::string &program,
                      const std::vector<std::string> &args = {})
{
    WindowRun run;
    bench::Child child;
    if (!child.Start(program, args, ChildEnvironment(), settings.verbose))
        return run;
    const auto frame = child.ReadLine(30s);
    std::int64_t exitNs = 0, cpuNs = 0;
    const int status = child.Wait(30s, &exitNs, &cpuNs);
    // The phases close the output; an error line may come before them (or instead of the frame).
    std::string error = frame && frame->rfind("error ", 0) == 0 ? frame->substr(6) : std::string();
    // Lines before the "phases" line are skipped. Any "error " line among them replaces the error
    // text, so the message reports the last error printed.
    auto phases = child.ReadLine(0s);
    for (; phases && phases->rfind("phases ", 0) != 0; phases = child.ReadLine(0s))
        if (phases->rfind("error ", 0) == 0)
            error = phases->substr(6);
    // Any missing or malformed line, a nonzero status or no exit stamp returns the run with ok
    // false. MeasureStartUp then stops measuring.
    if (!frame || !ParseFrame(*frame, child.startNs(), run) || !phases
        || !ParsePhases(*phases, child.startNs(), run) || status != 0 || exitNs == 0) {
        std::fprintf(stderr, "hart-bench: %s did not report a first frame and exit cleanly%s%s\n",
                     program.c_str(), error.empty() ? "" : ": ", error.c_str());
        return run;
    }
    run.exitMs = Ms(exitNs - child.startNs());
    run.cpuMs = Ms(cpuNs);
    run.ok = true;
    return run;
}

// Medians over the starts of one program (times in ms, sizes in kB).
struct StartFigures {
    int runs = 0;
    double paintMs = 0, frameMs = 0, exitMs = 0, cpuMs = 0, hwmKb = 0, rssKb = 0, anonKb = 0, fileKb = 0;
    std::array<double, 7> phaseMs{};
};

// Each field's median is taken on its own, so one figure set can mix values from different starts.
// For example, paints of 100, 130 and 110 ms give 110 ms whatever the other fields were in that
// start.
StartFigures Summarise(const std::vector<WindowRun> &runs)
{
    // The lambda takes a field accessor, so integer kB figures and double ms figures go through
    // the same median as doubles.
    auto median = [&runs](auto field) {
        std::vector<double> values;
        for (const auto &r : runs)
            values.push_back(double(field(r)));
        return Median(values);
    };
    StartFigures f;
    f.runs = int(runs.size());
    f.paintMs = median([](const WindowRun &r) { return r.paintMs; });
    f.frameMs = median([](const WindowRun &r) { return r.frameMs; });
    f.exitMs = median([](const WindowRun &r) { return r.exitMs; });
    f.cpuMs = median([](const WindowRun &r) { return r.cpuMs; });
    f.hwmKb = median([](const WindowRun &r) { return r.hwmKb; });
    f.rssKb = median([](const WindowRun &r) { return r.rssKb; });
    f.anonKb = median([](const WindowRun &r) { return r.anonKb; });
    f.fileKb = median([](const WindowRun &r) { return r.fileKb; });
    for (std::size_t i = 0; i < f.phaseMs.size(); ++i)
        f.phaseMs[i] = median([i](const WindowRun &r) { return r.phaseMs[i]; });
    return f;
}

// A new empty file in the temporary folder, for a traffic log or a picture; empty on failure.
std::string TemporaryFile(const char *stem)
{
    // TMPDIR is used unless it is unset or empty. mkstemp replaces the six X characters with
    // unique ones and creates the file. The descriptor is closed at once because the child
    // programs open the file by its path.
    const char *folder = std::getenv("TMPDIR");
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/" + stem + "-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        std::fprintf(stderr, "hart-bench: cannot make a temporary file: %s\n", std::strerror(errno));
        return {};
    }
    ::close(fd);
    return path;
}

// The window's options in this run (--all-commands).
std::vector<std::string> ToolArguments(const Settings &settings)
{
    return settings.allCommands ? std::vector<std::string>{"--all-commands"} : std::vector<std::string>{};
}

// Starts the programs in turn (the order rotates every round) after one unmeasured start of
// each; the unmeasured start of tool-window records its first page for page-floor.
bool MeasureStartUp(const Settings &settings, std::array<StartFigures, kProgramCount> &figures)
{
    // The array order matches kBare, kText, kFloor and kTool, so paths[p], args[p] and runs[p] all
    // refer to the same program.
    const std::array<std::string, kProgramCount> paths{settings.bareWindow, settings.textWindow,
                                                      settings.pageFloor, settings.toolWindow};
    // One picture file is shared by the runs: the recording start writes it, and page-floor gets
    // its path as its only argument.
    const std::string picture = TemporaryFile("hart-bench-first-page");
    if (picture.empty())
        return false;
    std::array<std::vector<std::string>, kProgramCount> args{};
    args[kFloor] = {picture};
    args[kTool] = ToolArguments(settings);
    std::vector<std::string> record = args[kTool];
    // The recording start has to run before any start of page-floor, because page-floor paints the
    // page that this start records.
    record.insert(record.end(), {"--record-floor", picture});
    std::fprintf(stderr, "start-up: %d starts of each window program\n", settings.startRuns);
    // The recording start and one unmeasured start of each program come first, so no measured
    // start is the first start of any program.
    bool ok = StartWindow(settings, settings.toolWindow, record).ok;
    for (std::size_t p = 0; ok && p < kProgramCount; ++p)
        ok = StartWindow(settings, paths[p], args[p]).ok;
    std::array<std::vector<WindowRun>, kProgramCount> runs;
    for (int i = 0; ok && i < settings.startRuns; ++i) {
        for (std::size_t k = 0; ok && k < kProgramCount; ++k) {
            // The rotation makes round i begin with program i % 4. For example, round 1 runs text,
            // floor, tool and then bare, so no program always follows the same one.
            const std::size_t program = (std::size_t(i) + k) % kProgramCount;
            const WindowRun run = StartWindow(settings, paths[program], args[program]);
            ok = run.ok;
            runs[program].push_back(run);
        }
    }
    ::unlink(picture.c_str());
    ::unlink((picture + ".images").c_str());
    // A single failed start leaves figures untouched and returns false, and main then prints no
    // start-up or memory section.
    if (!ok)
        return false;
    for (std::size_t p = 0; p < kProgramCount; ++p)
        figures[p] = Summarise(runs[p]);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Click to grid, through the real window and serial link.

// What a click run reported, by command number (times in ms).
struct ClickFigures {
    bool ok = false;
    // Each map holds one entry per click line, keyed by command number. They are all filled
    // together, so a command found in lastCellMs is also present in every other map.
    std::map<int, std::vector<double>> lastCellMs, returnMs, cpuMs, runQueueMs, overshootMs;
    std::map<int, int> cells;
    // shown stays true only while every click of that command reported its reply as shown and
    // wrote at least one cell.
    std::map<int, bool> shown;
    long hwmStartKb = 0, hwmEndKb = 0, rssEndKb = 0;
    std::vector<std::string> errors;
    long traceLines = 0, traceExchanges = 0; // with the traffic log on: what it holds
};

// Lines of the traffic log at `path`, and its exchanges (TX lines).
void CountTrace(const std::string &path, long &lines, long &exchanges)
{
    // This counts whole lines rather than fgets chunks. A line longer than 4095 characters takes
    // several reads, and lineStart becomes true again only after a chunk that held the newline. An
    // exchange is a line whose first space is followed by "TX ". An unreadable file leaves both
    // counts at zero.
    lines = exchanges = 0;
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return;
    char line[4096];
    bool lineStart = true;
    while (std::fgets(line, sizeof line, f)) {
        if (lineStart) {
            ++lines;
            const char *space = std::strchr(line, ' ');
            exchanges += space && std::strncmp(space, " TX ", 4) == 0;
        }
        lineStart = std::strchr(line, '\n') != nullptr;
    }
    std::fclose(f);
}

// Starts a fresh hart-sim, then tool-window with `args` and COM3 on the simulated device (and
// the trend's plugin named, as tool-window does not sit beside it); false when either failed.
bool StartToolOnSim(const Settings &settings, Sim &sim, bench::Child &tool, const std::vector<std::string> &args)
{
    // A new simulator is started for every call. HART_COM3 points the window's COM3 at that
    // pseudo-terminal, and the plugin variable is added only when the build has a trend window.
    if (!sim.Start(settings))
        return false;
    auto env = ChildEnvironment();
    env.push_back("HART_COM3=" + sim.path());
    if (!settings.trendPlugin.empty())
        env.push_back("HART_TREND_PLUGIN=" + settings.trendPlugin);
    return tool.Start(settings.toolWindow, args, env, settings.verbose);
}

// Starts tool-window against a fresh hart-sim and has it click every command button
// `repetitions` times; `waitMs` < 0 keeps the product's wait. With `traceLog`, the window logs
// its traffic to a temporary file (hart::TraceFile), counted and removed afterwards.
ClickFigures RunClicks(const Settings &settings, int repetitions, int waitMs, bool traceLog = false)
{
    ClickFigures f;
    std::vector<std::string> args = ToolArguments(settings);
    // The window gets "--clicks N" every time. "--wait" is passed only for waitMs ≥ 0, so -1 keeps
    // the product's 1000 ms wait.
    args.insert(args.end(), {"--clicks", std::to_string(repetitions)});
    if (waitMs >= 0)
        args.insert(args.end(), {"--wait", std::to_string(waitMs)});
    const std::string tracePath = traceLog ? TemporaryFile("hart-bench-trace") : std::string();
    if (traceLog && tracePath.empty())
        return f;
    if (traceLog)
        args.insert(args.end(), {"--trace", tracePath});
    Sim sim;
    bench::Child tool;
    if (!StartToolOnSim(settings, sim, tool, args))
        return f;
    bool first = true;
    // The first line may have to wait for the whole window start-up, so it gets 30 s. After that,
    // 10 s without output ends the loop, just as the end of the output does.
    while (auto line = tool.ReadLine(first ? 30s : 10s)) {
        first = false;
        std::istringstream in(*line);
        std::string word;
        in >> word;
        if (word == "frame") {
            WindowRun run;
            if (ParseFrame(*line, tool.startNs(), run))
                f.hwmStartKb = run.hwmKb;
        } else if (word == "click") {
            int number = 0, repetition = 0, writes = 0, shown = 0;
            long long lastNs = 0, returnNs = 0, cpuNs = 0, runQueueNs = 0, overshootNs = 0;
            in >> number >> repetition >> lastNs >> returnNs >> writes >> shown >> cpuNs >> runQueueNs
               >> overshootNs;
            f.runQueueMs[number].push_back(Ms(runQueueNs));
            f.lastCellMs[number].push_back(Ms(lastNs));
            f.cpuMs[number].push_back(Ms(cpuNs));
            f.overshootMs[number].push_back(Ms(overshootNs));
            f.returnMs[number].push_back(Ms(returnNs));
            f.cells[number] = writes;
            // The first click of a command starts from true, and every later click can only keep
            // or clear the flag.
            const bool before = f.shown.count(number) ? f.shown[number] : true;
            f.shown[number] = before && shown == 1 && writes > 0;
        } else if (word == "hwm-end") {
            in >> f.hwmEndKb >> f.rssEndKb;
        } else if (word == "error") {
            f.errors.push_back(line->substr(6));
        }
    }
    const int status = tool.Wait(10s);
    // The run is complete only with exit status 0, a figure for each of the 26 commands and an
    // "hwm-end" line.
    f.ok = status == 0 && f.lastCellMs.size() == std::size(kCommands) && f.hwmEndKb > 0;
    if (traceLog) {
        CountTrace(tracePath, f.traceLines, f.traceExchanges);
        ::unlink(tracePath.c_str());
        // Every click must have been logged, or the log was not on.
        f.ok = f.ok && f.traceExchanges >= long(std::size(kCommands)) * repetitions;
    }
    if (!f.ok)
        std::fprintf(stderr, "hart-bench: the click run ended early (status %d)\n", status);
    return f;
}

// What the trend run reported (sizes in kB).
struct TrendFigures {
    bool ok = false;
    int rounds = 0, noReply = 0; // the trend's rounds, and those without a whole reply
    long hwmOpenKb = 0, rssOpenKb = 0, rssClosedKb = 0;
    bool chartsAtFrame = false, chartsOpen = false, chartsClosed = false; // libQt6Charts mapped
    std::string plugin;
};

// Starts tool-window against a fresh hart-sim and has it open COM3 and the live trend after
// its first frame, poll for settings.trendSeconds at the trend's own interval (1 s) with the
// product's wait, and close the trend.
TrendFigures MeasureTrend(const Settings &settings)
{
    TrendFigures f;
    std::vector<std::string> args = ToolArguments(settings);
    args.insert(args.end(), {"--trend", std::to_string(settings.trendSeconds)});
    std::fprintf(stderr, "memory: the live trend polling for %d s, then closed\n", settings.trendSeconds);
    Sim sim;
    bench::Child tool;
    if (!StartToolOnSim(settings, sim, tool, args))
        return f;
    bool reported = false;
    std::string errors;
    // The timeout is trendSeconds plus 30 s, because the window may say nothing for the whole
    // polling period before it prints its report.
    while (auto line = tool.ReadLine(std::chrono::seconds(settings.trendSeconds + 30))) {
        std::istringstream in(*line);
        std::string word;
        in >> word;
        int atFrame = 0, open = 0, closed = 0;
        // The report counts only when all eight numbers parse. The three mapping flags are 0 or
        // nonzero integers.
        if (word == "trend" && in >> f.rounds >> f.noReply >> f.hwmOpenKb >> f.rssOpenKb >> f.rssClosedKb >> atFrame >> open >> closed) {
            reported = true;
            f.chartsAtFrame = atFrame != 0;
            f.chartsOpen = open != 0;
            f.chartsClosed = closed != 0;
        } else if (word == "trend-plugin") {
            // std::min keeps substr in range for a bare "trend-plugin" line, which then yields an
            // empty name.
            f.plugin = line->substr(std::min(line->size(), word.size() + 1));
        } else if (word == "error") {
            errors += "; " + line->substr(6);
        }
    }
    const int status = tool.Wait(10s);
    // The run is complete only with exit status 0, a parsed trend report, at least one round and a
    // nonzero RSS figure after closing.
    f.ok = status == 0 && reported && f.rounds > 0 && f.rssClosedKb > 0;
    if (!f.ok)
        std::fprintf(stderr, "hart-bench: the trend run ended early (status %d)%s\n", status, errors.c_str());
    return f;
}

// ---------------------------------------------------------------------------------------------
// Simulator turnaround, from the master side of the pseudo-terminal.

int OpenLine(const std::string &path)
{
    // The line is put in raw mode so the frame bytes pass through unchanged, and both directions
    // are flushed so stale bytes cannot start the first reception. The function returns -1 when
    // open fails, leaving errno for the caller's message.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios tio{};
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    ::tcflush(fd, TCIOFLUSH);
    return fd;
}

// The length of the frame that starts the reception, once enough of it is there; 0 before.
std::size_t FrameLength(const std::vector<Byte> &bytes)
{
    // The 0xFF bytes before the delimiter are skipped. Bit 7 of the delimiter selects a 5-byte or
    // a 1-byte address, which is followed by the command byte and then the byte count. With two
    // 0xFF bytes, a 1-byte address and a count of 4, countAt is 5 and the length is 5 + 1 + 4 + 1
    // = 11.
    std::size_t i = 0;
    while (i < bytes.size() && bytes[i] == 0xFF)
        ++i;
    // A return of 0 means "read more": fewer than two 0xFF bytes, or nothing after them yet.
    if (i < 2 || i >= bytes.size())
        return 0;
    const std::size_t addressLength = (bytes[i] & 0x80) ? 5 : 1;
    const std::size_t countAt = i + 1 + addressLength + 1;
    if (countAt >= bytes.size())
        return 0;
    return countAt + 1 + bytes[countAt] + 1;
}

// The simulator's response times (µs) and the replies it sent.
struct Turnaround {
    bool ok = false;
    std::vector<double> firstByteUs;
    std::vector<double> wholeReplyUs;
    std::map<int, int> unanswered; // per command
    std::map<int, std::vector<Byte>> replies; // the last reply of each command
};

// Writes the request, then times the first reply byte and the whole reply; nullopt on silence.
std::optional<std::vector<Byte>> Exchange(int fd, std::span<const Byte> request, double &firstUs,
                                          double &wholeUs)
{
    // A short write is treated like silence, and no timing is taken for it.
    if (::write(fd, request.data(), request.size()) != ssize_t(request.size()))
        return std::nullopt;
    const std::int64_t sentNs = NowNs();
    std::vector<Byte> reply;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Each wait lasts up to 1 s. An interrupted poll is retried, while a timeout or any other
        // error ends the exchange without a reply.
        const int ready = ::poll(&p, 1, 1000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        // The first-byte time is stamped when poll first reports data, before the read, so the
        // read's own cost is left out.
        if (reply.empty())
            firstUs = double(NowNs() - sentNs) / 1e3;
        Byte buffer[512];
        const auto n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return std::nullopt;
        reply.insert(reply.end(), buffer, buffer + n);
        const std::size_t length = FrameLength(reply);
        // The reply is complete once the frame's length is known and reached. Any bytes that
        // arrived beyond it stay in the returned vector.
        if (length && reply.size() >= length) {
            wholeUs = double(NowNs() - sentNs) / 1e3;
            return reply;
        }
    }
}

Turnaround MeasureTurnaround(const Settings &settings)
{
    Turnaround t;
    Sim sim;
    if (!sim.Start(settings))
        return t;
    const int fd = OpenLine(sim.path());
    if (fd < 0) {
        std::fprintf(stderr, "hart-bench: cannot open %s: %s\n", sim.path().c_str(), std::strerror(errno));
        return t;
    }
    std::fprintf(stderr, "simulator turnaround: %d exchanges\n", settings.turnarounds);
    const pages::DefaultsView view;
    std::vector<std::vector<Byte>> requests;
    for (int number : kCommands) {
        hart::HartBuffer buffer;
        // Every request is composed once, before any timing, from the page defaults, and is cut to
        // the length ComposeRequest returns.
        const std::size_t length = hart::ComposeRequest(*pages::FindCommand(number), view, buffer);
        requests.emplace_back(buffer.bytes.begin(), buffer.bytes.begin() + std::ptrdiff_t(length));
    }
    // Command by command, so that command 11 (identity by the original tag) is measured before
    // command 18 writes another tag; the first exchange of each command is not counted.
    const int perCommand = 1 + (settings.turnarounds + int(requests.size()) - 1) / int(requests.size());
    for (int i = 0; i < perCommand * int(requests.size()); ++i) {
        const std::size_t k = std::size_t(i / perCommand);
        // Each command's block begins with its warm-up exchange. Its reply is still stored below,
        // but its times are not kept.
        const bool warmUp = i % perCommand == 0;
        double firstUs = 0, wholeUs = 0;
        auto reply = Exchange(fd, requests[k], firstUs, wholeUs);
        if (!reply) {
            ++t.unanswered[kCommands[k]];
            ::tcflush(fd, TCIFLUSH);
            continue;
        }
        // The last answered reply of each command is kept for MeasureReplyPaths. A command that
        // never answered has no entry there.
        t.replies[kCommands[k]] = std::move(*reply);
        if (!warmUp) {
            t.firstByteUs.push_back(firstUs);
            t.wholeReplyUs.push_back(wholeUs);
        }
    }
    ::close(fd);
    // The run counts as measured when at least one timed exchange was answered. Unanswered
    // exchanges are reported separately.
    t.ok = !t.firstByteUs.empty();
    return t;
}

// ---------------------------------------------------------------------------------------------
// hart-cli exchange time, against hart-sim pacing its replies at 1200 baud.

// One exchange as hart-cli's traffic log tells it (times in ms of the day, from its stamps).
struct LoggedExchange {
    double txMs = -1, replyMs = -1;
    int requestBytes = 0, receivedBytes = 0, responseCode = -1;
};

// "2026-12-13T09:41:07.123+01:00 EVENT text": the stamp's milliseconds of the day, the event and
// the text; false for a line of another form.
bool ReadTraceLine(const std::string &line, double &ms, std::string &event, std::string &text)
{
    // The T marks the start of the time of day. The first space must lie at least 12 characters
    // past it to leave room for HH:MM:SS.mmm. For example, 01:02:03.004 gives (62 × 60 + 3) × 1000
    // + 4 = 3 723 004 ms.
    const std::size_t t = line.find('T');
    const std::size_t space = line.find(' ');
    if (t == std::string::npos || space == std::string::npos || space < t + 12)
        return false;
    int hours = 0, minutes = 0, seconds = 0, millis = 0;
    if (std::sscanf(line.c_str() + t + 1, "%d:%d:%d.%d", &hours, &minutes, &seconds, &millis) != 4)
        return false;
    ms = ((hours * 60.0 + minutes) * 60.0 + seconds) * 1000.0 + millis;
    const std::size_t eventEnd = line.find(' ', space + 1);
    // The event is the word after the first space, and the text is everything after the next
    // space. The text is empty when there is no next space.
    event = line.substr(space + 1, eventEnd == std::string::npos ? std::string::npos : eventEnd - space - 1);
    text = eventEnd == std::string::npos ? std::string() : line.substr(eventEnd + 1);
    return true;
}

// The bytes of a TX line ("<port> FF FF 02 80 00 00 82 | command 0, ..."): the two-digit hex
// words just before " | ".
int RequestBytes(const std::string &text)
{
    // Words are counted backwards from the end of the part before " | ", stopping at the first
    // word that is not exactly two hex digits. The port name therefore stops the count, and the
    // example in the comment above gives 7.
    std::istringstream in(text.substr(0, text.find(" | ")));
    std::vector<std::string> words{std::istream_iterator<std::string>(in), {}};
    int count = 0;
    for (auto word = words.rbegin(); word != words.rend(); ++word) {
        if (word->size() != 2 || !std::isxdigit(static_cast<unsigned char>((*word)[0]))
            || !std::isxdigit(static_cast<unsigned char>((*word)[1])))
            break;
        ++count;
    }
    return count;
}

std::vector<LoggedExchange> ReadExchanges(const std::string &path)
{
    std::vector<LoggedExchange> exchanges;
    std::ifstream in(path);
    std::string line, event, text;
    // firstMs is the stamp of the first readable line. A later, smaller stamp is taken to come
    // after midnight and is moved up by a day, which holds for logs shorter than 24 h.
    double ms = 0, firstMs = -1;
    while (std::getline(in, line)) {
        if (!ReadTraceLine(line, ms, event, text))
            continue;
        if (firstMs < 0)
            firstMs = ms;
        if (ms < firstMs)
            ms += 24 * 3600 * 1000.0; // past midnight
        if (event == "TX") {
            // Each TX line opens a new exchange. RX and REPLY lines before the first TX are
            // skipped, and later ones belong to the most recent TX.
            exchanges.push_back({});
            exchanges.back().txMs = ms;
            exchanges.back().requestBytes = RequestBytes(text);
        } else if (exchanges.empty()) {
            continue;
        } else if (event == "RX") {
            // The received byte count is the number just before " bytes". For example, "... 23
            // bytes" gives 23.
            const std::size_t bytes = text.find(" bytes");
            const std::size_t from = text.rfind(' ', bytes - 1);
            if (bytes != std::string::npos && from != std::string::npos)
                exchanges.back().receivedBytes = std::atoi(text.c_str() + from + 1);
        } else if (event == "REPLY") {
            exchanges.back().replyMs = ms;
            // The code is the integer after "response code ". It stays -1 when that phrase is
            // missing, and MeasureCliExchanges then treats the exchange as unanswered.
            const std::size_t code = text.find("response code ");
            if (code != std::string::npos)
                exchanges.back().responseCode = std::atoi(text.c_str() + code + 14);
        }
    }
    return exchanges;
}

// One command's figures (ms).
struct CliFigures {
    int number = 0;
    bool ok = false;
    int requestBytes = 0, receivedBytes = 0, responseCode = -1, exchanges = 0;
    double exchangeMs = 0;    // TX of the first timed exchange to TX after the last, per exchange
    double txToReplyMs = 0;   // median, TX line to REPLY line
    double limitMs = 0;       // (request + reply bytes) × 11 / 1200 s + turnaround
    // turnaround + (reply bytes − 1) × 11 / 1200 s: when hart-sim hands the reply's last byte to
    // the pty, which carried the request at once (the earliest the exchange can end here)
    double ptyLineMs = 0;
    // median over a few exchanges by hart-bench itself on the same line (write(), poll(), read()):
    // request written → reply's last byte read, the line and the simulator without hart-cli
    double rawMs = 0;
};

// The reply time of the line alone: the window's request for command `number` written by
// hart-bench itself, `count` times, median of request written → whole reply read (ms); 0 on
// failure.
double MeasureRawExchange(const std::string &path, int number, int count)
{
    // The function opens the very line hart-cli will use next. Failed exchanges are flushed and
    // left out of the median, and 0 is returned only when none was answered or the line would not
    // open.
    const int fd = OpenLine(path);
    if (fd < 0)
        return 0;
    const pages::DefaultsView view;
    hart::HartBuffer buffer;
    const std::size_t length = hart::ComposeRequest(*pages::FindCommand(number), view, buffer);
    std::vector<double> whole;
    for (int i = 0; i < count; ++i) {
        double firstUs = 0, wholeUs = 0;
        if (Exchange(fd, std::span<const Byte>(buffer.bytes).first(length), firstUs, wholeUs))
            whole.push_back(wholeUs / 1000.0);
        else
            ::tcflush(fd, TCIFLUSH);
    }
    ::close(fd);
    return whole.empty() ? 0.0 : Median(whole);
}

// The fields a command runs with: the defaults, except where one would stop the simulated
// device answering the next exchange as it did the first (6 keeps poll address 0).
std::vector<std::string> CliFields(int number)
{
    // These fields are appended after each repetition of the command number on hart-cli's command
    // line.
    if (number == 6)
        return {"poll=0"};
    return {};
}

// Runs `hart-cli --until-reply` with each command repeated (1 + settings.cliRepetitions times,
// one process a command, the commands in order on one hart-sim --line-time) and reads its
// traffic log: the exchange time is the time from the TX line of the second exchange to the TX
// line after the last, divided by the repetitions, so no process start-up is counted, the
// first exchange (port settings, first use of the tables) neither, and each exchange counts
// all its work: composing, the wait, rendering and printing the reply.
std::vector<CliFigures> MeasureCliExchanges(const Settings &settings)
{
    std::vector<CliFigures> figures;
    Sim sim;
    // A single paced simulator serves every command, so a device state change made by one command,
    // such as the tag written by 18, carries over to the commands after it.
    if (!sim.Start(settings, {"--line-time", "--turnaround", std::to_string(settings.cliTurnaroundMs)}))
        return figures;
    std::fprintf(stderr, "hart-cli --until-reply: %zu commands x %d exchanges (hart-sim --line-time), and 3 by hart-bench each\n",
                 std::size(kCommands), settings.cliRepetitions + 2);
    for (int number : kCommands) {
        CliFigures f;
        f.number = number;
        // The line alone just before hart-cli (commands in order: 18 rewrites the tag 11 reads by).
        f.rawMs = MeasureRawExchange(sim.path(), number, 3);
        const std::string tracePath = TemporaryFile("hart-bench-cli");
        if (tracePath.empty())
            return figures;
        std::vector<std::string> args{"--until-reply", "--port", sim.path(), "--trace", tracePath};
        // The first exchange is not timed; the last TX line closes the timed span.
        for (int i = 0; i < settings.cliRepetitions + 2; ++i) {
            args.push_back(std::to_string(number));
            for (const auto &field : CliFields(number))
                args.push_back(field);
        }
        bench::Child cli;
        if (cli.Start(settings.cli, args, {}, settings.verbose)) {
            // hart-cli's own output is read and discarded. The figures come only from its traffic
            // log.
            while (cli.ReadLine(30s)) {
            }
            const int status = cli.Wait(30s);
            const auto exchanges = ReadExchanges(tracePath);
            f.exchanges = int(exchanges.size());
            const int timed = settings.cliRepetitions;
            // 1: a device answered with an error code (an exchange all the same).
            bool answered = (status == 0 || status == 1) && f.exchanges == timed + 2;
            std::vector<double> waits;
            for (int i = 0; answered && i < f.exchanges; ++i) {
                const LoggedExchange &e = exchanges[std::size_t(i)];
                answered = e.replyMs >= 0 && e.responseCode >= 0;
                // Reply waits are collected only for the timed exchanges, 1 to timed.
                if (i >= 1 && i <= timed)
                    waits.push_back(e.replyMs - e.txMs);
            }
            if (answered) {
                const LoggedExchange &last = exchanges[std::size_t(timed)];
                f.requestBytes = last.requestBytes;
                f.receivedBytes = last.receivedBytes;
                f.responseCode = last.responseCode;
                // For example, with 4 timed exchanges, exchange 1's TX at 1000 ms and exchange 5's
                // TX at 2200 ms give 300 ms per exchange.
                f.exchangeMs = (exchanges[std::size_t(timed + 1)].txMs - exchanges[1].txMs) / timed;
                f.txToReplyMs = Median(waits);
                // For 9 request bytes, 24 reply bytes and a 20 ms turnaround, the limit is 33 ×
                // 9.167 + 20 = 322.5 ms, and the last byte arrives at 20 + 23 × 9.167 = 230.8 ms.
                f.limitMs = (f.requestBytes + f.receivedBytes) * kCharacterMs + settings.cliTurnaroundMs;
                f.ptyLineMs = settings.cliTurnaroundMs + (f.receivedBytes - 1) * kCharacterMs;
                // The figures from the last timed exchange only count when both byte counts were
                // read from the log.
                f.ok = f.requestBytes > 0 && f.receivedBytes > 0;
            }
            if (!f.ok)
                std::fprintf(stderr, "hart-bench: hart-cli command %d: status %d, %d exchanges logged\n",
                             number, status, f.exchanges);
        }
        ::unlink(tracePath.c_str());
        // One entry is pushed per command even when hart-cli failed to start, so PrintCliExchanges
        // can mark that command as not measured.
        figures.push_back(f);
    }
    return figures;
}

// ---------------------------------------------------------------------------------------------
// hart-cli monitor.

struct MonitorFigures {
    bool ok = false;
    int rounds = 0;
    int rising = 0;         // rows whose PV is above the row before (the ramp)
    double roundMs = 0;     // hart-cli monitor, from its first row's time to its last, per round
    double lineAloneMs = 0; // the same request written and answered without hart-cli, median
    bool memoryOk = false;
    int memoryRounds = 0;
    double memorySeconds = 0;
    long rssStartKb = -1, rssEndKb = -1; // after the first 1000 rounds, and near the last
};

// Seconds into the day of a CSV row's "YYYY-MM-DDTHH:MM:SS.mmm..." time; -1 when unreadable.
double RowSeconds(const std::string &row)
{
    // The time is read from index 11, just after "YYYY-MM-DDT". Rows shorter than 23 characters,
    // or without three numbers there, give -1.
    int h = 0, m = 0;
    double sec = 0;
    if (row.size() < 23 || std::sscanf(row.c_str() + 11, "%2d:%2d:%lf", &h, &m, &sec) != 3)
        return -1;
    return h * 3600.0 + m * 60.0 + sec;
}

long ProcessRssKb(pid_t pid)
{
    // This reads the VmRSS line of /proc/<pid>/status in kB. It returns -1 when the process is
    // gone or the line is missing.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// The rate: `hart-cli monitor --interval 0 --count N --csv 3` against hart-sim --line-time, its
// rounds timed by the rows' own times (no start-up counted), beside command 3 written and
// answered by hart-bench itself on the same line. The memory: N rounds without line timing,
// hart-cli's resident memory after 1000 rounds and near the end.
MonitorFigures MeasureMonitor(const Settings &settings)
{
    MonitorFigures f;
    {
        // This block has its own simulator, which is stopped at the block's end, before the memory
        // run starts a fresh one without line timing.
        Sim sim;
        if (!sim.Start(settings, {"--line-time", "--turnaround", std::to_string(settings.cliTurnaroundMs), "--pv-profile",
                                  "ramp"}))
            return f;
        std::fprintf(stderr, "hart-cli monitor: %d rounds of command 3 (hart-sim --line-time --pv-profile ramp)\n",
                     settings.monitorRounds);
        // Twenty raw exchanges of command 3 run before hart-cli starts, on the same paced line and
        // simulator.
        f.lineAloneMs = MeasureRawExchange(sim.path(), 3, 20);
        bench::Child cli;
        if (!cli.Start(settings.cli, {"--port", sim.path(), "monitor", "--interval", "0", "--count",
                                      std::to_string(settings.monitorRounds), "--csv", "3"},
                       {}, settings.verbose))
            return f;
        double first = -1, last = -1, previousPv = 0;
        int rows = 0;
        while (const auto line = cli.ReadLine(30s)) {
            if (line->rfind("time,", 0) == 0)
                continue;
            const double t = RowSeconds(*line);
            if (t < 0 || line->find(",00,") == std::string::npos)
                continue; // not answered
            if (first < 0)
                first = t;
            // A time earlier than the first row is moved up by 86 400 s, so a run across midnight
            // still gives a positive span.
            last = t < first ? t + 86400 : t;
            // time,loop_current,pv_unit,pv,...: the ramp's PV rises from one row to the next
            // but where it starts again.
            std::istringstream fields(*line);
            std::string cell;
            // The loop leaves cell holding the fourth field, the PV. A row with fewer fields
            // leaves its last field there instead.
            for (int i = 0; i < 4 && std::getline(fields, cell, ','); ++i) {
            }
            const double pv = std::atof(cell.c_str());
            if (rows > 0 && pv > previousPv)
                ++f.rising;
            previousPv = pv;
            ++rows;
        }
        const int status = cli.Wait(30s);
        f.rounds = rows;
        // The rate counts only if every requested round produced an answered row, there were at
        // least two rows, and the line-alone figure exists.
        f.ok = status == 0 && rows == settings.monitorRounds && rows > 1 && f.lineAloneMs > 0;
        if (f.ok)
            f.roundMs = (last - first) * 1000.0 / (rows - 1);
        else
            std::fprintf(stderr, "hart-bench: hart-cli monitor: status %d, %d answered rows\n", status, rows);
    }
    if (settings.monitorMemoryRounds <= 0)
        return f;
    Sim sim;
    if (!sim.Start(settings))
        return f;
    std::fprintf(stderr, "hart-cli monitor: %d rounds of command 3 for its memory (hart-sim --turnaround 0)\n",
                 settings.monitorMemoryRounds);
    bench::Child cli;
    const std::int64_t startNs = NowNs();
    if (!cli.Start(settings.cli, {"--port", sim.path(), "monitor", "--interval", "0", "--count",
                                  std::to_string(settings.monitorMemoryRounds), "--csv", "3"},
                   {}, settings.verbose))
        return f;
    // With 100 000 rounds, the early sample is taken after 1000 rounds and the late one after 99
    // 000. With 1000 rounds, they fall at 500 and 750.
    const int early = std::min(1000, settings.monitorMemoryRounds / 2);
    const int late = settings.monitorMemoryRounds - std::min(1000, settings.monitorMemoryRounds / 4);
    int rows = 0;
    while (cli.ReadLine(30s)) {
        ++rows; // the header counts as none: rows - 1 rounds are out
        if (rows - 1 == early)
            f.rssStartKb = ProcessRssKb(cli.pid());
        if (rows - 1 == late)
            f.rssEndKb = ProcessRssKb(cli.pid());
    }
    const int status = cli.Wait(60s);
    f.memoryRounds = rows - 1;
    f.memorySeconds = double(NowNs() - startNs) / 1e9;
    // The memory figures count only with exit status 0, every round printed and both RSS samples
    // read.
    f.memoryOk = status == 0 && f.memoryRounds == settings.monitorMemoryRounds && f.rssStartKb > 0 && f.rssEndKb > 0;
    return f;
}

bool PrintMonitor(const Settings &settings, const MonitorFigures &f)
{
    std::printf("\n### hart-cli monitor\n\n"
                "Rate: `hart-cli monitor --interval 0 --count %d --csv 3` against hart-sim --line-time --turnaround %d --pv-profile ramp "
                "on a pty, a round timed from the first row's time to the last; line alone: the same request "
                "written by hart-bench itself (write(), poll(), read(), no Qt) to the reply's last byte read, "
                "median of 20.\n\n", settings.monitorRounds, settings.cliTurnaroundMs);
    std::printf("| | rounds | PV above the row before | ms per round | rounds/s | line alone (ms) | line alone (rounds/s) "
                "| monitor / line alone | ≥ %.2f |\n|---|---:|---:|---:|---:|---:|---:|---:|---|\n", kMonitorRateTarget);
    bool met = false;
    if (f.ok) {
        // A ratio above 1 means the monitor beat the median of the raw exchanges. For example, 290
        // ms alone against 300 ms per round gives 0.967, which meets 0.95.
        const double ratio = f.lineAloneMs / f.roundMs;
        met = ratio >= kMonitorRateTarget;
        std::printf("| command 3 | %d | %d | %.2f | %.2f | %.2f | %.2f | %.3f | %s |\n", f.rounds, f.rising, f.roundMs,
                    1000.0 / f.roundMs,
                    f.lineAloneMs, 1000.0 / f.lineAloneMs, ratio, Verdict(met));
    } else {
        std::printf("| command 3 | %d | | — | | | | | NOT MEASURED |\n", f.rounds);
    }
    if (settings.monitorMemoryRounds > 0) {
        std::printf("\nMemory: %d rounds of command 3 against hart-sim --turnaround 0 (no line timing), "
                    "hart-cli's resident memory (VmRSS) after the first rounds and near the last.\n\n"
                    "| rounds | seconds | rounds/s | VmRSS early (kB) | VmRSS late (kB) | growth (kB) |\n"
                    "|---:|---:|---:|---:|---:|---:|\n", settings.monitorMemoryRounds);
        if (f.memoryOk)
            std::printf("| %d | %.0f | %.0f | %ld | %ld | %ld |\n", f.memoryRounds, f.memorySeconds,
                        f.memoryRounds / f.memorySeconds, f.rssStartKb, f.rssEndKb, f.rssEndKb - f.rssStartKb);
        else
            std::printf("| %d | | | NOT MEASURED | | |\n", f.memoryRounds);
    }
    // This returns false whenever the rate was not measured. The memory rows do not affect the
    // result.
    return met;
}

// A busy loop: exchanges beside a bursting device.

struct CollisionFigures {
    bool arbitrate = false, otherMaster = false;
    int exchanges = 0, answered = 0, noReply = 0, broken = 0;
    double msPerExchange = 0;
    bool ok = false;
};

// Runs `hart-cli --until-reply --json [--arbitrate]` with command 1 repeated against
// `hart-sim --burst 1:500` (with `--other-master 700`: a second master's exchanges too; a new
// simulator each time) and counts the exchanges that got their whole reply, none (the request
// collided with a frame on the line and was lost with it), or a broken one.
CollisionFigures MeasureCollisions(const Settings &settings, bool arbitrate, bool otherMaster)
{
    CollisionFigures f;
    f.arbitrate = arbitrate;
    f.otherMaster = otherMaster;
    Sim sim;
    // The burst and second-master settings are passed to hart-sim as they stand, with a new
    // simulator for each of the four runs.
    std::vector<std::string> simArgs{"--turnaround", "0", "--burst", "1:500"};
    if (otherMaster)
        simArgs.insert(simArgs.end(), {"--other-master", "700"});
    if (!sim.Start(settings, simArgs))
        return f;
    std::vector<std::string> args{"--until-reply", "--json", "--port", sim.path()};
    if (arbitrate)
        args.emplace_back("--arbitrate");
    for (int i = 0; i < settings.collisionExchanges; ++i)
        args.emplace_back("1");
    bench::Child cli;
    const std::int64_t start = NowNs();
    if (!cli.Start(settings.cli, args, {}, settings.verbose))
        return f;
    // Each output line is taken as one exchange and classified by substring. A line that matches
    // neither pattern counts as broken.
    while (const auto line = cli.ReadLine(30s)) {
        ++f.exchanges;
        if (line->find("\"reply_offset\":null") != std::string::npos)
            ++f.noReply;
        else if (line->find("\"reply\":\"complete\"") != std::string::npos)
            ++f.answered;
        else
            ++f.broken;
    }
    const int status = cli.Wait(30s);
    // std::max keeps the division defined when no line came back. The time includes hart-cli's
    // start-up.
    f.msPerExchange = double(NowNs() - start) / 1e6 / std::max(1, f.exchanges);
    // Exit status 0 and 3 are both accepted. The run must also print exactly one line per
    // requested exchange.
    f.ok = (status == 0 || status == 3) && f.exchanges == settings.collisionExchanges;
    if (!f.ok)
        std::fprintf(stderr, "hart-bench: busy loop%s: status %d, %d exchanges\n", arbitrate ? " (arbitrating)" : "",
                     status, f.exchanges);
    return f;
}

// ---------------------------------------------------------------------------------------------
// Pure paths.

// Nanoseconds per call of `op`: batches of about 20 ms, the median of five.
template <typename Op>
double NsPerOp(Op &&op)
{
    // n starts at 64 and is multiplied by 4 until one batch takes over 20 ms or n passes 2^30. At
    // 100 ns a call, 262 144 calls take about 26 ms and the calibration stops there. Five batches
    // of that n are then timed, and the median time per call is returned.
    std::size_t n = 64;
    for (;;) {
        const std::int64_t start = NowNs();
        for (std::size_t i = 0; i < n; ++i)
            op(i);
        const std::int64_t took = NowNs() - start;
        if (took > 20'000'000 || n > (std::size_t(1) << 30))
            break;
        n *= 4;
    }
    std::vector<double> batches;
    for (int b = 0; b < 5; ++b) {
        const std::int64_t start = NowNs();
        for (std::size_t i = 0; i < n; ++i)
            op(i);
        // The figure per call includes the loop's own overhead.
        batches.push_back(double(NowNs() - start) / double(n));
    }
    return Median(batches);
}

// The cost of scanning and rendering one command's reply.
struct ReplyPath {
    int number;
    double ns;
    std::size_t cells;
};

std::vector<ReplyPath> MeasureReplyPaths(const Turnaround &t)
{
    std::vector<ReplyPath> paths;
    for (int number : kCommands) {
        const auto found = t.replies.find(number);
        if (found == t.replies.end())
            continue;
        const hart::Command &command = *pages::FindCommand(number);
        hart::HartBuffer buffer;
        const auto &reply = found->second;
        // The stored reply is copied into the reception area, capped at kMaxReceive bytes.
        const int count = int(std::min(reply.size(), hart::kMaxReceive));
        std::copy_n(reply.begin(), count, buffer.reception().begin());
        std::size_t cells = 0;
        const double ns = NsPerOp([&](std::size_t) {
            const auto delimiter = hart::FindReply(buffer, count);
            bench::Keep(delimiter);
            if (!delimiter)
                return;
            // received counts the bytes from the delimiter FindReply returned to the end of the
            // copied reply.
            const int received = count - int(*delimiter - hart::kReceiveStart);
            const auto writes = hart::RenderReply(command, std::span<const Byte>(buffer.bytes).subspan(*delimiter), received);
            // The cell count comes from the last call. It stays 0 when no delimiter was found.
            cells = writes.size();
            bench::Keep(writes.data());
        });
        paths.push_back({number, ns, cells});
    }
    return paths;
}

// The cost of one encoding or entry conversion.
struct EncodingPath {
    const char *name;
    double ns;
};

std::vector<EncodingPath> MeasureEncodings()
{
    // Each table holds four inputs, and the call index cycles through them with i % 4, so every
    // batch mixes all four.
    constexpr std::array<std::array<Byte, 4>, 4> floats{{
        {0x41, 0x9E, 0x66, 0x66}, {0x40, 0x80, 0x00, 0x00}, {0xC2, 0xC8, 0x00, 0x00}, {0x3F, 0x9D, 0x70, 0xA4}}};
    constexpr std::array<std::string_view, 4> texts{"ABCD", "tag1", "1234", "XY"};
    constexpr std::array<std::array<Byte, 3>, 4> packed{{
        {0x04, 0x20, 0xC4}, {0x50, 0x17, 0x31}, {0xC7, 0x2C, 0xF4}, {0x82, 0x08, 0x20}}};
    constexpr std::array<std::string_view, 4> integers{"12345", "-7", "0x7F", "  2147483647"};
    constexpr std::array<std::string_view, 4> decimals{"12.345", "-0.5e3", "4", "  20.000"};

    std::vector<EncodingPath> out;
    out.push_back({"BytesToFloat + FormatFixed(3)", NsPerOp([&](std::size_t i) {
        const auto text = hart::FormatFixed(hart::BytesToFloat(floats[i % 4]), 3);
        bench::Keep(text.data());
    })});
    out.push_back({"PackAscii", NsPerOp([&](std::size_t i) {
        const auto bytes = hart::PackAscii(texts[i % 4]);
        bench::Keep(bytes);
    })});
    out.push_back({"UnpackAscii", NsPerOp([&](std::size_t i) {
        const auto text = hart::UnpackAscii(std::span<const Byte, 3>(packed[i % 4]));
        bench::Keep(text.data());
    })});
    out.push_back({"StrToInt", NsPerOp([&](std::size_t i) {
        const auto value = hart::StrToInt(integers[i % 4]);
        bench::Keep(value);
    })});
    out.push_back({"StrToFloat", NsPerOp([&](std::size_t i) {
        const auto value = hart::StrToFloat(decimals[i % 4]);
        bench::Keep(value);
    })});
    out.push_back({"FloatEntry", NsPerOp([&](std::size_t i) {
        const auto value = hart::FloatEntry(decimals[i % 4]);
        bench::Keep(value);
    })});
    return out;
}

// ---------------------------------------------------------------------------------------------
// The table.

std::string MachineFacts()
{
    // The model is the first "model name" line, taken from two characters after its colon.
    // "unknown CPU" is kept when /proc/cpuinfo cannot be read or has no such line.
    std::string model = "unknown CPU";
    if (FILE *f = std::fopen("/proc/cpuinfo", "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, f)) {
            if (std::strncmp(line, "model name", 10) == 0) {
                const char *colon = std::strchr(line, ':');
                model = colon ? colon + 2 : line;
                if (!model.empty() && model.back() == '\n')
                    model.pop_back();
                break;
            }
        }
        std::fclose(f);
    }
    return std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " CPUs (nproc), " + model;
}

// The 1, 5 and 15 minute load averages: other work on the machine shows in the figures.
std::string LoadAverage()
{
    std::string text = "?";
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        char line[128];
        if (std::fgets(line, sizeof line, f)) {
            text = line;
            // Everything up to the third space is kept: the first three fields. For example, "0.52
            // 0.40 0.33 1/123 4567" gives "0.52 0.40 0.33".
            text = text.substr(0, text.find(' ', text.find(' ', text.find(' ') + 1) + 1));
        }
        std::fclose(f);
    }
    return text;
}

std::string ButtonOf(int number)
{
    // The button label comes from the command's page group, and is "?" when no group holds that
    // number.
    const pages::Group *group = pages::FindGroup(number);
    return group ? std::string(group->button) : "?";
}

bool PrintClicks(const Settings &settings, const ClickFigures &clicks)
{
    std::printf("\n### Click → grid (hart-sim on a pty, --turnaround 0; real SerialLink; the product's "
                "1000 ms wait; %d clicks per command, medians)\n\n"
                "From QPushButton::click() to the last cell written in the command's grid (its model's last "
                "dataChanged; click() returns within 0.02 ms of it). CPU time: the click's own CPU use "
                "(the wait uses none). CPU wait: time the click was runnable but waited for a CPU that "
                "other programs held (both from /proc/thread-self/schedstat). Sleep overshoot: how late a plain 100 ms sleep right after the click woke up.\n\n",
                settings.clickRepetitions);
    std::printf("| Command | Button | click → last cell (ms) | slowest (ms) | CPU time (ms) | CPU wait (ms) | "
                "sleep overshoot (ms) | cells | ratio to 1000 ms | ≤ %.3f |\n",
                kClickRatioTarget);
    std::printf("|---:|---|---:|---:|---:|---:|---:|---:|---:|---|\n");
    bool allMet = true;
    double worst = 0;
    for (int number : kCommands) {
        const auto found = clicks.lastCellMs.find(number);
        if (found == clicks.lastCellMs.end()) {
            std::printf("| %d | %s | — | — | — | — | — | — | — | not measured |\n", number, ButtonOf(number).c_str());
            allMet = false;
            continue;
        }
        // The median is divided by the product's 1000 ms wait. For example, 1003.2 ms gives
        // 1.0032, which meets 1.005.
        const double last = Median(found->second);
        const double ratio = last / 1000.0;
        // A command counts as met only if its reply was shown on every click, whatever its timing.
        const bool shown = clicks.shown.at(number);
        const bool met = shown && ratio <= kClickRatioTarget;
        allMet = allMet && met;
        worst = std::max(worst, ratio);
        std::printf("| %d | %s | %.2f | %.2f | %.2f | %.2f | %.2f | %d | %.4f | %s |\n", number,
                    ButtonOf(number).c_str(), last, Percentile(found->second, 100),
                    Median(clicks.cpuMs.at(number)), Median(clicks.runQueueMs.at(number)),
                    Median(clicks.overshootMs.at(number)), clicks.cells.at(number), ratio,
                    shown ? Verdict(met) : "NO REPLY SHOWN");
    }
    std::printf("| all | | | | | | | | worst %.4f | %s |\n", worst, Verdict(allMet));
    for (const auto &e : clicks.errors)
        std::printf("\nerror: %s\n", e.c_str());
    return allMet;
}

// The click → grid figure again with the traffic log on, beside the run without it.
bool PrintTraceClicks(const Settings &settings, const ClickFigures &off, const ClickFigures &on)
{
    std::printf("\n### Click → grid with the traffic log on (hart::TraceFile on a temporary file, set on the "
                "window as hart-tool --trace does; %d clicks per command, medians)\n\n"
                "Same set-up and timing as above, in a separate window process whose log got %ld lines "
                "(%ld exchanges) written and flushed one by one. Log off: the run above.\n\n",
                settings.traceClickRepetitions, on.traceLines, on.traceExchanges);
    std::printf("| Command | log off (ms) | log on (ms) | log on − off (ms) | slowest, log on (ms) | CPU time, log on (ms) "
                "| CPU wait, log on (ms) | ratio to 1000 ms, log on | ≤ %.3f |\n", kClickRatioTarget);
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
    // allMet starts from on.ok, so a traced run that logged fewer TX lines than clicks fails even
    // when every row meets its target.
    bool allMet = on.ok;
    double worst = 0;
    int worstNumber = -1;
    for (int number : kCommands) {
        const auto found = on.lastCellMs.find(number);
        if (found == on.lastCellMs.end()) {
            std::printf("| %d | | — | | | | | — | not measured |\n", number);
            allMet = false;
            continue;
        }
        const double last = Median(found->second);
        const auto offFound = off.lastCellMs.find(number);
        // A command missing from the run without the log shows 0 there, and its difference is
        // printed as 0.
        const double offLast = offFound == off.lastCellMs.end() ? 0 : Median(offFound->second);
        const double ratio = last / 1000.0;
        const bool shown = on.shown.at(number);
        const bool met = shown && ratio <= kClickRatioTarget;
        allMet = allMet && met;
        if (ratio > worst) {
            worst = ratio;
            worstNumber = number;
        }
        std::printf("| %d | %.2f | %.2f | %+.2f | %.2f | %.2f | %.2f | %.4f | %s |\n", number, offLast, last,
                    offLast > 0 ? last - offLast : 0.0, Percentile(found->second, 100), Median(on.cpuMs.at(number)),
                    Median(on.runQueueMs.at(number)), ratio, shown ? Verdict(met) : "NO REPLY SHOWN");
    }
    std::printf("| all | | | | | | | worst %.4f (command %d) | %s |\n", worst, worstNumber, Verdict(allMet));
    for (const auto &e : on.errors)
        std::printf("\nerror: %s\n", e.c_str());
    return allMet;
}

bool PrintCliExchanges(const Settings &settings, const std::vector<CliFigures> &figures)
{
    std::printf("\n### hart-cli exchange time (hart-cli --until-reply against hart-sim --line-time --turnaround %d "
                "on a pty; %d timed exchanges per command)\n\n"
                "Exchange: hart-cli's traffic log, from the TX line of the first timed exchange to the TX line "
                "after the last, per exchange (one process a command, its first exchange untimed). Line limit: "
                "(request + reply bytes) × 11 / 1200 s + the turnaround. TX → reply: the wait alone, TX line to "
                "REPLY line (median, 1 ms stamps). Last byte in: when hart-sim hands the reply's last byte to the "
                "pty, turnaround + (reply bytes − 1) × 11 / 1200 s (the pty carries the request at once, the "
                "simulator sends each byte at the start of its character time): the earliest the exchange can "
                "end on this line. Line alone: the same request written by hart-bench itself (write(), poll(), "
                "read(), no Qt), to the reply's last byte read, median of 3.\n\n",
                settings.cliTurnaroundMs, settings.cliRepetitions);
    std::printf("| Command | request bytes | reply bytes | response code | line limit (ms) | exchange (ms) | TX → reply (ms) "
                "| last byte in (ms) | line alone (ms) | exchange − line alone (ms) | exchange / line limit | ≤ %.2f |\n",
                kCliRatioTarget);
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
    // The target is met only when a figure exists for each of the 26 commands, so an early stop
    // also fails it.
    bool allMet = figures.size() == std::size(kCommands);
    double worst = 0, worstOver = 0;
    int worstNumber = -1;
    for (const CliFigures &f : figures) {
        if (!f.ok) {
            std::printf("| %d | | | | | — | | | | | — | NOT MEASURED |\n", f.number);
            allMet = false;
            continue;
        }
        // For example, a 330 ms exchange against a 322.5 ms limit gives 1.023, which meets 1.05.
        const double ratio = f.exchangeMs / f.limitMs;
        const bool met = ratio <= kCliRatioTarget;
        allMet = allMet && met;
        if (ratio > worst) {
            worst = ratio;
            worstNumber = f.number;
        }
        // worstOver is the largest overhead of hart-cli beyond the raw exchange, across commands.
        worstOver = std::max(worstOver, f.exchangeMs - f.rawMs);
        std::printf("| %d | %d | %d | %d | %.1f | %.1f | %.0f | %.1f | %.1f | %.1f | %.3f | %s |\n", f.number,
                    f.requestBytes, f.receivedBytes, f.responseCode, f.limitMs, f.exchangeMs, f.txToReplyMs,
                    f.ptyLineMs, f.rawMs, f.exchangeMs - f.rawMs, ratio, Verdict(met));
    }
    std::printf("| all | | | | | | | | | most %.1f | worst %.3f (command %d) | %s |\n", worstOver, worst, worstNumber,
                Verdict(allMet));
    return allMet;
}

} // namespace

int main(int argc, char **argv)
{
    Settings settings;
    // HART_SIM replaces the simulator path only when it is set and not empty.
    if (const char *sim = std::getenv("HART_SIM"); sim && *sim)
        settings.sim = sim;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // value() takes the next argument as an integer and consumes it. A missing value gives 0
        // before clamping, so "--clicks" as the last argument sets 1.
        auto value = [&]() { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
        if (arg == "--start-runs")
            settings.startRuns = std::max(1, value());
        else if (arg == "--clicks")
            settings.clickRepetitions = std::max(1, value());
        else if (arg == "--turnarounds")
            settings.turnarounds = std::max(1, value());
        else if (arg == "--trace-clicks")
            settings.traceClickRepetitions = std::max(0, value());
        else if (arg == "--cli-exchanges")
            settings.cliRepetitions = std::max(1, value());
        else if (arg == "--cli-turnaround")
            settings.cliTurnaroundMs = std::clamp(value(), 0, 257);
        else if (arg == "--no-clicks")
            settings.clicks = false;
        else if (arg == "--no-cli")
            settings.cliExchanges = false;
        else if (arg == "--monitor-rounds")
            settings.monitorRounds = std::max(2, value());
        else if (arg == "--monitor-memory-rounds")
            settings.monitorMemoryRounds = std::max(0, value());
        else if (arg == "--monitor-only")
            settings.monitorOnly = true;
        else if (arg == "--collisions")
            settings.collisionExchanges = std::max(0, value());
        else if (arg == "--trend-seconds")
            settings.trendSeconds = std::max(0, value());
        else if (arg == "--verbose")
            settings.verbose = true;
        else if (arg == "--all-commands")
            settings.allCommands = true;
        else {
            std::printf("Usage: hart-bench [--start-runs N] [--clicks N] [--trace-clicks N] [--turnarounds N]\n"
                        "                  [--cli-exchanges N] [--cli-turnaround MS] [--collisions N] [--no-clicks]\n"
                        "                  [--no-cli] [--monitor-rounds N] [--monitor-memory-rounds N] [--monitor-only]\n"
                        "                  [--trend-seconds N] [--all-commands] [--verbose]\n"
                        "Prints the performance table of hart-tool, hart-cli and hart-sim (run under\n"
                        "QT_QPA_PLATFORM=offscreen). --trace-clicks 0 leaves out the clicks with the traffic log on;\n"
                        "--trend-seconds N: how long the live trend polls in its memory run (default 60, 0 leaves\n"
                        "it out); --all-commands measures the window (start-up, memory, clicks, trend) with its\n"
                        "all-commands page.\n");
            // --help and -h print the usage and exit with 0. Any other unknown argument exits with
            // 2.
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }

    // With --monitor-only, only the monitor section runs, and the exit status depends only on
    // whether the rate was measured.
    if (settings.monitorOnly) {
        const MonitorFigures monitor = MeasureMonitor(settings);
        const bool met = PrintMonitor(settings, monitor);
        std::printf("\n- hart-cli monitor rounds/s ≥ 0.95 × line alone: %s\n", Verdict(met));
        return monitor.ok ? 0 : 1;
    }
    const std::string loadBefore = LoadAverage();
    const std::int64_t runStartNs = NowNs();
    bool measured = true;
    std::array<StartFigures, kProgramCount> start;
    const bool started = MeasureStartUp(settings, start);
    measured = measured && started;
    ClickFigures clicks, memory, traceClicks;
    if (settings.clicks) {
        // Memory after one exchange per command: the wait does not change what is kept, so a
        // short one keeps this run to a few seconds.
        std::fprintf(stderr, "memory: one click per command (100 ms wait)\n");
        // The memory run comes first: one click per command with a 100 ms wait. Its hwm-end and
        // rss-end figures supply the memory row after one exchange per command.
        memory = RunClicks(settings, 1, 100);
        std::fprintf(stderr, "click -> grid: %zu commands x %d clicks with the product's 1000 ms wait (about %zu s)\n",
                     std::size(kCommands), settings.clickRepetitions,
                     std::size(kCommands) * std::size_t(settings.clickRepetitions) + 2);
        clicks = RunClicks(settings, settings.clickRepetitions, -1);
        measured = measured && clicks.ok && memory.ok;
        if (settings.traceClickRepetitions > 0) {
            std::fprintf(stderr, "click -> grid with the traffic log on: %zu commands x %d clicks (about %zu s)\n",
                         std::size(kCommands), settings.traceClickRepetitions,
                         std::size(kCommands) * std::size_t(settings.traceClickRepetitions) + 2);
            traceClicks = RunClicks(settings, settings.traceClickRepetitions, -1, true);
            measured = measured && traceClicks.ok;
        }
    }
    // Why the trend rows have no figure; empty when they have one.
    std::string trendMissing;
    TrendFigures trend;
    if (settings.trendPlugin.empty())
        trendMissing = "not available: Qt Charts was not found when the build was configured (no trend window)";
    else if (settings.trendSeconds <= 0)
        trendMissing = "not measured (--trend-seconds 0)";
    else if (trend = MeasureTrend(settings); !trend.ok)
        trendMissing = "not measured: the trend run failed (see the messages above)";
    // An absent plugin or zero seconds does not fail the run; only a trend run that was started
    // and failed does.
    measured = measured && (trend.ok || settings.trendPlugin.empty() || settings.trendSeconds <= 0);
    std::vector<CliFigures> cli;
    if (settings.cliExchanges) {
        cli = MeasureCliExchanges(settings);
        measured = measured && cli.size() == std::size(kCommands)
                && std::all_of(cli.begin(), cli.end(), [](const CliFigures &f) { return f.ok; });
    }
    MonitorFigures monitor;
    if (settings.cliExchanges) {
        monitor = MeasureMonitor(settings);
        measured = measured && monitor.ok;
    }
    // The turnaround run always happens, because its stored replies feed the pure-path figures
    // below.
    const Turnaround turnaround = MeasureTurnaround(settings);
    measured = measured && turnaround.ok;
    std::vector<CollisionFigures> collisions;
    if (settings.collisionExchanges > 0) {
        std::fprintf(stderr, "busy loop: 4 x %d exchanges of command 1 beside hart-sim --burst 1:500 (and --other-master 700), "
                             "without and with --arbitrate\n",
                     settings.collisionExchanges);
        // The four runs are: without a second master, without and then with --arbitrate; then with
        // the second master, in the same order.
        for (bool otherMaster : {false, true})
            for (bool arbitrate : {false, true}) {
                collisions.push_back(MeasureCollisions(settings, arbitrate, otherMaster));
                measured = measured && collisions.back().ok;
            }
    }
    std::fprintf(stderr, "pure paths\n");
    const auto replyPaths = MeasureReplyPaths(turnaround);
    const auto encodings = MeasureEncodings();

    // The report is printed only after every measurement, with the load average taken before and
    // after.
    std::printf("## Benchmarks\n\nMachine: %s. Qt platform: %s. Load average before / after the run: %s / %s. "
                "The run took %.0f s.\n",
                MachineFacts().c_str(), std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "offscreen",
                loadBefore.c_str(), LoadAverage().c_str(), double(NowNs() - runStartNs) / 1e9);

    std::vector<std::pair<std::string, bool>> verdicts;
    if (settings.clicks)
        verdicts.emplace_back("click → grid ≤ 1.005 × wait", PrintClicks(settings, clicks));
    if (settings.clicks && settings.traceClickRepetitions > 0)
        verdicts.emplace_back("click → grid with the traffic log on ≤ 1.005 × wait",
                              PrintTraceClicks(settings, clicks, traceClicks));
    if (settings.cliExchanges)
        verdicts.emplace_back("hart-cli --until-reply exchange ≤ 1.05 × line limit", PrintCliExchanges(settings, cli));
    if (settings.cliExchanges)
        verdicts.emplace_back("hart-cli monitor rounds/s ≥ 0.95 × line alone", PrintMonitor(settings, monitor));

    if (started) {
        const StartFigures &bare = start[kBare], &text = start[kText], &floor = start[kFloor], &tool = start[kTool];
        std::printf("\n### Start-up (%d starts of each program, in rotating order; medians)\n\n"
                    "hart-tool is its main window built and shown as hart-tool's main() does (tool-window%s); "
                    "page-floor is a plain QWidget without children that paints the window's first page "
                    "(recorded from tool-window as a QPicture: its texts in the window's fonts, lines, boxes and "
                    "images), the least any program can spend to show that page; bare-window is a plain QWidget "
                    "of the same size; text-window adds one QLabel of text to it (the font system's first use).\n\n",
                    tool.runs, settings.allCommands ? " --all-commands" : "");
        std::printf("| Program | start → window shown, first paint (ms) | start → first frame done (ms) | start → exit (ms) | CPU time, user + system (ms) |\n");
        std::printf("|---|---:|---:|---:|---:|\n");
        for (std::size_t p = 0; p < kProgramCount; ++p) {
            const StartFigures &f = start[p];
            std::printf("| %s | %.1f | %.1f | %.1f | %.1f |\n", kProgramNames[p], f.paintMs, f.frameMs, f.exitMs, f.cpuMs);
        }
        // Both ratios divide hart-tool's median by page-floor's. For example, 300 ms shown against
        // 280 ms gives 1.07, which meets 1.10.
        const double shownRatio = tool.paintMs / floor.paintMs, frameRatio = tool.frameMs / floor.frameMs;
        std::printf("| hart-tool / page-floor (targets ≤ %.2f shown, ≤ %.2f first frame) | %.2f %s | %.2f %s | %.2f | %.2f |\n",
                    kShownToFloorTarget, kFrameToFloorTarget, shownRatio, Verdict(shownRatio <= kShownToFloorTarget),
                    frameRatio, Verdict(frameRatio <= kFrameToFloorTarget), tool.exitMs / floor.exitMs,
                    tool.cpuMs / floor.cpuMs);
        std::printf("| hart-tool / text-window (reference) | %.2f | %.2f | %.2f | %.2f |\n", tool.paintMs / text.paintMs,
                    tool.frameMs / text.frameMs, tool.exitMs / text.exitMs, tool.cpuMs / text.cpuMs);
        std::printf("| hart-tool / bare-window (reference) | %.2f | %.2f | %.2f | %.2f |\n", tool.paintMs / bare.paintMs,
                    tool.frameMs / bare.frameMs, tool.exitMs / bare.exitMs, tool.cpuMs / bare.cpuMs);
        verdicts.emplace_back("first frame done ≤ 1.25 × page-floor", frameRatio <= kFrameToFloorTarget);
        verdicts.emplace_back("window shown (first paint) ≤ 1.10 × page-floor", shownRatio <= kShownToFloorTarget);

        static constexpr const char *kPhaseNames[] = {
            "spawn → main() (loading, relocations)", "QApplication constructed", "window constructed",
            "show()", "show() → first frame done", "first frame → event loop left",
            "window destroyed", "QApplication destroyed", "main() returned → process gone"};
        std::printf("\nWhere the start-up time goes (ms per phase, medians):\n\n"
                    "| Phase | bare-window | text-window | page-floor | hart-tool |\n|---|---:|---:|---:|---:|\n");
        for (std::size_t i = 0; i < std::size(kPhaseNames); ++i) {
            std::printf("| %s |", kPhaseNames[i]);
            for (std::size_t p = 0; p < kProgramCount; ++p) {
                const StartFigures &f = start[p];
                double ms = 0;
                // The seven stamps give nine rows. Row 0 is the spawn to main(), rows 1 to 3 are
                // the gaps between stamps, rows 4 and 5 use the first frame as their split point,
                // rows 6 and 7 are the gaps between the last three stamps, and row 8 is the exit
                // minus the last stamp.
                if (i == 0)
                    ms = f.phaseMs[0];
                else if (i <= 3)
                    ms = f.phaseMs[i] - f.phaseMs[i - 1];
                else if (i == 4)
                    ms = f.frameMs - f.phaseMs[3];
                else if (i == 5)
                    ms = f.phaseMs[4] - f.frameMs;
                else if (i <= 7)
                    ms = f.phaseMs[i - 1] - f.phaseMs[i - 2];
                else
                    ms = f.exitMs - f.phaseMs[6];
                std::printf(" %.1f |", ms);
            }
            std::printf("\n");
        }

        std::printf("\n### Memory (VmHWM: peak resident set; VmRSS: resident set%s)\n\n"
                    "| Process | VmHWM (MB) | VmRSS (MB) | anonymous / file-backed at first frame (MB) "
                    "| ratio to text-window | target | met |\n|---|---:|---:|---:|---:|---|---|\n",
                    settings.allCommands ? "; hart-tool with its all-commands page, --all-commands" : "");
        // Only the three reference programs print here; hart-tool gets its own row with the target
        // below.
        for (std::size_t p = 0; p < kTool; ++p) {
            const StartFigures &f = start[p];
            std::printf("| %s after its first frame | %.1f | %.1f | %.1f / %.1f | %.2f (VmHWM) | | |\n", kProgramNames[p],
                        f.hwmKb / 1024, f.rssKb / 1024, f.anonKb / 1024, f.fileKb / 1024, f.hwmKb / text.hwmKb);
        }
        const double startRatio = tool.hwmKb / text.hwmKb;
        std::printf("| hart-tool after its first frame | %.1f | %.1f | %.1f / %.1f | %.2f (VmHWM) | ≤ %.2f | %s |\n",
                    tool.hwmKb / 1024, tool.rssKb / 1024, tool.anonKb / 1024, tool.fileKb / 1024, startRatio,
                    kMemoryToTextTarget, Verdict(startRatio <= kMemoryToTextTarget));
        verdicts.emplace_back("memory after start (VmHWM) ≤ 1.10 × text-window", startRatio <= kMemoryToTextTarget);
        // The memory rows after exchanges need both click runs to have completed.
        if (settings.clicks && memory.ok && clicks.ok) {
            const bool allShown = std::all_of(memory.shown.begin(), memory.shown.end(),
                                              [](const auto &entry) { return entry.second; });
            // For example, 52 000 kB against text-window's 48 000 kB gives 1.08, which meets 1.15.
            const double r1 = double(memory.rssEndKb) / text.rssKb;
            std::printf("| hart-tool after one exchange per command (26%s) | %.1f | %.1f | | %.2f (VmRSS) | ≤ %.2f | %s |\n",
                        allShown ? "" : "; SOME NOT ANSWERED", memory.hwmEndKb / 1024.0, memory.rssEndKb / 1024.0, r1,
                        kExchangedToTextTarget, Verdict(r1 <= kExchangedToTextTarget));
            std::printf("| hart-tool after %d exchanges per command (the click run) | %.1f | %.1f | | %.2f (VmRSS) | | |\n",
                        settings.clickRepetitions, clicks.hwmEndKb / 1024.0, clicks.rssEndKb / 1024.0,
                        double(clicks.rssEndKb) / text.rssKb);
            verdicts.emplace_back("VmRSS after one exchange per command ≤ 1.15 × text-window", r1 <= kExchangedToTextTarget);
        }
        if (trendMissing.empty()) {
            const double closedRatio = double(trend.rssClosedKb) / text.rssKb;
            std::printf("| hart-tool after a trend polled at 1 s for %d s and closed (%d rounds, %d without a reply) | | %.1f | | %.2f (VmRSS) | ≤ %.2f | %s |\n",
                        settings.trendSeconds, trend.rounds, trend.noReply, trend.rssClosedKb / 1024.0, closedRatio,
                        kExchangedToTextTarget, Verdict(closedRatio <= kExchangedToTextTarget));
            std::printf("| hart-tool while the trend is open (peak) | %.1f | %.1f | | %.2f (VmHWM) | | |\n",
                        trend.hwmOpenKb / 1024.0, trend.rssOpenKb / 1024.0, double(trend.hwmOpenKb) / text.hwmKb);
            std::printf("\nQt Charts (libQt6Charts) mapped in hart-tool at the first frame: %s; while the trend was open: %s; "
                        "after it closed: %s (the plugin stays loaded). Trend plugin: %s.\n",
                        trend.chartsAtFrame ? "YES" : "no", trend.chartsOpen ? "yes" : "no",
                        trend.chartsClosed ? "yes" : "no", trend.plugin.c_str());
            verdicts.emplace_back("VmRSS after a trend polled at 1 s for " + std::to_string(settings.trendSeconds)
                                      + " s and closed ≤ 1.15 × text-window",
                                  closedRatio <= kExchangedToTextTarget);
        } else {
            std::printf("| hart-tool after a trend polled at 1 s for %d s and closed | %s | | | | ≤ %.2f | |\n"
                        "| hart-tool while the trend is open (peak) | %s | | | | | |\n",
                        settings.trendSeconds, trendMissing.c_str(), kExchangedToTextTarget, trendMissing.c_str());
        }
        if (!settings.allCommands)
            std::printf("\nThe same with the all-commands page: `hart-bench --all-commands`.\n");
    }

    if (turnaround.ok) {
        const double median = Median(turnaround.firstByteUs);
        std::printf("\n### Simulator turnaround (--turnaround 0; request written → first reply byte readable, "
                    "master side of the pty; %zu exchanges over the 26 requests)\n\n",
                    turnaround.firstByteUs.size());
        std::printf("| | median (µs) | p99 (µs) | max (µs) | ≤ 1 ms median |\n|---|---:|---:|---:|---|\n");
        std::printf("| first reply byte | %.0f | %.0f | %.0f | %s |\n", median, Percentile(turnaround.firstByteUs, 99),
                    Percentile(turnaround.firstByteUs, 100), Verdict(median <= kTurnaroundTargetUs));
        std::printf("| whole reply | %.0f | %.0f | %.0f | |\n", Median(turnaround.wholeReplyUs),
                    Percentile(turnaround.wholeReplyUs, 99), Percentile(turnaround.wholeReplyUs, 100));
        // Every command that went unanswered at least once in the turnaround run gets a line with
        // its count.
        for (const auto &[number, times] : turnaround.unanswered)
            std::printf("\nCommand %d was not answered within 1 s %d times.\n", number, times);
        verdicts.emplace_back("simulator turnaround median ≤ 1 ms", median <= kTurnaroundTargetUs);
    }

    if (!collisions.empty()) {
        std::printf("\n### Busy loop (hart-cli --until-reply, command 1 %d times, against hart-sim --turnaround 0 "
                    "--burst 1:500 on a pty)\n\n",
                    settings.collisionExchanges);
        std::printf("| loop | hart-cli | exchanges | whole reply | no reply (collided) | broken reply | collided share | ms per exchange |\n"
                    "|---|---|---:|---:|---:|---:|---:|---:|\n");
        for (const CollisionFigures &c : collisions)
            std::printf("| %s | %s | %d | %d | %d | %d | %.0f %% | %.0f |\n", c.otherMaster ? "bursting device, second master every 700 ms" : "bursting device",
                        c.arbitrate ? "--arbitrate" : "without arbitration",
                        c.exchanges, c.answered, c.noReply, c.broken,
                        c.exchanges ? 100.0 * (c.noReply + c.broken) / c.exchanges : 0.0, c.msPerExchange);
    }

    std::printf("\n### Pure paths (ns per call; median of 5 batches)\n\n");
    std::printf("| Command | FindReply + RenderReply (ns) | cells |\n|---:|---:|---:|\n");
    for (const auto &p : replyPaths)
        std::printf("| %d | %.0f | %zu |\n", p.number, p.ns, p.cells);
    std::printf("\n| Encoding | ns/op |\n|---|---:|\n");
    for (const auto &e : encodings)
        std::printf("| %s | %.1f |\n", e.name, e.ns);

    std::printf("\n### Targets\n\n");
    for (const auto &[name, met] : verdicts)
        std::printf("- %s: %s\n", name.c_str(), Verdict(met));
    // A trend verdict that could not be measured is listed with its reason rather than met or
    // MISSED.
    if (started && !trendMissing.empty())
        std::printf("- VmRSS after a trend polled at 1 s for %d s and closed ≤ 1.15 × text-window: %s\n",
                    settings.trendSeconds, trendMissing.c_str());
    if (!measured)
        std::printf("- some measurements failed (see the messages above)\n");
    // The exit status reports only whether every section was measured. Missed targets show as
    // MISSED but still exit with 0.
    return measured ? 0 : 1;
}
