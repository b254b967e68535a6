// Fuzz target: the simulator's request reader on arbitrary byte streams in arbitrary pieces,
// followed, after the line has gone quiet, by a well-formed request that must be answered.
//
// Input: [request] [piece size] [seed] [device time x4] [noise...]
//   request < 0x80: the request of a command group of the window, as it sends it by default;
//   otherwise a long request to the device with [command] [length] [data...] taken from the
//   input (no FF FF inside its data, so that it holds no frame start of its own).
//   piece size: the most bytes one read hands over (0: the noise in one piece); the pieces
//   vary with the seed.
#include "sim_checks.h"
#include "support.h"

#include "hart/engine/command.h"
#include "hart/engine/runner.h"
#include "pages/defaults.h"
#include "pages/layout.h"
#include "sim/device.h"
#include "sim/frame_parser.h"

namespace {

using fuzz::Bytes;
using hartsim::Byte;

struct Request {
    Bytes frame;
    bool mustAnswer; // addressed whatever earlier requests changed (not a short frame, not 11)
};

// The requests the window sends with its default inputs, captured from the command engine.
const std::vector<Request> &WindowRequests()
{
    static const std::vector<Request> requests = [] {
        std::vector<Request> all;
        for (const pages::Page *page : pages::CommandPages()) {
            for (const pages::Group &group : page->groups) {
                if (!group.command)
                    continue;
                pages::DefaultsView view;
                fuzz::ScriptedLink link;
                hart::HartBuffer buffer;
                hart::CommandRunner(link, buffer, view, std::chrono::milliseconds(0)).Run(*group.command);
                FUZZ_CHECK(link.writes.size() == 1);
                const bool isShort = group.command->form == hart::FrameForm::ShortCommand0;
                all.push_back({link.writes.front(), !isShort && group.command->number != 11});
            }
        }
        return all;
    }();
    return requests;
}

Request DeviceRequest(fuzz::Input &in)
{
    const Byte command = in.Byte();
    const std::size_t length = in.Byte() % 40;
    Bytes frame = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, hartsim::LongRequestDelimiter,
                   0xA6, 0x7C, 0x03, 0x14, 0x39, command, Byte(length)};
    for (std::size_t i = 0; i < length; ++i) {
        Byte b = in.Byte();
        if (b == 0xFF && frame.back() == 0xFF)
            b = 0xFE;
        frame.push_back(b);
    }
    frame.push_back(hartsim::Checksum(std::span<const Byte>(frame).subspan(5)));
    return {frame, command != 11};
}

// Hands the bytes over in pieces of 1..most bytes drawn from the seed.
template<typename Handle>
void FeedInPieces(hartsim::RequestReader &reader, std::span<const Byte> bytes, std::size_t most,
                  std::uint32_t &seed, Handle handle)
{
    while (!bytes.empty()) {
        seed = seed * 1664525u + 1013904223u;
        const std::size_t n = most == 0 ? bytes.size() : std::min(bytes.size(), 1 + (seed >> 16) % most);
        reader.Feed(bytes.first(n));
        bytes = bytes.subspan(n);
        handle();
    }
}

std::size_t DelimiterAt(std::span<const Byte> frame)
{
    std::size_t d = 0;
    while (d < frame.size() && frame[d] == hartsim::Preamble)
        ++d;
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Input in(data, size);
    const Byte pick = in.Byte();
    const std::size_t most = in.Byte();
    std::uint32_t seed = in.Byte();
    const std::chrono::milliseconds now(in.U32());
    const Request request = pick < 0x80 ? WindowRequests()[pick % WindowRequests().size()]
                                        : DeviceRequest(in);
    const auto noise = in.Rest();

    hartsim::RequestReader reader;
    hartsim::Device device{hartsim::DeviceSettings{}};
    std::vector<hartsim::ReceivedFrame> found;
    std::vector<bool> answered;
    // What the simulator does after every read: take every complete frame, answer it if it can.
    auto handle = [&] {
        while (auto received = reader.Next()) {
            fuzz::CheckReceived(*received);
            const auto reply = device.Answer(received->frame, now);
            // A frame whose checksum failed is never answered.
            FUZZ_CHECK_MSG(received->frame.checksumOk || !reply, "frame " + fuzz::HexText(received->raw));
            if (reply)
                fuzz::CheckReply(received->frame, *reply);
            found.push_back(std::move(*received));
            answered.push_back(reply.has_value());
        }
    };

    FeedInPieces(reader, noise, most, seed, handle);

    // The line goes quiet: every frame still waiting for its end is given up.
    while (reader.HasPartial()) {
        const std::size_t before = reader.Buffered();
        reader.DropPartial();
        FUZZ_CHECK(reader.Buffered() < before);
        handle();
    }
    // Nothing but a few preambles may stay behind.
    FUZZ_CHECK(reader.Buffered() <= 32);

    // The request arrives and is found and answered whatever the noise was.
    const std::size_t before = found.size();
    FeedInPieces(reader, request.frame, most, seed, handle);
    FUZZ_CHECK(!reader.HasPartial());
    FUZZ_CHECK(reader.Buffered() == 0);
    const auto &frame = request.frame;
    const std::span<const Byte> tail = std::span<const Byte>(frame).subspan(DelimiterAt(frame));
    FUZZ_CHECK_MSG(found.size() == before + 1,
                   "request " + fuzz::HexText(frame) + " after noise " + fuzz::HexText(noise) + " gave "
                       + std::to_string(found.size() - before) + " frames");
    const auto &got = found.back();
    const auto gotTail = std::span<const Byte>(got.raw).subspan(DelimiterAt(got.raw));
    FUZZ_CHECK_MSG(got.frame.checksumOk && std::equal(tail.begin(), tail.end(), gotTail.begin(), gotTail.end()),
                   "request " + fuzz::HexText(frame) + " read as " + fuzz::HexText(got.raw));
    if (request.mustAnswer)
        FUZZ_CHECK_MSG(answered.back(), "request " + fuzz::HexText(frame) + " not answered");
    return 0;
}
