// The window over HART-IP: a typed hartip:// or hartip+tcp:// address opens a session to
// hart-sim --hartip, every command shows the rows it shows over the serial line, and the
// failures of a network peer end in an error box with the port closed.
#include "fakes.h"
#include "sim_process.h"

#include "app/form1.h"
#include "app/guard.h"
#include "app/reply_grid.h"
#include "hart/engine/trace.h"
#include "hart/links/hartip_link.h"
#include "hart/links/port_name.h"
#include "hartip_peer.h"
#include "pages/layout.h"

#include <QtTest>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QUdpSocket>

#include <map>
#include <memory>

using app::TForm1;

namespace {

// Reply wait set on each window's runner in init. The late-reply test needs it shorter than the
// peer's 600 ms delay, so that the first exchange ends with no reply and the reply comes in
// afterwards.
constexpr auto kTestWait = std::chrono::milliseconds(250);

// Every grid's cells and the count box after each command of every page, in page order.
using Snapshot = std::vector<std::pair<QString, QStringList>>;

// Builds the string from explicit data and size because a string_view need not end in a null.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The traffic log as "EVENT text" lines.
struct TraceLines final : hart::TraceSink {
    // Each event becomes one "EVENT text" line, so the event is always the first space-separated
    // field, and any spaces in the text stay in the rest of the line.
    void Write(std::string_view event, std::string_view text) override { lines << Q(event) + " " + Q(text); }
    // Keeps only the first field of each line, in arrival order, so a test can check the order of
    // events without the varying text.
    QStringList Events() const
    {
        QStringList events;
        for (const QString &line : lines)
            events << line.section(' ', 0, 0);
        return events;
    }
    QStringList lines;
};

using Peer = testing::HartIpPeer;

} // namespace

// Drives a real TForm1 through its widgets against hart-sim or a scripted HART-IP peer. Error
// boxes are caught through the app error handler instead of being shown, so each test can count
// and read them.
class TestHartIpWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void withoutItsPlugin(); // first: once loaded, the plugin stays for the run
    void sameRowsAsTheSerialLine_data();
    void sameRowsAsTheSerialLine();
    void portTexts_data();
    void portTexts();
    void failures_data();
    void failures();
    void refusedSession();
    void serverClosesTheConnection();
    void lateReplyBetweenExchanges();
    void sessionLostBetweenExchanges_data();
    void sessionLostBetweenExchanges();
    void malformedSessionAnswer();

private:
    void open(const QString &port);
    Snapshot everyCommand();
    bool lampOpen() const;

    std::unique_ptr<TForm1> m_form;
    TraceLines m_trace;
    QStringList m_errors;
    app::ErrorHandler m_previous;
};

// The skip happens here, before every test function, so even the address-parsing rows and the
// peer-only tests are skipped when HART_SIM is unset.
void TestHartIpWindow::init()
{
    if (qEnvironmentVariableIsEmpty("HART_SIM"))
        QSKIP("hart-sim is not available (HART_SIM)");
    m_errors.clear();
    m_trace.lines.clear();
    // The handler is swapped before the form is built so that anything the form reports lands in
    // m_errors. The previous handler is kept for cleanup.
    m_previous = app::SetErrorHandler([this](QWidget *, const QString &m) { m_errors << m; });
    // A fresh window for each test means no port or trace stays set from the test before.
    m_form = std::make_unique<TForm1>();
    m_form->runner().setWait(kTestWait);
}

// The form goes first so that anything it reports while closing still reaches the lambda, which
// captures this, before the old handler comes back.
void TestHartIpWindow::cleanup()
{
    m_form.reset();
    app::SetErrorHandler(m_previous);
}

// Opens a port as a user would, by typing into the editable combo and pressing Button1. Nothing
// here waits: the tests check the lamp straight after the click.
void TestHartIpWindow::open(const QString &port)
{
    m_form->find<QComboBox>("ComboBox1")->setEditText(port);
    m_form->find<QPushButton>("Button1")->click();
}

// The open state is read from the buttons. A failed open leaves Button1 enabled, so this returns
// false.
bool TestHartIpWindow::lampOpen() const
{
    return !m_form->find<QPushButton>("Button1")->isEnabled() && m_form->find<QPushButton>("Button2")->isEnabled();
}

// Presses every group's button of every command page in page order. Two runs over different links
// match only if the device state is the same in both, which is why sameRowsAsTheSerialLine makes a
// settling pass first.
Snapshot TestHartIpWindow::everyCommand()
{
    Snapshot shots;
    for (const pages::Page *page : pages::CommandPages()) {
        for (const pages::Group &group : page->groups) {
            m_form->find<QPushButton>(Q(group.button))->click();
            auto *grid = m_form->find<app::ReplyGrid>(Q(group.grid));
            QStringList cells{m_form->find<QLineEdit>("Edit2")->text()};
            for (int row = 0; row < grid->rowCount(); ++row)
                cells << grid->cell(0, row) + "=" + grid->cell(1, row);
            shots.emplace_back(Q(group.button), cells);
        }
    }
    return shots;
}

void TestHartIpWindow::withoutItsPlugin()
{
    // The HART-IP link comes from a plugin loaded the first time an address is opened; where it
    // cannot be found the open fails like any other, with the places looked in.
    const QByteArray plugin = qgetenv("HART_HARTIP_PLUGIN");
    // The variable points at a missing file only for this one open, then is restored. The second
    // half of the test, and the later tests, then find the real plugin.
    qputenv("HART_HARTIP_PLUGIN", "/nonexistent/libhart-hartip.so");
    m_form->setTrace(&m_trace);
    open("hartip://127.0.0.1:5094");
    qputenv("HART_HARTIP_PLUGIN", plugin);
    // The list of places looked in follows the comma, so only the start of the message is
    // compared.
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors[0].startsWith(QStringLiteral("未找到 HART-IP 插件 (HART-IP plugin not found): /nonexistent/libhart-hartip.so, ")),
             qPrintable(m_errors[0]));
    QVERIFY(!lampOpen());
    // A failed open logs OPEN-FAILED alone, with no OPEN or CLOSE.
    QCOMPARE(m_trace.Events(), QStringList{"OPEN-FAILED"});

    m_errors.clear();
    // Port 0 lets hart-sim choose a free port, which is read back through hartipPort(). Zero there
    // means none was reported.
    testing::SimProcess sim({"--turnaround", "0", "--hartip", "127.0.0.1:0"});
    QVERIFY(sim.hartipPort() != 0);
    // The same kind of address now opens. The earlier failure therefore left the window usable.
    open(QStringLiteral("hartip://127.0.0.1:%1").arg(sim.hartipPort()));
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
    QVERIFY(lampOpen());
}

// The comparison runs once over UDP ("hartip") and once over TCP ("hartip+tcp").
void TestHartIpWindow::sameRowsAsTheSerialLine_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addRow("UDP") << "hartip";
    QTest::addRow("TCP") << "hartip+tcp";
}

void TestHartIpWindow::sameRowsAsTheSerialLine()
{
    QFETCH(QString, scheme);
    testing::SimProcess sim({"--turnaround", "0", "--pv", "20", "--hartip", "127.0.0.1:0"});
    QVERIFY(sim.hartipPort() != 0);
    // COM3 is mapped to the simulator's serial path, so the same simulated device answers both
    // over the serial line and over HART-IP.
    qputenv("HART_COM3", sim.path().toLocal8Bit());

    open("COM3");
    QVERIFY(lampOpen());
    // The first pass is thrown away because its writes change the device. Only the second pass
    // reads a state that stays the same for the HART-IP run.
    everyCommand(); // the writes with the default inputs settle the device
    const Snapshot serial = everyCommand();
    // The window has one port, so the serial port is closed before the address is opened.
    m_form->find<QPushButton>("Button2")->click();

    const QString address = QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(sim.hartipPort());
    open(address);
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
    QVERIFY(lampOpen());
    // The open link describes itself by exactly the typed address.
    QCOMPARE(QString::fromStdString(m_form->link().Describe()), address);
    const Snapshot overIp = everyCommand();
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
    // Compared element by element, so a failure names the group button and the rows that differ.
    QCOMPARE(overIp.size(), serial.size());
    for (std::size_t i = 0; i < serial.size(); ++i) {
        QCOMPARE(overIp[i].first, serial[i].first);
        QCOMPARE(overIp[i].second, serial[i].second);
    }
    m_form->find<QPushButton>("Button2")->click();
    QVERIFY(!lampOpen());
    // Closing clears the lamp and leaves the link inactive.
    QVERIFY(!m_form->link().Active());
}

void TestHartIpWindow::portTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host"); // empty: refused, or not HART-IP at all
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<bool>("hartip");
    // With no port the address gets 5094 and UDP.
    QTest::addRow("UDP, default port") << "hartip://gateway.example.org" << "gateway.example.org" << 5094 << false << true;
    // Surrounding spaces and an upper-case scheme are accepted.
    QTest::addRow("TCP with port") << " HARTIP+TCP://10.0.0.7:20004 " << "10.0.0.7" << 20004 << true << true;
    QTest::addRow("IPv6") << "hartip://[::1]:5094" << "::1" << 5094 << false << true;
    QTest::addRow("trailing slash") << "hartip://127.0.0.1/" << "127.0.0.1" << 5094 << false << true;
    QTest::addRow("no host") << "hartip://" << "" << 0 << false << true;
    // Port 0, ports above 65535 and non-numeric ports are all refused.
    QTest::addRow("port zero") << "hartip://127.0.0.1:0" << "" << 0 << false << true;
    QTest::addRow("port too big") << "hartip://127.0.0.1:65536" << "" << 0 << false << true;
    QTest::addRow("port not a number") << "hartip://127.0.0.1:http" << "" << 0 << false << true;
    QTest::addRow("path or user part") << "hartip://user@host/x" << "" << 0 << false << true;
    // An IPv6 literal needs brackets; "::1" alone does not parse.
    QTest::addRow("bare IPv6") << "hartip://::1" << "" << 0 << false << true;
    QTest::addRow("serial port") << "COM3" << "" << 0 << false << false;
    QTest::addRow("other scheme") << "http://127.0.0.1" << "" << 0 << false << false;
}

void TestHartIpWindow::portTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, tcp);
    QFETCH(bool, hartip);
    // NamesHartIp decides whether the text is meant as HART-IP. ParseHartIpAddress gives a value
    // only for a complete address.
    QCOMPARE(hart::NamesHartIp(text.toStdString()), hartip);
    const auto address = hart::ParseHartIpAddress(text.toStdString());
    QCOMPARE(address.has_value(), !host.isEmpty());
    if (address) {
        QCOMPARE(QString::fromStdString(address->host), host);
        QCOMPARE(int(address->port), port);
        QCOMPARE(address->tcp, tcp);
    }
}

void TestHartIpWindow::failures_data()
{
    // A row whose port holds %1 gets the number of a locally bound UDP socket that never answers,
    // in both the address and the expected message.
    QTest::addColumn<QString>("port");    // %1: a port nobody serves
    QTest::addColumn<QString>("message"); // the start of the error box's text
    QTest::addRow("malformed address") << "hartip://127.0.0.1:http"
                                       << "HART-IP 地址 hartip://127.0.0.1:http 无效（the port is not a number 1-65535）";
    // The .invalid domain never resolves, so the open fails at name lookup. With no port given,
    // the message shows 5094.
    QTest::addRow("unknown host") << "hartip+tcp://no-such-host.invalid" << "无法连接 HART-IP 设备 no-such-host.invalid:5094（";
    // Nothing listens on TCP at the silent socket's number, so the connection is refused.
    QTest::addRow("connection refused") << "hartip+tcp://127.0.0.1:%1" << "无法连接 HART-IP 设备 127.0.0.1:%1（";
    // The datagrams reach the bound socket but get no answer, so the session initiate runs out of
    // time.
    QTest::addRow("no answer to session initiate") << "hartip://127.0.0.1:%1" << "HART-IP 设备 127.0.0.1:%1 无应答";
}

void TestHartIpWindow::failures()
{
    QFETCH(QString, port);
    QFETCH(QString, message);
    // A UDP port bound and never answered; its TCP twin has no listener.
    QUdpSocket silent;
    // Binding port 0 takes a free port. The socket lives to the end of the test, so the number
    // stays taken and nothing else answers on it.
    QVERIFY(silent.bind(QHostAddress::LocalHost, 0));
    const quint16 number = silent.localPort();
    if (port.contains("%1")) {
        port = port.arg(number);
        message = message.arg(number);
    }

    QElapsedTimer clock;
    clock.start();
    open(port);
    // An open that hangs past 10 s fails here instead of stalling the run.
    QVERIFY(clock.elapsed() < 10000); // bounded by the link's reply time-out
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors[0].startsWith(message), qPrintable(m_errors[0]));
    QVERIFY(!lampOpen());
    QVERIFY(!m_form->link().Active());
    // A command press with the port closed must neither send anything nor raise a second error
    // box.
    m_form->find<QPushButton>("Button13")->click(); // the window goes on; nothing is sent
    QCOMPARE(m_errors.size(), 1);
}

void TestHartIpWindow::refusedSession()
{
    // The simulator allows one session. A link opened directly takes it, so the window's initiate
    // is refused.
    testing::SimProcess sim({"--turnaround", "0", "--hartip", "127.0.0.1:0", "--hartip-sessions", "1"});
    QVERIFY(sim.hartipPort() != 0);
    hart::HartIpLink holder;
    holder.Open("127.0.0.1", sim.hartipPort());
    open(QStringLiteral("hartip://127.0.0.1:%1").arg(sim.hartipPort()));
    QCOMPARE(m_errors, QStringList{QStringLiteral("HART-IP 设备 127.0.0.1:%1 拒绝建立会话（会话已满）").arg(sim.hartipPort())});
    QVERIFY(!lampOpen());
    // Closing the holder ends its session and frees the single slot, so the second open succeeds.
    holder.Close();
    m_errors.clear();
    open(QStringLiteral("hartip://127.0.0.1:%1").arg(sim.hartipPort()));
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
    QVERIFY(lampOpen());
}

void TestHartIpWindow::serverClosesTheConnection()
{
    testing::SimProcess sim({"--turnaround", "0", "--hartip", "127.0.0.1:0"});
    QVERIFY(sim.hartipPort() != 0);
    open(QStringLiteral("hartip+tcp://127.0.0.1:%1").arg(sim.hartipPort()));
    QVERIFY(lampOpen());
    m_form->find<QPushButton>("Button13")->click();
    // The first command 1 proves the TCP session works before the server goes away.
    QCOMPARE(m_form->find<app::ReplyGrid>("AdvStringGrid2")->cell(1, 0), QString("86"));
    // Stopping the simulator closes its end of the connection. Exit code 0 means it stopped
    // cleanly.
    QCOMPARE(sim.stop(), 0);
    // Only this press finds the connection gone. It raises one error box naming the address and
    // closes the port.
    m_form->find<QPushButton>("Button13")->click();
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors[0].contains(QStringLiteral("127.0.0.1:%1").arg(sim.hartipPort())), qPrintable(m_errors[0]));
    QVERIFY(!lampOpen());
    QVERIFY(!m_form->link().Active());
}

// A reply later than the wait, taken in by the event loop while the window is idle, is
// dropped and logged; the next press shows only its own reply.
void TestHartIpWindow::lateReplyBetweenExchanges()
{
    // Every reply is delayed 600 ms, which is longer than the 250 ms wait, so command 0 ends with
    // no reply.
    Peer peer(Peer::Script().Delay(std::chrono::milliseconds(600)));
    TraceLines &trace = m_trace;
    m_form->setTrace(&trace);
    open(QStringLiteral("hartip://127.0.0.1:%1").arg(peer.Port()));
    QVERIFY(lampOpen());
    m_form->find<QPushButton>("Button3")->click(); // command 0: answered 600 ms late
    // With no reply taken in, the count box shows 0.
    QCOMPARE(m_form->find<QLineEdit>("Edit2")->text(), QString("0"));
    // QTRY runs the event loop, which is when the late datagram is read and dropped. 3000 ms
    // easily covers the remaining 350 ms or so of the delay.
    QTRY_VERIFY_WITH_TIMEOUT(trace.Events().contains("DROPPED"), 3000); // the pause between presses
    // The delay is removed so that command 1 is answered within the wait.
    peer.SetReplyDelay(std::chrono::milliseconds(0));
    m_form->find<QPushButton>("Button13")->click(); // command 1
    // The count 21 and "01" in row 6 show that the window took command 1's own reply, not the
    // dropped one.
    QCOMPARE(m_form->find<QLineEdit>("Edit2")->text(), QString("21"));
    QCOMPARE(m_form->find<app::ReplyGrid>("AdvStringGrid2")->cell(1, 6), QString("01"));
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));

    const QString port = QStringLiteral("hartip://127.0.0.1:%1").arg(peer.Port());
    // Each exchange logs TX and RX. The first ends in NO-REPLY, and the drop is logged between the
    // two exchanges.
    QCOMPARE(trace.Events(), (QStringList{"OPEN", "TX", "RX", "NO-REPLY", "DROPPED", "TX", "RX", "REPLY"}));
    QCOMPARE(trace.lines[1], "TX " + port + " sequence 2: 01 00 03 00 00 02 00 0D 02 80 00 00 82 | command 0, short 80, 0 data bytes");
    QCOMPARE(trace.lines[2], "RX " + port + " 0 bytes | no reply to sequence 2");
    // The late reply names sequence 2, the number of the request that went unanswered.
    QVERIFY2(trace.lines[4].startsWith("DROPPED " + port + " late reply to sequence 2, dropped | response token-passing PDU #2: 06 80 00 0E"),
             qPrintable(trace.lines[4]));
    // The second request's sequence number is not fixed, so it and its byte in the header are
    // matched by pattern and then read back.
    QVERIFY2(QRegularExpression("^TX " + QRegularExpression::escape(port)
                                + " sequence (\\d+): 01 00 03 00 00 [0-9A-F]{2} 00 11 82 A6 7C 03 14 39 01 00 77 \\| command 1")
                 .match(trace.lines[5]).hasMatch(),
             qPrintable(trace.lines[5]));
    // The fourth field of "TX address sequence N: ..." is "N:"; chopping the colon leaves N.
    const QString sequence = trace.lines[5].section(' ', 3, 3).chopped(1);
    // The reply to the second press must carry that same sequence number.
    QVERIFY2(trace.lines[6].endsWith(" | reply to sequence " + sequence), qPrintable(trace.lines[6]));
    m_form->find<QPushButton>("Button2")->click();
}

void TestHartIpWindow::sessionLostBetweenExchanges_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("message");
    QTest::addRow("TCP connection dropped") << "hartip+tcp" << "与 HART-IP 设备 127.0.0.1:%1 的连接已断开";
    QTest::addRow("inactivity time exceeded") << "hartip" << "HART-IP 设备 127.0.0.1:%1 结束了会话（保活请求被拒，状态 16）";
}

// A session that ends while the window is idle: the error box naming the address at once, the
// port closed with its lamp, ERROR and CLOSE in the log; the next press sends nothing.
void TestHartIpWindow::sessionLostBetweenExchanges()
{
    QFETCH(QString, scheme);
    QFETCH(QString, message);
    // The 1800 ms sleep in the UDP row is longer than the 1500 passed to Grant. With no keep-alive
    // sent meanwhile, the peer ends the session.
    Peer peer(Peer::Script().Grant(1500));
    TraceLines &trace = m_trace;
    m_form->setTrace(&trace);
    const QString port = QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(peer.Port());
    open(port);
    QVERIFY(lampOpen());
    m_form->find<QPushButton>("Button13")->click();
    QCOMPARE(m_form->find<QLineEdit>("Edit2")->text(), QString("21"));
    // The TCP row loses the session from the peer's side. The UDP row blocks the thread so that
    // the event loop cannot keep the session alive.
    if (scheme == "hartip+tcp")
        peer.DropConnections();
    else
        QTest::qSleep(1800); // the event loop stands still: no keep-alive, the session expires
    // The loss is noticed only through the event loop while the window is idle. QTRY runs the loop
    // for up to 5 s.
    QTRY_COMPARE_WITH_TIMEOUT(m_errors.size(), 1, 5000);
    QCOMPARE(m_errors[0], message.arg(peer.Port()));
    QVERIFY(!lampOpen());
    QVERIFY(!m_form->link().Active());
    // The loss logs ERROR with the box's text, then CLOSE with the address.
    QCOMPARE(trace.Events(), (QStringList{"OPEN", "TX", "RX", "REPLY", "ERROR", "CLOSE"}));
    QCOMPARE(trace.lines[4], "ERROR " + message.arg(peer.Port()));
    QCOMPARE(trace.lines[5], "CLOSE " + port);

    // Arrivals are counted before the press. After 100 ms of event loop the count is unchanged, so
    // nothing was sent.
    const auto sent = peer.Arrivals().size();
    m_form->find<QPushButton>("Button13")->click();
    QTest::qWait(100);
    QCOMPARE(peer.Arrivals().size(), sent);
    QCOMPARE(m_errors.size(), 1);
    // It opens again.
    open(port);
    QVERIFY(lampOpen());
    m_form->find<QPushButton>("Button2")->click();
}

void TestHartIpWindow::malformedSessionAnswer()
{
    // The peer answers the initiate with a Response whose length argument is 3. The link refuses
    // it, and the box quotes 3 against the 5 it needs.
    Peer peer(Peer::Script().Initiate(hart::hartip::MessageType::Response, 0, 3));
    open(QStringLiteral("hartip://127.0.0.1:%1").arg(peer.Port()));
    QCOMPARE(m_errors, QStringList{QStringLiteral("HART-IP 设备 127.0.0.1:%1 拒绝建立会话（应答不完整：3 字节，应为 5）")
                                       .arg(peer.Port())});
    QVERIFY(!lampOpen());
}

QTEST_MAIN(TestHartIpWindow)
#include "tst_hartip_window.moc"
