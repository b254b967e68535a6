// A link that ends the reply wait as soon as a whole reply has arrived.
#pragma once

#include "hart/links/link.h"
#include "hart/protocol/line_timing.h"

#include <chrono>
#include <optional>
#include <vector>

namespace hart {

// Wraps a link: Wait() returns once the bytes received hold a complete reply with a matching
// checksum (HoldsCompleteReply) whose master bit is the request's (another master's reply
// may come first on a loop it shares); on a link that follows the line's timing, when not one byte
// has come by the time a device must have started its reply (the request's line time, 28
// character times and a margin for the modem), nothing is coming; else it returns at the end
// of the duration. Bytes taken in while waiting
// are kept and handed out by ReadBufUsed/ReadBuf ahead of anything newer.
class ReplyWaitLink final : public LinkWrapper {
public:
    explicit ReplyWaitLink(Link &inner, std::chrono::milliseconds slice = std::chrono::milliseconds(2))
        : LinkWrapper(inner), m_slice(slice) {}

    void Close() override;
    void WriteBuf(std::span<const Byte> bytes) override;
    void Wait(std::chrono::milliseconds duration) override;
    int ReadBufUsed() override;
    void ReadBuf(std::span<Byte> bytes) override;

private:
    void pull();

    std::chrono::milliseconds m_slice;
    std::vector<Byte> m_pending;      // taken from the port, not yet read
    std::size_t m_replyFrom = 0;      // where this exchange's reception starts in m_pending
    std::chrono::steady_clock::time_point m_silentBy{}; // no first byte by then: no reply
    std::optional<bool> m_primaryMaster; // the request's master bit, when it had an address
};

// The longest a device may take to answer a request of `requestBytes` with a reply of at most
// `replyBytes` (preambles included) at 1200 bit/s, 11 bits a character: the request's line
// time, the 28 character times a slave may wait before answering, and the reply's line time.
constexpr std::chrono::milliseconds LongestAnswer(std::size_t requestBytes, std::size_t replyBytes)
{
    return LineTimeMs(requestBytes + SlaveTimeOutCharacters + replyBytes);
}

// What a modem may add before the first received byte reaches the port (carrier detection,
// USB latency): a generous allowance, as figures vary between modems.
inline constexpr std::chrono::milliseconds kModemLatency{60};

} // namespace hart
