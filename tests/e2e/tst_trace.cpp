// The traffic log: the window against the simulated device with a log file, line by line; a log
// that cannot be opened or written.
#include "fakes.h"
#include "sim_process.h"

#include "app/form1.h"
#include "app/guard.h"
#include "hart/links/serial_link.h"
#include "hart/engine/trace.h"

#include <QtTest>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

using app::TForm1;

namespace {

constexpr auto kTestWait = std::chrono::milliseconds(250);
// Local date and time with milliseconds, a UTC offset and a trailing space. Expect puts it before
// every pattern, and the bare-stamp test trims the space.
const QString kStamp = QStringLiteral(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d )");

// The window on a simulated device behind COM3, logging to a file.
struct Bench {
    // If hart-sim is missing or the log fails to open, the constructor returns with form still
    // null. Tests check sim.path() before using it.
    explicit Bench(const QString &log, const QStringList &simArguments = {})
        : sim(QStringList{"--turnaround", "0"} + simArguments)
    {
        if (sim.path().isEmpty() || trace.Open(log.toStdString(), "test"))
            return;
        qputenv("HART_COM3", sim.path().toLocal8Bit());
        form = std::make_unique<TForm1>();
        form->runner().setWait(kTestWait);
        form->setTrace(&trace);
    }
    void click(const char *button) { form->find<QPushButton>(button)->click(); }

    testing::SimProcess sim;
    hart::TraceFile trace;
    std::unique_ptr<TForm1> form;
};

// Returns an empty list if the file cannot be opened, and drops empty lines.
QStringList Lines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Checks that `lines` from `from` on match `patterns` (after the time stamp) one by one.
void Expect(const QStringList &lines, qsizetype from, const QStringList &patterns)
{
    // The length is checked first so that the indexing below stays in range. A failure prints the
    // whole log.
    QVERIFY2(lines.size() >= from + patterns.size(), qPrintable(lines.join('\n')));
    for (qsizetype i = 0; i < patterns.size(); ++i) {
        // Patterns are regular expressions anchored at both ends, so callers escape a literal "|",
        // "(" and ".".
        const QRegularExpression re("^" + kStamp + patterns[i] + "$");
        QVERIFY2(re.match(lines[from + i]).hasMatch(), qPrintable(lines[from + i] + "\n  !~ " + patterns[i]));
    }
}

} // namespace

class TestTrace : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void exchangesInEveryMode();
    void badChecksumAndNoReply();
    void simulatorLogReadsAlongside();
    void conversionError();
    void timestampIsLocalIso8601();
    void locatedReply_data();
    void locatedReply();
    void unopenableLogStopsBeforeTheWindow_data();
    void unopenableLogStopsBeforeTheWindow();
    void fullDiskIsToldOnce();

private:
    QTemporaryDir m_dir;
    QString m_log;
    QStringList m_errors;
    app::ErrorHandler m_previous;
};

void TestTrace::init()
{
    // Each test logs to its own file in the shared temporary directory, named after the test
    // function.
    m_log = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + ".log");
    m_errors.clear();
    m_previous = app::SetErrorHandler([this](QWidget *, const QString &m) { m_errors << m; });
}

void TestTrace::cleanup()
{
    app::SetErrorHandler(m_previous);
}

void TestTrace::exchangesInEveryMode()
{
    Bench bench(m_log, {"--pv", "20"});
    if (bench.sim.path().isEmpty())
        QSKIP("hart-sim is not available (HART_SIM)");
    // The log names the port as COM3 followed by the device path in parentheses. The path is
    // escaped because it may hold regex characters.
    const QString port = QRegularExpression::escape("COM3 (" + bench.sim.path() + ")");
    bench.click("Button1");
    bench.click("Button3");  // command 0: short frame
    bench.click("Button13"); // command 1: full
    bench.click("Button24"); // command 41: silent
    bench.click("Button2");
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));

    const QStringList lines = Lines(m_log);
    // The log starts with OPEN. Command 0 goes in a short frame; the later commands use the long
    // address learned from its reply.
    Expect(lines, 0, {
        "OPEN " + port,
        "TX " + port + " FF FF FF FF FF FF FF FF FF FF 02 80 00 00 82 \\| command 0, short 80, 0 data bytes",
        "RX " + port + " 24 bytes: FF FF FF FF FF 06 80 00 0E 00 [0-9A-F]{2} FE 66 7C 05 05 02 07 08 00 03 14 39 [0-9A-F]{2}",
        "REPLY delimiter at received byte 5 \\| delimiter 06, short 80, command 0, byte count 14, response code 0 \\(success\\), "
        "device status [0-9A-F]{2} \\([a-z ,]+\\), checksum right",
        "TX " + port + " FF FF FF FF FF 82 A6 7C 03 14 39 01 00 77 \\| command 1, long A6 7C 03 14 39, 0 data bytes",
        "RX " + port + " 21 bytes: FF FF FF FF FF 86 A6 7C 03 14 39 01 07 00 [0-9A-F]{2} 0C 41 A0 00 00 [0-9A-F]{2}",
        "REPLY delimiter at received byte 5 \\| delimiter 86, long A6 7C 03 14 39, command 1, byte count 7, "
        "response code 0 \\(success\\), device status [0-9A-F]{2} \\([a-z ,]+\\), checksum right",
        "TX " + port + " FF FF FF FF FF 82 A6 7C 03 14 39 29 00 5F \\| command 41, long A6 7C 03 14 39, 0 data bytes",
        "RX " + port + " 16 bytes: FF FF FF FF FF 86 A6 7C 03 14 39 29 02 00 [0-9A-F]{2} [0-9A-F]{2}",
        "REPLY .*command 41, byte count 2, response code 0 \\(success\\), .*checksum right",
        "CLOSE " + port,
    });
}

void TestTrace::badChecksumAndNoReply()
{
    Bench bench(m_log, {"--bad-checksum"});
    if (bench.sim.path().isEmpty())
        QSKIP("hart-sim is not available (HART_SIM)");
    bench.click("Button1");
    bench.click("Button13");
    // The target is switched to an address no device answers, so the second command 1 gets 0
    // bytes.
    bench.form->setTarget({{0x95, 0x02, 0x0D, 0x91, 0x43}, 0}, false); // nobody there
    bench.click("Button13");
    const QStringList lines = Lines(m_log);
    Expect(lines, 3, {
        "REPLY .*command 1, byte count 7, .*checksum wrong \\([0-9A-F]{2}, expected [0-9A-F]{2}\\)",
        "TX .* FF FF FF FF FF 82 95 02 0D 91 43 01 00 CB \\| command 1, long 95 02 0D 91 43, 0 data bytes",
        "RX COM3 .* 0 bytes",
        "NO-REPLY no FF FF and delimiter among the 0 bytes received",
    });
}

void TestTrace::simulatorLogReadsAlongside()
{
    Bench bench(m_log, {"--log"});
    if (bench.sim.path().isEmpty())
        QSKIP("hart-sim is not available (HART_SIM)");
    bench.click("Button1");
    bench.click("Button13");
    // The simulator is stopped before its own log is read.
    QCOMPARE(bench.sim.stop(), 0);
    const QStringList device = bench.sim.log().split('\n', Qt::SkipEmptyParts);
    const QStringList tool = Lines(m_log);
    // The device's side: the request it received and the reply it sent, in the same line form.
    Expect(device, 0, {"RX FF FF FF FF FF 82 A6 7C 03 14 39 01 00 77 \\| long A6 7C 03 14 39 \\(primary\\), command 1 .*",
                       "TX .*FF FF FF FF FF 86 A6 7C 03 14 39 01 07 00 .*"});
    Expect(tool, 1, {"TX COM3 .* FF FF FF FF FF 82 A6 7C 03 14 39 01 00 77 \\| .*"});
    // What the device sent is what the tool received.
    const auto tx = QRegularExpression(" TX ([0-9A-F ]+) \\| ").match(device[1]);
    QVERIFY(tx.hasMatch());
    const QString sent = tx.captured(1);
    QVERIFY2(tool[2].endsWith(QStringLiteral("21 bytes: ") + sent), qPrintable(tool[2] + "\n" + sent));
}

void TestTrace::conversionError()
{
    Bench bench(m_log);
    if (bench.sim.path().isEmpty())
        QSKIP("hart-sim is not available (HART_SIM)");
    bench.click("Button1");
    bench.form->find<QLineEdit>("Edit19")->setText("fast");
    bench.click("Button19"); // command 34: damping
    // The bad text raises an error box and an ERROR line. Nothing is sent, so the log holds only
    // OPEN and ERROR: 2 lines.
    QCOMPARE(m_errors, QStringList{"'fast' is not a valid floating point value."});
    const QStringList lines = Lines(m_log);
    Expect(lines, 1, {"ERROR 'fast' is not a valid floating point value\\."});
    QCOMPARE(lines.size(), 2); // nothing was sent
}

void TestTrace::timestampIsLocalIso8601()
{
    using namespace std::chrono;
    // 1,765,000,000 s plus 7 ms. The stamp must show ".007" and parse back to the same
    // millisecond, which also checks that the UTC offset agrees with the local time written.
    const auto when = system_clock::time_point(seconds(1'765'000'000) + milliseconds(7));
    const QString stamp = QString::fromStdString(hart::TraceTimestamp(when));
    QVERIFY2(QRegularExpression("^" + kStamp.trimmed() + "$").match(stamp).hasMatch(), qPrintable(stamp));
    QVERIFY(stamp.contains(".007"));
    const QDateTime parsed = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    QCOMPARE(parsed.toMSecsSinceEpoch(), 1'765'000'000'007LL);
}

void TestTrace::locatedReply_data()
{
    QTest::addColumn<QString>("reply"); // from the delimiter
    QTest::addColumn<int>("available");
    QTest::addColumn<QString>("text");
    QTest::addRow("command 35 refused, warning bits")
        << "86 A6 7C 03 14 39 23 02 09 48 12" << 11
        << "delimiter 86, long A6 7C 03 14 39, command 35, byte count 2, response code 9 (lower range value too high), "
           "device status 48 (configuration changed, loop current fixed), checksum right";
    QTest::addRow("communication error")
        << "86 A6 7C 03 14 39 01 02 90 00 00" << 11
        << "delimiter 86, long A6 7C 03 14 39, command 1, byte count 2, response code 144 (communication error: "
           "framing error), device status 00 (none), checksum wrong (00, expected E1)";
    QTest::addRow("cut short in the data")
        << "06 80 00 0E 00 00 FE 66" << 8
        << "delimiter 06, short 80, command 0, byte count 14, response code 0 (success), device status 00 (none), "
           "cut short: 8 of 19 bytes";
    QTest::addRow("cut short in the address") << "86 A6 7C" << 3 << "delimiter 86, cut short after 3 bytes";
}

void TestTrace::locatedReply()
{
    QFETCH(QString, reply);
    QFETCH(int, available);
    QFETCH(QString, text);
    testing::Bytes bytes = testing::ParseHex(reply.toStdString());
    // Padding to 40 bytes makes the description rely on `available`, not on the buffer's size.
    bytes.resize(40); // the buffer goes on past the reception
    QCOMPARE(QString::fromStdString(hart::DescribeLocatedReply(bytes, std::size_t(available))), text);
}

void TestTrace::unopenableLogStopsBeforeTheWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("variable");
    QTest::addRow("--trace") << QStringList{"--trace", "/nonexistent/dir/hart.log"} << "";
    QTest::addRow("HART_TRACE") << QStringList{} << "/nonexistent/dir/hart.log";
    // A good HART_TRACE is set, yet the bad --trace path still stops the tool, so the option wins.
    QTest::addRow("--trace wins over HART_TRACE")
        << QStringList{"--trace", "/nonexistent/dir/hart.log"} << m_dir.filePath("fine.log");
}

void TestTrace::unopenableLogStopsBeforeTheWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, variable);
    const QString tool = qEnvironmentVariable("HART_TOOL");
    if (tool.isEmpty())
        QSKIP("hart-tool is not available (HART_TOOL)");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With the display variables removed, the tool must exit with code 2 before it tries to make a
    // window.
    env.remove("QT_QPA_PLATFORM"); // it must stop before it needs a display
    env.remove("DISPLAY");
    env.insert("HART_TRACE", variable);
    process.setProcessEnvironment(env);
    process.start(tool, arguments);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 2);
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()),
             QString("hart-tool: cannot open traffic log /nonexistent/dir/hart.log: No such file or directory\n"));
}

void TestTrace::fullDiskIsToldOnce()
{
    // Standard error goes to a file for the length of the test.
    const QString errPath = m_dir.filePath("stderr.txt");
    // Flushing first keeps earlier buffered output out of the file.
    std::fflush(stderr);
    // Descriptor 2 is saved, pointed at the file, and restored after the block.
    const int saved = ::dup(2);
    const int err = ::open(errPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(saved >= 0 && err >= 0);
    ::dup2(err, 2);
    ::close(err);
    {
        hart::TraceFile trace;
        // /dev/full opens, but every write to it fails with "no space". Three writes must still
        // produce only one message.
        const auto failure = trace.Open("/dev/full", "hart-tool");
        if (!failure) {
            trace.Write("TX", "FF FF");
            trace.Write("RX", "0 bytes");
            trace.Write("NO-REPLY", "");
        }
    }
    // Flushed again before restoring, so the message reaches the file rather than the terminal.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    QFile file(errPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLocal8Bit(file.readAll()),
             QString("hart-tool: traffic log /dev/full: No space left on device; the log stops here\n"));
}

QTEST_MAIN(TestTrace)
#include "tst_trace.moc"
