// Tests of the simulator's request scanner: frames found in a byte stream, noise, partial frames.
#include "sim/frame_parser.h"

#include <QRandomGenerator>
#include <QtTest>

#include <vector>

using hartsim::Byte;

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the spaced form "82 A6" gives
// the two bytes 0x82 and 0xA6.
QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Views the array's bytes in place, so the span is only good while the QByteArray lives unchanged.
std::span<const Byte> AsBytes(const QByteArray &bytes)
{
    return {reinterpret_cast<const Byte *>(bytes.constData()), std::size_t(bytes.size())};
}

// Builds five FF preambles, delimiter 82 with address A6 7C 03 14 39, the command, a one-byte
// count and the data. The checksum is taken over the delimiter through the data, so the preambles
// are left out of it. Command and count are cut to one byte each.
QByteArray LongRequest(int command, const QByteArray &data = {})
{
    const QByteArray frame = Hex("82 A6 7C 03 14 39") + char(command) + char(data.size()) + data;
    return QByteArray(5, char(0xFF)) + frame + char(hartsim::Checksum(AsBytes(frame)));
}

// "1 ok", "2 bad": the command of each frame and whether its checksum held.
QStringList Drain(hartsim::RequestReader &reader)
{
    // Reads frames until Next() yields nothing, so one call collects every frame completed so far.
    QStringList found;
    while (const auto frame = reader.Next())
        found << QStringLiteral("%1 %2").arg(frame->frame.command).arg(frame->frame.checksumOk ? "ok" : "bad");
    return found;
}

} // namespace

// Feeds byte streams to the request scanner and checks the frames it hands out.
class SimFramesTest : public QObject
{
    Q_OBJECT

private slots:
    void reader_data()
    {
        QTest::addColumn<QList<QByteArray>>("feeds");
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<bool>("partialLeft");

        // Flipping the lowest bit of the checksum byte keeps the frame's length but makes the
        // reader report it as "bad".
        QByteArray badChecksum = LongRequest(1);
        badChecksum.back() = char(badChecksum.back() ^ 0x01);
        // This request is 5 preambles, 8 header bytes, 24 data bytes and 1 checksum byte, 38 bytes
        // in all.
        const QByteArray request = LongRequest(17, QByteArray(24, 'A'));

        QTest::newRow("one frame") << QList<QByteArray>{LongRequest(1)} << QStringList{"1 ok"} << false;
        QTest::newRow("two frames in one piece")
            << QList<QByteArray>{LongRequest(1) + LongRequest(2)} << QStringList{"1 ok", "2 ok"} << false;
        // The cuts fall at 4, inside the preambles, and at 14, the second data byte. The reader
        // must carry both the preamble run and the header across feeds.
        QTest::newRow("a frame in three pieces")
            << QList<QByteArray>{request.first(4), request.mid(4, 10), request.mid(14)}
            << QStringList{"17 ok"} << false;
        // A short frame: delimiter 02, one address byte 80, command 0, count 0 and checksum 82.
        // Two preambles are enough.
        QTest::newRow("short frame")
            << QList<QByteArray>{Hex("FF FF 02 80 00 00 82")} << QStringList{"0 ok"} << false;
        QTest::newRow("bad checksum, then a frame")
            << QList<QByteArray>{badChecksum + LongRequest(2)} << QStringList{"1 bad", "2 ok"} << false;
        // The count 05 claims five data bytes and a checksum, which take the next frame's
        // preambles and its delimiter. The bad frame is reported, yet the reader must still find
        // command 2 inside the bytes it claimed.
        QTest::newRow("false start ending inside the next frame")
            << QList<QByteArray>{Hex("FF FF 82 A6 7C 03 14 39 01 05") + LongRequest(2)}
            << QStringList{"1 bad", "2 ok"} << false;
        // FA claims 250 data bytes that never arrive. The complete frame after it is still
        // delivered, and nothing is left waiting.
        QTest::newRow("false start claiming more bytes than follow")
            << QList<QByteArray>{Hex("FF FF 82 A6 7C 03 14 39 01 FA") + LongRequest(2)}
            << QStringList{"2 ok"} << false;
        QTest::newRow("truncated frame waits")
            << QList<QByteArray>{request.chopped(3)} << QStringList{} << true;
        QTest::newRow("truncated frame completed later")
            << QList<QByteArray>{request.chopped(3), request.last(3)} << QStringList{"17 ok"} << false;
        // A lone FF before the delimiter is not accepted as a preamble run, so nothing is reported
        // and no partial frame remains.
        QTest::newRow("one FF is no preamble")
            << QList<QByteArray>{Hex("00 FF 82 A6 7C 03 14 39 01 00 77")} << QStringList{} << false;
        // Delimiter 86 marks a reply, so the scanner skips it whole rather than holding it as a
        // partial request.
        QTest::newRow("reply frames are not requests")
            << QList<QByteArray>{Hex("FF FF 86 A6 7C 03 14 39 01 02 00 00 71")} << QStringList{} << false;
        // mid(5) strips the request's own preambles, so only the three FF of the earlier feed can
        // stand as its preamble run.
        QTest::newRow("preambles split from their frame")
            << QList<QByteArray>{Hex("FF FF FF"), LongRequest(3).mid(5)} << QStringList{"3 ok"} << false;
    }

    void reader()
    {
        QFETCH(QList<QByteArray>, feeds);
        QFETCH(QStringList, frames);
        QFETCH(bool, partialLeft);
        hartsim::RequestReader reader;
        QStringList found;
        // Draining after each feed shows frames as soon as they complete. HasPartial is checked
        // only after the last feed.
        for (const QByteArray &feed : feeds) {
            reader.Feed(AsBytes(feed));
            found << Drain(reader);
        }
        QCOMPARE(found, frames);
        QCOMPARE(reader.HasPartial(), partialLeft);
    }

    void decodesTheFields()
    {
        // Offsets: the 00 at 0, preambles at 1-3, delimiter at 4, then 5 address bytes, command,
        // count 4, 4 data bytes and the checksum at 16. frameEnd and consumed are therefore 17.
        const auto scan = hartsim::ScanRequest(AsBytes(Hex("00 FF FF FF 82 26 7C 03 14 39 22 04 3F C0 00 00 2F")));
        QCOMPARE(scan.status, hartsim::ScanStatus::Frame);
        QCOMPARE(scan.frameBegin, std::size_t(1));
        QCOMPARE(scan.delimiter, std::size_t(4));
        QCOMPARE(scan.frameEnd, std::size_t(17));
        QCOMPARE(scan.consumed, std::size_t(17));
        const hartsim::RequestFrame &f = scan.frame;
        QVERIFY(f.checksumOk);
        QCOMPARE(f.form, hartsim::AddressForm::Long);
        // The address starts with 26, whose top bit is clear, so the frame is not from the primary
        // master.
        QVERIFY(!f.FromPrimaryMaster());
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(f.Address().data()), 5), Hex("26 7C 03 14 39"));
        QCOMPARE(f.command, Byte(34));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(f.Data().data()), 4), Hex("3F C0 00 00"));
    }

    void droppedPartialFrameFreesTheLine()
    {
        hartsim::RequestReader reader;
        // Only 2 of the 250 data bytes claimed by FA arrive, so the frame is held as a partial
        // until it is dropped.
        reader.Feed(AsBytes(Hex("FF FF 82 A6 7C 03 14 39 01 FA 00 00")));
        QVERIFY(Drain(reader).isEmpty());
        QVERIFY(reader.HasPartial());
        reader.DropPartial();
        QVERIFY(!reader.HasPartial());
        // After DropPartial the next request is scanned without the stale bytes in front of it.
        reader.Feed(AsBytes(LongRequest(16)));
        QCOMPARE(Drain(reader), QStringList{"16 ok"});
    }

    void noiseDoesNotPileUp()
    {
        hartsim::RequestReader reader;
        QByteArray noise(5000, char(0x55));
        noise += QByteArray(1000, char(0xFF)); // an endless preamble run
        reader.Feed(AsBytes(noise));
        QVERIFY(Drain(reader).isEmpty());
        // Noise may not be kept: at most 32 bytes stay buffered even after 6000 bytes that never
        // form a frame.
        QVERIFY(reader.Buffered() <= 32);
        reader.Feed(AsBytes(LongRequest(1)));
        QCOMPARE(Drain(reader), QStringList{"1 ok"});
        // Once the frame is handed out, nothing of the noise or the preamble run remains in the
        // buffer.
        QCOMPARE(reader.Buffered(), std::size_t(0));
    }

    // Random bytes rich in FF, 02 and 82 keep every result inside the bytes, and a request
    // written after them is still found, at once or after a quiet line gives up a partial frame.
    void randomNoiseThenRequest()
    {
        // The fixed seed makes every round repeat the same bytes, so a failure can be reproduced.
        QRandomGenerator random(20240315);
        // Preambles, delimiters and address bytes are drawn half the time, which makes false
        // starts and claimed lengths common.
        const Byte favourites[] = {0xFF, 0xFF, 0xFF, 0x02, 0x82, 0xA6, 0x7C, 0x00};
        for (int round = 0; round < 3000; ++round) {
            // bounded(0, 400) excludes 400, so the noise is 0 to 399 bytes, and the empty case is
            // included.
            QByteArray noise(random.bounded(0, 400), Qt::Uninitialized);
            for (char &c : noise)
                c = char(random.bounded(2) ? favourites[random.bounded(8)] : random.bounded(256));

            const auto scan = hartsim::ScanRequest(AsBytes(noise));
            QVERIFY(scan.consumed <= std::size_t(noise.size()));
            if (scan.status == hartsim::ScanStatus::Frame) {
                QVERIFY(scan.frameBegin <= scan.delimiter && scan.delimiter < scan.frameEnd);
                QVERIFY(scan.frameEnd <= std::size_t(noise.size()));
                // A frame must be consumed at least past its delimiter, so a scan always moves
                // forward.
                QVERIFY(scan.consumed > scan.delimiter);
            }

            hartsim::RequestReader reader;
            reader.Feed(AsBytes(noise));
            Drain(reader);
            // The line goes quiet: whatever began is given up.
            while (reader.HasPartial()) {
                reader.DropPartial();
                Drain(reader);
            }
            reader.Feed(AsBytes(LongRequest(99)));
            const QStringList found = Drain(reader);
            // The noise may itself yield frames, so only the last one found must be the request
            // written after it.
            QVERIFY2(found.size() >= 1 && found.last() == "99 ok",
                     qPrintable(noise.toHex(' ') + " -> " + found.join(',')));
        }
    }
};

QTEST_GUILESS_MAIN(SimFramesTest)
#include "tst_sim_frames.moc"
