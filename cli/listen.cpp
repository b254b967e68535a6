/*
 * Passively listens on a link and reports every frame heard, as a text line or one compact JSON
 * object per frame, then writes a summary. Listen gathers incoming bytes in a pending buffer, and
 * its flush step splits them into frames with SplitFrames. Each emitted frame is copied into a
 * Heard, broken into Parts, described by Text and Json and counted in a Tally, and its bytes are
 * then dropped from the buffer. The summary gives the count per kind and device and, for devices
 * whose checksummed bursts were heard at least twice, the spacing between those bursts.
 */
#include "cli/listen.h"

#include "hart/engine/command.h"
#include "hart/protocol/format.h"
#include "hart/protocol/frames.h"
#include "pages/layout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <map>
#include <vector>

namespace cli {

namespace {

using hart::Byte;
using hart::HeardFrame;
using hart::HeardKind;
using Steady = std::chrono::steady_clock;

QString Q(const std::string &text) { return QString::fromStdString(text); }

// A frame's last byte is followed within a character time by the next byte of the same frame;
// after three quiet character times what was heard is all there is of it.
constexpr std::chrono::milliseconds kQuietGap{28};
// Longest single wait on the link before the loop checks stop and flushes again.
constexpr std::chrono::milliseconds kSlice{5};

// The lowercase names serve as the JSON "kind", as tally keys and, uppercased, at the start of
// each text line.
const char *KindName(HeardKind kind)
{
    switch (kind) {
    case HeardKind::Noise: return "noise";
    case HeardKind::Burst: return "burst";
    case HeardKind::Request: return "request";
    case HeardKind::Reply: return "reply";
    case HeardKind::Unknown: return "unknown";
    }
    return "";
}

// One frame as heard: its bytes from the first preamble, where its delimiter lies, and when.
struct Heard {
    HeardFrame frame;
    std::vector<Byte> bytes;
    // Steady time, used only for burst spacing; wall is the time printed.
    Steady::time_point at;
    std::chrono::system_clock::time_point wall;
};

// The parts of a frame from its delimiter on, as far as they were received.
struct Parts {
    std::vector<Byte> address;
    std::optional<int> command;
    std::vector<Byte> data;
    std::optional<Byte> checksum;
};

Parts PartsOf(const Heard &h)
{
    Parts parts;
    // Offset of the delimiter within bytes; flush rebases frames so that start is 0.
    const auto frame = std::span<const Byte>(h.bytes).subspan(h.frame.delimiter - h.frame.start);
    if (h.frame.kind == HeardKind::Noise || h.frame.kind == HeardKind::Unknown || frame.size() < 2)
        return parts;
    // Example: delimiter 0x82 has bit 7 set, so the address is 5 bytes and the expansion field is
    // 0. The command is then at index 6, the byte count at 7 and the data from 8.
    const std::size_t addressLength = (frame[0] & 0x80) ? 5 : 1;
    const std::size_t expansion = (frame[0] >> 5) & 0x03;
    const std::size_t commandAt = 1 + addressLength + expansion;
    // Clipped to the bytes received, so a cut frame yields a partial address.
    parts.address.assign(frame.begin() + 1, frame.begin() + std::ptrdiff_t(std::min(frame.size(), 1 + addressLength)));
    if (commandAt < frame.size())
        parts.command = frame[commandAt];
    const std::size_t dataAt = commandAt + 2;
    // Data is taken only once the byte count has arrived and is clipped to what was received. The
    // checksum is taken to be the last byte only when the frame is whole.
    if (dataAt <= frame.size()) {
        const std::size_t count = frame[commandAt + 1];
        const std::size_t end = std::min(frame.size(), dataAt + count);
        parts.data.assign(frame.begin() + std::ptrdiff_t(dataAt), frame.begin() + std::ptrdiff_t(end));
        if (h.frame.whole)
            parts.checksum = frame.back();
    }
    return parts;
}

// The device an address names, the master and burst bits left out.
std::string DeviceOf(std::vector<Byte> address)
{
    // Clearing the top two bits of the first byte makes a device's requests, replies and bursts
    // fall under one key.
    if (!address.empty())
        address[0] = Byte(address[0] & 0x3F);
    return hart::HexBytes(address);
}

// The values the catalogue's command shows for a whole burst frame or reply of it ("组合->" rows).
std::vector<std::pair<std::string, std::string>> Decoded(const Heard &h, const Parts &parts)
{
    std::vector<std::pair<std::string, std::string>> values;
    // An error reply (two status bytes only) carries no values to decode.
    if (!parts.command || !h.frame.checksumRight || parts.data.size() <= 2
        || (h.frame.kind != HeardKind::Burst && h.frame.kind != HeardKind::Reply))
        return values;
    const hart::Command *command = pages::FindCommand(*parts.command);
    const bool isLong = parts.address.size() == 5;
    // Skips the frame when its address length disagrees with the page's frame form, or when the
    // delimiter has expansion bits set.
    if (!command || isLong != (command->form == hart::FrameForm::Long) || (h.bytes[h.frame.delimiter - h.frame.start] & 0x60))
        return values;
    std::vector<Byte> reply(h.bytes.begin() + std::ptrdiff_t(h.frame.delimiter - h.frame.start), h.bytes.end());
    const int received = int(reply.size());
    // The renderer is given zero padding of kDisplayReach bytes past the end, while received tells
    // it how many bytes are real.
    reply.resize(reply.size() + hart::kDisplayReach, 0);
    std::map<int, std::string> labels, texts;
    for (const auto &cell : hart::RenderReply(*command, reply, received))
        (cell.column == 0 ? labels : texts)[cell.row] = cell.text;
    for (const auto &[row, label] : labels)
        if (label.rfind("组合->", 0) == 0)
            values.emplace_back(label.substr(std::string("组合->").size()), texts[row]);
    return values;
}

std::string TimeOfDay(std::chrono::system_clock::time_point wall)
{
    const std::string stamp = hart::TraceTimestamp(wall); // 2026-12-13T09:41:07.123+01:00
    // Twelve characters from offset 11, the hh:mm:ss.mmm part of the stamp's layout.
    return stamp.substr(11, 12);
}

std::string Text(const Heard &h, const Parts &parts)
{
    std::string upper = KindName(h.frame.kind);
    // ASCII-only uppercase: 32 is subtracted from lowercase letters.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return char(c - 32 * (c >= 'a' && c <= 'z')); });
    std::string line = TimeOfDay(h.wall) + "  " + upper;
    if (h.frame.kind == HeardKind::Noise || h.frame.kind == HeardKind::Unknown)
        return line + "  " + hart::Decimal(std::int64_t(h.bytes.size())) + " bytes: " + hart::HexBytes(h.bytes);
    if (!parts.address.empty()) {
        // In the first address byte, bit 7 marks the primary master and bit 6 the burst flag.
        line += "  " + hart::HexBytes(parts.address) + ((parts.address[0] & 0x80) ? " (primary" : " (secondary");
        line += (parts.address[0] & 0x40) ? ", burst)" : ")";
    }
    if (parts.command)
        line += "  command " + hart::Decimal(*parts.command);
    line += "  data " + (parts.data.empty() ? std::string("-") : hart::HexBytes(parts.data));
    if (parts.checksum)
        line += "  checksum " + hart::Hex2(*parts.checksum) + (h.frame.checksumRight ? " right" : " wrong");
    else
        line += "  cut after " + hart::Decimal(std::int64_t(h.bytes.size())) + " bytes";
    for (const auto &[label, value] : Decoded(h, parts))
        line += "  " + label + " " + value;
    return line;
}

QJsonObject Json(const Heard &h, const Parts &parts)
{
    QJsonObject o{{"time", Q(hart::TraceTimestamp(h.wall))},
                  {"kind", KindName(h.frame.kind)},
                  {"bytes", Q(hart::HexBytes(h.bytes))}};
    // For noise and unknown frames the parsed keys are left out altogether, rather than set to
    // null.
    if (h.frame.kind == HeardKind::Noise || h.frame.kind == HeardKind::Unknown)
        return o;
    o.insert("address", parts.address.empty() ? QJsonValue() : QJsonValue(Q(hart::HexBytes(parts.address))));
    if (!parts.address.empty()) {
        o.insert("master", (parts.address[0] & 0x80) ? "primary" : "secondary");
        o.insert("burst_bit", (parts.address[0] & 0x40) != 0);
    }
    o.insert("command", parts.command ? QJsonValue(*parts.command) : QJsonValue());
    o.insert("data", Q(hart::HexBytes(parts.data)));
    o.insert("whole", h.frame.whole);
    o.insert("checksum", parts.checksum ? QJsonValue(Q(hart::Hex2(*parts.checksum))) : QJsonValue());
    o.insert("checksum_right", h.frame.checksumRight);
    QJsonArray values;
    for (const auto &[label, value] : Decoded(h, parts))
        values.append(QJsonObject{{"label", QString::fromStdString(label)}, {"value", Q(value)}});
    o.insert("values", values);
    return o;
}

// Frames and times per device, for the summary.
struct Tally {
    // Noise frames are counted here too, under an empty device; heard leaves them out.
    std::map<std::pair<std::string, std::string>, int> frames; // (kind, device) -> count
    std::map<std::string, std::vector<Steady::time_point>> bursts; // device -> times
    int heard = 0;
};

} // namespace

// Runs until stop returns true or, when a duration is given, until it has passed. Outcome is
// Answered if any frame other than noise was heard.
Outcome Listen(hart::Link &link, std::optional<std::chrono::milliseconds> duration, bool json,
               std::ostream &out, hart::TraceSink *trace, const std::function<bool()> &stop,
               const ListenClocks &clocks)
{
    const auto start = clocks.now();
    std::vector<Byte> pending;
    auto lastByte = start;
    Tally tally;

    auto flush = [&](bool all) {
        if (pending.empty())
            return;
        const auto frames = hart::SplitFrames(pending);
        // Quiet means no byte has arrived for at least kQuietGap, so the last frame can get no
        // more bytes.
        const bool quiet = clocks.now() - lastByte >= kQuietGap;
        std::size_t used = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const HeardFrame &f = frames[i];
            const bool last = i + 1 == frames.size();
            // Every frame but the last is emitted. The last one is held back for more bytes unless
            // this is the final flush, the line has gone quiet, or it is already whole and not
            // noise.
            if (last && !all && !quiet && !(f.whole && f.kind != HeardKind::Noise))
                break;
            Heard h{f, std::vector<Byte>(pending.begin() + std::ptrdiff_t(f.start), pending.begin() + std::ptrdiff_t(f.end)),
                    clocks.now(), clocks.wall()};
            // Offsets are rebased so that they index h.bytes, which begins at the frame's start.
            h.frame.delimiter -= f.start;
            h.frame.end -= f.start;
            h.frame.start = 0;
            const Parts parts = PartsOf(h);
            const std::string text = Text(h, parts);
            if (json)
                out << QJsonDocument(Json(h, parts)).toJson(QJsonDocument::Compact).toStdString() << "\n";
            else
                out << text << "\n";
            out.flush();
            if (trace)
                trace->Write("HEARD", text);
            const std::string device = DeviceOf(parts.address);
            ++tally.frames[{KindName(f.kind), device}];
            if (f.kind != HeardKind::Noise)
                ++tally.heard;
            // Only whole bursts with a right checksum mark a burst time.
            if (f.kind == HeardKind::Burst && f.whole && f.checksumRight)
                tally.bursts[device].push_back(h.at);
            used = f.end;
        }
        // Only consumed bytes are dropped; a held-back last frame stays pending.
        pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(used));
    };

    for (;;) {
        const auto now = clocks.now();
        if (stop() || (duration && now - start >= *duration))
            break;
        auto slice = kSlice;
        if (duration)
            slice = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(start + *duration - now),
                               std::chrono::milliseconds(1), kSlice);
        link.Wait(slice);
        // Everything the link holds is appended in one read, and lastByte restarts the quiet gap.
        const int waiting = link.ReadBufUsed();
        if (waiting > 0) {
            const std::size_t at = pending.size();
            pending.resize(at + std::size_t(waiting));
            link.ReadBuf(std::span(pending).subspan(at));
            lastByte = clocks.now();
        }
        flush(false);
    }
    // Whatever is still pending is emitted, even as a cut frame.
    flush(true);

    const double seconds = std::chrono::duration<double>(clocks.now() - start).count();
    QJsonArray byKind, periods;
    std::string text = "heard " + hart::Decimal(tally.heard) + (tally.heard == 1 ? " frame" : " frames") + " in "
                     + QString::number(seconds, 'f', 1).toStdString() + " s\n";
    for (const auto &[key, count] : tally.frames) {
        text += "  " + key.first + (key.second.empty() ? "" : "  " + key.second) + "  " + hart::Decimal(count) + "\n";
        byKind.append(QJsonObject{{"kind", Q(key.first)},
                                  {"address", key.second.empty() ? QJsonValue() : QJsonValue(Q(key.second))},
                                  {"frames", count}});
    }
    for (const auto &[device, times] : tally.bursts) {
        // At least two bursts are needed for one interval.
        if (times.size() < 2)
            continue;
        std::vector<double> gaps;
        for (std::size_t i = 1; i < times.size(); ++i)
            gaps.push_back(std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count());
        // The whole span divided by the number of intervals equals the mean gap. Example: bursts
        // at 0, 1000 and 2100 ms give gaps of 1000 and 1100, so mean 1050, min 1000, max 1100 and
        // 2 intervals.
        const double mean = (std::chrono::duration<double, std::milli>(times.back() - times.front()).count())
                          / double(gaps.size());
        const auto [lo, hi] = std::minmax_element(gaps.begin(), gaps.end());
        text += "  burst period " + device + "  " + QString::number(mean, 'f', 0).toStdString() + " ms (min "
              + QString::number(*lo, 'f', 0).toStdString() + ", max " + QString::number(*hi, 'f', 0).toStdString()
              + ", " + hart::Decimal(std::int64_t(gaps.size())) + " intervals)\n";
        periods.append(QJsonObject{{"address", Q(device)},
                                   {"period_ms", qRound(mean)},
                                   {"min_ms", qRound(*lo)},
                                   {"max_ms", qRound(*hi)},
                                   {"intervals", int(gaps.size())}});
    }
    if (json)
        out << QJsonDocument(QJsonObject{{"summary", QJsonObject{{"seconds", seconds},
                                                                 {"frames", tally.heard},
                                                                 {"by_kind_and_address", byKind},
                                                                 {"burst_periods", periods}}}})
                   .toJson(QJsonDocument::Compact).toStdString()
            << "\n";
    else
        out << text;
    if (trace)
        trace->Write("LISTEN-END", "heard " + hart::Decimal(tally.heard) + " frames");
    return tally.heard > 0 ? Outcome::Answered : Outcome::NoReply;
}

} // namespace cli
