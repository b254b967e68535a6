// hart-sim over HART-IP: sessions, token-passing PDUs, the session limit, the inactivity
// timeout and malformed input, against the real program on the loopback interface.
#include "hartip_client.h"
#include "sim_process.h"

#include <QProcess>
#include <QtTest>

#include <optional>

namespace {

using namespace testing::hartip;

// hart-sim with HART-IP on a free loopback port.
class Sim
{
public:
    bool Start(const QStringList &args = {})
    {
        m_process.emplace(QStringList{"--hartip", "127.0.0.1:0"} + args);
        return m_process->hartipPort() != 0;
    }

    quint16 Port() const { return m_process->hartipPort(); }
    bool Running() { return m_process->process().state() == QProcess::Running; }

private:
    std::optional<testing::SimProcess> m_process;
};

} // namespace

class TestSimHartIp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariable("HART_SIM").isEmpty(), "HART_SIM is not set");
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("port above 65535") << QStringList{"--hartip", "65536"};
        QTest::newRow("no port") << QStringList{"--hartip", "127.0.0.1:"};
        QTest::newRow("host name") << QStringList{"--hartip", "localhost:5094"};
        QTest::newRow("sessions 0") << QStringList{"--hartip", "0", "--hartip-sessions", "0"};
    }

    void commandLine()
    {
        QFETCH(QStringList, args);
        QProcess process;
        process.start(qEnvironmentVariable("HART_SIM"), args);
        QVERIFY(process.waitForFinished(5000));
        QCOMPARE(process.exitCode(), 2);
    }

    void session_data()
    {
        QTest::addColumn<bool>("tcp");
        QTest::newRow("UDP") << false;
        QTest::newRow("TCP") << true;
    }

    // Initiate, commands 0 and 1 to two devices on the line, keep alive, close.
    void session()
    {
        QFETCH(bool, tcp);
        Sim sim;
        QVERIFY(sim.Start({"--multidrop", "2", "--pv", "20"}));
        Client client(tcp);
        QVERIFY(client.Connect(sim.Port()));

        QCOMPARE(client.Exchange(Initiate(1, 30000)).value_or("none").toHex(' '),
                 Hex("01 01 00 00 00 01 00 0D 01 00 00 75 30").toHex(' '));
        // Command 0 to poll address 0 and 1: each device answers, without preambles.
        QCOMPARE(client.Exchange(Pdu(2, Frame("02 80 00 00"))).value_or("none").toHex(' '),
                 (Hex("01 01 03 00 00 02 00 1B") + Frame("06 80 00 0E 00 00 FE 66 7C 05 05 02 07 08 00 03 14 39")).toHex(' '));
        QCOMPARE(client.Exchange(Pdu(3, Frame("02 81 00 00"))).value_or("none").toHex(' '),
                 (Hex("01 01 03 00 00 03 00 1B") + Frame("06 81 00 0E 00 00 FE 66 7C 05 05 02 07 08 00 03 14 3A")).toHex(' '));
        // Command 1 by long address, sequence numbers past one byte.
        QCOMPARE(client.Exchange(Pdu(0x1234, Frame("82 A6 7C 03 14 3A 01 00"))).value_or("none").toHex(' '),
                 (Hex("01 01 03 00 12 34 00 18") + Frame("86 A6 7C 03 14 3A 01 07 00 00 0C 41 A0 00 00")).toHex(' '));
        QCOMPARE(client.Exchange(Message(0, 2, 5)).value_or("none").toHex(' '), Hex("01 01 02 00 00 05 00 08").toHex(' '));
        // A frame for no device gets no answer, as on the line; the session goes on.
        QVERIFY(client.Send(Pdu(6, Frame("02 85 00 00"))));
        QVERIFY(!client.Receive(SilenceMs));
        QCOMPARE(client.Exchange(Message(0, 1, 7)).value_or("none").toHex(' '), Hex("01 01 01 00 00 07 00 08").toHex(' '));
        if (tcp) {
            QVERIFY(client.WaitClosed(ReplyTimeoutMs));
        } else {
            // After the close a PDU is refused: no session.
            QCOMPARE(client.Exchange(Pdu(8, Frame("02 80 00 00"))).value_or("none").toHex(' '),
                     Hex("01 01 03 10 00 08 00 08").toHex(' '));
        }
        QVERIFY(sim.Running());
    }

    // Messages refused inside and outside a session, each with its own reply.
    void refusals_data()
    {
        QTest::addColumn<bool>("inSession");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("PDU without a session") << false << Pdu(1, Frame("02 80 00 00")) << Hex("01 01 03 10 00 01 00 08");
        QTest::newRow("keep alive without a session") << false << Message(0, 2, 2) << Hex("01 01 02 10 00 02 00 08");
        QTest::newRow("close without a session") << false << Message(0, 1, 3) << Hex("01 01 01 10 00 03 00 08");
        QTest::newRow("initiate too short") << false << Message(0, 0, 4, Hex("01 00 00")) << Hex("01 01 00 05 00 04 00 08");
        QTest::newRow("initiate, master type 2") << false << Message(0, 0, 5, Hex("02 00 00 27 10"))
                                                 << Hex("01 01 00 02 00 05 00 08");
        QTest::newRow("initiate, close time raised") << false << Initiate(6, 10)
                                                     << Hex("01 01 00 08 00 06 00 0D 01 00 00 00 64");
        // At most 10 minutes: a few peers asking for 2^32 - 1 ms must not lock out all others.
        QTest::newRow("initiate, close time lowered") << false << Initiate(6, 0xFFFFFFFF)
                                                      << Hex("01 01 00 08 00 06 00 0D 01 00 09 27 C0");
        QTest::newRow("initiate, 10 minutes") << false << Initiate(6, 600000)
                                              << Hex("01 01 00 00 00 06 00 0D 01 00 09 27 C0");
        QTest::newRow("message ID 128") << true << Message(0, 128, 7) << Hex("01 0F 80 40 00 07 00 08");
        QTest::newRow("message ID 4") << false << Message(0, 4, 8, Hex("00")) << Hex("01 0F 04 40 00 08 00 08");
        QTest::newRow("PDU of half a frame") << true << Pdu(9, Hex("82 A6 7C")) << Hex("01 01 03 05 00 09 00 08");
    }

    void refusals()
    {
        QFETCH(bool, inSession);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        Sim sim;
        QVERIFY(sim.Start());
        for (bool tcp : {false, true}) {
            Client client(tcp);
            QVERIFY(client.Connect(sim.Port()));
            if (inSession)
                QVERIFY(client.Exchange(Initiate(100)));
            QCOMPARE(client.Exchange(request).value_or("none").toHex(' '), reply.toHex(' '));
        }
    }

    // With room for two sessions, a third is refused until one closes.
    void sessionLimit()
    {
        Sim sim;
        QVERIFY(sim.Start({"--hartip-sessions", "2"}));
        Client first(false), second(true), third(false), fourth(true);
        for (Client *c : {&first, &second, &third, &fourth})
            QVERIFY(c->Connect(sim.Port()));
        QCOMPARE(first.Exchange(Initiate(1)).value_or("none").mid(3, 1), Hex("00"));
        QCOMPARE(second.Exchange(Initiate(1)).value_or("none").mid(3, 1), Hex("00"));
        QCOMPARE(third.Exchange(Initiate(1)).value_or("none").toHex(' '), Hex("01 01 00 0F 00 01 00 08").toHex(' '));
        QCOMPARE(fourth.Exchange(Initiate(1)).value_or("none").toHex(' '), Hex("01 01 00 0F 00 01 00 08").toHex(' '));
        // The sessions that were granted work; a second initiate of a session is not refused.
        QCOMPARE(first.Exchange(Initiate(2)).value_or("none").mid(3, 1), Hex("00"));
        QCOMPARE(second.Exchange(Pdu(2, Frame("02 80 00 00"))).value_or("none").mid(3, 1), Hex("00"));
        QVERIFY(first.Exchange(Message(0, 1, 3)));
        QCOMPARE(third.Exchange(Initiate(4)).value_or("none").mid(3, 1), Hex("00"));
    }

    // A session idle past its close time ends: a TCP connection is closed, a UDP peer finds no
    // session. Kept alive, it stays.
    void inactivityTimeout()
    {
        Sim sim;
        QVERIFY(sim.Start());
        Client udp(false), tcp(true), kept(true);
        for (Client *c : {&udp, &tcp, &kept})
            QVERIFY(c->Connect(sim.Port()));
        QVERIFY(kept.Exchange(Initiate(1, 400)));
        QVERIFY(udp.Exchange(Initiate(1, 300)));
        const auto start = Clock::now();
        QVERIFY(tcp.Exchange(Initiate(1, 300)));
        // Keep one session alive by keep-alives every 100 ms while the others run out.
        bool closed = false;
        while (!closed && MsSince(start) < 3000) {
            QCOMPARE(kept.Exchange(Message(0, 2, 2)).value_or("none").mid(3, 1), Hex("00"));
            closed = tcp.WaitClosed(100);
        }
        QVERIFY(closed);
        QVERIFY2(MsSince(start) >= 300, "closed before its close time");
        // The UDP session began earlier with the same close time, so it has ended too.
        QCOMPARE(udp.Exchange(Message(0, 2, 2)).value_or("none").toHex(' '), Hex("01 01 02 10 00 02 00 08").toHex(' '));
        QCOMPARE(kept.Exchange(Pdu(3, Frame("02 80 00 00"))).value_or("none").mid(3, 1), Hex("00"));
    }

    // The product's session wait: a TCP connection without a session is closed after 5 s, one
    // with a session is not. (The other connection limits are tested with shorter times in
    // tst_sim_hartip_limits.)
    void connectionWithoutSession()
    {
        Sim sim;
        QVERIFY(sim.Start());
        Client idle(true), honest(true);
        QVERIFY(idle.Connect(sim.Port()));
        const auto start = Clock::now();
        QVERIFY(honest.Connect(sim.Port()));
        QVERIFY(honest.Exchange(Initiate(1)));
        QVERIFY(idle.WaitClosed(8000));
        QVERIFY2(MsSince(start) >= 4900, QByteArray::number(MsSince(start)).constData());
        QCOMPARE(honest.Exchange(Pdu(2, Frame("02 80 00 00"))).value_or("none").mid(3, 1), Hex("00"));
    }

    // Malformed datagrams get no answer and do no harm; the simulator goes on serving.
    void malformedDatagrams()
    {
        Sim sim;
        QVERIFY(sim.Start());
        Client client(false);
        QVERIFY(client.Connect(sim.Port()));
        QVERIFY(client.Exchange(Initiate(1)));
        const QList<QByteArray> bad{
            QByteArray(),
            Hex("01"),
            Hex("01 00 03 00 00 01 00"),
            Hex("02 00 02 00 00 01 00 08"),         // version 2
            Hex("01 00 02 00 00 01 00 04"),         // byte count below 8
            Hex("01 00 03 00 00 01 FF FF"),         // byte count far too large
            Hex("01 00 03 00 00 01 00 10 02 80"),   // byte count past the datagram
            Hex("01 00 02 00 00 01 00 08 00"),      // a byte after the message
            Hex("01 09 02 00 00 01 00 08"),         // message type 9
            Hex("01 01 02 00 00 01 00 08"),         // a response sent to the device
            QByteArray(1000, char(0xFF)),
            QByteArray(65000, char(1)),
        };
        for (const QByteArray &datagram : bad) {
            QVERIFY(client.Send(datagram));
            QVERIFY2(!client.Receive(SilenceMs), datagram.left(16).toHex(' ').constData());
            QVERIFY(sim.Running());
        }
        QCOMPARE(client.Exchange(Pdu(2, Frame("02 80 00 00"))).value_or("none").mid(3, 1), Hex("00"));
    }

    // A TCP stream whose header cannot be trusted is closed; other connections go on.
    void brokenStream()
    {
        Sim sim;
        QVERIFY(sim.Start());
        Client good(true), bad(true);
        QVERIFY(good.Connect(sim.Port()) && bad.Connect(sim.Port()));
        QVERIFY(good.Exchange(Initiate(1)));
        QVERIFY(bad.Exchange(Initiate(1)));
        QVERIFY(bad.Send(Hex("01 00 03 00 00 02 00 03")));
        QVERIFY(bad.WaitClosed(ReplyTimeoutMs));
        // Messages split across writes still arrive whole.
        const QByteArray pdu = Pdu(2, Frame("02 80 00 00"));
        QVERIFY(good.Send(pdu.left(3)));
        QVERIFY(!good.Receive(50));
        QVERIFY(good.Send(pdu.mid(3)));
        QCOMPARE(good.Receive().value_or("none").mid(3, 1), Hex("00"));
        QVERIFY(sim.Running());
    }
};

QTEST_GUILESS_MAIN(TestSimHartIp)
#include "tst_sim_hartip.moc"
