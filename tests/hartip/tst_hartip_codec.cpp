// Tests of the HART-IP message codec: headers, bodies, encoding and the TCP stream splitter.
#include "hart/links/hartip.h"

#include <QtTest>

using namespace hart::hartip;

namespace {

// Turns spaced hex text into raw bytes. Every test vector is written this way.
QByteArray Hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Views the QByteArray's storage as unsigned bytes without copying. The span is valid only while
// `bytes` lives.
std::span<const std::uint8_t> Span(const QByteArray &bytes)
{
    return {reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())};
}

// Copies the bytes back into a QByteArray, so results compare with QCOMPARE and print as text on
// failure.
QByteArray ToQt(std::span<const std::uint8_t> bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

// A header with the given byte count followed by `body` (the count is not checked).
QByteArray Bytes(const char *firstFour, quint16 sequence, quint16 count, const QByteArray &body = {})
{
    // Builds an 8-byte header whose last four bytes are the sequence and the byte count, each high
    // byte first. For example, count 275 gives 01 13. Because the count is taken as given, a
    // header can claim more or fewer bytes than `body` holds.
    return Hex(firstFour) + char(sequence >> 8) + char(sequence) + char(count >> 8) + char(count) + body;
}

} // namespace

// Registering ParseError as a metatype lets it serve as a QTest data column in malformed_data and
// streamSplitterBreaks_data.
Q_DECLARE_METATYPE(ParseError)

class TestHartIpCodec : public QObject
{
    Q_OBJECT

private slots:
    void goodMessages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("sequence");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");

        // The body is the first byte 01 (primary master) followed by the big-endian close time 00
        // 00 75 30, which is 30000 ms. The byte count 0D is 8 header bytes plus 5 body bytes.
        QTest::newRow("initiate request")
            << Hex("01 00 00 00 00 01 00 0D 01 00 00 75 30") << 0 << 0 << 0 << 1 << Hex("01 00 00 75 30")
            << "request session initiate #1, primary master, close after 30000 ms";
        // Sequence FF FE shows up as 65534, so it is read unsigned. The body 00 00 01 00 00 reads
        // as a secondary master with 65536 ms. Status 8 is still a good parse.
        QTest::newRow("initiate response, warning")
            << Hex("01 01 00 08 FF FE 00 0D 00 00 01 00 00") << 1 << 0 << 8 << 0xFFFE
            << Hex("00 00 01 00 00") << "response session initiate #65534, status 8, secondary master, close after 65536 ms";
        QTest::newRow("close request") << Hex("01 00 01 00 00 02 00 08") << 0 << 1 << 0 << 2 << QByteArray()
                                       << "request session close #2";
        QTest::newRow("keep alive response") << Hex("01 01 02 00 12 34 00 08") << 1 << 2 << 0 << 0x1234
                                             << QByteArray() << "response keep alive #4660";
        QTest::newRow("token-passing PDU, command 0")
            << Hex("01 00 03 00 00 05 00 0D 02 80 00 00 82") << 0 << 3 << 0 << 5 << Hex("02 80 00 00 82")
            << "request token-passing PDU #5: 02 80 00 00 82";
        QTest::newRow("publish") << Hex("01 02 03 00 00 00 00 09 AA") << 2 << 3 << 0 << 0 << Hex("AA")
                                 << "publish token-passing PDU #0: AA";
        QTest::newRow("error type") << Hex("01 03 00 05 00 07 00 08") << 3 << 0 << 5 << 7 << QByteArray()
                                    << "error session initiate #7, status 5";
        // Type 15 is accepted with an ID the describer has no name for, so Describe falls back to
        // "message ID 128".
        QTest::newRow("NAK of an unknown ID") << Hex("01 0F 80 40 00 09 00 08") << 15 << 128 << 64 << 9
                                              << QByteArray() << "NAK message ID 128 #9, status 64";
        // For an unknown ID, Describe gives only the body's size. For a token-passing PDU it lists
        // the bytes.
        QTest::newRow("unknown ID with a body") << Hex("01 00 81 00 00 0A 00 0A 01 02") << 0 << 129 << 0 << 10
                                                << Hex("01 02") << "request message ID 129 #10, 2-byte body";
        // 1 + 266 = 267 body bytes, plus the 8-byte header, gives 275. That is the largest byte
        // count the codec accepts.
        const QByteArray longest = QByteArray(1, char(0x82)) + QByteArray(266, 'x');
        QTest::newRow("longest") << Bytes("01 00 03 00", 3, 275, longest) << 0 << 3 << 0 << 3 << longest
                                 << "request token-passing PDU #3: " + QString::fromLatin1(longest.toHex(' ').toUpper());
    }

    void goodMessages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, type);
        QFETCH(int, id);
        QFETCH(int, status);
        QFETCH(int, sequence);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        const ParsedMessage parsed = ParseMessage(Span(bytes));
        QCOMPARE(ErrorText(parsed.error), ErrorText(ParseError::None));
        const Header &h = parsed.message.header;
        QCOMPARE(int(h.version), 1);
        QCOMPARE(int(h.type), type);
        QCOMPARE(int(h.id), id);
        QCOMPARE(int(h.status), status);
        QCOMPARE(int(h.sequence), sequence);
        // The byte count covers the whole message, header included, so it must equal the input
        // size.
        QCOMPARE(int(h.byteCount), bytes.size());
        QCOMPARE(ToQt(parsed.message.body), body);
        QCOMPARE(QString::fromStdString(Describe(parsed.message)), text);
        // Encoding the parts gives the bytes back.
        QCOMPARE(ToQt(Encode(MessageType(type), MessageId(id), std::uint8_t(status), std::uint16_t(sequence),
                             Span(body))),
                 bytes);
        // Parsing only the header must give the same fields as parsing the full message.
        QCOMPARE(ParseHeader(Span(bytes)).header, h);
    }

    void malformed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<ParseError>("headerError");
        QTest::addColumn<ParseError>("messageError");
        const auto none = ParseError::None;
        // A row states the error for ParseHeader alone and the error for ParseMessage.
        // ParseMessage reports a header error as it is.
        QTest::newRow("empty") << QByteArray() << ParseError::Short << ParseError::Short;
        QTest::newRow("7 bytes") << Hex("01 00 00 00 00 01 00") << ParseError::Short << ParseError::Short;
        QTest::newRow("version 0") << Hex("00 00 00 00 00 01 00 08") << ParseError::BadVersion << ParseError::BadVersion;
        QTest::newRow("version 2") << Hex("02 00 00 00 00 01 00 08") << ParseError::BadVersion << ParseError::BadVersion;
        QTest::newRow("version FF") << Hex("FF 00 00 00 00 01 00 08") << ParseError::BadVersion << ParseError::BadVersion;
        // Any count below the 8 header bytes is refused, with 0, 7 and 4 all tested.
        QTest::newRow("byte count 0") << Hex("01 00 02 00 00 01 00 00") << ParseError::ByteCountTooSmall
                                      << ParseError::ByteCountTooSmall;
        QTest::newRow("byte count 7") << Hex("01 00 02 00 00 01 00 07") << ParseError::ByteCountTooSmall
                                      << ParseError::ByteCountTooSmall;
        // 276 is one past the 275 limit. The size is refused even though all 276 bytes are
        // present.
        QTest::newRow("byte count 276") << Bytes("01 00 03 00", 1, 276, QByteArray(268, 0))
                                        << ParseError::Oversized << ParseError::Oversized;
        // Oversize is judged from the header alone, before the missing body bytes are noticed.
        QTest::newRow("byte count FFFF") << Hex("01 00 03 00 00 01 FF FF") << ParseError::Oversized
                                         << ParseError::Oversized;
        // Count 13 but only 12 bytes present: the header is fine and the message is Truncated.
        QTest::newRow("byte count past the bytes") << Hex("01 00 00 00 00 01 00 0D 01 00 00 75")
                                                   << none << ParseError::Truncated;
        QTest::newRow("header only, count 9") << Hex("01 00 02 00 00 01 00 09") << none << ParseError::Truncated;
        QTest::newRow("a byte after") << Hex("01 00 02 00 00 01 00 08 00") << none << ParseError::ExtraBytes;
        QTest::newRow("two messages") << Hex("01 00 02 00 00 01 00 08 01 00 02 00 00 02 00 08") << none
                                      << ParseError::ExtraBytes;
        // Unknown types pass the header check and are refused only by ParseMessage. Types 0 to 3
        // and 15 parse in goodMessages.
        QTest::newRow("type 4") << Hex("01 04 02 00 00 01 00 08") << none << ParseError::UnknownType;
        QTest::newRow("type 14") << Hex("01 0E 02 00 00 01 00 08") << none << ParseError::UnknownType;
        QTest::newRow("type FF") << Hex("01 FF 02 00 00 01 00 08") << none << ParseError::UnknownType;
        // The first check that fails is the one reported.
        QTest::newRow("bad version and count") << Hex("02 00 00 00 00 01 00 00") << ParseError::BadVersion
                                               << ParseError::BadVersion;
        // Type 09 is unknown, but the count 4 fails first, at the header level.
        QTest::newRow("short count and unknown type") << Hex("01 09 00 00 00 01 00 04") << ParseError::ByteCountTooSmall
                                                      << ParseError::ByteCountTooSmall;
    }

    void malformed()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(ParseError, headerError);
        QFETCH(ParseError, messageError);
        QCOMPARE(ErrorText(ParseHeader(Span(bytes)).error), ErrorText(headerError));
        const ParsedMessage parsed = ParseMessage(Span(bytes));
        QCOMPARE(ErrorText(parsed.error), ErrorText(messageError));
        // On every error, even when the header parsed, the message carries no body.
        QVERIFY(parsed.message.body.empty());
    }

    void sessionInitiateBody_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("master");
        QTest::addColumn<quint32>("closeMs");
        QTest::newRow("primary, 30 s") << Hex("01 00 00 75 30") << true << 1 << quint32(30000);
        QTest::newRow("secondary, longest") << Hex("00 FF FF FF FF") << true << 0 << quint32(0xFFFFFFFF);
        // Only the first five bytes are read; the sixth byte 99 changes nothing.
        QTest::newRow("extra byte ignored") << Hex("01 00 00 00 01 99") << true << 1 << quint32(1);
        QTest::newRow("empty") << QByteArray() << false << 0 << quint32(0);
        // Fewer than five bytes gives no value.
        QTest::newRow("four bytes") << Hex("01 00 00 75") << false << 0 << quint32(0);
    }

    void sessionInitiateBody()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(int, master);
        QFETCH(quint32, closeMs);
        const auto s = DecodeSessionInitiate(Span(body));
        QCOMPARE(s.has_value(), ok);
        if (!ok)
            return;
        QCOMPARE(int(s->masterType), master);
        QCOMPARE(s->inactivityCloseTimeMs, closeMs);
        // Re-encoding writes exactly five body bytes, so byte count 13 and `body.left(5)` match
        // even for the row with the extra byte.
        const auto encoded = EncodeSessionInitiate(MessageType::Response, 0, 4, *s);
        QCOMPARE(ToQt(encoded), Bytes("01 01 00 00", 4, 13, body.left(5)));
    }

    void encoders()
    {
        QCOMPARE(ToQt(EncodeSessionClose(MessageType::Request, 0, 0x0102)), Hex("01 00 01 00 01 02 00 08"));
        QCOMPARE(ToQt(EncodeKeepAlive(MessageType::Response, 0, 0xFFFF)), Hex("01 01 02 00 FF FF 00 08"));
        QCOMPARE(ToQt(EncodeTokenPassingPdu(MessageType::Response, 0, 3, Span(Hex("06 80 00 02 00 00 84")))),
                 Hex("01 01 03 00 00 03 00 0F 06 80 00 02 00 00 84"));
        QCOMPARE(ToQt(EncodeSessionInitiate(MessageType::Request, 0, 1, {MasterType::Primary, 60000})),
                 Hex("01 00 00 00 00 01 00 0D 01 00 00 EA 60"));
        // A body past the longest message is refused, not cut.
        QVERIFY(Encode(MessageType::Request, MessageId::TokenPassingPdu, 0, 1, Span(QByteArray(267, 0))).size() == 275);
        // One more body byte would need count 276, so the encoder returns an empty result.
        QVERIFY(Encode(MessageType::Request, MessageId::TokenPassingPdu, 0, 1, Span(QByteArray(268, 0))).empty());
    }

    void frameLength_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("length"); // -1: not all there
        // A frame's length is its delimiter, address, any expansion bytes, command, count byte,
        // that many data bytes and the checksum. For example, 02 80 00 00 82 gives 1 + 1 + 1 + 1 +
        // 0 + 1 = 5.
        QTest::newRow("short request") << Hex("02 80 00 00 82") << 5;
        QTest::newRow("long request") << Hex("82 A6 7C 03 14 39 01 00 00") << 9;
        QTest::newRow("long reply with data") << Hex("86 A6 7C 03 14 39 01 02 00 00 00") << 11;
        // Bytes after the frame are ignored, not counted.
        QTest::newRow("more bytes behind") << Hex("02 80 00 00 82 FF FF") << 5;
        QTest::newRow("two expansion bytes") << Hex("42 80 E1 E2 00 00 CC") << 7;
        QTest::newRow("data missing") << Hex("02 80 00 02 00") << -1;
        // Without the count byte the length cannot be known yet.
        QTest::newRow("count missing") << Hex("82 A6 7C 03 14 39 01") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
        // 4 leading bytes + 255 data bytes + 1 checksum = 260. The extra trailing byte is again
        // ignored.
        QTest::newRow("count 255") << Hex("02 80 00 FF") + QByteArray(256, 0) << 260;
    }

    void frameLength()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, length);
        const auto n = FrameLength(Span(bytes));
        // An empty optional means more bytes are needed; it maps to -1.
        QCOMPARE(n ? int(*n) : -1, length);
    }

    // Messages split across reads and run together come out whole and in order.
    void streamSplitter_data()
    {
        QTest::addColumn<int>("pieceSize");
        // The piece sizes fall below, at and past the 8-byte header and the 13-byte messages, so
        // headers and bodies are cut at many points.
        for (int n : {1, 2, 3, 7, 8, 9, 13, 100})
            QTest::addRow("pieces of %d", n) << n;
    }

    void streamSplitter()
    {
        QFETCH(int, pieceSize);
        const QList<QByteArray> messages{
            Hex("01 00 00 00 00 01 00 0D 01 00 00 75 30"),
            Hex("01 00 02 00 00 02 00 08"),
            Hex("01 00 03 00 00 03 00 0D 02 80 00 00 82"),
            Bytes("01 00 03 00", 4, 275, QByteArray(267, char(0xFF))),
            Hex("01 09 02 00 00 05 00 08"), // unknown type: for ParseMessage, the stream goes on
            Hex("01 00 01 00 00 06 00 08"),
        };
        // The six messages run back to back with nothing between them.
        const QByteArray stream = messages.join();
        StreamSplitter splitter;
        QList<QByteArray> out;
        // `mid` returns a shorter last piece once the stream runs out.
        for (qsizetype at = 0; at < stream.size(); at += pieceSize) {
            splitter.Feed(Span(stream.mid(at, pieceSize)));
            // One piece can finish several messages, for example with pieces of 100, so Next is
            // drained after every Feed.
            while (const auto m = splitter.Next())
                out << ToQt(*m);
        }
        QCOMPARE(out, messages);
        // After the last message nothing is left over.
        QCOMPARE(splitter.Buffered(), std::size_t(0));
        QCOMPARE(ErrorText(splitter.Error()), ErrorText(ParseError::None));
    }

    void streamSplitterBreaks_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::addColumn<ParseError>("error");
        // Each row's `bad` header fails only on a header field, the kind of failure that stops the
        // splitter.
        QTest::newRow("version 2") << Hex("02 00 02 00 00 01 00 08") << ParseError::BadVersion;
        QTest::newRow("byte count 4") << Hex("01 00 02 00 00 01 00 04") << ParseError::ByteCountTooSmall;
        // 03 E8 is 1000, far past the 275 limit.
        QTest::newRow("byte count 1000") << Hex("01 00 03 00 00 01 03 E8") << ParseError::Oversized;
    }

    // A header that cannot be trusted stops the stream: what came before it comes out, nothing after.
    void streamSplitterBreaks()
    {
        QFETCH(QByteArray, bad);
        QFETCH(ParseError, error);
        const QByteArray good = Hex("01 00 02 00 00 02 00 08");
        StreamSplitter splitter;
        // Only five bytes of the bad header arrive, too few for it to be judged.
        splitter.Feed(Span(good + bad.left(5)));
        // `value_or` turns a missing message into an empty vector, so the comparison fails instead
        // of dereferencing nothing.
        QCOMPARE(ToQt(splitter.Next().value_or(std::vector<std::uint8_t>{})), good);
        QVERIFY(!splitter.Next());
        // With the header still incomplete, no error has been set yet.
        QCOMPARE(ErrorText(splitter.Error()), ErrorText(ParseError::None));
        splitter.Feed(Span(bad.mid(5) + good));
        // Once the rest of the bad header arrives, neither it nor the good message fed after it
        // comes out.
        QVERIFY(!splitter.Next());
        QCOMPARE(ErrorText(splitter.Error()), ErrorText(error));
        // After the error, new bytes are not kept: Next gives nothing and the buffer stays empty.
        splitter.Feed(Span(good));
        QVERIFY(!splitter.Next());
        QCOMPARE(splitter.Buffered(), std::size_t(0));
    }
};

// The codec tests need no application object or event loop.
QTEST_APPLESS_MAIN(TestHartIpCodec)
#include "tst_hartip_codec.moc"
