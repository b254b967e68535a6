// hart-cli monitor: its options, the rows it makes of scripted replies, and the program against
// the simulated device (CSV, JSON, no replies, a port that goes away, Ctrl-C and SIGTERM).
#include "fakes.h"
#include "sim_process.h"

#include "cli/monitor.h"
#include "cli/plan.h"
#include "hart/engine/polling.h"
#include "pages/layout.h"

#include <QtTest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <csignal>
#include <sstream>
#include <thread>

using testing::Bytes;
using testing::FakeLink;
using testing::ParseHex;

namespace {

// ReadCommandLine takes the whole argument list with the program name first, so "hart-cli" is put
// in front of the test's arguments.
cli::CommandLine Read(const QStringList &arguments) { return cli::ReadCommandLine(QStringList{"hart-cli"} + arguments); }

// A reply to a long-frame request from the simulator's address: preambles, 86, address,
// command, byte count, data, checksum.
Bytes LongReply(hart::Byte command, std::string_view data)
{
    // Fixed head of every scripted reply; `data` must start with the two status bytes (response
    // code, device status), since the rows below read those as the first two data bytes.
    Bytes frame = ParseHex("FF FF FF FF FF 86 A6 7C 03 14 39");
    frame.push_back(command);
    return testing::WithCountAndChecksum(std::move(frame), data);
}

// The scripted link, whose waits take their time as a port's do.
class PacedLink final : public hart::Link {
public:
    // Every call but Wait goes straight to the FakeLink, so the scripted receptions and their
    // order are the fake's alone.
    void Open(int portNumber) override { fake.Open(portNumber); }
    void Close() override { fake.Close(); }
    bool Active() const override { return fake.Active(); }
    void SetRTS(bool on) override { fake.SetRTS(on); }
    void WriteBuf(std::span<const hart::Byte> bytes) override { fake.WriteBuf(bytes); }
    // Sleeps the real duration before handing the wait to the fake, so the monitor's clock, its
    // timestamps and its intervals pass as they would on a real port while the fake still sees the
    // same wait.
    void Wait(std::chrono::milliseconds duration) override
    {
        std::this_thread::sleep_for(duration);
        fake.Wait(duration);
    }
    int ReadBufUsed() override { return fake.ReadBufUsed(); }
    void ReadBuf(std::span<hart::Byte> bytes) override { fake.ReadBuf(bytes); }

    // Public so a test can Script receptions on it before handing the link to the monitor.
    FakeLink fake;
};

// The tests that start real processes need both programs and skip when either variable is empty.
bool HaveProgram() { return !qEnvironmentVariableIsEmpty("HART_CLI") && !qEnvironmentVariableIsEmpty("HART_SIM"); }

// hart-cli with `arguments`, ended by `signal` once it has printed `linesFirst` lines (0: runs
// to its end). Waits at most 30 s.
struct Program {
    // Stays -1 when the program does not start within 5 s, does not end before the deadline, or
    // ends by a crash rather than a normal exit.
    int status = -1;
    // Whole lines of standard output; a last line without a newline is kept and followed by the
    // marker "<no newline at the end>".
    QStringList lines;
    QString err;
};

// With linesFirst above 0, reads standard output in 100 ms polls until that many newlines have
// arrived, the deadline passes or the program exits, then sends `signal`; more lines may still
// come before it ends, so callers check at least, not exactly, linesFirst lines.
Program RunCli(const QStringList &arguments, int linesFirst = 0, int signal = SIGINT)
{
    Program result;
    QProcess process;
    process.start(qEnvironmentVariable("HART_CLI"), arguments);
    // A program that never starts gives status -1 and no lines.
    if (!process.waitForStarted(5000))
        return result;
    QByteArray out;
    // One 30 s budget for reading the first lines and for the finish together.
    QDeadlineTimer deadline(30000);
    if (linesFirst > 0) {
        while (out.count('\n') < linesFirst && !deadline.hasExpired() && process.state() == QProcess::Running) {
            process.waitForReadyRead(100);
            out += process.readAllStandardOutput();
        }
        ::kill(pid_t(process.processId()), signal);
    }
    // Waits only for what is left of the 30 s; on timeout the program is killed and the result
    // keeps status -1.
    if (!process.waitForFinished(int(deadline.remainingTime()))) {
        process.kill();
        process.waitForFinished(2000);
        return result;
    }
    out += process.readAllStandardOutput();
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    const QString text = QString::fromUtf8(out);
    // Splitting "a\nb\n" gives ["a", "b", ""]; the empty last entry is dropped, and empty output
    // ends with no lines at all.
    result.lines = text.split('\n');
    if (result.lines.last().isEmpty())
        result.lines.removeLast();
    else
        result.lines << QStringLiteral("<no newline at the end>");
    // Standard error is read after the end, where the monitor's closing summary is written.
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Header for monitoring 3 then 2: the time, command 3's three values, command 2's two values, each
// command followed by response_code, device_status and reason, 12 columns in all.
const QString kHeader32 = "time,cmd3.loop_current,cmd3.pv_unit,cmd3.pv,cmd3.response_code,cmd3.device_status,cmd3.reason,"
                          "cmd2.loop_current,cmd2.percent_of_range,cmd2.response_code,cmd2.device_status,cmd2.reason";

} // namespace

class TestMonitor : public QObject {
    Q_OBJECT
private slots:
    void options_data();
    void options();
    void valueNames_data();
    void valueNames();
    void rowsOfReplies_data();
    void rowsOfReplies();
    void slotsOfDeviceVariables_data();
    void slotsOfDeviceVariables();
    void csvAgainstSimulator();
    void jsonAgainstSimulator();
    void valuesFollowTheRamp();
    void noReplyRows();
    void signalsEndCleanly_data();
    void signalsEndCleanly();
    void portThatGoesAway();
};

// An empty message means the line must be accepted; otherwise it is the exact error text
// ReadCommandLine gives.
void TestMonitor::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message"); // "" when the line is good

    QTest::addRow("defaults") << QStringList{"monitor", "3"} << "";
    QTest::addRow("everything") << QStringList{"monitor", "--interval", "0", "--count", "5", "--csv", "3", "1"} << "";
    QTest::addRow("for seconds") << QStringList{"monitor", "--for", "1.5", "--json", "3"} << "";
    QTest::addRow("no command") << QStringList{"monitor", "--count", "2"}
                                << "hart-cli: monitor: no command given (hart-cli --help lists them)";
    QTest::addRow("bad interval") << QStringList{"monitor", "--interval", "-1", "3"}
                                  << "hart-cli: --interval: '-1' is not a time of 0-86400000 ms";
    QTest::addRow("zero rounds") << QStringList{"monitor", "--count", "0", "3"}
                                 << "hart-cli: --count: '0' is not a number of rounds from 1";
    QTest::addRow("no time") << QStringList{"monitor", "--for", "0", "3"}
                             << "hart-cli: --for: '0' is not a number of seconds above 0";
    QTest::addRow("count and for") << QStringList{"monitor", "--count", "2", "--for", "2", "3"}
                                   << "hart-cli: --count and --for exclude each other";
    QTest::addRow("csv and json") << QStringList{"monitor", "--csv", "--json", "3"}
                                  << "hart-cli: --csv and --json exclude each other";
    QTest::addRow("a fixed wait") << QStringList{"monitor", "--wait", "100", "3"}
                                  << "hart-cli: monitor ends every exchange once its reply is whole; --wait does not apply";
    QTest::addRow("scan") << QStringList{"monitor", "scan"} << "hart-cli: monitor repeats commands; scan is not one";
    // Monitor's options without the monitor word fail rather than being ignored.
    QTest::addRow("monitor's option alone") << QStringList{"--interval", "5", "3"} << "hart-cli: --interval belongs to monitor";
}

// Every accepted monitor line turns on untilReply as well as monitor, matching the rule that
// monitor ends each exchange once its reply is whole.
void TestMonitor::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const auto line = Read(arguments);
    if (message.isEmpty()) {
        QVERIFY2(line.action == cli::CommandLine::Action::Run, qPrintable(line.text));
        QVERIFY(line.options.monitor.on);
        QVERIFY(line.options.untilReply);
    } else {
        QVERIFY(line.action == cli::CommandLine::Action::Fail);
        QCOMPARE(line.text, message);
    }
}

void TestMonitor::valueNames_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QStringList>("names");
    // The catalogue's field names where a row shows one whole field, else from the row's label.
    QTest::addRow("3") << 3 << QStringList{"loop_current", "pv_unit", "pv"};
    QTest::addRow("15") << 15 << QStringList{"alarm_selection", "transfer_function", "range_unit", "upper_range",
                                             "lower_range", "damping", "write_protect"};
    QTest::addRow("12: a message over four rows") << 12 << QStringList{"message", "message_2", "message_3", "message_4"};
    QTest::addRow("13: the date byte by byte") << 13 << QStringList{"tag", "descriptor", "descriptor_2", "year", "month", "day"};
    QTest::addRow("0: the composed long address") << 0 << QStringList{"long_address_1", "long_address_2", "long_address_3",
                                                                       "long_address_4", "long_address_5"};
}

void TestMonitor::valueNames()
{
    QFETCH(int, command);
    QFETCH(QStringList, names);
    // Builds the polled record from the page layout's group for the command; the names are its
    // values in order, as they become CSV columns and JSON keys.
    const hart::PolledCommand record(*pages::FindGroup(command)->command);
    QStringList got;
    for (const hart::PolledValue &value : record.values)
        got << QString::fromStdString(value.name);
    QCOMPARE(got, names);
}

// `row` is every column after the time, for one command 3 round.
void TestMonitor::rowsOfReplies_data()
{
    QTest::addColumn<Bytes>("reception");
    QTest::addColumn<QString>("row"); // after the time
    QTest::addColumn<int>("outcome");

    // The status bytes are 00 00 and the rest is loop current 41 40 00 00, unit 0C and PV 41 A0 00
    // 00, shown in the row as 12.000, kPa, 20.000.
    const Bytes good = LongReply(3, "00 00 41 40 00 00 0C 41 A0 00 00");
    QTest::addRow("answered") << good << "12.000,kPa,20.000,00,00," << int(cli::Outcome::Answered);
    QTest::addRow("warning and status bits") << LongReply(3, "08 50 41 40 00 00 0C 41 A0 00 00")
                                             << "12.000,kPa,20.000,08,50," << int(cli::Outcome::Answered);
    // A unit code with no symbol is printed as its two hex digits.
    QTest::addRow("unit without a symbol") << LongReply(3, "00 00 41 40 00 00 FA 41 A0 00 00") << "12.000,FA,20.000,00,00,"
                                           << int(cli::Outcome::Answered);
    // Bytes before the preambles must be skipped, not taken as a broken reply.
    Bytes noisy = ParseHex("00 12 FE");
    noisy.insert(noisy.end(), good.begin(), good.end());
    QTest::addRow("noise first") << noisy << "12.000,kPa,20.000,00,00," << int(cli::Outcome::Answered);
    // With no reply the value and status cells stay empty and only the reason is filled.
    QTest::addRow("silence") << Bytes{} << ",,,,,no reply" << int(cli::Outcome::NoReply);
    Bytes cut = good;
    // Dropping the last three bytes removes two data bytes and the checksum.
    cut.resize(cut.size() - 3);
    QTest::addRow("cut short") << cut << ",,,,,reply cut short or wrong checksum" << int(cli::Outcome::NoReply);
    Bytes wrong = good;
    wrong.back() ^= 0x01;
    QTest::addRow("wrong checksum") << wrong << ",,,,,reply cut short or wrong checksum" << int(cli::Outcome::NoReply);
    // A reply of only the two status bytes with response code 20 gives empty values, the status
    // columns and outcome DeviceError.
    QTest::addRow("busy") << LongReply(3, "20 00") << ",,,20,00,refused: busy" << int(cli::Outcome::DeviceError);
    // The reason holds a comma, so the CSV cell is quoted.
    QTest::addRow("communication errors, quoted") << LongReply(3, "98 00")
                                                  << ",,,98,00,\"refused: communication error: framing error, longitudinal parity error\""
                                         << int(cli::Outcome::DeviceError);
}

// Two rounds with no interval: the first takes the scripted reception, the second is always
// answered, yet Monitor must still return the first round's outcome.
void TestMonitor::rowsOfReplies()
{
    QFETCH(Bytes, reception);
    QFETCH(QString, row);
    QFETCH(int, outcome);
    const auto line = Read({"monitor", "--interval", "0", "--count", "2", "3"});
    QVERIFY2(line.action == cli::CommandLine::Action::Run, qPrintable(line.text));
    PacedLink link;
    link.fake.Script(reception);
    link.fake.Script(LongReply(3, "00 00 41 40 00 00 0C 41 A0 00 00")); // the second round is answered
    std::ostringstream out, log;
    cli::MonitorIo io(out, log);
    // The monitor opens the paced fake instead of a port.
    io.open = [&link]() -> hart::Link & { return link; };
    QCOMPARE(int(cli::Monitor(line.options, io)), outcome);
    const QStringList lines = QString::fromStdString(out.str()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], "time,cmd3.loop_current,cmd3.pv_unit,cmd3.pv,cmd3.response_code,cmd3.device_status,cmd3.reason");
    QVERIFY2(QDateTime::fromString(lines[1].section(',', 0, 0), Qt::ISODateWithMs).isValid(), qPrintable(lines[1]));
    QCOMPARE(lines[1].section(',', 1), row);
    QCOMPARE(lines[2].section(',', 1), QString("12.000,kPa,20.000,00,00,"));
    // The summary on the log stream counts 2 rounds of one command each, whatever the first reply
    // was.
    QVERIFY2(QString::fromStdString(log.str()).startsWith("hart-cli monitor: 2 rounds, 2 exchanges"), log.str().c_str());
}

// `data` leaves out the response code and device status; `found` is value, unit code and status as
// numbers.
void TestMonitor::slotsOfDeviceVariables_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("data");  // reply data bytes after the two status bytes
    QTest::addColumn<int>("variable");
    QTest::addColumn<QString>("found"); // "value unit status", "" for none

    // Command 9 (HART 7): extended status, then code, class, unit, value, status per slot and
    // the time stamp. PV 21.77 kPa in slot 0, loop current 16 mA in slot 1, percent 75 % in slot 2.
    const QString nine = "00 F6 40 0C 41 AE 28 F6 C0 F5 00 27 41 80 00 00 C0 F4 00 39 42 96 00 00 C0 00 00 00 00";
    // Slot 0 holds code F6 (246), class 40, unit 0C (12), value 41 AE 28 F6 and status C0 (192).
    QTest::addRow("9 PV") << 9 << nine << 246 << "21.77 12 192";
    QTest::addRow("9 current, second slot") << 9 << nine << 245 << "16 39 192";
    QTest::addRow("9 percent, third slot") << 9 << nine << 244 << "75 57 192";
    QTest::addRow("9 not asked for") << 9 << nine << 247 << "";
    // A slot whose value is cut short must not be found, rather than giving a partial value.
    QTest::addRow("9 slot cut in its value") << 9 << "00 F6 40 0C 41 AE" << 246 << "";
    QTest::addRow("9 reply ends before the slot") << 9 << "00 F6 40 0C 41 AE 28 F6 C0" << 245 << "";
    QTest::addRow("9 extended status only") << 9 << "00" << 246 << "";
    // Command 33: code, unit, value per slot, no status.
    QTest::addRow("33 second slot") << 33 << "00 0C 41 AE 28 F6 F5 27 41 80 00 00" << 245 << "16 39 -";
}

void TestMonitor::slotsOfDeviceVariables()
{
    QFETCH(int, command);
    QFETCH(QString, data);
    QFETCH(int, variable);
    QFETCH(QString, found);
    const hart::catalogue::Command *described = hart::catalogue::FindCommand(command);
    QVERIFY(described);
    const QByteArray bytes = QByteArray::fromHex(data.toLatin1());
    // Decoded for revision 7 so command 9's extended status and time stamp apply.
    const auto fields = hart::catalogue::DecodeReply(
        *described, std::span(reinterpret_cast<const hart::Byte *>(bytes.constData()), std::size_t(bytes.size())), 7);
    // Looks for the slot whose code equals `variable`; no such slot leaves the text empty.
    const auto slot = hart::FindSlot(fields, variable);
    QString text;
    if (slot)
        text = QString("%1 %2 %3").arg(slot->value).arg(int(*slot->unit)).arg(slot->status ? QString::number(*slot->status) : QString("-"));
    QCOMPARE(text, found);
}

void TestMonitor::csvAgainstSimulator()
{
    if (!HaveProgram())
        QSKIP("hart-cli or hart-sim is not available");
    testing::SimProcess sim({"--turnaround", "0"});
    // 50 rounds of commands 3 and 2 with no interval between them.
    const Program run = RunCli({"--port", sim.path(), "monitor", "--interval", "0", "--count", "50", "--csv", "3", "2"});
    QCOMPARE(run.status, 0);
    // The header plus one row per round.
    QCOMPARE(run.lines.size(), 51);
    QCOMPARE(run.lines[0], kHeader32);
    QDateTime previous;
    for (const QString &line : run.lines.mid(1)) {
        const QStringList f = line.split(',');
        QCOMPARE(f.size(), 12);
        const QDateTime time = QDateTime::fromString(f[0], Qt::ISODateWithMs);
        // Times must never go backwards from one row to the next.
        QVERIFY2(time.isValid() && (previous.isNull() || time >= previous), qPrintable(line));
        previous = time;
        bool ok = false;
        QVERIFY(f[1].toDouble(&ok) > 4 && ok);
        QCOMPARE(f[2], QString("kPa"));
        const double pv = f[3].toDouble(&ok);
        QVERIFY2(ok && pv >= 15 && pv <= 25, qPrintable(line)); // the simulator's slow sine
        // Both commands' response code and device status are 00 and their reason cells empty.
        QCOMPARE(f.mid(4, 3), (QStringList{"00", "00", ""}));
        QCOMPARE(f.mid(9, 3), (QStringList{"00", "00", ""}));
    }
    // 100 exchanges are 50 rounds times two commands.
    QVERIFY2(run.err.startsWith("hart-cli monitor: 50 rounds, 100 exchanges, 0 no replies, 0 refused"), qPrintable(run.err));
}

void TestMonitor::jsonAgainstSimulator()
{
    if (!HaveProgram())
        QSKIP("hart-cli or hart-sim is not available");
    testing::SimProcess sim({"--turnaround", "0", "--pv", "20"});
    // JSON has no header line: one object per round, each command under "cmd" plus its number.
    const Program run = RunCli({"--port", sim.path(), "monitor", "--interval", "10", "--count", "3", "--json", "3", "1"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.lines.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject round = QJsonDocument::fromJson(run.lines[i].toUtf8()).object();
        QCOMPARE(round["round"].toInt(), i + 1);
        QVERIFY(QDateTime::fromString(round["time"].toString(), Qt::ISODateWithMs).isValid());
        const QJsonObject c3 = round["cmd3"].toObject();
        QCOMPARE(c3["command"].toInt(), 3);
        QCOMPARE(c3["response_code"].toInt(), 0);
        // An answered command has a null reason rather than an empty string.
        QVERIFY(c3["reason"].isNull());
        QCOMPARE(c3["values"].toObject()["pv"].toDouble(), 20.0);
        QCOMPARE(c3["values"].toObject()["pv_unit"].toString(), QString("kPa"));
        QCOMPARE(round["cmd1"].toObject()["values"].toObject()["pv"].toDouble(), 20.0);
    }
}

void TestMonitor::valuesFollowTheRamp()
{
    if (!HaveProgram())
        QSKIP("hart-cli or hart-sim is not available");
    // The pressure rises from the lower to the upper range value over 30 s, from the start.
    testing::SimProcess sim({"--turnaround", "0", "--pv-profile", "ramp:30"});
    // 20 rounds 50 ms apart span about one second of the 30 s ramp, short of its end, so each PV
    // must be higher than the one before.
    const Program run = RunCli({"--port", sim.path(), "monitor", "--interval", "50", "--count", "20", "--csv", "3", "2"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.lines.size(), 21);
    double first = 0, last = 0;
    for (qsizetype i = 1; i < run.lines.size(); ++i) {
        const QStringList f = run.lines[i].split(',');
        // Per kHeader32, columns 7 and 8 are command 2's loop current and percent of range.
        const double pv = f[3].toDouble(), current = f[7].toDouble(), percent = f[8].toDouble();
        if (i == 1)
            first = pv;
        else
            QVERIFY2(pv > last, qPrintable(run.lines[i])); // every round higher
        last = pv;
        // Command 2's current and percent of range come from one reading.
        QVERIFY2(std::abs(current - (4 + 16 * percent / 100)) < 0.002, qPrintable(run.lines[i]));
    }
    QVERIFY(last > first);
}

void TestMonitor::noReplyRows()
{
    if (!HaveProgram())
        QSKIP("hart-cli or hart-sim is not available");
    // The simulator receives but never answers.
    testing::SimProcess sim({"--no-answer"});
    const Program run = RunCli({"--port", sim.path(), "monitor", "--interval", "0", "--count", "2", "--csv", "3", "2"});
    // Exit status 3 when exchanges went unanswered; 2 rounds of 2 commands give the 4 no replies.
    QCOMPARE(run.status, 3);
    QCOMPARE(run.lines.size(), 3);
    for (const QString &line : run.lines.mid(1))
        QCOMPARE(line.section(',', 1), QString(",,,,,no reply,,,,,no reply"));
    QVERIFY2(run.err.contains("2 rounds, 4 exchanges, 4 no replies"), qPrintable(run.err));
}

void TestMonitor::signalsEndCleanly_data()
{
    QTest::addColumn<int>("signal");
    QTest::addRow("Ctrl-C") << SIGINT;
    QTest::addRow("SIGTERM") << SIGTERM;
}

// With no count or time the monitor runs until the signal, sent after 4 lines; it must then exit
// with status 0 rather than die by the signal.
void TestMonitor::signalsEndCleanly()
{
    QFETCH(int, signal);
    if (!HaveProgram())
        QSKIP("hart-cli or hart-sim is not available");
    testing::SimProcess sim({"--turnaround", "0"});
    // Standard output is a pipe: the rows are written in blocks, and the last one is whole.
    const Program run = RunCli({"--port", sim.path(), "monitor", "--interval", "20", "--csv", "3"}, 4, signal);
    QCOMPARE(run.status, 0);
    // At least four, since rows may still be written between the signal and the exit.
    QVERIFY(run.lines.size() >= 4);
    QCOMPARE(run.lines[0], QString("time,cmd3.loop_current,cmd3.pv_unit,cmd3.pv,cmd3.response_code,cmd3.device_status,cmd3.reason"));
    for (const QString &line : run.lines.mid(1))
        QVERIFY2(line.endsWith(",00,00,"), qPrintable(line));
    // One command per round, so rounds and exchanges both equal the rows written.
    QVERIFY2(run.err.contains(QStringLiteral("hart-cli monitor: %1 rounds, %1 exchanges").arg(run.lines.size() - 1)),
             qPrintable(run.err));
}

void TestMonitor::portThatGoesAway()
{
    if (!HaveProgram())
        QSKIP("hart-cli or hart-sim is not available");
    // The simulator serves the port through `link` in a temporary directory, and after 3 exchanges
    // it goes away.
    QTemporaryDir dir;
    const QString link = dir.filePath("tty");
    testing::SimProcess sim({"--turnaround", "0", "--vanish-after", "3", "--link", link});
    QVERIFY(!sim.path().isEmpty());
    // Three rows answered, one whose port went away; then it keeps trying until stopped.
    const Program run = RunCli({"--port", link, "monitor", "--interval", "20", "--csv", "3"}, 5, SIGTERM);
    // Status 3 because of the lost port, even though SIGTERM ended the run.
    QCOMPARE(run.status, 3);
    // The test expects exactly five lines: the attempts to reopen the port add no rows before the
    // signal.
    QCOMPARE(run.lines.size(), 5);
    for (const QString &line : run.lines.mid(1, 3))
        QVERIFY2(line.endsWith(",00,00,"), qPrintable(line));
    QVERIFY2(run.lines[4].section(',', 1).startsWith(",,,,,port gone: "), qPrintable(run.lines[4]));
    // Standard error must report the loss and the 3 s retry period, and the summary must count one
    // loss.
    QVERIFY2(run.err.contains("went away (") && run.err.contains("trying again every 3 s"), qPrintable(run.err));
    QVERIFY2(run.err.contains("port went away 1 time"), qPrintable(run.err));
}

QTEST_MAIN(TestMonitor)
#include "tst_monitor.moc"
