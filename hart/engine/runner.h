// Runs a described command group: port test, request, exchange, grid policy, reply scan, display.
#pragma once

#include "hart/engine/command.h"
#include "hart/protocol/frame.h"
#include "hart/protocol/reply.h"
#include "hart/protocol/frames.h"
#include "hart/links/link.h"
#include "hart/protocol/target.h"
#include "hart/engine/trace.h"
#include "hart/engine/view.h"

#include <chrono>
#include <optional>
#include <string>

namespace hart {

// What the last exchange sent and received (positions in the buffer).
struct Exchange {
    std::size_t requestLength = 0;
    int count = 0;                        // bytes received from position 50
    std::optional<std::size_t> delimiter; // the located reply
    int tries = 1;                        // requests sent (more than one with retries)
    ReplyCheck reply;                     // how much of its frame it holds (with a delimiter)
};

// Re-sending of a request that got no reply, or a busy or delayed-response answer.
struct RetryPolicy {
    int retries = 0;                               // re-sends at most; 0 sends once
    std::chrono::milliseconds pause{200};          // between a reception and the next try
};

// The one path every command button takes.
class CommandRunner {
public:
    CommandRunner(Link &link, HartBuffer &buffer, View &view,
                  std::chrono::milliseconds wait = kReplyWait)
        : m_link(&link), m_buffer(buffer), m_view(view), m_wait(wait) {}

    void setWait(std::chrono::milliseconds wait) { m_wait = wait; }

    // The link the exchanges go over: the one the port opened.
    void setLink(Link &link) { m_link = &link; }
    Link &link() const { return *m_link; }
    std::chrono::milliseconds wait() const { return m_wait; }

    // Where the requests go: the long address of long frames, the poll address of command 0.
    const Target &target() const { return m_target; }
    void setTarget(const Target &target) { m_target = target; }
    // When on, every command 0 reply shown whose frame is complete with a matching checksum
    // makes its long address the one in use.
    void setAdoptIdentity(bool on) { m_adoptIdentity = on; }
    // Whether the notes say what the bytes are in a HART 6/7 reply (see RenderReply).
    void setNotesByRevision(bool on) { m_notesByRevision = on; }
    bool adoptsIdentity() const { return m_adoptIdentity; }
    // The last exchange that got as far as its reception, and how many did so far.
    const Exchange &lastExchange() const { return m_last; }
    unsigned long exchanges() const { return m_exchanges; }

    // The master role the requests carry (primary by default: address bit 7 set) and whose
    // replies the reply location takes.
    void setPrimaryMaster(bool primary) { m_primaryMaster = primary; }
    bool primaryMaster() const { return m_primaryMaster; }
    void setRetryPolicy(const RetryPolicy &policy) { m_retry = policy; }
    const RetryPolicy &retryPolicy() const { return m_retry; }

    // Where the exchanges are logged (nothing when null).
    void setTrace(TraceSink *trace) { m_trace = trace; }
    TraceSink *trace() const { return m_trace; }

    // The long address the last command 0 reply shown gives (rows 20-24 of its grid), when
    // that reply held a whole identity.
    const std::optional<LongAddress> &lastIdentity() const { return m_lastIdentity; }
    // How the frame of that reply ended: Complete only when its checksum was in and matched.
    ReplyState lastIdentityState() const { return m_lastIdentityState; }

    // Does nothing while the port is closed. Conversion and link errors propagate; what was
    // done before them stays done.
    void Run(const Command &command);

private:
    void RunOpen(const Command &command);
    void TraceReception(int count, const ReplyLocation &location);
    // Why the exchange just made should be tried again, or nothing.
    std::optional<std::string> RetryReason(const Command &command, int count,
                                           const ReplyLocation &location, bool &mayResend) const;

    Link *m_link;
    HartBuffer &m_buffer;
    View &m_view;
    std::chrono::milliseconds m_wait;
    Target m_target;
    bool m_adoptIdentity = false;
    bool m_notesByRevision = true;
    std::optional<LongAddress> m_lastIdentity;
    ReplyState m_lastIdentityState = ReplyState::Cut;
    TraceSink *m_trace = nullptr;
    Exchange m_last;
    bool m_primaryMaster = true;
    RetryPolicy m_retry;
    unsigned long m_exchanges = 0;
};

} // namespace hart
