// The busy-loop options of hart-cli and hart-tool: the option table, the window's reply wait
// and arbitration entry, and hart-cli against the simulator.
#include "program_run.h"
#include "fakes.h"
#include "sim_process.h"
#include "timeline_link.h"

#include "app/form1.h"
#include "app/start_options.h"
#include "app/target_menu.h"
#include "cli/listen.h"
#include "cli/plan.h"
#include "hart/links/arbitration.h"
#include "hart/links/reply_wait.h"
#include "pages/layout.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <sstream>

using testing::Bytes;
using testing::FakeLink;
using testing::ParseHex;

namespace {

using Program = testing::ProgramRun;

// Runs a built program with the test's environment, minus the display and trace variables, so the
// child can neither open a window nor pick up a trace setting from the caller. The option failures
// checked below must therefore happen before any window or port is needed.
Program Run(const QString &program, const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("HART_TRACE");
    return testing::RunProgram(program, arguments, env);
}

// A reply of command 1 with the response code, to the fixed address, primary master.
Bytes Reply1(int code)
{
    // Index 12 is the byte count and index 13 the response code. Code 0 picks the frame with seven
    // bytes of data; any other code picks the two-byte frame, which carries only the status bytes.
    Bytes bytes = code == 0 ? ParseHex("FF FF FF FF FF 86 A6 7C 03 14 39 01 07 00 00 0C 41 20 00 00")
                            : ParseHex("FF FF FF FF FF 86 A6 7C 03 14 39 01 02 00 00");
    // Overwrites the response code placed in the template with the one asked for.
    bytes[13] = hart::Byte(code);
    // The checksum covers the delimiter at index 5 through the last byte, skipping the five
    // preambles, and is appended as the final byte.
    bytes.push_back(hart::Checksum(std::span<const hart::Byte>(bytes).subspan(5)));
    return bytes;
}

// Looks up the command's page group twice, once for the text and once for the length, to get the
// button's object name. A command with no group would dereference null.
QPushButton *Button(app::TForm1 &form, int command)
{
    return form.find<QPushButton>(QString::fromLatin1(pages::FindGroup(command)->button.data(),
                                                      qsizetype(pages::FindGroup(command)->button.size())));
}

} // namespace

// Each slot builds either an app::TForm1 over a FakeLink, a parser result, or a child process; the
// process parts run only when HART_CLI, HART_TOOL or HART_SIM name a program.
class TestLivePrograms : public QObject {
    Q_OBJECT
private slots:
    void options_data();
    void options();
    void windowWaitsItsSecondWithoutUntilReply();
    void windowEndsOnWholeReplyWithUntilReply();
    void windowRetriesAndSecondaryMaster();
    void arbitrationMenuEntry();
    void cliAgainstSimulator_data();
    void cliAgainstSimulator();
    void listenOptions_data();
    void listenOptions();
    void listenPrintsEveryFrame();
    void listenJsonAndTheProgram();
};

// Each row's arguments are appended after a command for both parsers, so one row checks hart-cli
// and hart-tool alike. Ranges are probed at both edges: preambles 5 and 20 pass while 4 and 21
// fail, and retries 0 passes while 11 fails. Hex, negative, empty and missing values must each
// give their own message.
void TestLivePrograms::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error"); // empty: accepted
    QTest::addRow("none") << QStringList{} << "";
    QTest::addRow("all") << QStringList{"--arbitrate", "--secondary-master", "--preambles", "20", "--retries", "10"} << "";
    QTest::addRow("preambles 5") << QStringList{"--preambles=5"} << "";
    QTest::addRow("preambles 4") << QStringList{"--preambles", "4"} << "--preambles: '4' is not a number of preambles 5-20";
    QTest::addRow("preambles 21") << QStringList{"--preambles", "21"} << "--preambles: '21' is not a number of preambles 5-20";
    QTest::addRow("preambles text") << QStringList{"--preambles", "ten"} << "--preambles: 'ten' is not a number of preambles 5-20";
    QTest::addRow("preambles negative") << QStringList{"--preambles=-5"} << "--preambles: '-5' is not a number of preambles 5-20";
    QTest::addRow("preambles empty") << QStringList{"--preambles="} << "--preambles: '' is not a number of preambles 5-20";
    QTest::addRow("preambles missing") << QStringList{"--preambles"} << "Missing value after '--preambles'.";
    QTest::addRow("retries 0") << QStringList{"--retries", "0"} << "";
    QTest::addRow("retries 11") << QStringList{"--retries", "11"} << "--retries: '11' is not a number of retries 0-10";
    QTest::addRow("retries hex") << QStringList{"--retries", "0x3"} << "--retries: '0x3' is not a number of retries 0-10";
    QTest::addRow("retries missing") << QStringList{"--retries"} << "Missing value after '--retries'.";
    QTest::addRow("arbitrate takes no value") << QStringList{"--arbitrate=yes"}
                                              << "Unexpected value after '--arbitrate'.";
}

void TestLivePrograms::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    // hart-cli gets the command "1" so the line is complete. hart-tool gets --until-reply, so the
    // untilReply checks below can tell the two apart.
    const auto cliLine = cli::ReadCommandLine(QStringList{"hart-cli", "1"} + arguments);
    const auto toolLine = app::ReadCommandLine(QStringList{"hart-tool", "--until-reply"} + arguments);
    if (error.isEmpty()) {
        QCOMPARE(int(cliLine.action), int(cli::CommandLine::Action::Run));
        QCOMPARE(int(toolLine.action), int(app::CommandLine::Action::Run));
        // Both programs must turn the same options into the same loop choice: the bus flags, the
        // preamble count and the retries.
        const hart::LoopChoice &a = cliLine.options.loop, &b = toolLine.options.loop;
        QCOMPARE(a.bus.arbitrate, arguments.contains("--arbitrate"));
        QCOMPARE(a.bus.primaryMaster, !arguments.contains("--secondary-master"));
        QVERIFY(a.bus.arbitrate == b.bus.arbitrate && a.bus.primaryMaster == b.bus.primaryMaster
                && a.bus.preambles == b.bus.preambles && a.retries == b.retries);
        QVERIFY(toolLine.options.untilReply);
        QVERIFY(!cliLine.options.untilReply);
        return;
    }
    // The failure text is shared, and only the program-name prefix differs.
    QCOMPARE(int(cliLine.action), int(cli::CommandLine::Action::Fail));
    QCOMPARE(cliLine.text, "hart-cli: " + error);
    QCOMPARE(int(toolLine.action), int(app::CommandLine::Action::Fail));
    QCOMPARE(toolLine.text, "hart-tool: " + error);

    // The programs: the one line on standard error and status 2, before any port or window.
    for (const char *variable : {"HART_CLI", "HART_TOOL"}) {
        // An unset variable skips that program rather than failing. hart-cli gets a port path that
        // cannot open, so status 2 with exactly this message shows the options were rejected
        // before the port was tried.
        const QString program = qEnvironmentVariable(variable);
        if (program.isEmpty())
            continue;
        const bool isCli = QByteArray(variable) == "HART_CLI";
        const Program run = Run(program, (isCli ? QStringList{"--port", "/nonexistent/tty", "1"} : QStringList{})
                                             + arguments);
        QCOMPARE(run.status, 2);
        QCOMPARE(run.err, (isCli ? "hart-cli: " : "hart-tool: ") + error + "\n");
        QCOMPARE(run.out, QString());
    }
}

// Without until-reply the form keeps the bare link. One click writes the request once and waits
// once for the whole kReplyWait.
void TestLivePrograms::windowWaitsItsSecondWithoutUntilReply()
{
    auto owned = std::make_unique<FakeLink>();
    FakeLink &link = *owned;
    app::TForm1 form(std::move(owned));
    // A default LoopChoice, with until-reply off.
    form.setLoop({}, false);
    QCOMPARE(&form.link(), static_cast<hart::Link *>(&link)); // nothing laid over the port
    link.Script(Reply1(0));
    Button(form, 1)->click();
    QCOMPARE(link.waits, std::vector<std::chrono::milliseconds>{hart::kReplyWait});
    QCOMPARE(link.writes.size(), std::size_t(1));
}

void TestLivePrograms::windowEndsOnWholeReplyWithUntilReply()
{
    auto owned = std::make_unique<FakeLink>();
    FakeLink &link = *owned;
    // Scripted bytes arrive only while the form waits, so the reply can be read only through the
    // wait calls that the reply-wait layer makes.
    link.receiveOnlyWhileWaited = true;
    app::TForm1 form(std::move(owned));
    form.setLoop({}, true);
    // With until-reply on, the form's link is a ReplyWaitLink laid over the fake.
    QVERIFY(dynamic_cast<hart::ReplyWaitLink *>(&form.link()));
    link.Script(Reply1(0));
    QElapsedTimer timer;
    timer.start();
    Button(form, 1)->click();
    // The bound of 900 ms stays below the single long wait, so passing shows the exchange did not
    // sit out kReplyWait.
    QVERIFY(timer.elapsed() < 900);
    // It waited in slices until the reply was whole, not the whole second.
    QVERIFY(!link.waits.empty());
    QVERIFY(link.waits.front() < hart::kReplyWait);
    // Nothing is left in the read buffer; the whole 21-byte reply (20 template bytes plus the
    // checksum) was taken.
    QCOMPARE(form.link().ReadBufUsed(), 0);
    const auto reply = Reply1(0);
    QCOMPARE(form.runner().lastExchange().count, int(reply.size()));
    // The delimiter is found five bytes past kReceiveStart, after the five FF preambles.
    QCOMPARE(form.runner().lastExchange().delimiter, std::optional<std::size_t>(hart::kReceiveStart + 5));
}

void TestLivePrograms::windowRetriesAndSecondaryMaster()
{
    auto owned = std::make_unique<FakeLink>();
    FakeLink &link = *owned;
    app::TForm1 form(std::move(owned));
    hart::LoopChoice loop;
    // Two retries allow up to three tries; the script needs only two.
    loop.retries = 2;
    loop.bus.primaryMaster = false;
    form.setLoop(loop, false);
    // The secondary master's replies carry the master bit clear.
    auto secondary = [](Bytes reply) {
        // Index 6 is the first address byte, and clearing its top bit turns A6 into 26.
        reply[6] = hart::Byte(reply[6] & 0x7F);
        // The checksum is recomputed over the delimiter through the last data byte. The old
        // checksum is left out by the length size - 6.
        reply.back() = hart::Checksum(std::span<const hart::Byte>(reply).subspan(5, reply.size() - 6));
        return reply;
    };
    // The first reply carries response code 32 and the second code 0. The resend after code 32
    // gives the two writes and the tries of 2 checked below.
    link.Script(secondary(Reply1(32)));
    link.Script(secondary(Reply1(0)));
    Button(form, 1)->click();
    QCOMPARE(link.writes.size(), std::size_t(2));
    // The resent request has the delimiter 82 and the address byte 26, with the master bit clear
    // because the loop is set to secondary master.
    QCOMPARE(QString::fromStdString(testing::ToHex(link.writes[1])),
             QString("FF FF FF FF FF 82 26 7C 03 14 39 01 00 F7"));
    QCOMPARE(form.runner().lastExchange().tries, 2);
}

// Checking Arbitrate lays a BusLink over the fake, and unchecking it restores the fake as the
// form's link.
void TestLivePrograms::arbitrationMenuEntry()
{
    auto owned = std::make_unique<FakeLink>();
    FakeLink &link = *owned;
    app::TForm1 form(std::move(owned));
    QMenu &menu = form.targetMenu().menu();
    auto *arbitrate = menu.findChild<QAction *>("Arbitrate");
    QVERIFY(arbitrate);
    QVERIFY(arbitrate->isCheckable() && !arbitrate->isChecked());
    QCOMPARE(&form.link(), static_cast<hart::Link *>(&link));
    arbitrate->setChecked(true);
    QVERIFY(dynamic_cast<hart::BusLink *>(&form.link()));
    // The action is found again by name to confirm that the menu still shows the checked state
    // after the link was swapped.
    QVERIFY(form.targetMenu().menu().findChild<QAction *>("Arbitrate")->isChecked());
    // The request waits for the quiet line (a scripted link hears nothing), then goes out.
    QElapsedTimer timer;
    timer.start();
    link.Script(Reply1(0));
    Button(form, 1)->click();
    // The click cannot finish sooner than the idle time that arbitration waits for.
    QVERIFY(timer.elapsed() >= hart::LinkIdleTime(true).count());
    QCOMPARE(link.writes.size(), std::size_t(1));
    // The delimiter position is unchanged by the BusLink layer.
    QCOMPARE(form.runner().lastExchange().delimiter, std::optional<std::size_t>(hart::kReceiveStart + 5));
    arbitrate->setChecked(false);
    QCOMPARE(&form.link(), static_cast<hart::Link *>(&link));
}

// A status of 0, 1 or 3 is the program's exit status. An empty request skips the request check, a
// null tries means the JSON must lack the key, and a code of -1 skips the response-code check. In
// the rows, "try n of m" counts m as retries plus one. For example, three retries give four tries,
// and the simulator's two busy answers end on try 3.
void TestLivePrograms::cliAgainstSimulator_data()
{
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QVariant>("tries"); // null: no "tries" key
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("log"); // a traffic log event that must appear
    QTest::addRow("busy twice, three retries") << QStringList{"--busy", "2"} << QStringList{"--retries", "3"} << 0
        << "FF FF FF FF FF 82 A6 7C 03 14 39 01 00 77" << QVariant(3) << 0 << "RETRY busy (32); try 3 of 4";
    QTest::addRow("busy twice, one retry: the last answer") << QStringList{"--busy", "2"} << QStringList{"--retries", "1"}
        << 1 << "FF FF FF FF FF 82 A6 7C 03 14 39 01 00 77" << QVariant(2) << 32 << "RETRY busy (32); try 2 of 2";
    QTest::addRow("a delayed response, then the outcome") << QStringList{"--delayed-response", "1"}
        << QStringList{"--retries", "3"} << 0 << "FF FF FF FF FF 82 A6 7C 03 14 39 01 00 77" << QVariant(2) << 0
        << "RETRY delayed response initiated (33); try 2 of 4";
    QTest::addRow("busy, no retries") << QStringList{"--busy", "2"} << QStringList{} << 1
        << "FF FF FF FF FF 82 A6 7C 03 14 39 01 00 77" << QVariant() << 32 << "REPLY";
    QTest::addRow("no reply to a reset is not sent again") << QStringList{"--no-answer"} << QStringList{"--retries", "3", "--wait", "300"}
        << 3 << "" << QVariant(1) << -1 << "NO-RETRY command 42";
    QTest::addRow("secondary master, arbitrating, 12 preambles") << QStringList{}
        << QStringList{"--secondary-master", "--arbitrate", "--preambles", "12"} << 0
        << "FF FF FF FF FF 82 26 7C 03 14 39 01 00 F7" << QVariant() << 0
        << "PREAMBLES 12 preambles on the line: FF FF FF FF FF FF FF FF FF FF FF FF 82 26 7C 03 14 39 01 00 F7";
}

void TestLivePrograms::cliAgainstSimulator()
{
    QFETCH(QStringList, simArguments);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, request);
    QFETCH(QVariant, tries);
    QFETCH(int, code);
    QFETCH(QString, log);
    if (qEnvironmentVariableIsEmpty("HART_CLI") || qEnvironmentVariableIsEmpty("HART_SIM"))
        QSKIP("hart-cli or hart-sim is not available");
    // The simulator answers with zero turnaround, plus the row's own behaviour, such as --busy 2
    // or --no-answer.
    testing::SimProcess sim(QStringList{"--turnaround", "0"} + simArguments);
    QVERIFY(!sim.path().isEmpty());
    QTemporaryDir dir;
    const QString trace = dir.filePath("trace.log");
    // Only the NO-RETRY row sends command 42, which the log names as not resent. Every other row
    // sends command 1.
    const QString command = log.startsWith("NO-RETRY") ? "42" : "1";
    // --until-reply is added only when the row gives no --wait, so the two never appear together.
    const Program run = Run(qEnvironmentVariable("HART_CLI"),
                            QStringList{"--port", sim.path(), "--json", "--trace", trace} + arguments
                                + (arguments.contains("--wait") ? QStringList{} : QStringList{"--until-reply"})
                                + QStringList{command});
    QCOMPARE(run.status, status);
    const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
    if (!request.isEmpty())
        QCOMPARE(json.value("request").toString(), request);
    // The key must be present exactly when the row names a count.
    QCOMPARE(json.contains("tries"), !tries.isNull());
    if (!tries.isNull())
        QCOMPARE(json.value("tries").toInt(), tries.toInt());
    if (code >= 0)
        QCOMPARE(json.value("response_code").toObject().value("code").toInt(), code);
    QFile file(trace);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The event must follow a space in the trace file; on failure the whole trace is printed.
    QVERIFY2(text.contains(" " + log), qPrintable(text));
}

// forMs is the expected duration in milliseconds, and rows that fail carry 0 because it is not
// read. Option order is free: --for may come before listen. The lower edge is 0.1 s, so 0.05 is
// refused.
void TestLivePrograms::listenOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("forMs"); // -1: until Ctrl-C
    QTest::addRow("until Ctrl-C") << QStringList{"listen"} << "" << -1;
    QTest::addRow("five seconds") << QStringList{"listen", "--for", "5"} << "" << 5000;
    QTest::addRow("a tenth") << QStringList{"--for=0.1", "listen"} << "" << 100;
    QTest::addRow("too short") << QStringList{"listen", "--for", "0.05"} << "--for: '0.05' is not a time of 0.1-86400 s" << 0;
    QTest::addRow("not a time") << QStringList{"listen", "--for", "soon"} << "--for: 'soon' is not a time of 0.1-86400 s" << 0;
    QTest::addRow("without listen") << QStringList{"1", "--for", "5"} << "--for belongs to listen and monitor" << 0;
    QTest::addRow("a command after it") << QStringList{"listen", "1"} << "listen takes no further arguments ('1')" << 0;
}

void TestLivePrograms::listenOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QFETCH(int, forMs);
    const auto line = cli::ReadCommandLine(QStringList{"hart-cli"} + arguments);
    if (!error.isEmpty()) {
        QCOMPARE(int(line.action), int(cli::CommandLine::Action::Fail));
        QCOMPARE(line.text, "hart-cli: " + error);
        return;
    }
    QCOMPARE(int(line.action), int(cli::CommandLine::Action::Run));
    QVERIFY(line.options.listen);
    // An absent duration is read as -1 so it can be compared against the column.
    QCOMPARE(line.options.listenFor ? int(line.options.listenFor->count()) : -1, forMs);
}

namespace {

// The checksum covers only the body, not the preambles.
Bytes Frame(int preambles, const char *hex)
{
    Bytes bytes(std::size_t(preambles), 0xFF);
    const Bytes body = ParseHex(hex);
    bytes.insert(bytes.end(), body.begin(), body.end());
    bytes.push_back(hart::Checksum(body));
    return bytes;
}

// A bursting device (every 500 ms, master bit alternating), another master's exchange, noise
// and a frame cut short, on a line with its own clock.
void ScriptBusyLoop(testing::TimelineLink &line)
{
    using std::chrono::milliseconds;
    // The bursts land at 100, 600, 1100, 1600 and 2100 ms. Even i uses E6, with the master bit
    // set, and odd i uses 66, with it clear.
    for (int i = 0; i < 5; ++i)
        line.arrivals.push_back({milliseconds(100 + 500 * i),
                                 Frame(5, i % 2 ? "81 66 7C 03 14 39 01 07 00 00 0C 41 A0 00 00"
                                                : "81 E6 7C 03 14 39 01 07 00 00 0C 41 A0 00 00")});
    // Sorting keeps the arrivals ordered by time before the inserts below slot in by index.
    std::sort(line.arrivals.begin(), line.arrivals.end());
    // Index 2 falls between the bursts at 600 and 1100 ms. The next two inserts then follow at
    // indexes 3 and 4, giving 700, 800 and 900 ms in order.
    line.arrivals.insert(line.arrivals.begin() + 2, {milliseconds(700), Frame(5, "82 26 7C 03 14 39 03 00")});
    line.arrivals.insert(line.arrivals.begin() + 3, {milliseconds(800), Frame(5, "86 26 7C 03 14 39 0D 02 00 00")});
    line.arrivals.insert(line.arrivals.begin() + 4, {milliseconds(900), ParseHex("12 34 56")});
    // The last arrival has three preambles, a delimiter and two address bytes, and then nothing:
    // six bytes, with the frame never finished.
    line.arrivals.push_back({milliseconds(2300), ParseHex("FF FF FF 86 A6 7C")});
}

} // namespace

// The line's own clock drives listening for 2600 ms of line time, and the stop callback never
// fires.
void TestLivePrograms::listenPrintsEveryFrame()
{
    testing::TimelineLink line;
    ScriptBusyLoop(line);
    std::ostringstream out;
    cli::ListenClocks clocks{[&line] { return line.Now(); },
                             [&line] { return std::chrono::system_clock::time_point(line.now); }};
    const auto outcome = cli::Listen(line, std::chrono::milliseconds(2600), false, out, nullptr,
                                     [] { return false; }, clocks);
    QCOMPARE(int(outcome), int(cli::Outcome::Answered));
    const QStringList lines = QString::fromStdString(out.str()).split('\n', Qt::SkipEmptyParts);
    QStringList kinds;
    // Event lines have ':' as their third character. The kind is the text from column 14 up to the
    // first double space.
    for (const QString &l : lines)
        if (l.size() > 14 && l[2] == ':')
            kinds << l.mid(14).section("  ", 0, 0);
    // The noise line sits among the kinds, but it is not counted as a frame: nine events give the
    // eight frames checked below.
    QCOMPARE(kinds.join(' '), QString("BURST BURST REQUEST REPLY NOISE BURST BURST BURST REPLY"));
    // E6 and 66 both group under 26 7C 03 14 39 once the master and burst bits are dropped. Five
    // bursts 500 ms apart give four intervals.
    QVERIFY2(lines.contains(QString::fromUtf8("  burst period 26 7C 03 14 39  500 ms (min 500, max 500, 4 intervals)"))
                 || out.str().find("burst period 26 7C 03 14 39  50") != std::string::npos,
             out.str().c_str());
    const QString first = lines.first();
    QVERIFY2(first.contains("  BURST  E6 7C 03 14 39 (primary, burst)  command 1  data 00 00 0C 41 A0 00 00  checksum "),
             qPrintable(first));
    QVERIFY2(first.contains(QString::fromUtf8("PV变量值 20.000")), qPrintable(first));
    QVERIFY(lines.filter("REQUEST  26 7C 03 14 39 (secondary)  command 3  data -  checksum").size() == 1);
    QVERIFY(lines.filter("NOISE  3 bytes: 12 34 56").size() == 1);
    // The cut frame is reported as a reply after its six bytes; on failure the later lines are
    // printed.
    QVERIFY2(lines.filter("REPLY  A6 7C (primary)  data -  cut after 6 bytes").size() == 1,
             qPrintable(lines.mid(7).join('\n')));
    // Five bursts, the request, the reply and the cut reply make eight frames.
    QVERIFY(lines.contains("heard 8 frames in 2.6 s"));
    QVERIFY(lines.contains("  burst  26 7C 03 14 39  5"));
    QVERIFY(lines.contains("  noise  1"));
}

void TestLivePrograms::listenJsonAndTheProgram()
{
    testing::TimelineLink line;
    ScriptBusyLoop(line);
    std::ostringstream out;
    cli::ListenClocks clocks{[&line] { return line.Now(); },
                             [&line] { return std::chrono::system_clock::time_point(line.now); }};
    int polls = 0;
    // Ctrl-C after about 1.3 s of line time.
    cli::Listen(line, std::nullopt, true, out, nullptr, [&] { return ++polls > 260; }, clocks);
    const QStringList lines = QString::fromStdString(out.str()).split('\n', Qt::SkipEmptyParts);
    // The first line is the burst at 100 ms, which carries the E6 address and so counts as
    // primary.
    const QJsonObject burst = QJsonDocument::fromJson(lines.first().toUtf8()).object();
    QCOMPARE(burst.value("kind").toString(), QString("burst"));
    QCOMPARE(burst.value("address").toString(), QString("E6 7C 03 14 39"));
    QCOMPARE(burst.value("master").toString(), QString("primary"));
    QVERIFY(burst.value("burst_bit").toBool() && burst.value("checksum_right").toBool());
    QCOMPARE(burst.value("command").toInt(), 1);
    // The last line holds the summary, whose single burst period must be within 5 ms of the 500 ms
    // spacing.
    const QJsonObject summary = QJsonDocument::fromJson(lines.last().toUtf8()).object().value("summary").toObject();
    const QJsonArray periods = summary.value("burst_periods").toArray();
    QCOMPARE(periods.size(), 1);
    QCOMPARE(periods[0].toObject().value("address").toString(), QString("26 7C 03 14 39"));
    QVERIFY(qAbs(periods[0].toObject().value("period_ms").toInt() - 500) <= 5);

    // The program on a quiet line: nothing heard, status 3, after the time asked for.
    if (qEnvironmentVariableIsEmpty("HART_CLI") || qEnvironmentVariableIsEmpty("HART_SIM"))
        QSKIP("hart-cli or hart-sim is not available");
    // A simulator started with no behaviour arguments gives the listener a quiet line. Listening
    // for 0.3 s then hears nothing, which gives status 3 and output that starts with the summary
    // object.
    testing::SimProcess sim;
    QVERIFY(!sim.path().isEmpty());
    const Program run = Run(qEnvironmentVariable("HART_CLI"), {"--port", sim.path(), "listen", "--for", "0.3", "--json"});
    QCOMPARE(run.status, 3);
    QVERIFY2(run.out.startsWith("{\"summary\":{"), qPrintable(run.out));
}

QTEST_MAIN(TestLivePrograms)
#include "tst_live_programs.moc"
