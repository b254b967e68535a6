// The window over HART-IP: a typed hartip:// or hartip+tcp:// address opens a session to
// hart-sim --hartip, every command shows the rows it shows over the serial line, and the
// failures of a network peer end in an error box with the port closed.
#include "fakes.h"
#include "sim_process.h"

#include "app/form1.h"
#include "app/guard.h"
#include "app/reply_grid.h"
#include "hart/links/hartip_link.h"
#include "hart/links/port_name.h"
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

constexpr auto kTestWait = std::chrono::milliseconds(250);

// Every grid's cells and the count box after each command of every page, in page order.
using Snapshot = std::vector<std::pair<QString, QStringList>>;

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

} // namespace

class TestHartIpWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sameRowsAsTheSerialLine_data();
    void sameRowsAsTheSerialLine();
    void portTexts_data();
    void portTexts();
    void failures_data();
    void failures();
    void refusedSession();
    void serverClosesTheConnection();

private:
    void open(const QString &port);
    Snapshot everyCommand();
    bool lampOpen() const;

    std::unique_ptr<TForm1> m_form;
    QStringList m_errors;
    app::ErrorHandler m_previous;
};

void TestHartIpWindow::init()
{
    if (qEnvironmentVariableIsEmpty("HART_SIM"))
        QSKIP("hart-sim is not available (HART_SIM)");
    m_errors.clear();
    m_previous = app::SetErrorHandler([this](QWidget *, const QString &m) { m_errors << m; });
    m_form = std::make_unique<TForm1>();
    m_form->runner().setWait(kTestWait);
}

void TestHartIpWindow::cleanup()
{
    m_form.reset();
    app::SetErrorHandler(m_previous);
}

void TestHartIpWindow::open(const QString &port)
{
    m_form->find<QComboBox>("ComboBox1")->setEditText(port);
    m_form->find<QPushButton>("Button1")->click();
}

bool TestHartIpWindow::lampOpen() const
{
    return !m_form->find<QPushButton>("Button1")->isEnabled() && m_form->find<QPushButton>("Button2")->isEnabled();
}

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
    qputenv("HART_COM3", sim.path().toLocal8Bit());

    open("COM3");
    QVERIFY(lampOpen());
    everyCommand(); // the writes with the default inputs settle the device
    const Snapshot serial = everyCommand();
    m_form->find<QPushButton>("Button2")->click();

    const QString address = QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(sim.hartipPort());
    open(address);
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
    QVERIFY(lampOpen());
    QCOMPARE(QString::fromStdString(m_form->link().Describe()), address);
    const Snapshot overIp = everyCommand();
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
    QCOMPARE(overIp.size(), serial.size());
    for (std::size_t i = 0; i < serial.size(); ++i) {
        QCOMPARE(overIp[i].first, serial[i].first);
        QCOMPARE(overIp[i].second, serial[i].second);
    }
    m_form->find<QPushButton>("Button2")->click();
    QVERIFY(!lampOpen());
    QVERIFY(!m_form->link().Active());
}

void TestHartIpWindow::portTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host"); // empty: refused, or not HART-IP at all
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<bool>("hartip");
    QTest::addRow("UDP, default port") << "hartip://gateway.example.org" << "gateway.example.org" << 5094 << false << true;
    QTest::addRow("TCP with port") << " HARTIP+TCP://10.0.0.7:20004 " << "10.0.0.7" << 20004 << true << true;
    QTest::addRow("IPv6") << "hartip://[::1]:5094" << "::1" << 5094 << false << true;
    QTest::addRow("trailing slash") << "hartip://127.0.0.1/" << "127.0.0.1" << 5094 << false << true;
    QTest::addRow("no host") << "hartip://" << "" << 0 << false << true;
    QTest::addRow("port zero") << "hartip://127.0.0.1:0" << "" << 0 << false << true;
    QTest::addRow("port too big") << "hartip://127.0.0.1:65536" << "" << 0 << false << true;
    QTest::addRow("port not a number") << "hartip://127.0.0.1:http" << "" << 0 << false << true;
    QTest::addRow("path or user part") << "hartip://user@host/x" << "" << 0 << false << true;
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
    QTest::addColumn<QString>("port");    // %1: a port nobody serves
    QTest::addColumn<QString>("message"); // the start of the error box's text
    QTest::addRow("malformed address") << "hartip://127.0.0.1:http"
                                       << "HART-IP 地址 hartip://127.0.0.1:http 无效（the port is not a number 1-65535）";
    QTest::addRow("unknown host") << "hartip+tcp://no-such-host.invalid" << "无法连接 HART-IP 设备 no-such-host.invalid:5094（";
    QTest::addRow("connection refused") << "hartip+tcp://127.0.0.1:%1" << "无法连接 HART-IP 设备 127.0.0.1:%1（";
    QTest::addRow("no answer to session initiate") << "hartip://127.0.0.1:%1" << "HART-IP 设备 127.0.0.1:%1 无应答";
}

void TestHartIpWindow::failures()
{
    QFETCH(QString, port);
    QFETCH(QString, message);
    // A UDP port bound and never answered; its TCP twin has no listener.
    QUdpSocket silent;
    QVERIFY(silent.bind(QHostAddress::LocalHost, 0));
    const quint16 number = silent.localPort();
    if (port.contains("%1")) {
        port = port.arg(number);
        message = message.arg(number);
    }

    QElapsedTimer clock;
    clock.start();
    open(port);
    QVERIFY(clock.elapsed() < 10000); // bounded by the link's reply time-out
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors[0].startsWith(message), qPrintable(m_errors[0]));
    QVERIFY(!lampOpen());
    QVERIFY(!m_form->link().Active());
    m_form->find<QPushButton>("Button13")->click(); // the window goes on; nothing is sent
    QCOMPARE(m_errors.size(), 1);
}

void TestHartIpWindow::refusedSession()
{
    testing::SimProcess sim({"--turnaround", "0", "--hartip", "127.0.0.1:0", "--hartip-sessions", "1"});
    QVERIFY(sim.hartipPort() != 0);
    hart::HartIpLink holder;
    holder.Open("127.0.0.1", sim.hartipPort());
    open(QStringLiteral("hartip://127.0.0.1:%1").arg(sim.hartipPort()));
    QCOMPARE(m_errors, QStringList{QStringLiteral("HART-IP 设备 127.0.0.1:%1 拒绝建立会话（会话已满）").arg(sim.hartipPort())});
    QVERIFY(!lampOpen());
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
    QCOMPARE(m_form->find<app::ReplyGrid>("AdvStringGrid2")->cell(1, 0), QString("86"));
    QCOMPARE(sim.stop(), 0);
    m_form->find<QPushButton>("Button13")->click();
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors[0].contains(QStringLiteral("127.0.0.1:%1").arg(sim.hartipPort())), qPrintable(m_errors[0]));
    QVERIFY(!lampOpen());
    QVERIFY(!m_form->link().Active());
}

QTEST_MAIN(TestHartIpWindow)
#include "tst_hartip_window.moc"
