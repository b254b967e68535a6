// Fuzz target: HART-IP messages from the network. Any bytes as a datagram and as a TCP stream
// cut into pieces; what parses re-encodes to the same bytes, and the splitter hands out exactly
// the messages at the front of the stream.
//
// Input: [piece size] then the bytes (piece size 0 means pieces of 1..16 bytes taken from the
// bytes themselves, one byte each).
#include "support.h"

#include "hart/links/hartip.h"

namespace {

using namespace hart::hartip;

void CheckDatagram(std::span<const std::uint8_t> bytes)
{
    const ParsedHeader header = ParseHeader(bytes);
    const ParsedMessage parsed = ParseMessage(bytes);
    if (!header.Ok()) {
        FUZZ_CHECK(parsed.error == header.error);
        return;
    }
    FUZZ_CHECK(header.header.byteCount >= HeaderSize && header.header.byteCount <= MaxMessageSize);
    FUZZ_CHECK(parsed.message.header == header.header);
    if (!parsed.Ok()) {
        FUZZ_CHECK(parsed.message.body.empty());
        FUZZ_CHECK(parsed.error == ParseError::Truncated || parsed.error == ParseError::ExtraBytes
                   || parsed.error == ParseError::UnknownType);
        FUZZ_CHECK((parsed.error == ParseError::Truncated) == (header.header.byteCount > bytes.size()));
        return;
    }
    const Header &h = parsed.message.header;
    FUZZ_CHECK(h.byteCount == bytes.size());
    FUZZ_CHECK(parsed.message.body.size() == bytes.size() - HeaderSize);
    FUZZ_CHECK(parsed.message.body.data() == bytes.data() + HeaderSize);
    const auto again = Encode(h.type, h.id, h.status, h.sequence, parsed.message.body);
    FUZZ_CHECK(std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()));
    FUZZ_CHECK(!Describe(parsed.message).empty());
}

void CheckBody(std::span<const std::uint8_t> body)
{
    const auto session = DecodeSessionInitiate(body);
    FUZZ_CHECK(session.has_value() == (body.size() >= SessionInitiateSize));
    if (session) {
        const auto encoded = EncodeSessionInitiate(MessageType::Response, 0, 1, *session);
        FUZZ_CHECK(encoded.size() == HeaderSize + SessionInitiateSize);
        FUZZ_CHECK(std::equal(encoded.begin() + HeaderSize, encoded.end(), body.begin()));
    }
    if (const auto n = FrameLength(body)) {
        FUZZ_CHECK(*n >= 5 && *n <= body.size() && *n <= MaxFrameSize);
        FUZZ_CHECK(FrameLength(body.first(*n)) == n);
        FUZZ_CHECK(!FrameLength(body.first(*n - 1)));
    }
}

void CheckStream(std::span<const std::uint8_t> stream, std::uint8_t pieceSize)
{
    StreamSplitter splitter;
    std::size_t fed = 0;
    std::size_t out = 0; // bytes handed out, in order
    while (fed < stream.size()) {
        std::size_t n = pieceSize ? pieceSize : 1 + stream[fed] % 16;
        n = std::min(n, stream.size() - fed);
        splitter.Feed(stream.subspan(fed, n));
        fed += n;
        while (const auto message = splitter.Next()) {
            FUZZ_CHECK(out + message->size() <= fed);
            FUZZ_CHECK(std::equal(message->begin(), message->end(), stream.begin() + std::ptrdiff_t(out)));
            const ParsedHeader h = ParseHeader(*message);
            FUZZ_CHECK(h.Ok() && h.header.byteCount == message->size());
            out += message->size();
        }
        const auto rest = stream.subspan(out, fed - out);
        const ParsedHeader next = ParseHeader(rest);
        if (splitter.Error() != ParseError::None) {
            FUZZ_CHECK(splitter.Error() == next.error);
            FUZZ_CHECK(splitter.Buffered() == 0);
            FUZZ_CHECK(!splitter.Next());
            return;
        }
        // Whatever stays buffered is the start of a message that has not fully arrived.
        FUZZ_CHECK(splitter.Buffered() == rest.size());
        FUZZ_CHECK(next.error == ParseError::Short || (next.Ok() && next.header.byteCount > rest.size()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t pieceSize = data[0];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    CheckDatagram(bytes);
    CheckBody(bytes);
    if (bytes.size() > HeaderSize)
        CheckBody(bytes.subspan(HeaderSize));
    CheckStream(bytes, pieceSize);
    return 0;
}
