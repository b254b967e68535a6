// Busy loops: frames split out of a reception, the reply location that passes over burst,
// echo and other masters' frames, the secondary master role and retries, over scripted links.
#include "fakes.h"
#include "timeline_link.h"

#include "hart/engine/runner.h"
#include "hart/links/arbitration.h"
#include "hart/protocol/format.h"
#include "hart/protocol/frames.h"
#include "hart/protocol/reply.h"
#include "pages/layout.h"

#include <QtTest>

using namespace hart;
using testing::Bytes;
using testing::FakeLink;
using testing::FakeView;
using testing::ParseHex;

namespace {

// Passed to the runner as its reply wait; retries expects it in the link's waits once per try.
constexpr auto kNoWait = std::chrono::milliseconds(0);

// `preambles` FF, then the frame from its delimiter with its checksum appended.
QByteArray Framed(int preambles, const char *frame)
{
    // The checksum is computed over the frame alone, before the preambles are put in front.
    Bytes bytes = ParseHex(frame);
    bytes.push_back(Checksum(bytes));
    QByteArray text;
    for (int i = 0; i < preambles; ++i)
        text += "FF ";
    // Every byte is written as "XX " with a trailing space, so several results can be concatenated
    // into one reception. Framed(5, kOurRequest) yields 5 + 8 + 1 = 14 bytes.
    return text + QByteArray::fromStdString(hart::HexBytes(bytes)) + ' ';
}

// The same frame with its last `drop` bytes missing (cut by the end of the reception).
QByteArray Cut(int preambles, const char *frame, int drop)
{
    // After trimming, each byte but the last takes 3 characters. Framed(5, kOurReply) trims to 62
    // characters; dropping 4 bytes leaves 50 characters, which are 17 bytes (split expects "reply
    // 0-16!").
    QByteArray text = Framed(preambles, frame).trimmed();
    return text.left(text.size() - 3 * drop) + ' ';
}

// The same frame with its checksum wrong.
QByteArray Broken(int preambles, const char *frame)
{
    // The result has the same length as Framed, with the checksum byte replaced by 00.
    return Cut(preambles, frame, 1) + "00 ";
}

// Frames of a loop with a HART 5 device at A6 7C 03 14 39 (A6: primary master bit, 26: none),
// bursting command 1.
constexpr const char *kBurstToPrimary = "81 E6 7C 03 14 39 01 07 00 00 07 41 20 00 00";
// Differs from kBurstToPrimary only in the first address byte, 66 against E6, which lacks the 0x80
// bit.
constexpr const char *kBurstToSecondary = "81 66 7C 03 14 39 01 07 00 00 07 41 20 00 00";
// A short-form burst frame; it is used to test frames that start at byte 0 behind two preambles.
constexpr const char *kShortBurst = "01 C0 01 07 00 00 07 41 20 00 00";
constexpr const char *kOurRequest = "82 A6 7C 03 14 39 01 00";
constexpr const char *kOurReply = "86 A6 7C 03 14 39 01 07 00 00 07 41 48 00 00";
// Has 26 in the address and command 03, so it is neither our request nor its echo.
constexpr const char *kOtherRequest = "82 26 7C 03 14 39 03 00";
constexpr const char *kOtherReply = "86 26 7C 03 14 39 03 07 00 00 07 41 20 00 00";
// The same as kOurRequest with the master bit cleared, as a secondary master sends it.
constexpr const char *kSecondaryRequest = "82 26 7C 03 14 39 01 00";

// Our request as sent: five preambles and command 1 to the fixed address.
Bytes OurRequest(bool primary = true)
{
    // Parsed back from the Framed text, so the checksum matches what the runner sends.
    return ParseHex(Framed(5, primary ? kOurRequest : kSecondaryRequest).toStdString());
}

HartBuffer Received(const Bytes &bytes)
{
    HartBuffer buffer;
    // Stale bytes past the reception must never be taken for a frame.
    std::fill(buffer.bytes.begin() + kReceiveStart, buffer.bytes.end(), Byte(0xFF));
    // The reception starts at kReceiveStart, so the delimiters LocateReply returns are buffer
    // indexes and locate subtracts kReceiveStart.
    std::copy(bytes.begin(), bytes.end(), buffer.bytes.begin() + kReceiveStart);
    return buffer;
}

QString PassedText(const ReplyLocation &location)
{
    QStringList names;
    for (const auto &passed : location.passed)
        names << QString::fromLatin1(PassedEvent(passed.kind));
    return names.join(' ');
}

// Collects the traffic log's events.
class Events final : public TraceSink {
public:
    // Each line is the event name, a space and the text, which is the shape `named` filters on.
    void Write(std::string_view event, std::string_view text) override
    {
        lines << QString::fromUtf8(event.data(), qsizetype(event.size())) + ' '
                     + QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    QStringList named(const QString &event) const
    {
        // The pattern is anchored and needs a trailing space, so "RETRY" does not match NO-RETRY
        // lines. The event name is used in the pattern unescaped.
        return lines.filter(QRegularExpression(QStringLiteral("^%1 ").arg(event)));
    }
    QStringList lines;
};

QString KindText(HeardKind kind)
{
    // These names are the ones in split_data's expected strings; a value outside the enum gives an
    // empty string.
    switch (kind) {
    case HeardKind::Noise: return QStringLiteral("noise");
    case HeardKind::Burst: return QStringLiteral("burst");
    case HeardKind::Request: return QStringLiteral("request");
    case HeardKind::Reply: return QStringLiteral("reply");
    case HeardKind::Unknown: return QStringLiteral("unknown");
    }
    return {};
}

} // namespace

class TestLiveLoop : public QObject {
    Q_OBJECT
private slots:
    void split_data();
    void split();
    void locate_data();
    void locate();
    void runnerLogsFramesPassedOver();
    void secondaryMasterRequests_data();
    void secondaryMasterRequests();
    void retries_data();
    void retries();
    void idleTimes();
    void arbitration_data();
    void arbitration();
    void arbitrationBeforeRts();
    void preambles_data();
    void preambles();
};

void TestLiveLoop::split_data()
{
    QTest::addColumn<QByteArray>("received");
    // Byte ranges are inclusive. A whole frame with a wrong checksum gets "?"; a frame that is not
    // whole gets "!" whatever its checksum.
    QTest::addColumn<QString>("frames"); // kind start-end, "!" cut or broken, "?" checksum wrong

    // No bytes give no runs, and `next` stays 0, which matches the empty size.
    QTest::addRow("empty") << QByteArray() << QString();
    QTest::addRow("noise only") << QByteArray("12 34 FF 56") << "noise 0-3";
    // Preambles with no delimiter after them are noise.
    QTest::addRow("preambles only") << QByteArray("FF FF FF") << "noise 0-2";
    // 3 preambles + 15 frame bytes + checksum = 19 bytes, so 0-18.
    QTest::addRow("one reply") << Framed(3, kOurReply) << "reply 0-18";
    // Two preambles at the very start are enough: 2 + 11 + 1 = 14 bytes, so 0-13.
    QTest::addRow("two preambles at byte 0") << Framed(2, kShortBurst) << "burst 0-13";
    // The 2 noise bytes come first, then the 21-byte burst at 2-22 and the 21-byte reply at 23-43.
    QTest::addRow("noise, burst, reply") << "00 11 " + Framed(5, kBurstToPrimary) + Framed(5, kOurReply)
                                         << "noise 0-1 burst 2-22 reply 23-43";
    QTest::addRow("cut reply") << Cut(5, kOurReply, 4) << "reply 0-16!";
    QTest::addRow("cut in the header") << QByteArray("FF FF 86 A6 7C") << "reply 0-4!";
    // Broken keeps the length, so the burst still spans 0-20, with "?" for its checksum.
    QTest::addRow("broken burst, then reply") << Broken(5, kBurstToPrimary) + Framed(5, kOurReply)
                                              << "burst 0-20? reply 21-41";
    // A collision: the burst frame stops after five bytes and the reply starts.
    QTest::addRow("collision") << "FF FF FF 81 E6 7C 03 14 " + Framed(5, kOurReply)
                               << "burst 0-7! reply 8-28";
    // 05 is taken as a delimiter of unknown kind. Its run ends where the reply's preambles begin,
    // at byte 5.
    QTest::addRow("unknown type") << "FF FF 05 12 34 " + Framed(2, kOurReply) << "unknown 0-4! reply 5-22";
    // A lone FF after the frame, with no delimiter following, is noise.
    QTest::addRow("trailing noise") << Framed(5, kOtherRequest) + "00 FF" << "request 0-13 noise 14-15";
    // 5 + 9 + 1 = 15 bytes, so the run is 0-14.
    QTest::addRow("long frame with expansion bytes") << Framed(5, "A6 A6 7C 03 14 39 00 01 00")
                                                     << "reply 0-14";
}

void TestLiveLoop::split()
{
    QFETCH(QByteArray, received);
    QFETCH(QString, frames);
    const Bytes bytes = ParseHex(received.toStdString());
    QStringList seen;
    std::size_t next = 0;
    for (const HeardFrame &f : SplitFrames(bytes)) {
        // Each run must start where the previous one ended, so no byte is skipped or shared.
        QCOMPARE(f.start, next); // every byte belongs to one run
        QVERIFY(f.start <= f.delimiter && f.delimiter < f.end);
        next = f.end;
        QString text = QStringLiteral("%1 %2-%3").arg(KindText(f.kind)).arg(f.start).arg(f.end - 1);
        // Not-whole is checked first, so a cut frame gets "!" even when its checksum is also
        // wrong.
        if (f.kind != HeardKind::Noise && !f.whole)
            text += '!';
        else if (f.kind != HeardKind::Noise && !f.checksumRight)
            text += '?';
        seen << text;
    }
    // The last run must end at the last byte, so trailing bytes are covered too.
    QCOMPARE(next, bytes.size());
    QCOMPARE(seen.join(' '), frames);
}

void TestLiveLoop::locate_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<bool>("primary");
    QTest::addColumn<int>("delimiter"); // received byte index, -1 for none
    QTest::addColumn<QString>("passed");

    const QByteArray burst = Framed(5, kBurstToPrimary);       // 21 bytes
    const QByteArray reply = Framed(5, kOurReply);             // 21 bytes, delimiter at 5
    const QByteArray echo = Framed(5, kOurRequest);            // 14 bytes
    const QByteArray other = Framed(5, kOtherRequest);         // 14 bytes
    const QByteArray otherReply = Framed(5, kOtherReply);      // 21 bytes

    // Passed over while they lead the reception.
    QTest::addRow("burst, reply") << burst + reply << true << 26 << "BURST";
    QTest::addRow("burst to the other master, reply") << Framed(5, kBurstToSecondary) + reply << true << 26 << "BURST";
    // 2 + 11 + 1 = 14 burst bytes, plus 5 preambles, gives 19.
    QTest::addRow("short burst at byte 0, reply") << Framed(2, kShortBurst) + reply << true << 19 << "BURST";
    // The 14-byte echo plus 5 preambles gives 19.
    QTest::addRow("echo, reply") << echo + reply << true << 19 << "ECHO";
    QTest::addRow("other master's request, reply") << other + reply << true << 19 << "OTHER-MASTER";
    // 14 + 21 + 5 = 40; both of the other master's frames are passed over.
    QTest::addRow("other master's exchange, reply")
        << other + otherReply + reply << true << 40 << "OTHER-MASTER OTHER-MASTER";
    QTest::addRow("echo, burst, reply") << echo + burst + reply << true << 40 << "ECHO BURST";
    // 2 noise bytes + 21 + 1 noise byte + 5 preambles = 29. Noise is not listed in `passed`.
    QTest::addRow("noise, burst, noise, reply") << "00 12 " + burst + "34 " + reply << true << 29 << "BURST";
    QTest::addRow("burst, cut reply") << burst + Cut(5, kOurReply, 3) << true << 26 << "BURST";
    // 21 + 3 preambles = 24.
    QTest::addRow("burst, reply in three preambles") << burst + Framed(3, kOurReply) << true << 24 << "BURST";
    QTest::addRow("burst, broken reply") << burst + Broken(5, kOurReply) << true << 26 << "BURST";
    QTest::addRow("burst, the other master's reply alone") << burst + otherReply << true << 26 << "BURST";
    // Nothing but frames passed over: no reply.
    QTest::addRow("burst only") << burst << true << -1 << "BURST";
    QTest::addRow("echo only") << echo << true << -1 << "ECHO";
    QTest::addRow("two bursts") << burst + burst << true << -1 << "BURST BURST";
    QTest::addRow("burst and noise") << burst + "00 FF 12 FF FF" << true << -1 << "BURST";
    QTest::addRow("burst, cut burst") << burst + Cut(5, kBurstToSecondary, 4) << true << -1 << "BURST";
    QTest::addRow("burst, broken burst") << burst + Broken(5, kBurstToSecondary) << true << -1 << "BURST";
    QTest::addRow("burst, cut request") << burst + Cut(5, kOtherRequest, 2) << true << -1 << "BURST";
    // The other master's reply right after its request is that master's, whole or cut.
    QTest::addRow("burst, other master's exchange alone")
        << burst + other + otherReply << true << -1 << "BURST OTHER-MASTER OTHER-MASTER";
    // A burst frame cut by a collision, then whole burst and master frames: a remnant, no reply.
    QTest::addRow("cut burst, burst, other master's exchange")
        << Cut(5, kBurstToPrimary, 1) + burst + other + otherReply << true << -1
        << "BURST BURST OTHER-MASTER OTHER-MASTER";
    // The cut burst is 20 bytes, so 20 + 21 + 5 = 46. The remnant is not listed; only the two
    // bursts are.
    QTest::addRow("cut burst, burst, reply") << Cut(5, kBurstToPrimary, 1) + burst + reply << true << 46 << "BURST BURST";
    QTest::addRow("other master's request, its reply cut")
        << other + Cut(5, kOtherReply, 3) << true << -1 << "OTHER-MASTER";
    QTest::addRow("other master's request, our cut reply")
        << other + Cut(5, kOurReply, 3) << true << 19 << "OTHER-MASTER";
    // The other master's reply is passed over only when ours follows.
    QTest::addRow("other reply, ours") << otherReply + reply << true << 26 << "OTHER-MASTER";
    // Nothing is passed over here, so the first delimiter, at 5, is the one located.
    QTest::addRow("other reply, cut reply of ours") << otherReply + Cut(5, kOurReply, 2) << true << 5 << "";
    QTest::addRow("other reply alone") << otherReply << true << 5 << "";
    QTest::addRow("ours, other reply") << reply + otherReply << true << 5 << "";
    // For a secondary master a reply with A6 belongs to the primary, so it is passed over and ours
    // is at 21 + 5 = 26.
    QTest::addRow("secondary: primary's reply, ours") << reply + otherReply << false << 26 << "OTHER-MASTER";
    QTest::addRow("secondary: its echo, reply")
        << Framed(5, kSecondaryRequest) + otherReply << false << 19 << "ECHO";
    QTest::addRow("secondary: the primary's request is another master's")
        << echo + otherReply << false << 19 << "OTHER-MASTER";
    // Not whole or not sound: located by the specified rule, as always.
    QTest::addRow("cut burst") << Cut(5, kBurstToPrimary, 4) << true << 5 << "";
    QTest::addRow("broken burst, reply") << Broken(5, kBurstToPrimary) + reply << true << 5 << "";
    // Delimiter 3 is the 81 of the cut burst frame.
    QTest::addRow("collision, reply") << "FF FF FF 81 E6 7C 03 14 " + reply << true << 3 << "";
    QTest::addRow("cut echo") << Cut(5, kOurRequest, 1) << true << 5 << "";
    QTest::addRow("reply, burst") << reply + burst << true << 5 << "";
    // Framed(2, kOurReply) is 2 + 15 + 1 = 18 bytes, and 23 = 18 + 5 is the burst's delimiter
    // rather than the reply's at 2.
    QTest::addRow("reply at byte 0 in two preambles, burst") << Framed(2, kOurReply) + burst << true << 23 << "";
    // Index 3 is the 05 byte.
    QTest::addRow("unknown type, burst") << "00 FF FF 05 00 " + burst << true << 3 << "";
    QTest::addRow("plain reply") << reply << true << 5 << "";
    QTest::addRow("nothing") << QByteArray() << true << -1 << "";
    QTest::addRow("noise") << QByteArray("00 FF FF FF") << true << -1 << "";
}

void TestLiveLoop::locate()
{
    QFETCH(QByteArray, received);
    QFETCH(bool, primary);
    QFETCH(int, delimiter);
    QFETCH(QString, passed);
    const Bytes bytes = ParseHex(received.toStdString());
    const HartBuffer buffer = Received(bytes);
    // The request is built for the same master role that is passed in, so echo rows match.
    const ReplyLocation location = LocateReply(buffer, int(bytes.size()), OurRequest(primary), primary);
    // Delimiters are buffer indexes, turned back into reception indexes to compare with the data.
    QCOMPARE(location.delimiter ? int(*location.delimiter - kReceiveStart) : -1, delimiter);
    QCOMPARE(PassedText(location), passed);
    // With nothing passed over the reply is where the specified scan puts it.
    if (location.passed.empty())
        QCOMPARE(location.delimiter, FindReply(buffer, int(bytes.size())));
}

void TestLiveLoop::runnerLogsFramesPassedOver()
{
    FakeLink link;
    FakeView view;
    HartBuffer buffer;
    Events events;
    CommandRunner runner(link, buffer, view, kNoWait);
    runner.setTrace(&events);
    const Command &command1 = *pages::FindCommand(1);
    // Echo (14 bytes), then the burst (21), then the reply, whose delimiter ends up at 14 + 21 + 5
    // = 40.
    link.Script(ParseHex((Framed(5, kOurRequest) + Framed(5, kBurstToPrimary) + Framed(5, kOurReply)).toStdString()));
    runner.Run(command1);
    QCOMPARE(link.writes.front(), OurRequest());
    QCOMPARE(runner.lastExchange().delimiter, std::optional<std::size_t>(kReceiveStart + 40));
    // 86 in the grid shows that the reply, not the burst frame, was displayed.
    QCOMPARE(view.Cell("AdvStringGrid2", 1, 0), std::string("86"));
    QCOMPARE(events.named("ECHO").size(), 1);
    QVERIFY2(events.named("ECHO").first().startsWith("ECHO received bytes 0-13 passed over: FF FF FF FF FF 82 A6"),
             qPrintable(events.lines.join('\n')));
    // The echo is described by its command, long address and data count, after a "|".
    QVERIFY(events.named("ECHO").first().endsWith("| command 1, long A6 7C 03 14 39, 0 data bytes"));
    QCOMPARE(events.named("BURST").size(), 1);
    QVERIFY(events.named("BURST").first().startsWith("BURST received bytes 14-34 passed over: "));
    QVERIFY(events.named("BURST").first().contains("delimiter 81, long E6 7C 03 14 39, command 1"));
    QVERIFY(events.named("REPLY").first().startsWith("REPLY delimiter at received byte 40 |"));

    // The second run hears only a burst frame to the secondary, which leaves nothing to take as a
    // reply.
    link.Script(ParseHex(Framed(5, kBurstToSecondary).toStdString()));
    runner.Run(command1);
    QVERIFY(!runner.lastExchange().delimiter);
    QCOMPARE(events.named("NO-REPLY").size(), 1);
    QVERIFY(events.named("NO-REPLY").first().contains("nothing after the frames passed over"));
}

void TestLiveLoop::secondaryMasterRequests_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("primary");
    QTest::addColumn<QByteArray>("request");
    // Command 0 is sent with ten preambles in short form. The primary sets 0x80 in the address
    // byte, which changes the checksum from 02 to 82.
    QTest::addRow("command 0, primary") << 0 << true << QByteArray("FF FF FF FF FF FF FF FF FF FF 02 80 00 00 82");
    QTest::addRow("command 0, secondary") << 0 << false << QByteArray("FF FF FF FF FF FF FF FF FF FF 02 00 00 00 02");
    QTest::addRow("command 1, primary") << 1 << true << Framed(5, kOurRequest).trimmed();
    QTest::addRow("command 1, secondary") << 1 << false << Framed(5, kSecondaryRequest).trimmed();
}

void TestLiveLoop::secondaryMasterRequests()
{
    QFETCH(int, command);
    QFETCH(bool, primary);
    QFETCH(QByteArray, request);
    FakeLink link;
    FakeView view;
    HartBuffer buffer;
    CommandRunner runner(link, buffer, view, kNoWait);
    runner.setPrimaryMaster(primary);
    const Command *c = pages::FindCommand(command);
    QVERIFY(c);
    // The other master's reply first, then ours: ours is shown.
    const Byte ourBit = primary ? 0x80 : 0x00;
    Bytes theirs = ParseHex(Framed(5, kOurReply).toStdString());
    // Index 6 is the address byte after 5 preambles and the delimiter; here it gets the other
    // master's bit.
    theirs[6] = Byte(0x26 | (ourBit ^ 0x80));
    // The checksum is recomputed over the delimiter through the last data byte, from index 5 up to
    // but not including the checksum.
    theirs.back() = Checksum(std::span<const Byte>(theirs).subspan(5, theirs.size() - 6));
    // `ours` is the same frame with our own master bit.
    Bytes ours = theirs;
    ours[6] = Byte(0x26 | ourBit);
    ours.back() = Checksum(std::span<const Byte>(ours).subspan(5, ours.size() - 6));
    Bytes both = theirs;
    both.insert(both.end(), ours.begin(), ours.end());
    link.Script(both);
    runner.Run(*c);
    QCOMPARE(QString::fromStdString(testing::ToHex(link.writes.front())), QString::fromLatin1(request));
    // The expected delimiter is past the 21 bytes of theirs and the 5 preambles of ours: 26
    // received bytes in.
    QCOMPARE(runner.lastExchange().delimiter, std::optional<std::size_t>(kReceiveStart + theirs.size() + 5));
}

void TestLiveLoop::retries_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("retries");
    QTest::addColumn<QByteArrayList>("receptions");
    QTest::addColumn<int>("tries");
    QTest::addColumn<QString>("log"); // RETRY / NO-RETRY texts, in order

    // The first data byte is 20, 21, 22 or 40; the logs show the first three as 32, 33 and 34,
    // their decimal values.
    const QByteArray busy = Framed(5, "86 A6 7C 03 14 39 01 02 20 00");
    const QByteArray started = Framed(5, "86 A6 7C 03 14 39 01 02 21 00");
    const QByteArray running = Framed(5, "86 A6 7C 03 14 39 01 02 22 00");
    const QByteArray reply = Framed(5, kOurReply);
    const QByteArray error = Framed(5, "86 A6 7C 03 14 39 01 02 40 00");
    // With 0 retries a busy answer is final: one try, and no RETRY line.
    QTest::addRow("off: busy is the answer") << 1 << 0 << QByteArrayList{busy, reply} << 1 << QString();
    // "of 4" is the retry count plus the first try; busy twice and then the reply takes 3 tries.
    QTest::addRow("busy twice") << 1 << 3 << QByteArrayList{busy, busy, reply} << 3
                                << "RETRY busy (32); try 2 of 4 after 200 ms|RETRY busy (32); try 3 of 4 after 200 ms";
    QTest::addRow("delayed response") << 1 << 3 << QByteArrayList{started, running, reply} << 3
                                      << "RETRY delayed response initiated (33); try 2 of 4 after 200 ms|"
                                         "RETRY delayed response running (34); try 3 of 4 after 200 ms";
    // An empty reception is a try with nothing heard.
    QTest::addRow("no reply, then one") << 1 << 1 << QByteArrayList{"", reply} << 2
                                        << "RETRY no reply; try 2 of 2 after 200 ms";
    // A reply cut by 13 bytes counts as no reply and is sent again.
    QTest::addRow("cut reply is no reply") << 1 << 1 << QByteArrayList{Cut(5, kOurReply, 13), reply} << 2
                                           << "RETRY no reply; try 2 of 2 after 200 ms";
    // After 2 retries the third busy ends it. The scripted reply is never read, and the busy frame
    // is the last reception.
    QTest::addRow("busy to the end: the last answer") << 1 << 2 << QByteArrayList{busy, busy, busy, reply} << 3
                                                      << "RETRY busy (32); try 2 of 3 after 200 ms|"
                                                         "RETRY busy (32); try 3 of 3 after 200 ms";
    // An error status is an answer and is not retried.
    QTest::addRow("an error is an answer") << 1 << 3 << QByteArrayList{error} << 1 << QString();
    // Frames passed over are not a reply, so a lone burst leads to a retry.
    QTest::addRow("only a burst heard") << 1 << 1 << QByteArrayList{Framed(5, kBurstToPrimary), reply} << 2
                                        << "RETRY no reply; try 2 of 2 after 200 ms";
    // These commands are tried once when no reply comes, even with 3 retries allowed.
    for (int command : {41, 42, 45, 46})
        QTest::addRow("command %d: no reply, never again", command)
            << command << 3 << QByteArrayList{"", reply} << 1
            << QStringLiteral("NO-RETRY command %1: no reply, and the device may already have acted on it: "
                              "not sent again").arg(command);
    // 2A is 42. Command 42 is still sent again when the answer is busy, because busy is a reply.
    QTest::addRow("command 42: busy is sent again")
        << 42 << 3 << QByteArrayList{Framed(5, "86 A6 7C 03 14 39 2A 02 20 00"), Framed(5, "86 A6 7C 03 14 39 2A 02 00 00")}
        << 2 << "RETRY busy (32); try 2 of 4 after 200 ms";
}

void TestLiveLoop::retries()
{
    QFETCH(int, command);
    QFETCH(int, retries);
    QFETCH(QByteArrayList, receptions);
    QFETCH(int, tries);
    QFETCH(QString, log);
    FakeLink link;
    FakeView view;
    HartBuffer buffer;
    Events events;
    CommandRunner runner(link, buffer, view, kNoWait);
    runner.setTrace(&events);
    // Each row's retry count with a 200 ms pause; the pause appears in the link's waits.
    runner.setRetryPolicy({retries, std::chrono::milliseconds(200)});
    for (const QByteArray &reception : receptions)
        link.Script(ParseHex(reception.toStdString()));
    runner.Run(*pages::FindCommand(command));
    QCOMPARE(runner.lastExchange().tries, tries);
    QCOMPARE(int(link.writes.size()), tries);
    for (const Bytes &write : link.writes)
        QCOMPARE(write, link.writes.front()); // the same request every time
    QCOMPARE(int(events.named("TX").size()), tries);
    // Each row expects only RETRY lines or only NO-RETRY lines, so joining the two lists keeps the
    // order.
    QStringList said = events.named("RETRY") + events.named("NO-RETRY");
    QCOMPARE(said.join('|'), log);
    // Each reply wait, and a pause before each re-send.
    std::vector<std::chrono::milliseconds> waits;
    // For 3 tries the expected waits are 0, 200, 0, 200, 0: every reply wait comes after a pause
    // except the first.
    for (int i = 0; i < tries; ++i) {
        if (i > 0)
            waits.push_back(std::chrono::milliseconds(200));
        waits.push_back(kNoWait);
    }
    QCOMPARE(link.waits, waits);
    // The grid shows the last reception's reply.
    const QByteArray last = receptions[tries - 1];
    // `count` is compared with the length of the last try's reception, reception tries - 1.
    QCOMPARE(runner.lastExchange().count, int(ParseHex(last.toStdString()).size()));
}

void TestLiveLoop::idleTimes()
{
    // 33 and 41 character times of 11 bits at 1200 bit/s, rounded up to whole milliseconds.
    QCOMPARE(LinkIdleTime(true).count(), 303);
    QCOMPARE(LinkIdleTime(false).count(), 376);
}

void TestLiveLoop::arbitration_data()
{
    QTest::addColumn<bool>("primary");
    // Each entry is a time in ms, a colon and hex bytes delivered to the line at that time.
    QTest::addColumn<QStringList>("arrivals"); // "MS:HEX"
    QTest::addColumn<int>("bound");
    // The send time may be up to 2 ms after this value.
    QTest::addColumn<int>("sentAt");   // ms, within a wait slice
    QTest::addColumn<QString>("why");

    const QString toPrimary = QString::fromLatin1(Framed(5, kBurstToPrimary));
    const QString toSecondary = QString::fromLatin1(Framed(5, kBurstToSecondary));
    // On a quiet line the primary sends once 303 ms have passed with nothing heard.
    QTest::addRow("quiet line, primary") << true << QStringList() << 1000 << 303 << "quiet for 303 ms";
    QTest::addRow("quiet line, secondary") << false << QStringList() << 1000 << 376 << "quiet for 376 ms";
    // A burst frame naming the other master gives the turn at once: sent at 100.
    QTest::addRow("burst naming the secondary gives the primary the turn")
        << true << QStringList{"100:" + toSecondary} << 1000 << 100 << "a burst frame gave the turn";
    QTest::addRow("burst naming the primary gives the secondary the turn")
        << false << QStringList{"100:" + toPrimary} << 1000 << 100 << "a burst frame gave the turn";
    // A burst naming ourselves restarts the quiet wait: 100 + 303 = 403.
    QTest::addRow("burst naming the primary: it waits for the quiet")
        << true << QStringList{"100:" + toPrimary} << 1000 << 403 << "quiet for 303 ms";
    // Thirty characters are ten bytes, so the frame is complete only when the second piece arrives
    // at 150.
    QTest::addRow("burst in two pieces") << true
        << QStringList{"100:" + toSecondary.left(30), "150:" + toSecondary.mid(30)} << 1000 << 150
        << "a burst frame gave the turn";
    // A burst frame with a wrong checksum gives no turn, so this row waits 303 ms after it as
    // well.
    QTest::addRow("broken burst is no turn")
        << true << QStringList{"100:" + QString::fromLatin1(Broken(5, kBurstToSecondary))} << 1000 << 403
        << "quiet for 303 ms";
    // Bytes present at time 0 count as heard at 0, so the quiet time still ends at 303.
    QTest::addRow("bytes left from before count as heard now")
        << true << QStringList{"0:00 11 22"} << 1000 << 303 << "quiet for 303 ms";
    QStringList chatter;
    // Bytes every 100 ms from 50 to 1950 are never more than 303 ms apart, so the line is never
    // quiet.
    for (int t = 50; t < 2000; t += 100)
        chatter << QStringLiteral("%1:00 12").arg(t);
    QTest::addRow("never quiet: sent at the bound") << true << chatter << 1000 << 1000 << "never quiet within 1000 ms";
    QTest::addRow("bound 0 sends at once") << true << chatter << 0 << 0 << "never quiet within 0 ms";
    // The chatter stops at 950, but a frame starts at 990 and is still arriving at the 1000 ms
    // bound; the request goes out only after it, at 1038.
    QTest::addRow("a frame arriving at the bound is let end first") << true
        << chatter.mid(0, 10) + QStringList{"990:" + toPrimary.left(30), "1000:" + toPrimary.mid(30, 30), "1010:" + toPrimary.mid(60)}
        << 1000 << 1038 << "never quiet within 1000 ms; sending after the frame on the line";
}

void TestLiveLoop::arbitration()
{
    QFETCH(bool, primary);
    QFETCH(QStringList, arrivals);
    QFETCH(int, bound);
    QFETCH(int, sentAt);
    QFETCH(QString, why);
    testing::TimelineLink line;
    for (const QString &arrival : arrivals) {
        // The text before the first colon is the time, and the rest is the hex bytes.
        const auto colon = arrival.indexOf(':');
        line.arrivals.push_back({std::chrono::milliseconds(arrival.left(colon).toInt()),
                                 ParseHex(arrival.mid(colon + 1).toStdString())});
    }
    // Reads what is on the line at time 0 before the BusLink exists, as bytes left over from
    // before.
    line.Wait(std::chrono::milliseconds(0)); // what was there before the exchange
    QStringList notes;
    // Arbitration is on, with the row's role, no preamble count and the row's bound; preambles
    // shows the same fields with arbitration off.
    BusSettings settings{true, primary, 0, std::chrono::milliseconds(bound)};
    BusLink bus(line, settings,
                [&notes](std::string_view event, std::string_view text) {
                    notes << QString::fromLatin1(event.data(), qsizetype(event.size())) + ' '
                                 + QString::fromUtf8(text.data(), qsizetype(text.size()));
                },
                [&line] { return line.Now(); });
    const Bytes request = OurRequest(primary);
    bus.WriteBuf(request);
    QCOMPARE(line.writes.size(), std::size_t(1));
    QCOMPARE(line.writes[0].second, request);
    const int at = int(line.writes[0].first.count());
    // The timeline's write time must fall in [sentAt, sentAt + 2].
    QVERIFY2(at >= sentAt && at <= sentAt + 2, qPrintable(QString::number(at)));
    QCOMPARE(notes.size(), 1);
    QVERIFY2(notes[0].startsWith(QStringLiteral("ARBITRATE %1 master sends after ")
                                     .arg(primary ? "primary" : "secondary")), qPrintable(notes[0]));
    QVERIFY2(notes[0].contains(why), qPrintable(notes[0]));
    // What was heard before the request is not its reply.
    QCOMPARE(bus.ReadBufUsed(), 0);
    // The note mentions bytes heard before sending only when something arrived and the send came
    // after 0; the bound-0 row sends at 0 and has no such mention.
    QCOMPARE(notes[0].contains("heard before sending, not a reply: "), !arrivals.isEmpty() && at > 0);
}

void TestLiveLoop::arbitrationBeforeRts()
{
    // Command 0 keys RTS around its write: the turn is taken before RTS goes up, once.
    testing::TimelineLink line;
    BusLink bus(line, BusSettings{true, true, 0, std::chrono::milliseconds(1000)}, {},
                [&line] { return line.Now(); });
    FakeView view;
    HartBuffer buffer;
    CommandRunner runner(bus, buffer, view, kNoWait);
    runner.Run(*pages::FindCommand(0));
    // RTS goes up once and down once.
    QCOMPARE(line.rts.size(), std::size_t(2));
    // RTS goes up only after the primary's 303 ms quiet wait, and the write comes at that same
    // time.
    QCOMPARE(line.rts[0], std::pair(std::chrono::milliseconds(303), true));
    QCOMPARE(line.writes.size(), std::size_t(1));
    QCOMPARE(line.writes[0].first, std::chrono::milliseconds(303));
}

void TestLiveLoop::preambles_data()
{
    QTest::addColumn<int>("preambles");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("line");
    const QByteArray longFrame = Framed(5, kOurRequest).trimmed();
    // 0 means the preamble count is not set, and the request goes out as given.
    QTest::addRow("not set") << 0 << longFrame << longFrame;
    QTest::addRow("5") << 5 << longFrame << longFrame;
    QTest::addRow("12") << 12 << longFrame << Framed(12, kOurRequest).trimmed();
    QTest::addRow("20") << 20 << longFrame << Framed(20, kOurRequest).trimmed();
    const QByteArray command0("FF FF FF FF FF FF FF FF FF FF 02 80 00 00 82");
    // Command 0 keeps its ten preambles whether the setting is higher or lower.
    QTest::addRow("command 0 keeps its ten") << 20 << command0 << command0;
    QTest::addRow("command 0 keeps its ten (5)") << 5 << command0 << command0;
}

void TestLiveLoop::preambles()
{
    QFETCH(int, preambles);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, line);
    FakeLink link;
    QStringList notes;
    // Arbitration is off here; the sink records only event names.
    BusLink bus(link, BusSettings{false, true, preambles, std::chrono::milliseconds(1000)},
                [&notes](std::string_view event, std::string_view) { notes << QString::fromLatin1(event.data(), qsizetype(event.size())); });
    bus.WriteBuf(ParseHex(request.toStdString()));
    QCOMPARE(QString::fromStdString(testing::ToHex(link.writes.front())), QString::fromLatin1(line));
    // A PREAMBLES note is expected only when the bytes on the line differ from the request given.
    QCOMPARE(notes, request == line ? QStringList() : QStringList{"PREAMBLES"});
    QVERIFY(link.waits.empty()); // no arbitration asked for: no waiting
}

QTEST_GUILESS_MAIN(TestLiveLoop)
#include "tst_live_loop.moc"
