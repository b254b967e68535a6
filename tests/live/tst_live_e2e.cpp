// Busy loops end to end: the window and hart-cli on a pseudo-terminal against hart-sim with a
// bursting device and a second master; listening, turning bursting off, and retries.
#include "program_run.h"
#include "fakes.h"
#include "sim_process.h"

#include "app/form1.h"
#include "app/guard.h"
#include "app/reply_grid.h"
#include "hart/links/bus_options.h"
#include "hart/links/serial_link.h"
#include "hart/protocol/format.h"
#include "pages/layout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

using testing::ToHex;

namespace {

// The window's commands, in page order.
std::vector<const pages::Group *> WindowCommands()
{
    // Groups without a command are skipped, so every pointer returned has a command that callers
    // can dereference without checking.
    std::vector<const pages::Group *> groups;
    for (const pages::Page *page : pages::CommandPages())
        for (const pages::Group &group : page->groups)
            if (group.command)
                groups.push_back(&group);
    return groups;
}

// The length is passed explicitly, so the view does not need a terminating null.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

using Program = testing::ProgramRun;

// Runs hart-cli (HART_CLI) to its end, at most `limit`.
Program RunCli(const QStringList &arguments, int limit = 120000)
{
    // The child starts from this process's environment with HART_TRACE taken out, so the run does
    // not depend on whether the test was started with it set.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("HART_TRACE");
    // The program path comes from HART_CLI, and `limit` is passed on to RunProgram unchanged;
    // callers skip their test when HART_CLI is empty.
    return testing::RunProgram(qEnvironmentVariable("HART_CLI"), arguments, env, limit);
}

// Whether a hart-cli JSON exchange shows a reply, and whether it is the reply to its request:
// a slave's frame (06/86) with the request's address, master bit included, and command.
struct Shown {
    // `any` is set when the exchange carries a reply offset, and `own` only when that reply's
    // header matches the request; `what` holds the reply's header in hex for failure messages.
    bool any = false, own = false;
    QString what;
};

// Reads the request, the received bytes and the reply offset from one JSON line, and compares the
// reply's header with the request's.
Shown ShownReply(const QJsonObject &exchange)
{
    Shown shown;
    // A null reply_offset means no reply was found, so both flags stay false.
    if (exchange.value("reply_offset").isNull())
        return shown;
    shown.any = true;
    const auto request = testing::ParseHex(exchange.value("request").toString().toStdString());
    const auto received = testing::ParseHex(exchange.value("received").toString().toStdString());
    const auto at = std::size_t(exchange.value("reply_offset").toInt());
    // Skips the request's FF preambles, so `d` indexes its delimiter.
    std::size_t d = 0;
    while (d < request.size() && request[d] == 0xFF)
        ++d;
    // Bit 0x80 of the delimiter selects the long form: 1 + 5 + 1 = 7 header bytes, against 1 + 1 +
    // 1 = 3 for a short frame.
    const std::size_t header = (request[d] & 0x80) ? 7 : 3; // delimiter, address, command
    const auto reply = std::span<const hart::Byte>(received).subspan(at);
    // Takes at most `header` bytes, so a reply cut short still shows what arrived.
    shown.what = QString::fromStdString(ToHex(reply.first(std::min(reply.size(), header))));
    // The reply must hold a whole header, and its delimiter must be the request's with 0x04 set
    // (82 gives 86, 02 gives 06). The address and command are then compared byte for byte, so a
    // frame that differs only in the master bit is not taken as our reply.
    shown.own = reply.size() >= header && reply[0] == (request[d] | 0x04)
             && std::equal(reply.begin() + 1, reply.begin() + std::ptrdiff_t(header), request.begin() + std::ptrdiff_t(d + 1));
    return shown;
}

// The numbers are joined with spaces, and withoutArbitrationNoWrongReply splits them back into
// separate arguments.
QString CommandWords()
{
    QStringList words;
    for (const pages::Group *group : WindowCommands())
        words << QString::number(group->command->number);
    return words.join(' ');
}

} // namespace

class TestLiveEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void windowArbitrates_data();
    void windowArbitrates();
    void withoutArbitrationNoWrongReply();
    void listenReportsBurstPeriod();
    void burstOff_data();
    void burstOff();

private:
    // Messages sent to the error handler that init installs, so a test can fail on any error the
    // window reports.
    QStringList m_errors;
    // The handler in place before init, restored in cleanup.
    app::ErrorHandler m_previous;
};

void TestLiveEndToEnd::init()
{
    // A QSKIP in init skips the current test function, so each test below needs HART_SIM.
    if (qEnvironmentVariableIsEmpty("HART_SIM"))
        QSKIP("hart-sim is not available (HART_SIM)");
    m_errors.clear();
    // The handler ignores the widget and records the message, so no dialog opens during the test.
    m_previous = app::SetErrorHandler([this](QWidget *, const QString &m) { m_errors << m; });
}

void TestLiveEndToEnd::cleanup()
{
    app::SetErrorHandler(m_previous);
}

void TestLiveEndToEnd::windowArbitrates_data()
{
    QTest::addColumn<QStringList>("simArguments");
    // One round presses every command button of the window once.
    QTest::addColumn<int>("rounds"); // presses of every button
    QTest::addRow("burst 3 every 500 ms") << QStringList{"--burst", "3:500"} << 1;
    QTest::addRow("burst 1 every 500 ms, another master every 700 ms")
        << QStringList{"--burst", "1:500", "--other-master", "700"} << 4;
}

void TestLiveEndToEnd::windowArbitrates()
{
    // Every button's grid shows its own reply: the slave's delimiter, our address with the
    // primary master bit, our command; never a burst frame or the other master's reply.
    QFETCH(QStringList, simArguments);
    QFETCH(int, rounds);
    // Every row runs with turnaround 0, and the row's own arguments are added after it.
    testing::SimProcess sim(QStringList{"--turnaround", "0"} + simArguments);
    QVERIFY(!sim.path().isEmpty());
    // HART_COM3 is pointed at the simulator's pseudo-terminal before Button1 is pressed.
    qputenv("HART_COM3", sim.path().toLocal8Bit());
    app::TForm1 form(std::make_unique<hart::SerialLink>());
    hart::LoopChoice loop;
    loop.bus.arbitrate = true;
    form.setLoop(loop, true);
    form.find<QPushButton>("Button1")->click();
    // Commands are only pressed once the link is up.
    QVERIFY(form.link().Active());
    // Command 11 asks for the tag ABCD1234, the device's: command 18 writes that one too.
    form.find<QLineEdit>("Edit5")->setText("ABCD1234");
    // Counts presses across all rounds; it is numbered in failure messages and checked at the end.
    int exchanges = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const pages::Group *group : WindowCommands()) {
            const hart::Command &command = *group->command;
            form.find<QPushButton>(Text(group->button))->click();
            ++exchanges;
            // Checked after each press, so the first error stops the test at the exchange that
            // caused it.
            QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
            const auto *grid = form.find<app::ReplyGrid>(Text(command.grid));
            const QString number = QString::fromStdString(hart::Hex2(hart::Byte(command.number)));
            const bool longFrame = command.form == hart::FrameForm::Long;
            // Row 1 holds the reply. Columns 0 and 1 are the delimiter and the first address byte,
            // and the command is in column 6 after a five-byte long address or in column 2 after a
            // short one. Command 1 in long form gives "86 A6 01".
            const QString shown = grid->cell(1, 0) + ' ' + grid->cell(1, 1) + ' ' + grid->cell(1, longFrame ? 6 : 2);
            // A6 and 80 are the address bytes with the primary master bit set; the simulator's
            // address is fixed.
            const QString own = longFrame ? "86 A6 " + number : "06 80 " + number;
            QVERIFY2(shown == own, qPrintable(QStringLiteral("exchange %1, command %2 shows %3").arg(exchanges).arg(command.number).arg(shown)));
        }
    }
    // Each round presses every command once, so this holds only when the window has at least 26
    // commands.
    QVERIFY(exchanges >= 26 * rounds);
}

void TestLiveEndToEnd::withoutArbitrationNoWrongReply()
{
    // Without arbitration exchanges collide; a collided one shows no reply, never a frame that
    // is not its own reply.
    if (qEnvironmentVariableIsEmpty("HART_CLI"))
        QSKIP("hart-cli is not available (HART_CLI)");
    // There is no --arbitrate here, so our requests collide with the burst frames and with the
    // other master.
    testing::SimProcess sim({"--turnaround", "0", "--burst", "1:500", "--other-master", "700"});
    QVERIFY(!sim.path().isEmpty());
    const QStringList commands = CommandWords().split(' ');
    // Every command is sent twice, which gives collisions more chances to happen.
    const Program run = RunCli(QStringList{"--port", sim.path(), "--json", "--until-reply"} + commands + commands);
    // Status 3 is accepted as well as 0; it is also what listen returns for a quiet line in
    // burstOff.
    QVERIFY2(run.status == 0 || run.status == 3, qPrintable(run.err));
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    // One JSON line per exchange, with no summary line after them.
    QCOMPARE(lines.size(), 2 * commands.size());
    int answered = 0;
    for (const QString &line : lines) {
        const QJsonObject exchange = QJsonDocument::fromJson(line.toUtf8()).object();
        const Shown shown = ShownReply(exchange);
        QVERIFY2(!shown.any || shown.own, qPrintable(QStringLiteral("command %1 shows %2: %3")
                                                         .arg(exchange.value("command").toInt())
                                                         .arg(shown.what, exchange.value("received").toString())));
        // A reply counts only when it is our own and the JSON marks it complete. The check below
        // then fails if every exchange collided.
        answered += shown.own && exchange.value("reply").toString() == "complete";
    }
    QVERIFY(answered > 0);
}

void TestLiveEndToEnd::listenReportsBurstPeriod()
{
    if (qEnvironmentVariableIsEmpty("HART_CLI"))
        QSKIP("hart-cli is not available (HART_CLI)");
    testing::SimProcess sim({"--turnaround", "0", "--burst", "3:500", "--other-master", "700"});
    QVERIFY(!sim.path().isEmpty());
    const Program run = RunCli({"--port", sim.path(), "listen", "--for", "5", "--json"}, 30000);
    QCOMPARE(run.status, 0);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    // More than five lines: some events plus the summary on the last line.
    QVERIFY(lines.size() > 5);
    QStringList kinds;
    // Every line but the last is one heard frame with its kind.
    for (const QString &line : lines.mid(0, lines.size() - 1))
        kinds << QJsonDocument::fromJson(line.toUtf8()).object().value("kind").toString();
    QVERIFY2(kinds.contains("burst") && kinds.contains("request") && kinds.contains("reply"), qPrintable(kinds.join(' ')));
    const QJsonObject summary = QJsonDocument::fromJson(lines.last().toUtf8()).object().value("summary").toObject();
    const QJsonArray periods = summary.value("burst_periods").toArray();
    QCOMPARE(periods.size(), 1);
    QCOMPARE(periods[0].toObject().value("address").toString(), QString("26 7C 03 14 39"));
    // Another master's exchanges push some burst frames back; most come at the period.
    const int period = periods[0].toObject().value("period_ms").toInt();
    // The window is set around the 500 ms burst period given to the simulator, leaving room for
    // frames pushed back by the other master.
    QVERIFY2(period >= 450 && period <= 650, qPrintable(QString::number(period)));
}

void TestLiveEndToEnd::burstOff_data()
{
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<QStringList>("commands"); // the burst commands sent, in order
    QTest::addColumn<QString>("states");       // the JSON summary's burst_off
    // The HART 5 row sends no 105, so the summary reports `was` as null for its one message.
    QTest::addRow("HART 5: 109 with 0") << QStringList{"--burst", "1:500"} << QStringList{"0", "109"}
                                        << R"([{"message":0,"now":0,"was":null}])";
    // With three burst messages, 105 reads each one and 109 turns off only message 0, the one
    // reported enabled. Three 105s then read all three back.
    QTest::addRow("HART 7: every message read, the enabled one turned off, read back")
        << QStringList{"--revision", "7", "--burst", "3:500"} << QStringList{"0", "105", "109", "105", "105", "105"}
        << R"([{"message":0,"now":0,"was":1},{"message":1,"now":0,"was":0},{"message":2,"now":0,"was":0}])";
}

void TestLiveEndToEnd::burstOff()
{
    QFETCH(QStringList, simArguments);
    QFETCH(QStringList, commands);
    QFETCH(QString, states);
    if (qEnvironmentVariableIsEmpty("HART_CLI"))
        QSKIP("hart-cli is not available (HART_CLI)");
    testing::SimProcess sim(QStringList{"--turnaround", "0"} + simArguments);
    QVERIFY(!sim.path().isEmpty());
    // Shared by both burst-off runs, so the text run below reaches the device the same way.
    const QStringList common{"--port", sim.path(), "--until-reply", "--arbitrate", "--long-address", "auto"};
    const Program run = RunCli(common + QStringList{"--json", "burst", "off"});
    QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
    QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    // The summary is the last line; taking it off leaves only exchange lines for `sent`.
    const QJsonObject summary = QJsonDocument::fromJson(lines.takeLast().toUtf8()).object();
    // The array is serialised compactly and compared as text, so key order and spacing in `states`
    // must match exactly.
    QCOMPARE(QString::fromUtf8(QJsonDocument(summary.value("burst_off").toArray()).toJson(QJsonDocument::Compact)), states);
    QVERIFY(summary.value("all_off").toBool());
    QStringList sent;
    for (const QString &line : lines)
        sent << QString::number(QJsonDocument::fromJson(line.toUtf8()).object().value("command").toInt());
    QCOMPARE(sent, commands);
    // The line is quiet now.
    const Program listen = RunCli({"--port", sim.path(), "listen", "--for", "1.5", "--json"});
    // Status 3 is expected from listen when nothing is heard for 1.5.
    QCOMPARE(listen.status, 3);
    // And text: one line per message.
    const Program again = RunCli(common + QStringList{"burst", "off"});
    QCOMPARE(again.status, 0);
    QVERIFY2(again.out.contains("burst message 0: was ") && again.out.endsWith("bursting is off\n"), qPrintable(again.out));
}

QTEST_MAIN(TestLiveEndToEnd)
#include "tst_live_e2e.moc"
