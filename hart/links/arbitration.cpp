/*
 * Makes the link wait for its turn on a shared loop and re-preambles long requests. SetRTS or
 * WriteBuf calls takeTurn, which polls the inner link and collects bytes until a burst hands over
 * the turn, the line stays idle long enough, or the bound runs out. m_haveTurn carries a turn
 * taken when RTS went up over to the write after it.
 */
#include "hart/links/arbitration.h"

#include "hart/protocol/format.h"
#include "hart/protocol/frames.h"
#include "hart/protocol/line_timing.h"

#include <algorithm>

namespace hart {

std::vector<Byte> WithPreambles(std::span<const Byte> request, int preambles)
{
    std::size_t d = 0;
    while (d < request.size() && request[d] == 0xFF)
        ++d;
    // Only a long master frame (delimiter 82 after the preambles) gets new preambles: FF FF 82 …
    // with preambles 5 becomes five FF bytes followed by 82 ….
    if (preambles <= 0 || d >= request.size() || request[d] != 0x82)
        return {request.begin(), request.end()};
    std::vector<Byte> out(std::size_t(preambles), 0xFF);
    out.insert(out.end(), request.begin() + std::ptrdiff_t(d), request.end());
    return out;
}

bool EndsWithBurstGivingTurn(std::span<const Byte> heard, bool primaryMaster)
{
    const auto frames = SplitFrames(heard);
    if (frames.empty())
        return false;
    const HeardFrame &last = frames.back();
    // The burst must be the very last bytes heard, because anything after it means another frame
    // has begun.
    return last.kind == HeardKind::Burst && last.whole && last.checksumRight && last.end == heard.size()
        && PrimaryMasterBit(heard.subspan(last.delimiter)) != primaryMaster;
}

void BusLink::SetRTS(bool on)
{
    if (on && m_settings.arbitrate && !m_haveTurn) {
        takeTurn();
        m_haveTurn = true;
    }
    m_inner.SetRTS(on);
}

void BusLink::WriteBuf(std::span<const Byte> bytes)
{
    if (m_settings.arbitrate && !m_haveTurn)
        takeTurn();
    // The turn is cleared on every write, so each request takes its own turn.
    m_haveTurn = false;
    if (m_settings.preambles <= 0) {
        m_inner.WriteBuf(bytes);
        return;
    }
    const auto line = WithPreambles(bytes, m_settings.preambles);
    if (line.size() != bytes.size() || !std::equal(line.begin(), line.end(), bytes.begin()))
        note("PREAMBLES", Decimal(m_settings.preambles) + " preambles on the line: " + HexBytes(line));
    m_inner.WriteBuf(line);
}

void BusLink::takeTurn()
{
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const bool primary = m_settings.primaryMaster;
    const auto idle = LinkIdleTime(primary);
    const auto start = m_now();
    const auto deadline = start + m_settings.bound;
    // A frame on the line when the bound has passed is let finish (at most the longest frame's
    // line time more): a request sent into it would only cut it and be lost with it.
    const auto frameEnd = std::chrono::ceil<milliseconds>(kCharacterTime * kFrameGapCharacters);
    const auto lastChance = deadline + LineTimeMs(kLongestFrameBytes);
    std::vector<Byte> heard;
    auto lastHeard = start;
    std::string why;
    for (;;) {
        const int waiting = m_inner.ReadBufUsed();
        const auto now = m_now();
        if (waiting > 0) {
            const std::size_t at = heard.size();
            heard.resize(at + std::size_t(waiting));
            m_inner.ReadBuf(std::span(heard).subspan(at));
            lastHeard = now;
            if (EndsWithBurstGivingTurn(heard, primary)) {
                why = "a burst frame gave the turn";
                break;
            }
        }
        // lastHeard starts at the call, so a line that stays silent throughout is taken after the
        // idle time, for example 303 ms for the primary.
        if (now - lastHeard >= idle) {
            why = "the line was quiet for " + Decimal(idle.count()) + " ms";
            break;
        }
        const bool frameGoing = !heard.empty() && now - lastHeard < frameEnd;
        if (now >= deadline && (!frameGoing || now >= lastChance)) {
            why = "the line was never quiet within " + Decimal(m_settings.bound.count()) + " ms; "
                + (now > deadline ? "sending after the frame on the line" : "sending anyway");
            break;
        }
        const auto left = std::min(duration_cast<milliseconds>(now >= deadline ? lastChance - now : deadline - now),
                                   duration_cast<milliseconds>(idle - (now - lastHeard)));
        // Sleeps until the nearer of the deadline (or lastChance once past it) and the end of the
        // idle time, in steps of 1 ms up to m_slice, so that arriving bytes are read promptly.
        m_inner.Wait(std::clamp(left, milliseconds(1), m_slice));
    }
    const auto spent = duration_cast<milliseconds>(m_now() - start);
    std::string text = std::string(primary ? "primary" : "secondary") + " master sends after "
                     + Decimal(spent.count()) + " ms: " + why;
    // Bytes heard while waiting are only logged; they are dropped, not kept as the reply.
    if (!heard.empty())
        text += " | heard before sending, not a reply: " + HexBytes(heard);
    note("ARBITRATE", text);
}

} // namespace hart
