/*
 * Runs a loop check on a HART device. It first validates the options and reads a configuration
 * snapshot, then asks for confirmation that the loop is in manual. For each set point it fixes the
 * loop current with command 40 and takes the measured current from a list, a shell command or the
 * terminal, then judges the error against the tolerance. An optional trim first sends 45 and 46
 * with the currents measured at 4 and 20 mA. Signals and failures throw Stopped out of the steps;
 * the throw is caught so that LeaveFixedCurrent runs before the report is printed and written as
 * HTML, CSV or JSON.
 */
#include "cli/loop_check.h"

#include "hart/catalogue/catalogue.h"
#include "hart/version.h"
#include "records/report_html.h"
#include "records/snapshot.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSaveFile>
#include <QThread>

#include <csignal>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace cli {

namespace cat = hart::catalogue;

namespace {

// Span of the 4-20 mA loop. Percent tolerances and error_percent_of_span are both taken against
// it, so 0.1% means 0.016 mA.
constexpr double kSpanMa = 16.0;

// Written only by the signal handler, and read by CheckStop and by the wait loop in Meter::Run.
volatile std::sig_atomic_t g_stop = 0;

// Only raises the flag; the stopping itself happens at the next CheckStop.
extern "C" void OnStopSignal(int) { g_stop = 1; }

// SIGINT and SIGTERM set a flag the check looks at between steps (without SA_RESTART, so a
// terminal prompt returns at once); the previous handlers come back when it ends.
class StopSignals {
public:
    StopSignals()
    {
        // Cleared so that a flag left by an earlier check does not stop this one before its first
        // step.
        g_stop = 0;
        struct sigaction action = {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        // sa_flags stays zero, so there is no SA_RESTART. An fgets blocked on the terminal fails
        // at once and Read turns that into status 130 via CheckStop.
        sigaction(SIGINT, &action, &m_int);
        sigaction(SIGTERM, &action, &m_term);
    }
    ~StopSignals()
    {
        // Puts back the handlers saved at construction, so whatever the process had before the
        // check is in force again.
        sigaction(SIGINT, &m_int, nullptr);
        sigaction(SIGTERM, &m_term, nullptr);
    }
    // A copy's destructor would restore the saved handlers a second time, so copying is ruled out.
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

private:
    // The handlers in place before construction, filled in by sigaction's third argument.
    struct sigaction m_int = {}, m_term = {};
};

// Stops the check: an interruption or a failure; the current is released all the same.
struct Stopped : std::runtime_error {
    // status becomes RunLoopCheck's exit status: 130 for a signal, 2 for bad or missing input, 3
    // for no reply, 1 for a refusal.
    Stopped(const std::string &why, int status) : std::runtime_error(why), status(status) {}
    int status;
};

// Called between steps, so a signal ends the check at a step boundary and the catch in
// RunLoopCheck still releases the current.
void CheckStop()
{
    if (g_stop)
        throw Stopped("interrupted by a signal", 130);
}

// Accepts an optional case-insensitive "mA" suffix with spaces around it, so " 12.5 mA " gives
// 12.5. Empty text, NaN and infinity give nullopt.
std::optional<double> ParseNumber(QString text)
{
    text = text.trimmed();
    if (text.endsWith(QLatin1String("mA"), Qt::CaseInsensitive))
        text.chop(2);
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

// Empty pieces are skipped, so "4,,20" gives {4, 20} and "" gives an empty vector rather than
// nullopt. One unreadable piece fails the whole list.
std::optional<std::vector<double>> ParseList(const QString &text)
{
    std::vector<double> values;
    for (const QString &word : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto value = ParseNumber(word);
        if (!value)
            return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

// Where the measured current comes from.
class Meter {
public:
    Meter(const RecordOptions &options, std::ostream &err) : m_options(options), m_err(err)
    {
        // RunLoopCheck has already checked that --measured parses with one value per point before
        // a Meter is built, which this dereference relies on.
        if (!options.measured.isEmpty())
            m_list = *ParseList(options.measured);
    }

    // Sources in order of precedence: the --measured list, consumed in order; the --measured-by
    // command; otherwise a prompt on err and a line read from stdin.
    double Read(double setpoint)
    {
        if (!m_options.measured.isEmpty()) {
            // Trim mode also calls Read, so this guard catches more reads than list entries.
            if (m_next >= m_list.size())
                throw Stopped("--measured gives fewer values than there are points", 2);
            return m_list[m_next++];
        }
        if (!m_options.measuredBy.isEmpty())
            return Run(setpoint);
        char prompt[96];
        std::snprintf(prompt, sizeof prompt, "Measured loop current at the %.3f mA set point, in mA: ", setpoint);
        m_err << prompt;
        m_err.flush();
        char line[128] = {};
        // fgets fails on end of input and, with no SA_RESTART, on a signal. CheckStop goes first
        // so that Ctrl-C reports as an interruption (130) rather than as missing input (2).
        if (!std::fgets(line, sizeof line, stdin)) {
            CheckStop();
            throw Stopped("no measured current given on the terminal", 2);
        }
        // A signal may have arrived while the line was being typed; the stop takes precedence over
        // the value.
        CheckStop();
        const auto value = ParseNumber(QString::fromLocal8Bit(line));
        if (!value)
            throw Stopped(std::string("'") + line + "' is not a current in mA", 2);
        return *value;
    }

private:
    // Waits settleMs in 50 ms slices, checking for a stop between slices, then runs the command
    // through /bin/sh -c.
    double Run(double setpoint)
    {
        for (int waited = 0; waited < m_options.settleMs; waited += 50) {
            CheckStop();
            QThread::msleep(50);
        }
        QProcess process;
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), m_options.measuredBy});
        // At most 300 waits of 100 ms, which is the 30 s limit. A signal or the process ending
        // breaks out early.
        for (int i = 0; i < 300 && !process.waitForFinished(100); ++i)
            if (g_stop || process.state() == QProcess::NotRunning)
                break;
        // Reached on timeout or on a signal. The process is killed either way, and CheckStop makes
        // the signal case report 130 instead of the timeout message.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(1000);
            CheckStop();
            throw Stopped("--measured-by: the command did not finish within 30 s", 2);
        }
        CheckStop();
        // Only the last line of stdout counts, so a command may print progress first:
        // "settling\n4.002 mA" gives 4.002.
        const QStringList lines = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
        const auto value = ParseNumber(lines.last());
        // A crash, a nonzero exit code or an unreadable last line each stop the check with status
        // 2.
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !value)
            throw Stopped("--measured-by: no current in mA from the command at the " + std::to_string(setpoint)
                              + " mA set point (it printed '" + lines.last().toStdString() + "')",
                          2);
        return *value;
    }

    // A reference: the Meter must not outlive the options, and it lives only inside RunLoopCheck's
    // block.
    const RecordOptions &m_options;
    std::ostream &m_err;
    std::vector<double> m_list;
    // Index of the next --measured value to hand out.
    std::size_t m_next = 0;
};

// Sends command 40/45/46 with one current; the answer's current.
double SendCurrent(Channel &channel, int number, double current, int revision)
{
    // Returns the current the device reports back: the first decoded reply field, or the requested
    // current if the reply decodes to no fields. No reply stops with 3, a refusal with 1.
    CheckStop();
    const cat::Command &command = *cat::FindCommand(number);
    // The float value goes into the request's first field as text; the same text appears in the
    // refusal message.
    const std::string text = cat::ShortestFloat(float(current));
    const std::string name(command.request[0].name);
    const cat::Given given{name, text};
    const auto answer = channel.Ask(number, cat::EncodeRequest(command, {&given, 1}, revision), 2);
    if (!answer)
        throw Stopped("no reply to command " + std::to_string(number), 3);
    if (answer->Refused())
        throw Stopped("command " + std::to_string(number) + " with " + text + " mA refused with response code "
                          + std::to_string(answer->code),
                      1);
    const auto fields = cat::DecodeReply(command, answer->data, revision);
    return fields.empty() ? current : std::strtod(fields[0].value.c_str(), nullptr);
}

// Command 40 with 0: tried up to five times; true when the device confirmed.
bool LeaveFixedCurrent(Channel &channel, int revision, std::string &why)
{
    // Encoded once, outside the retry loop. There is no CheckStop here, so the current is released
    // even after a signal.
    const cat::Given given{"loop_current", "0"};
    const auto data = cat::EncodeRequest(*cat::FindCommand(40), {&given, 1}, revision);
    for (int attempt = 0; attempt < 5; ++attempt) {
        try {
            const auto answer = channel.Ask(40, data, 1);
            if (answer && !answer->Refused())
                return true;
            why = answer ? "command 40 with 0 refused with response code " + std::to_string(answer->code)
                         : "no reply to command 40 with 0";
        } catch (const std::exception &error) {
            why = error.what();
        }
    }
    return false;
}

// A bare number or a "%" suffix is percent of span: "0.1%" gives 0.1*16/100 = 0.016 mA, while
// "0.02mA" gives 0.02. Negative, non-finite or unreadable text clears ok, and the caller must
// check ok before using the value.
double ToleranceMa(const QString &text, bool &ok)
{
    QString t = text.trimmed();
    ok = false;
    double factor = kSpanMa / 100.0;
    if (t.endsWith(QLatin1Char('%')))
        t.chop(1);
    else if (t.endsWith(QLatin1String("mA"), Qt::CaseInsensitive)) {
        t.chop(2);
        factor = 1.0;
    }
    const double value = t.trimmed().toDouble(&ok);
    ok = ok && value >= 0 && std::isfinite(value);
    return value * factor;
}

QJsonObject Point(double setpoint, double readback, double measured, double toleranceMa)
{
    // Example: set point 12, measured 12.02 gives an error of 0.02 mA, which is 0.125% of span.
    // The readback is recorded but plays no part in pass.
    const double error = measured - setpoint;
    return QJsonObject{{"setpoint_ma", setpoint},
                       {"readback_ma", readback},
                       {"measured_ma", measured},
                       {"error_ma", error},
                       {"error_percent_of_span", error / kSpanMa * 100.0},
                       {"pass", std::fabs(error) <= toleranceMa + 1e-9}};
}

bool WriteFile(const QString &file, const QByteArray &bytes, std::ostream &err)
{
    // QSaveFile writes to a temporary and commit moves it into place, so a failed or short write
    // leaves any existing file as it was.
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit())
        return true;
    err << "hart-cli: loop-check: cannot write " << file.toStdString() << ": " << out.errorString().toStdString() << "\n";
    return false;
}

void PrintPoints(const QJsonArray &points, std::ostream &out)
{
    // Fixed-width columns matching the printf format below; failures print in capitals so they
    // stand out.
    out << "  set point mA  readback mA  measured mA  error mA  error % span  result\n";
    for (const QJsonValue &item : points) {
        const QJsonObject p = item.toObject();
        char line[160];
        std::snprintf(line, sizeof line, "  %12.3f  %11.3f  %11.4f  %+8.4f  %+12.3f  %s\n", p["setpoint_ma"].toDouble(),
                      p["readback_ma"].toDouble(), p["measured_ma"].toDouble(), p["error_ma"].toDouble(),
                      p["error_percent_of_span"].toDouble(), p["pass"].toBool() ? "pass" : "FAIL");
        out << line;
    }
}

} // namespace

int RunLoopCheck(const RecordOptions &options, const Plan &plan, Channel &channel, std::ostream &out, std::ostream &err)
{
    // Every argument check below returns 2 before the device is touched.
    const auto points = ParseList(options.points);
    if (!points || points->empty()) {
        err << "hart-cli: loop-check: --points '" << options.points.toStdString() << "' is not a list of currents in mA\n";
        return 2;
    }
    // Set points are limited to 3.6-21 mA.
    for (const double p : *points)
        if (p < 3.6 || p > 21.0) {
            err << "hart-cli: loop-check: set point " << p << " mA lies outside 3.6-21 mA\n";
            return 2;
        }
    bool ok = false;
    const double toleranceMa = ToleranceMa(options.tolerance, ok);
    if (!ok) {
        err << "hart-cli: loop-check: --tolerance '" << options.tolerance.toStdString()
            << "' is neither a percent of span (0.1%) nor a current (0.02mA)\n";
        return 2;
    }
    if (!options.measured.isEmpty()) {
        const auto list = ParseList(options.measured);
        if (!list || list->size() != points->size()) {
            err << "hart-cli: loop-check: --measured needs one current in mA for each of the " << points->size() << " points\n";
            return 2;
        }
        // Trim needs fresh measurements at 4 and 20 mA taken during the run, which a fixed list
        // cannot give.
        if (options.trim) {
            err << "hart-cli: loop-check: --trim measures at 4 and 20 mA as it goes: use --measured-by or the terminal\n";
            return 2;
        }
    }
    // The extension checked here also chooses the report format when writing.
    for (const QString &file : options.reports)
        if (!file.endsWith(QLatin1String(".html")) && !file.endsWith(QLatin1String(".csv")) && !file.endsWith(QLatin1String(".json"))) {
            err << "hart-cli: loop-check: --report " << file.toStdString() << ": name a .html, .csv or .json file\n";
            return 2;
        }
    QJsonObject asFound;
    // The as-found file must be an earlier JSON report from this tool, recognised by its kind. An
    // unreadable file gives an empty document and fails the same test.
    if (!options.asFound.isEmpty()) {
        QFile in(options.asFound);
        const QJsonDocument document = in.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(in.readAll()) : QJsonDocument();
        if (document.object().value("kind").toString() != QLatin1String("hart-cli loop check")) {
            err << "hart-cli: loop-check: --as-found " << options.asFound.toStdString()
                << " is not a loop-check report in JSON (--report FILE.json)\n";
            return 2;
        }
        asFound = document.object();
    }

    std::string error;
    // The snapshot is read before confirmation. Its revision is used for every request and reply
    // encoded afterwards.
    const auto snapshot = records::ReadSnapshot(records::TakeSnapshot(channel, plan.port), error);
    const int revision = snapshot->revision;
    QJsonObject configuration;
    // Keys are command.field; fields missing from the snapshot are left out, and a unit is
    // appended after a space when present.
    for (const char *key : {"13.tag", "20.long_tag", "13.descriptor", "15.range_unit", "15.lower_range", "15.upper_range",
                            "15.transfer_function", "15.damping", "16.final_assembly"})
        if (const SnapshotField *field = snapshot->Find(key))
            configuration.insert(QString::fromStdString(field->name),
                                 QString::fromStdString(field->unit.empty() ? field->Text() : field->Text() + " " + field->unit));

    // --yes skips the prompt. Declining returns 2 before any current is fixed.
    if (!options.yes && !ConfirmLoopInManual(err)) {
        err << "hart-cli: loop-check: not confirmed; the loop current was not touched.\n";
        return 2;
    }

    // phase is "check" for a plain run, and "as left" when trimming or when an as-found report was
    // given.
    QJsonObject report{{"format", 1},
                       {"kind", "hart-cli loop check"},
                       {"tool", QStringLiteral("hart-cli %1").arg(QLatin1String(hart::kVersion))},
                       {"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                       {"port", plan.port},
                       {"identity", snapshot->document.value("identity")},
                       {"configuration", configuration},
                       {"tolerance", QJsonObject{{"text", options.tolerance}, {"ma", toleranceMa}}},
                       {"phase", asFound.isEmpty() ? (options.trim ? "as left" : "check") : "as left"}};
    if (!asFound.isEmpty())
        report.insert("as_found", QJsonObject{{"time", asFound.value("time")},
                                              {"points", asFound.value("points")},
                                              {"verdict", asFound.value("verdict")}});

    QJsonArray done;
    int status = 0;
    std::string stopped;
    {
        // The signal handlers are in force only inside this block, and the current is released
        // before they are restored.
        const StopSignals stopSignals;
        Meter meter(options, err);
        try {
            if (options.trim) {
                QJsonObject trim;
                // At 4 mA and then at 20 mA: fix the current with 40, measure the loop, and send
                // the measured value with 45 or 46 respectively.
                for (const auto &[setpoint, number] : {std::pair{4.0, 45}, std::pair{20.0, 46}}) {
                    SendCurrent(channel, 40, setpoint, revision);
                    const double measured = meter.Read(setpoint);
                    SendCurrent(channel, number, measured, revision);
                    trim.insert(setpoint == 4.0 ? "measured_at_4ma" : "measured_at_20ma", measured);
                    out << "trim: command " << number << " with " << measured << " mA measured at " << setpoint << " mA\n";
                }
                report.insert("trim", trim);
            }
            // Points are appended only once measured, so an interrupted run reports the points
            // completed so far.
            for (const double setpoint : *points) {
                const double readback = SendCurrent(channel, 40, setpoint, revision);
                const double measured = meter.Read(setpoint);
                done.append(Point(setpoint, readback, measured, toleranceMa));
            }
        } catch (const Stopped &why) {
            stopped = why.what();
            status = why.status;
        } catch (const std::exception &why) {
            stopped = why.what();
            status = 3;
        }
        std::string why;
        // Runs after success, stop or error alike. If it fails, status is overwritten with 4.
        const bool left = LeaveFixedCurrent(channel, revision, why);
        report.insert("left_fixed_current_mode", left);
        if (!left) {
            err << "\n*** hart-cli: WARNING: COULD NOT LEAVE FIXED-CURRENT MODE (" << why << ").\n"
                << "*** THE TRANSMITTER MAY STILL HOLD A FIXED LOOP CURRENT. Send command 40 with 0, or reset it (42).\n";
            status = 4;
        }
    }
    // An empty point list never passes; with a non-empty --points list it can only be empty when
    // the run stopped.
    bool all = !done.isEmpty();
    for (const QJsonValue &p : done)
        all = all && p.toObject().value("pass").toBool();
    // A stop gives "interrupted" for status 130 and "error" otherwise, whatever the points showed.
    const QString verdict = !stopped.empty() ? (status == 130 ? QStringLiteral("interrupted") : QStringLiteral("error"))
                            : all           ? QStringLiteral("pass")
                                            : QStringLiteral("fail");
    report.insert("points", done);
    report.insert("verdict", verdict);
    if (!stopped.empty())
        report.insert("stopped", QString::fromStdString(stopped));
    // A fail verdict sets 1 only when nothing set a status before, so a 4 or a stop status is
    // kept.
    if (status == 0 && verdict == QLatin1String("fail"))
        status = 1;

    PrintPoints(done, out);
    out << "Tolerance " << options.tolerance.toStdString() << " (" << toleranceMa << " mA): "
        << verdict.toUpper().toStdString() << "\n";
    out << (report.value("left_fixed_current_mode").toBool() ? "Left fixed-current mode (command 40 with 0): confirmed by the device.\n"
                                                             : "Fixed-current mode NOT left.\n");
    if (!stopped.empty())
        err << "hart-cli: loop-check stopped: " << stopped << "\n";
    for (const QString &file : options.reports) {
        const QByteArray bytes = file.endsWith(QLatin1String(".html"))  ? records::LoopReportHtml(report).toUtf8()
                                 : file.endsWith(QLatin1String(".csv")) ? records::LoopReportCsv(report).toUtf8()
                                                                        : QJsonDocument(report).toJson();
        // A write failure sets 2 only if the status is still 0; the remaining reports are still
        // written.
        if (!WriteFile(file, bytes, err) && status == 0)
            status = 2;
    }
    return status;
}

} // namespace cli
