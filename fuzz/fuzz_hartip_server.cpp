// Fuzz target: the simulator's HART-IP server (two devices on the line, room for two sessions)
// fed any bytes as a datagram from one peer and as a TCP stream, cut into messages, from
// another that has a session, so that its PDUs reach the devices. It answers nothing or a
// well-formed reply to the very message, never holds more sessions than it allows and never
// grants an inactivity close time outside 100 ms..10 min.
//
// Input: the same as fuzz_hartip: [piece size] then the bytes (piece size 0 means pieces of
// 1..16 bytes, each size read from the bytes themselves).
#include "support.h"

#include "hart/links/hartip.h"
#include "sim/hartip_server.h"

namespace {

using namespace hart::hartip;
using std::chrono::milliseconds;

void CheckAnswer(hartsim::HartIpServer &server, hartsim::PeerId peer, std::span<const std::uint8_t> bytes,
                 milliseconds now)
{
    const hartsim::HartIpOutcome out = server.Handle(peer, bytes, now);
    FUZZ_CHECK(!out.received.empty() && !out.sent.empty());
    FUZZ_CHECK(server.Sessions() <= 2);
    if (out.reply.empty())
        return;
    const ParsedMessage request = ParseMessage(bytes);
    FUZZ_CHECK(request.Ok() && request.message.header.type == MessageType::Request);
    const ParsedMessage reply = ParseMessage(out.reply);
    FUZZ_CHECK(reply.Ok());
    const Header &h = reply.message.header;
    FUZZ_CHECK(h.type == MessageType::Response || h.type == MessageType::Nak);
    FUZZ_CHECK(h.id == request.message.header.id && h.sequence == request.message.header.sequence);
    if (h.id == MessageId::TokenPassingPdu && h.status == Status::Success) {
        // The reply frame of a device, without preambles.
        FUZZ_CHECK(FrameLength(reply.message.body) == reply.message.body.size());
        FUZZ_CHECK(reply.message.body[0] == 0x06 || reply.message.body[0] == 0x86);
    }
    if (h.id == MessageId::SessionInitiate && reply.message.body.size() == 5) {
        const auto granted = DecodeSessionInitiate(reply.message.body);
        FUZZ_CHECK(granted && granted->inactivityCloseTimeMs >= 100
                   && granted->inactivityCloseTimeMs <= 600'000);
    }
    if (h.id == MessageId::SessionClose && h.status == Status::Success)
        FUZZ_CHECK(out.closeConnection && !server.HasSession(peer));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t pieceSize = data[0];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);

    hartsim::DeviceSettings settings;
    settings.heldPressure = 20.0;
    hartsim::Loop loop(settings, 2);
    hartsim::HartIpServer server(loop, {2, milliseconds(100), milliseconds(600'000)});
    const hartsim::PeerId udp{false, 7};
    const hartsim::PeerId tcp{true, 1};
    const auto initiate = EncodeSessionInitiate(MessageType::Request, 0, 0, {MasterType::Primary, 60000});
    CheckAnswer(server, tcp, initiate, milliseconds(0));
    FUZZ_CHECK(server.HasSession(tcp));

    CheckAnswer(server, udp, bytes, milliseconds(0));

    StreamSplitter splitter;
    std::size_t fed = 0;
    while (fed < bytes.size() && splitter.Error() == ParseError::None) {
        std::size_t n = pieceSize ? pieceSize : 1 + bytes[fed] % 16;
        n = std::min(n, bytes.size() - fed);
        splitter.Feed(bytes.subspan(fed, n));
        fed += n;
        while (const auto message = splitter.Next())
            CheckAnswer(server, tcp, *message, milliseconds(fed));
    }

    // Past the longest close time granted (10 min) after the last message, every session has
    // ended.
    const auto expired = server.Expire(milliseconds(bytes.size() + 600'000 + 1));
    FUZZ_CHECK(server.Sessions() == 0 && expired.size() <= 2);
    FUZZ_CHECK(!server.NextExpiry());
    return 0;
}
