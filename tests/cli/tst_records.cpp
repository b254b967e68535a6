// hart-cli's commissioning records against hart-sim on a pseudo-terminal: snapshot, compare,
// restore, loop check (and that it always leaves fixed-current mode), the HTML report.
#include "sim_process.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Outcome of one CLI run; status -1 stands for a run that timed out or did not end normally, and
// on timeout out and err stay empty.
struct Result {
    int status = -1;
    QString out, err;
};

// The CLI's path comes only from HART_CLI; it is empty when the variable is unset, which
// initTestCase turns into a skip of every test.
QString Cli() { return qEnvironmentVariable("HART_CLI"); }

// Every call gets --until-reply put in front of the caller's arguments, and stdin is closed at
// once, so the CLI sees end of input rather than a terminal; restore without --yes depends on this
// to exit with status 2.
Result RunCli(const QStringList &arguments, int timeoutMs = 60000)
{
    QProcess process;
    process.start(Cli(), QStringList{"--until-reply"} + arguments);
    process.closeWriteChannel();
    Result result;
    // On timeout the process is killed and a default Result returned, so a hung CLI fails any
    // status comparison instead of blocking the suite.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        return result;
    }
    // A crash maps to -1, which can never equal the 0, 1 or 2 the tests expect.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// An unreadable file or invalid JSON yields an empty object, so later lookups fall back to their
// defaults, for example toInt(-1), rather than throwing.
QJsonObject ReadJson(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(in.readAll()).object() : QJsonObject();
}

// The device status byte of the device's reply to command 3 (08: loop current fixed).
int StatusOfCommand3(const QString &port)
{
    // The output must be exactly two lines and the command must exit 0; only the second line is
    // parsed as the reply's JSON. Any other shape returns -1, and since -1 has every bit set, -1 &
    // 0x08 is 8, so a failed read also fails the callers' "& 0x08 == 0" checks.
    const Result r = RunCli({"--port", port, "--long-address", "auto", "--json", "0", "3"});
    const QStringList lines = r.out.trimmed().split('\n');
    if (r.status != 0 || lines.size() != 2)
        return -1;
    return QJsonDocument::fromJson(lines[1].toUtf8()).object()["device_status"].toObject()["byte"].toInt(-1);
}

// The simulator's --meter file, trimmed; an empty string means the file could not be opened.
QString MeterReading(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()).trimmed() : QString();
}

// Reads the counter from the first entry of the simulator's state file, independently of the CLI;
// -1 when the file or field is missing.
int ChangeCounter(const QString &stateFile)
{
    return ReadJson(stateFile)["devices"].toArray().first().toObject()["configuration_change_counter"].toInt(-1);
}

} // namespace

class TestRecords : public QObject {
    Q_OBJECT

private slots:
    // A missing HART_CLI or HART_SIM skips the whole class rather than failing it.
    void initTestCase()
    {
        if (Cli().isEmpty() || qEnvironmentVariable("HART_SIM").isEmpty())
            QSKIP("HART_CLI and HART_SIM name the programs");
    }

    void snapshotWritesCompareRestore()
    {
        QTemporaryDir dir;
        const QString state = dir.filePath("state.json"), a = dir.filePath("a.json");
        // The --state file lets the test read the device's configuration change counter straight
        // from the simulator, so it can tell whether the CLI really wrote anything.
        testing::SimProcess sim({"--revision", "7", "--state", state});
        // An empty path means the simulator did not come up; it is checked before the port is
        // used.
        QVERIFY(!sim.path().isEmpty());
        const QString port = sim.path();

        Result r = RunCli({"--port", port, "snapshot", "-o", a});
        QCOMPARE(r.status, 0);
        const QJsonObject document = ReadJson(a);
        QCOMPARE(document["format"].toInt(), 1);
        QCOMPARE(document["identity"].toObject()["device_id"].toObject()["value"].toInt(), 0x031439);
        QVERIFY(!document["tool"].toString().isEmpty());
        QCOMPARE(document["port"].toString(), port);
        const QJsonArray commands = document["commands"].toArray();
        // Snapshot records keep both decoded values and the raw reply bytes as hex text; at least
        // one command 15 record must carry damping's raw form.
        QVERIFY(std::any_of(commands.begin(), commands.end(), [](const QJsonValue &c) {
            return c["command"].toInt() == 15 && c["fields"]["damping"]["raw"].toString() == "3F 00 00 00";
        }));
        QCOMPARE(RunCli({"--port", port, "compare", a}).status, 0); // the device as snapshotted

        // Two writes; the change counter they raise and the process values are left out.
        QCOMPARE(RunCli({"--port", port, "--long-address", "auto", "0", "22", "long_tag=REPLACED LONG TAG", "19",
                         "assembly=42"}).status,
                 0);
        // compare exits 0 when device and snapshot agree and 1 when they differ; with --json its
        // whole stdout is one object.
        r = RunCli({"--port", port, "--json", "compare", a});
        QCOMPARE(r.status, 1);
        const QJsonObject comparison = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(comparison["differences"].toInt(), 2);
        QStringList changed;
        for (const QJsonValue &row : comparison["fields"].toArray())
            if (row["changed"].toBool())
                changed << row["field"].toString();
        // Fields are named by the snapshot's reading command, not by the write used: the writes
        // through 19 and 22 appear as 16.final_assembly and 20.long_tag.
        QCOMPARE(changed, (QStringList{"16.final_assembly", "20.long_tag"}));
        // With --all every row is listed, including the counter that the default comparison leaves
        // out.
        QVERIFY(RunCli({"--port", port, "--json", "compare", "--all", a}).out.contains("config_change_counter"));

        // A dry run lists the writes and sends none of them.
        const int counter = ChangeCounter(state);
        r = RunCli({"--port", port, "restore", a, "--dry-run"});
        QCOMPARE(r.status, 0);
        QVERIFY(r.out.contains("command 19 would write"));
        QVERIFY(r.out.contains("command 22 would write"));
        QCOMPARE(ChangeCounter(state), counter);

        // Without --yes and nothing on the terminal, nothing is written.
        QCOMPARE(RunCli({"--port", port, "restore", a}).status, 2);
        QCOMPARE(ChangeCounter(state), counter);

        r = RunCli({"--port", port, "restore", a, "--yes"});
        QCOMPARE(r.status, 0);
        // The row shows the device's current 42, set above, then the snapshot's value, and
        // confirms the write was read back.
        QVERIFY(r.out.contains("16.final_assembly  42 -> 1193046  written, read back"));
        QCOMPARE(ChangeCounter(state), counter + 2);
        r = RunCli({"--port", port, "compare", a});
        QCOMPARE(r.status, 0);
        QVERIFY(r.out.contains("The configurations agree."));
    }

    // Each row corrupts one command 15 field in the snapshot; message is the substring expected on
    // stderr, so the last three rows check only that the offending field is named.
    void restoreRefusesBadValues_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("text for a float") << "damping" << QJsonValue("slow") << "15.damping: a number is expected";
        QTest::newRow("float out of range") << "damping" << QJsonValue(1e300) << "15.damping";
        QTest::newRow("code out of range") << "transfer_function" << QJsonValue(300) << "15.transfer_function";
        // A fractional number where an integer code is expected must be refused, not rounded.
        QTest::newRow("fraction for a code") << "range_unit" << QJsonValue(12.5) << "15.range_unit";
    }

    void restoreRefusesBadValues()
    {
        QFETCH(QString, field);
        QFETCH(QJsonValue, value);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString state = dir.filePath("state.json"), a = dir.filePath("a.json");
        testing::SimProcess sim({"--revision", "7", "--state", state});
        QCOMPARE(RunCli({"--port", sim.path(), "snapshot", "-o", a}).status, 0);
        QJsonObject document = ReadJson(a);
        QJsonArray commands = document["commands"].toArray();
        // Qt's JSON types are values, so each edited level (field, fields, command, array,
        // document) has to be assigned back upward, or the change is lost; records other than
        // command 15 are left as they are.
        for (int i = 0; i < commands.size(); ++i) {
            QJsonObject command = commands[i].toObject();
            if (command["command"].toInt() != 15)
                continue;
            QJsonObject fields = command["fields"].toObject();
            QJsonObject one = fields[field].toObject();
            one["value"] = value;
            fields[field] = one;
            command["fields"] = fields;
            commands[i] = command;
        }
        document["commands"] = commands;
        // WriteOnly truncates, so the corrupted document replaces the snapshot in place.
        QFile out(a);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(document).toJson());
        out.close();
        // Another value that would be written, so a half-done restore would show.
        QCOMPARE(RunCli({"--port", sim.path(), "--long-address", "auto", "0", "34", "damping=3"}).status, 0);
        const int counter = ChangeCounter(state);
        const Result r = RunCli({"--port", sim.path(), "restore", a, "--yes"});
        // Status 2 with "Nothing was written." shows that every value is checked before the first
        // write is sent.
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(r.err.contains("Nothing was written."));
        QCOMPARE(ChangeCounter(state), counter);
    }

    // The first simulator lives only inside the inner block; just the snapshot file outlasts it,
    // and the spare is started with a different device id and tag.
    void restoreToAnotherDevice()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath("a.json");
        {
            testing::SimProcess first({"--revision", "7"});
            QCOMPARE(RunCli({"--port", first.path(), "snapshot", "-o", a}).status, 0);
        }
        testing::SimProcess spare({"--revision", "7", "--device-id", "00A1B2", "--tag", "SPARE"});
        Result r = RunCli({"--port", spare.path(), "restore", a, "--yes"});
        // A snapshot from another device is refused outright unless --to-other-device is given.
        QCOMPARE(r.status, 2);
        QVERIFY(r.err.contains("another device"));
        QVERIFY(r.err.contains("Nothing was written."));
        r = RunCli({"--port", spare.path(), "restore", a, "--yes", "--to-other-device"});
        QCOMPARE(r.status, 0);
        // These are two independent substrings: the tag row shows the spare's SPARE, and some row
        // writes ABCD1234.
        QVERIFY(r.out.contains("13.tag  SPARE") && r.out.contains("-> ABCD1234  written, read back"));
        // The spare now has the configuration; only its identity differs.
        r = RunCli({"--port", spare.path(), "--json", "compare", a});
        QCOMPARE(r.status, 1);
        for (const QJsonValue &row : QJsonDocument::fromJson(r.out.toUtf8()).object()["fields"].toArray())
            if (row["changed"].toBool())
                QVERIFY2(row["identity"].toBool(), qPrintable(row["field"].toString()));
    }

    // A refused write stops the restore and says what was written before it.
    void restoreStopsAtRefusedWrite()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath("a.json");
        {
            testing::SimProcess first({"--revision", "7"});
            QCOMPARE(RunCli({"--port", first.path(), "snapshot", "-o", a}).status, 0);
        }
        // The write-protected simulator refuses writes, so the restore fails at its first write
        // command.
        testing::SimProcess locked({"--revision", "7", "--tag", "LOCKED", "--write-protect"});
        const Result r = RunCli({"--port", locked.path(), "restore", a, "--yes", "--to-other-device"});
        // Status 1 here, against 2 for a refusal before anything is sent, tells a failed write
        // apart from a rejected request.
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("command 18 refused with response code 7"), qPrintable(r.err));
        QVERIFY(r.err.contains("Written and read back before it: none"));
        QVERIFY(r.err.contains("Not written: 13.tag 13.descriptor 13.date and the writes after them."));
    }

    // measured holds one meter reading in mA per default point. The rows fit a tolerance of 0.1 %
    // of the 16 mA span: 4.01 is 0.0625 % off and passes, 12.02 is 0.125 % off and fails.
    void loopCheckPassAndFail_data()
    {
        QTest::addColumn<QString>("measured");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("within 0.1 %") << "4.01,12.0,19.99" << 0 << "pass";
        QTest::newRow("one point off") << "4.0,12.02,20.0" << 1 << "fail";
    }

    void loopCheckPassAndFail()
    {
        QFETCH(QString, measured);
        QFETCH(int, status);
        QFETCH(QString, verdict);
        QTemporaryDir dir;
        testing::SimProcess sim({"--revision", "7"});
        const QString json = dir.filePath("r.json");
        // With no --points given the check uses three points, and the middle one is 12 mA, as the
        // following comparisons require.
        const Result r = RunCli({"--port", sim.path(), "loop-check", "--yes", "--measured", measured, "--report", json});
        QCOMPARE(r.status, status);
        const QJsonObject report = ReadJson(json);
        QCOMPARE(report["verdict"].toString(), verdict);
        QCOMPARE(report["points"].toArray().size(), 3);
        QCOMPARE(report["points"][1]["setpoint_ma"].toDouble(), 12.0);
        QCOMPARE(report["points"][1]["readback_ma"].toDouble(), 12.0);
        // The report claims the fixed-current mode was left, and the device's own status byte must
        // confirm it.
        QVERIFY(report["left_fixed_current_mode"].toBool());
        QCOMPARE(StatusOfCommand3(sim.path()) & 0x08, 0);
    }

    // A DAC error fails the check; a trim with the measured currents makes the as-left pass; the
    // HTML page holds identity, rows, verdict and chart, and refers to nothing outside itself.
    void loopCheckTrimAndHtml()
    {
        QTemporaryDir dir;
        const QString meter = dir.filePath("meter"), found = dir.filePath("found.json"), html = dir.filePath("left.html");
        // The simulator writes the current it drives to the meter file, and --measured-by runs
        // "cat meter" at each point, so the 0.05 DAC error reaches the measured values: 4 mA is
        // read as 4.05.
        testing::SimProcess sim({"--revision", "7", "--pv", "20", "--dac-error", "0.05", "--meter", meter});
        const QString measure = "cat " + meter;
        Result r = RunCli({"--port", sim.path(), "loop-check", "--yes", "--measured-by", measure, "--report", found,
                           "--report", dir.filePath("found.html")});
        QCOMPARE(r.status, 1);
        QCOMPARE(ReadJson(found)["points"][0]["measured_ma"].toDouble(), 4.05);
        QVERIFY(QFile::exists(dir.filePath("found.html")));
        // The trim uses the measured currents, so the as-left check passes; --as-found puts the
        // earlier failed run into the same report.
        r = RunCli({"--port", sim.path(), "loop-check", "--yes", "--trim", "--measured-by", measure, "--as-found", found,
                    "--report", html, "--report", dir.filePath("left.csv")});
        QCOMPARE(r.status, 0);
        QFile page(html);
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(page.readAll());
        QVERIFY(text.startsWith("<!DOCTYPE html>"));
        QVERIFY(text.contains("id=\"identity\"") && text.contains("201785"));
        QVERIFY(text.contains("id=\"as-found\"") && text.contains("id=\"trim\""));
        // Three rows of each class fit the three failed as-found points and the three passing
        // as-left ones.
        QCOMPARE(text.count("<tr class=\"pass\">"), 3);
        QCOMPARE(text.count("<tr class=\"fail\">"), 3);
        QVERIFY(text.contains("class=\"verdict pass\""));
        QVERIFY(text.contains("<svg") && text.contains("<circle"));
        QVERIFY(text.contains("@media print"));
        // The page must be self-contained: no links, sources, CSS imports or urls. "//" also rules
        // out scheme-relative references and any double slash at all.
        for (const char *reference : {"http:", "https:", "src=", "href=", "url(", "@import", "//"})
            QVERIFY2(!text.contains(reference), reference);
        QFile csv(dir.filePath("left.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // One CSV line per as-found point, each starting on a new line.
        QCOMPARE(QString::fromUtf8(csv.readAll()).count("\nas found,"), 3);
    }

    // SIGINT while the meter is read at each point: the device always ends in normal current mode.
    void loopCheckInterrupted_data()
    {
        QTest::addColumn<int>("point");
        QTest::newRow("first point") << 1;
        QTest::newRow("second point") << 2;
        QTest::newRow("third point") << 3;
    }

    // Points 4, 20 and 8 avoid 12 mA on purpose, so a meter reading other than 12.0000 shows the
    // device is driving a fixed current.
    void loopCheckInterrupted()
    {
        QFETCH(int, point);
        QTemporaryDir dir;
        const QString meter = dir.filePath("meter"), calls = dir.filePath("calls"), json = dir.filePath("r.json");
        testing::SimProcess sim({"--revision", "7", "--pv", "20", "--meter", meter});
        QProcess cli;
        // The shell command appends a line to calls on each run and sleeps 20 s once the count
        // reaches point. For point 2, the first call has 1 line, 1 < 2, and it returns; the second
        // has 2 lines and blocks, holding the CLI at point 2.
        cli.start(Cli(), {"--until-reply", "--port", sim.path(), "loop-check", "--yes", "--points", "4,20,8", "--report", json,
                          "--measured-by",
                          QStringLiteral("echo x >> %1; [ $(wc -l < %1) -lt %2 ] || sleep 20; cat %3").arg(calls).arg(point).arg(meter)});
        // Kills the CLI whenever the test leaves early on a failed check, so no process is left
        // holding the port.
        const auto stop = qScopeGuard([&cli] { cli.kill(); cli.waitForFinished(2000); });
        // Each "x\n" is 2 bytes, so a size of 2 * point means the blocking call has started.
        QTRY_COMPARE_WITH_TIMEOUT(QFile(calls).size(), qint64(2 * point), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(MeterReading(meter) != "12.0000" && !MeterReading(meter).isEmpty(), 5000);
        ::kill(pid_t(cli.processId()), SIGINT);
        QVERIFY(cli.waitForFinished(15000));
        // 130 is 128 plus SIGINT's number 2, the shell convention for a process ended by that
        // signal.
        QCOMPARE(cli.exitCode(), 130);
        QVERIFY(cli.readAllStandardOutput().contains("Left fixed-current mode"));
        const QJsonObject report = ReadJson(json);
        QCOMPARE(report["verdict"].toString(), QString("interrupted"));
        QVERIFY(report["left_fixed_current_mode"].toBool());
        // Only points finished before the interrupted one are reported: point - 1 of them.
        QCOMPARE(report["points"].toArray().size(), point - 1);
        QCOMPARE(StatusOfCommand3(sim.path()) & 0x08, 0);
        // The meter showing 12.0000 again means the simulator is back to driving its measured
        // current.
        QTRY_COMPARE_WITH_TIMEOUT(MeterReading(meter), QString("12.0000"), 5000); // the measurement's 12 mA again
    }
};

// QTEST_MAIN provides an application object; the exchange tests need none and use
// QTEST_APPLESS_MAIN.
QTEST_MAIN(TestRecords)
#include "tst_records.moc"
