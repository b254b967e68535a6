/*
 * Buffers the inner link's bytes in m_pending and keeps m_replyFrom at the start of the current
 * exchange's reception. WriteBuf sets that mark, the request's master bit and the time by which
 * silence means no reply. Wait then polls in slices until a whole reply, silence or the deadline.
 * ReadBuf hands out bytes from the front and moves the mark back by as many.
 */
#include "hart/links/reply_wait.h"

#include "hart/protocol/reply.h"

#include <algorithm>

namespace hart {

void ReplyWaitLink::Close()
{
    m_pending.clear();
    m_replyFrom = 0;
    m_inner.Close();
}

void ReplyWaitLink::WriteBuf(std::span<const Byte> bytes)
{
    // A new exchange: what is already waiting is not its reply.
    pull();
    // Bytes that came before the request stay readable, but Wait's reply check skips them.
    m_replyFrom = m_pending.size();
    // The request's master bit: a whole reply carrying the other one answers another master.
    const auto delimiter = std::find_if(bytes.begin(), bytes.end(), [](Byte b) { return b != 0xFF; });
    m_primaryMaster.reset();
    // A master bit needs the delimiter and the byte after it; a frame of only preambles, or of
    // preambles and a delimiter, leaves it unset, so a reply from either master counts.
    if (bytes.end() - delimiter > 1)
        m_primaryMaster = (*(delimiter + 1) & 0x80) != 0;
    m_inner.WriteBuf(bytes);
    m_silentBy = std::chrono::steady_clock::now() + LongestAnswer(bytes.size(), 0) + kModemLatency;
}

void ReplyWaitLink::pull()
{
    const int waiting = m_inner.ReadBufUsed();
    if (waiting <= 0)
        return;
    const std::size_t at = m_pending.size();
    m_pending.resize(at + std::size_t(waiting));
    m_inner.ReadBuf(std::span(m_pending).subspan(at));
}

void ReplyWaitLink::Wait(std::chrono::milliseconds duration)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + duration;
    for (;;) {
        pull();
        const auto reception = std::span<const Byte>(m_pending).subspan(m_replyFrom);
        if (m_primaryMaster ? HoldsCompleteReply(reception, *m_primaryMaster) : HoldsCompleteReply(reception))
            return;
        const auto now = Clock::now();
        // Only on a line with modem timing; a gateway link waits out the whole duration.
        if (reception.empty() && now >= m_silentBy && m_inner.FollowsLineTiming())
            return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        if (left.count() <= 0)
            return;
        m_inner.Wait(std::min(left, m_slice));
    }
}

int ReplyWaitLink::ReadBufUsed()
{
    pull();
    return int(m_pending.size());
}

void ReplyWaitLink::ReadBuf(std::span<Byte> bytes)
{
    const std::size_t n = std::min(bytes.size(), m_pending.size());
    std::copy_n(m_pending.begin(), n, bytes.begin());
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(n));
    // The mark keeps pointing at the same byte: with the mark at 10, reading 4 bytes moves it to
    // 6, and reading 12 clamps it to 0.
    m_replyFrom = m_replyFrom > n ? m_replyFrom - n : 0;
}

} // namespace hart
