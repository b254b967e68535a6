#include "hart/protocol/frames.h"

#include "hart/protocol/reply.h"

#include <algorithm>

namespace hart {

namespace {

// The position of the first delimiter at or after `from + 2` that follows FF FF, if any.
std::optional<std::size_t> NextSync(std::span<const Byte> bytes, std::size_t from)
{
    for (std::size_t i = from; i + 2 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xFF && bytes[i + 2] != 0xFF)
            return i + 2;
    return std::nullopt;
}

HeardKind KindOf(Byte delimiter)
{
    switch (delimiter & 0x07) {
    case 1: return HeardKind::Burst;
    case 2: return HeardKind::Request;
    case 6: return HeardKind::Reply;
    default: return HeardKind::Unknown;
    }
}

// Where a frame starting at `d` ends by its header and byte count (one past its checksum), or
// nothing when the bytes stop before the byte count.
std::optional<std::size_t> FrameEnd(std::span<const Byte> bytes, std::size_t d)
{
    const Byte delimiter = bytes[d];
    const std::size_t addressLength = (delimiter & 0x80) ? 5 : 1;
    const std::size_t expansion = (delimiter >> 5) & 0x03; // expansion bytes after the address
    const std::size_t countAt = d + 1 + addressLength + expansion + 1;
    if (countAt >= bytes.size())
        return std::nullopt;
    return countAt + 1 + bytes[countAt] + 1;
}

bool SameFrame(std::span<const Byte> a, std::span<const Byte> b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// The frame from its delimiter on (preambles skipped).
std::span<const Byte> FromDelimiter(std::span<const Byte> frame)
{
    std::size_t d = 0;
    while (d < frame.size() && frame[d] == 0xFF)
        ++d;
    return frame.subspan(d);
}

} // namespace

std::vector<HeardFrame> SplitFrames(std::span<const Byte> bytes)
{
    std::vector<HeardFrame> frames;
    auto addNoise = [&frames](std::size_t from, std::size_t to) {
        if (from < to)
            frames.push_back({HeardKind::Noise, from, from, to, false, false});
    };
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto d = NextSync(bytes, at);
        if (!d) {
            addNoise(at, bytes.size());
            break;
        }
        std::size_t start = *d - 2;
        while (start > at && bytes[start - 1] == 0xFF)
            --start;
        addNoise(at, start);
        HeardFrame frame{KindOf(bytes[*d]), start, *d, bytes.size(), false, false};
        const auto end = frame.kind == HeardKind::Unknown ? std::nullopt : FrameEnd(bytes, *d);
        if (end && *end <= bytes.size()) {
            frame.end = *end;
            frame.whole = true;
            const auto checked = bytes.subspan(*d, *end - 1 - *d);
            frame.checksumRight = Checksum(checked) == bytes[*end - 1];
        }
        if (!frame.checksumRight) {
            // Cut, broken or unknown: it ends where the next frame starts inside it.
            if (const auto next = NextSync(bytes.first(frame.end), *d + 1)) {
                std::size_t nextStart = *next - 2;
                while (nextStart > *d + 1 && bytes[nextStart - 1] == 0xFF)
                    --nextStart;
                frame.end = nextStart;
                frame.whole = false;
            }
        }
        frames.push_back(frame);
        at = frame.end;
    }
    return frames;
}

ReplyLocation LocateReply(const HartBuffer &buffer, int count, std::span<const Byte> request,
                          bool primaryMaster)
{
    ReplyLocation location;
    if (count <= 0)
        return location;
    const auto reception = std::span<const Byte>(buffer.bytes).subspan(kReceiveStart, std::size_t(count));
    const auto frames = SplitFrames(reception);
    const auto ourRequest = FromDelimiter(request);
    auto sound = [](const HeardFrame &f) { return f.whole && f.checksumRight; };
    auto ours = [&](const HeardFrame &f) {
        return PrimaryMasterBit(reception.subspan(f.delimiter)) == primaryMaster;
    };

    std::size_t resume = 0;
    bool answersOther = false;         // the frame passed last was another master's request
    const HeardFrame *stop = nullptr;  // the frame not passed over
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const HeardFrame &frame = frames[i];
        if (frame.kind == HeardKind::Noise)
            continue;
        if (!sound(frame)) {
            // A burst frame or a request cut short by a collision, on a line where whole ones
            // are heard too, is the remnant of one: never a reply.
            const auto busy = [&](const HeardFrame &f) {
                return f.kind == HeardKind::Burst || f.kind == HeardKind::Request;
            };
            const bool remnant = busy(frame)
                              && std::any_of(frames.begin() + std::ptrdiff_t(i) + 1, frames.end(),
                                             [&](const HeardFrame &later) { return sound(later) && busy(later); });
            if (!remnant) {
                stop = &frame;
                break;
            }
            location.passed.push_back(
                {frame.kind == HeardKind::Burst ? PassedKind::Burst : PassedKind::OtherMaster, frame});
            answersOther = false;
            resume = frame.end;
            continue;
        }
        std::optional<PassedKind> pass;
        if (frame.kind == HeardKind::Burst) {
            pass = PassedKind::Burst;
        } else if (frame.kind == HeardKind::Request) {
            const auto heard = reception.subspan(frame.delimiter, frame.end - frame.delimiter);
            pass = SameFrame(heard, ourRequest) ? PassedKind::Echo : PassedKind::OtherMaster;
        } else if (frame.kind == HeardKind::Reply && !ours(frame)) {
            const bool oursFollows = std::any_of(frames.begin() + std::ptrdiff_t(i) + 1, frames.end(),
                                                 [&](const HeardFrame &later) {
                                                     return later.kind == HeardKind::Reply && sound(later)
                                                         && ours(later);
                                                 });
            // Right after another master's request it is that request's reply.
            if (oursFollows || answersOther)
                pass = PassedKind::OtherMaster;
        }
        if (!pass) {
            stop = &frame;
            break;
        }
        location.passed.push_back({*pass, frame});
        answersOther = *pass == PassedKind::OtherMaster && frame.kind == HeardKind::Request;
        resume = frame.end;
    }
    if (location.passed.empty()) {
        location.delimiter = FindReply(buffer, count);
        return location;
    }
    // What follows is the reply, unless its delimiter says it is a burst frame or a master's
    // request cut short (a collision, or the end of the wait), or it is the reply to another
    // master's request just passed over, cut short: that is no reply either.
    if (stop && answersOther && stop->kind == HeardKind::Reply && stop->end - stop->delimiter >= 2
        && !ours(*stop))
        return location;
    if (const auto d = NextSync(reception, resume)) {
        const HeardKind kind = KindOf(reception[*d]);
        if (kind != HeardKind::Burst && kind != HeardKind::Request)
            location.delimiter = kReceiveStart + *d;
    }
    return location;
}

const char *PassedEvent(PassedKind kind)
{
    switch (kind) {
    case PassedKind::Burst: return "BURST";
    case PassedKind::OtherMaster: return "OTHER-MASTER";
    case PassedKind::Echo: return "ECHO";
    }
    return "";
}

} // namespace hart

namespace hart {

void MakeSecondaryMasterRequest(HartBuffer &buffer, std::size_t length)
{
    std::size_t d = 0;
    while (d + 2 < length && buffer[d] == 0xFF)
        ++d;
    if (d + 2 >= length)
        return;
    buffer[d + 1] = Byte(buffer[d + 1] & 0x7F);
    buffer[length - 1] = Checksum(std::span<const Byte>(buffer.bytes).subspan(d, length - 1 - d));
}

std::optional<Byte> ReplyResponseCode(std::span<const Byte> reply, std::size_t available)
{
    if (available == 0)
        return std::nullopt;
    const std::size_t countAt = 1 + ((reply[0] & 0x80) ? 5 : 1) + 1;
    if (available <= countAt + 1 || reply[countAt] < 1)
        return std::nullopt;
    return reply[countAt + 1];
}

} // namespace hart
