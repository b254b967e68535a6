// The serial link itself on a pseudo-terminal: the reply wait takes in what arrives during it,
// the request is handed over without waiting for it to go out, and modem lines a pty lacks are
// no error.
#include "hart/links/serial_link.h"

#include "pty.h"

#include <QtTest>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using testing::Pty;

} // namespace

class TestSerialLink : public QObject {
    Q_OBJECT
private slots:
    void waitTakesInBytesArrivingDuringIt();
    void writeHandsOverAtOnce();
};

void TestSerialLink::waitTakesInBytesArrivingDuringIt()
{
    Pty pty;
    QVERIFY(!pty.path.isEmpty());
    qputenv("HART_COM3", pty.path.toLocal8Bit());
    hart::SerialLink link;
    link.Open(3); // a pty has no modem lines: lowering DTR and RTS there is no error
    QVERIFY(link.Active());
    link.SetRTS(true);
    link.SetRTS(false);

    // The device answers in two pieces, 50 and 150 ms into a 300 ms wait.
    std::thread device([fd = pty.master] {
        std::this_thread::sleep_for(50ms);
        [[maybe_unused]] auto a = ::write(fd, "\xFF\xFF\x86", 3);
        std::this_thread::sleep_for(100ms);
        [[maybe_unused]] auto b = ::write(fd, "\x01\x02", 2);
    });
    QElapsedTimer timer;
    timer.start();
    link.Wait(300ms);
    const qint64 waited = timer.elapsed();
    device.join();
    // Taken in by the port during the wait, before anyone asked for the count.
    QCOMPARE(link.port().bytesAvailable(), qint64(5));
    QVERIFY2(waited >= 300 && waited < 600, qPrintable(QString::number(waited)));
    QCOMPARE(link.ReadBufUsed(), 5);
    hart::Byte got[5] = {};
    link.ReadBuf(got);
    QCOMPARE(got[2], hart::Byte(0x86));
    QCOMPARE(got[4], hart::Byte(0x02));
}

void TestSerialLink::writeHandsOverAtOnce()
{
    Pty pty;
    QVERIFY(!pty.path.isEmpty());
    qputenv("HART_COM3", pty.path.toLocal8Bit());
    hart::SerialLink link;
    link.Open(3);
    const hart::Byte request[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0xA6, 0x7C, 0x03, 0x14, 0x39, 0x01, 0x00, 0x77};
    link.WriteBuf(request);
    // Already with the driver: the device reads it without the link being waited on.
    ::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    QByteArray seen;
    QDeadlineTimer deadline(2000);
    while (seen.size() < qsizetype(sizeof request) && !deadline.hasExpired()) {
        char chunk[64];
        const auto n = ::read(pty.master, chunk, sizeof chunk);
        if (n > 0)
            seen.append(chunk, n);
        else
            QThread::msleep(5);
    }
    QCOMPARE(seen.toHex(' ').toUpper(), QByteArray("FF FF FF FF FF 82 A6 7C 03 14 39 01 00 77"));
}

QTEST_GUILESS_MAIN(TestSerialLink)
#include "tst_serial_link.moc"
