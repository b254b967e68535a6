/*
 * Implements hart-cli monitor by running the plan's steps as one round, again and again, until
 * stopped or until the round count or time span runs out. Each round is printed as a CSV row, a
 * JSON line or a redrawn live view, and a summary goes to the log at the end. Rounds keeps the
 * shared state: the link, which is null while the port is gone and is reopened every retry
 * interval; the Polled records with running figures per value; the tally; and the worst outcome
 * seen. The ReplyWaitLink and CommandRunner are rebuilt whenever the link is reopened. The result
 * is the worst outcome: NoReply over DeviceError over Answered.
 */
#include "cli/monitor.h"

#include "hart/catalogue/explain.h"
#include "hart/engine/command.h"
#include "hart/engine/polling.h"
#include "hart/engine/runner.h"
#include "hart/links/reply_wait.h"
#include "hart/protocol/format.h"
#include "hart/protocol/reply.h"
#include "pages/defaults.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>

namespace cli {

namespace {

using hart::Byte;
using Clock = std::chrono::steady_clock;

// One command of the round: its record and the running figures of its floats.
struct Polled {
    Polled(const Step &step, std::string prefix) : step(&step), prefix(std::move(prefix)), record(*step.group->command)
    {
        // One set of figures per value of the record; index i in figures matches values[i] in
        // runOne and liveView.
        figures.resize(record.values.size());
    }

    const Step *step;
    std::string prefix; // "cmd3"
    hart::PolledCommand record;
    std::vector<hart::RunningFigures> figures;
};

// Prefixes count earlier steps of the same group, not the same command number: steps for 3, 3 and
// 48 give cmd3, cmd3_2 and cmd48.
std::vector<Polled> Prepare(const Plan &plan)
{
    std::vector<Polled> polled;
    polled.reserve(plan.steps.size());
    for (const Step &step : plan.steps) {
        std::string prefix = "cmd" + std::to_string(step.group->command->number);
        const auto before = std::count_if(polled.begin(), polled.end(),
                                          [&](const Polled &o) { return o.step->group == step.group; });
        if (before > 0)
            prefix += "_" + std::to_string(before + 1);
        polled.emplace_back(step, std::move(prefix));
    }
    return polled;
}

std::string CsvField(const std::string &text)
{
    // Quoted only when the text holds a comma, quote, CR or LF; inner quotes are doubled, so a"b
    // becomes "a""b".
    if (text.find_first_of(",\"\n\r") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

std::string Now()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Local time with its UTC offset and milliseconds.
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs).toStdString();
}

// Sleeps `duration` in short slices, returning early once `stop` is raised.
void Pause(std::chrono::milliseconds duration, const std::atomic<bool> *stop)
{
    // With a null stop the full duration is slept. Slices of at most 20 ms mean a stop is noticed
    // within 20 ms.
    const auto until = Clock::now() + duration;
    while ((!stop || !*stop) && Clock::now() < until)
        std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(20)));
}

// Orders outcomes so that note keeps the worst one seen.
int Rank(Outcome outcome) { return outcome == Outcome::NoReply ? 2 : outcome == Outcome::DeviceError ? 1 : 0; }

// The round's counts for the live view and the summary.
struct Tally {
    long long rounds = 0, exchanges = 0, noReplies = 0, refused = 0, portLost = 0;
    Clock::time_point start = Clock::now();

    double rate() const
    {
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Rounds per second since start; 0 before any time has passed.
        return seconds > 0 ? double(rounds) / seconds : 0;
    }
};

class Rounds {
public:
    Rounds(const Plan &plan, MonitorIo &io) : m_plan(plan), m_io(io), m_polled(Prepare(plan)) {}

    Outcome run();

private:
    void open();
    void runOne(Polled &p, hart::CommandRunner &runner);
    void header();
    void csvRow(const std::string &time);
    void jsonRow(const std::string &time);
    void liveView(const std::string &time, bool last);
    void note(Outcome outcome)
    {
        if (Rank(outcome) > Rank(m_worst))
            m_worst = outcome;
    }
    bool stopped() const { return m_io.stop && *m_io.stop; }

    const Plan &m_plan;
    MonitorIo &m_io;
    std::vector<Polled> m_polled;
    // Null while the port is gone; runOne then marks every command PortGone without sending.
    hart::Link *m_link = nullptr;
    std::string m_port;
    // Set once a loss has been logged, so each outage is logged once and "open again" is printed
    // only after one.
    bool m_toldGone = false;
    hart::HartBuffer m_buffer;
    pages::DefaultsView m_view;
    Outcome m_worst = Outcome::Answered;
    Tally m_tally;
    // Lines of the last live frame, which tells the next frame how far to move the cursor up.
    int m_liveLines = 0;
    Clock::time_point m_drawn{};
};

void Rounds::open()
{
    try {
        m_link = &m_io.open();
        m_port = m_link->Describe();
        if (m_toldGone) {
            // Logged only when reopening after a loss.
            m_io.log << "hart-cli monitor: " << Now() << " port " << m_port << " open again\n" << std::flush;
            if (m_io.trace)
                m_io.trace->Write("OPEN", m_port + " | again after it went away");
        }
        m_toldGone = false;
    } catch (const hart::LinkError &error) {
        m_link = nullptr;
        // A failed reopen is logged only on the first failure of an outage.
        if (!m_toldGone)
            m_io.log << "hart-cli monitor: " << Now() << " port " << m_plan.port.toStdString() << " does not open ("
                     << error.what() << "); trying again every " << m_io.retry.count() / 1000.0 << " s\n"
                     << std::flush;
        m_toldGone = true;
    }
}

void Rounds::runOne(Polled &p, hart::CommandRunner &runner)
{
    hart::PolledCommand &record = p.record;
    record.clear();
    if (!m_link) {
        record.result = hart::PollResult::PortGone;
        record.reason = "port gone";
        return;
    }
    // The shared view is loaded with this step's field texts before the exchange.
    m_view.ResetInputs();
    for (const auto &[control, text] : p.step->fields)
        m_view.SetText(control, text);
    m_view.ForgetWrites();
    ++m_tally.exchanges;
    try {
        // A LinkError closes the link, ignoring errors from Close, and nulls m_link. The rest of
        // the round's commands then get PortGone, and run waits the retry interval before
        // reopening.
        hart::RunPolled(runner, m_buffer, record, m_plan.wait);
    } catch (const hart::LinkError &error) {
        m_io.log << "hart-cli monitor: " << Now() << " port " << m_port << " went away (" << error.what()
                 << "); trying again every " << m_io.retry.count() / 1000.0 << " s\n"
                 << std::flush;
        m_toldGone = true;
        try {
            m_link->Close();
        } catch (...) {
        }
        m_link = nullptr;
    }
    switch (record.result) {
    case hart::PollResult::Answered: note(Outcome::Answered); break;
    case hart::PollResult::Refused: ++m_tally.refused; note(Outcome::DeviceError); break;
    case hart::PollResult::NoReply: ++m_tally.noReplies; note(Outcome::NoReply); break;
    case hart::PollResult::PortGone: ++m_tally.portLost; note(Outcome::NoReply); break;
    }
    // Feeds every decoded value into its running figures after each exchange.
    for (std::size_t i = 0; i < record.values.size(); ++i)
        p.figures[i].add(record.values[i].number);
}

void Rounds::header()
{
    // Column order matches csvRow: each value, then response_code, device_status and reason for
    // each command.
    std::string line = "time";
    for (const Polled &p : m_polled) {
        for (const hart::PolledValue &value : p.record.values)
            line += "," + p.prefix + "." + value.name;
        line += "," + p.prefix + ".response_code," + p.prefix + ".device_status," + p.prefix + ".reason";
    }
    m_io.out << line << "\n" << std::flush;
}

void Rounds::csvRow(const std::string &time)
{
    std::string line = time;
    for (const Polled &p : m_polled) {
        const hart::PolledCommand &r = p.record;
        for (const hart::PolledValue &value : r.values)
            line += "," + CsvField(value.text);
        // Code and status as two hex digits, or empty when the reply had none.
        line += "," + (r.code ? hart::Hex2(*r.code) : std::string()) + "," + (r.status ? hart::Hex2(*r.status) : std::string())
                + "," + CsvField(r.reason);
    }
    m_io.out << line << "\n";
}

QString Q(const std::string &text) { return QString::fromStdString(text); }

// One compact JSON object per line. A value with empty text becomes null, a finite value whose
// text parses becomes a number, and anything else stays a string.
void Rounds::jsonRow(const std::string &time)
{
    QJsonObject row{{"time", Q(time)}, {"round", double(m_tally.rounds)}};
    for (const Polled &p : m_polled) {
        const hart::PolledCommand &r = p.record;
        QJsonObject values;
        for (const hart::PolledValue &value : r.values) {
            // A float as the grid shows it (3 decimals), as a JSON number.
            bool number = false;
            const double shown = Q(value.text).toDouble(&number);
            if (value.text.empty())
                values.insert(Q(value.name), QJsonValue());
            else if (number && std::isfinite(value.number))
                values.insert(Q(value.name), shown);
            else
                values.insert(Q(value.name), Q(value.text));
        }
        QJsonObject command{{"command", r.command->number},
                            {"values", values},
                            {"response_code", r.code ? QJsonValue(int(*r.code)) : QJsonValue()},
                            {"device_status", r.status ? QJsonValue(int(*r.status)) : QJsonValue()},
                            {"reason", r.reason.empty() ? QJsonValue() : QJsonValue(Q(r.reason))}};
        row.insert(Q(p.prefix), command);
    }
    m_io.out << QJsonDocument(row).toJson(QJsonDocument::Compact).toStdString() << "\n";
}

std::string Figure(double value) { return std::isfinite(value) ? hart::FormatFixed(value, 3) : std::string("-"); }

void Rounds::liveView(const std::string &time, bool last)
{
    // Redrawn at most five times a second, so that drawing never slows the line down.
    const auto now = Clock::now();
    // last forces the final frame to be drawn even within 200 ms of the previous one.
    if (!last && now - m_drawn < std::chrono::milliseconds(200))
        return;
    m_drawn = now;
    std::string text;
    if (m_liveLines > 0)
        text += "\x1b[" + std::to_string(m_liveLines) + "F\x1b[J";
    int lines = 0;
    auto line = [&](const std::string &s) {
        text += s + "\n";
        ++lines;
    };
    char head[300];
    std::snprintf(head, sizeof head, "%s  %s  rounds %lld  exchanges %lld  no replies %lld  refused %lld  %.2f rounds/s",
                  time.c_str(), m_port.c_str(), m_tally.rounds, m_tally.exchanges, m_tally.noReplies, m_tally.refused,
                  m_tally.rate());
    line(head);
    for (const Polled &p : m_polled) {
        const hart::PolledCommand &r = p.record;
        for (std::size_t i = 0; i < r.values.size(); ++i) {
            const hart::PolledValue &value = r.values[i];
            // Unit-code values are not shown as rows; their unit is appended to the values they
            // apply to via unitOf.
            if (value.unitCode)
                continue;
            std::string shown = value.text.empty() ? std::string("-") : value.text;
            const std::string unit = r.unitOf(value);
            if (!unit.empty() && !value.text.empty())
                shown += " " + unit;
            const hart::RunningFigures &f = p.figures[i];
            std::string row = "  " + p.prefix + "." + value.name;
            // Pads the name to column 32 with at least one space; the figures start at column 52.
            row.resize(std::max<std::size_t>(row.size() + 1, 32), ' ');
            row += shown;
            if (f.n > 0) {
                row.resize(std::max<std::size_t>(row.size() + 1, 52), ' ');
                row += "min " + Figure(f.min) + "  max " + Figure(f.max) + "  mean " + Figure(f.mean());
            }
            line(row);
        }
        line("  " + p.prefix + "  response code " + (r.code ? hart::Hex2(*r.code) : std::string("-")) + "  device status "
             + (r.status ? hart::Hex2(*r.status) : std::string("-")) + (r.reason.empty() ? "" : "  " + r.reason));
    }
    m_liveLines = lines;
    m_io.out << text << std::flush;
}

Outcome Rounds::run()
{
    // The first open is not caught here, so its LinkError reaches Watch and becomes a usage fault.
    m_link = &m_io.open(); // a port that does not open at the start is a usage fault
    m_port = m_link->Describe();
    if (m_io.trace)
        m_io.trace->Write("OPEN", m_port);
    if (m_io.output == MonitorOutput::Csv)
        header();
    // The link changes when a port that went away opens again; the runner follows it.
    hart::Link *wrapped = nullptr;
    // untilReply wraps the current link and the runner is built on it, so both must be rebuilt for
    // a new link.
    std::optional<hart::ReplyWaitLink> untilReply;
    std::optional<hart::CommandRunner> runner;
    // The deadline is only consulted when span is positive; count 0 means no round limit.
    const auto deadline = Clock::now() + m_plan.monitor.span;
    auto over = [&] {
        return stopped() || (m_plan.monitor.count > 0 && m_tally.rounds >= m_plan.monitor.count)
               || (m_plan.monitor.span.count() > 0 && Clock::now() >= deadline);
    };
    while (!over()) {
        if (!m_link) {
            // While the port is gone: wait the retry interval, then try to reopen. A failed
            // attempt marks the outcome NoReply but does not count as a round.
            Pause(m_io.retry, m_io.stop);
            if (over())
                break;
            open();
            if (!m_link) {
                note(Outcome::NoReply);
                continue;
            }
        }
        if (wrapped != m_link) {
            // The runner is reset before untilReply is emplaced again, because it refers to the
            // wrapper.
            runner.reset();
            untilReply.emplace(*m_link);
            runner.emplace(*untilReply, m_buffer, m_view);
            runner->setTarget(m_plan.target.target);
            runner->setAdoptIdentity(m_plan.target.adoptIdentity);
            runner->setTrace(m_io.trace);
            wrapped = m_link;
        }
        const std::string time = Now();
        for (Polled &p : m_polled)
            runOne(p, *runner);
        // A round counts even if the port went away during it.
        ++m_tally.rounds;
        switch (m_io.output) {
        case MonitorOutput::Csv: csvRow(time); break;
        case MonitorOutput::Json: jsonRow(time); break;
        case MonitorOutput::Live: liveView(time, false); break;
        }
        // Rows are flushed each round only when there is an interval between rounds; back-to-back
        // rounds rely on the stream's own buffering.
        if (m_io.output != MonitorOutput::Live && m_plan.monitor.interval.count() > 0)
            m_io.out.flush();
        // Cleared because the open callback can return the same Link object, so the runner is
        // still rebuilt after a reopen.
        if (!m_link)
            wrapped = nullptr;
        // No interval pause after a loss; the next pass waits the retry interval instead.
        if (!over() && m_link)
            Pause(m_plan.monitor.interval, m_io.stop);
    }
    if (m_io.output == MonitorOutput::Live && m_tally.rounds > 0)
        liveView(Now(), true);
    m_io.out.flush();
    char summary[300];
    std::snprintf(summary, sizeof summary,
                  "hart-cli monitor: %lld rounds, %lld exchanges, %lld no replies, %lld refused, port went away %lld %s, "
                  "%.2f rounds/s over %.1f s\n",
                  m_tally.rounds, m_tally.exchanges, m_tally.noReplies, m_tally.refused, m_tally.portLost,
                  m_tally.portLost == 1 ? "time" : "times", m_tally.rate(),
                  std::chrono::duration<double>(Clock::now() - m_tally.start).count());
    m_io.log << summary << std::flush;
    // Released in the reverse order of construction, before the link is closed.
    runner.reset();
    untilReply.reset();
    if (m_link)
        m_link->Close();
    return m_worst;
}

} // namespace

// The worst outcome over all rounds becomes the process's exit status through Watch.
Outcome Monitor(const Plan &plan, MonitorIo &io)
{
    Rounds rounds(plan, io);
    return rounds.run();
}

} // namespace cli
