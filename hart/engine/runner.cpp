/*
 * Runs one command over the link and shows its reply. RunOpen composes the request in the shared
 * buffer and rewrites it for a secondary master when needed. It then exchanges frames, retrying as
 * RetryReason allows, and records each attempt in m_last. Finally it clears or fills the grid
 * through the view. Command 0 replies also record the device's long address and may adopt it as
 * the target. Run wraps this so that, with a trace, any exception is logged before it is rethrown.
 */
#include "hart/engine/runner.h"

#include "hart/protocol/format.h"
#include "hart/protocol/reply.h"

namespace hart {

void CommandRunner::Run(const Command &command)
{
    // With an inactive link nothing is sent and m_last keeps the previous exchange.
    if (!m_link->Active())
        return;
    if (!m_trace)
        return RunOpen(command);
    try {
        RunOpen(command);
    } catch (const std::exception &error) {
        m_trace->Write("ERROR", error.what());
        throw;
    }
}

void CommandRunner::RunOpen(const Command &command)
{
    const std::size_t length = ComposeRequest(command, m_view, m_buffer, m_target);
    // This rewrite comes before the request span is taken, so the trace and LocateReply see the
    // bytes actually sent.
    if (!m_primaryMaster)
        MakeSecondaryMasterRequest(m_buffer, length);
    const auto request = std::span<const Byte>(m_buffer.bytes).first(length);
    // Over a network the request goes out wrapped: the log shows what went on the wire.
    auto traceRequest = [&](const std::string &suffix) {
        const std::string wire = m_link->WireText(request);
        m_trace->Write("TX", m_link->Describe() + " " + (wire.empty() ? HexBytes(request) : wire) + " | "
                                 + DescribeRequestFrame(request) + suffix);
    };
    if (m_trace)
        traceRequest({});
    int count = 0;
    ReplyLocation location;
    // tries counts from 1 and stops once it exceeds m_retry.retries. With retries = 2, at most
    // three exchanges are made.
    for (int tries = 1;; ++tries) {
        count = RunTransaction(*m_link, m_buffer, length, command.mode, m_view, m_wait);
        location = LocateReply(m_buffer, count, request, m_primaryMaster);
        // Overwritten on each try, so m_last describes the final attempt. Its reply check is
        // filled in after the loop.
        m_last = {length, count, location.delimiter, tries, {}};
        ++m_exchanges;
        if (m_trace)
            TraceReception(count, location);
        bool mayResend = true;
        const auto why = RetryReason(command, count, location, mayResend);
        if (!why || tries > m_retry.retries)
            break;
        if (!mayResend) {
            if (m_trace)
                m_trace->Write("NO-RETRY", "command " + Decimal(command.number) + ": " + *why);
            break;
        }
        if (m_trace)
            m_trace->Write("RETRY", *why + "; try " + Decimal(tries + 1) + " of " + Decimal(m_retry.retries + 1)
                           + " after " + Decimal(std::int64_t(m_retry.pause.count())) + " ms");
        // The pause goes through the link, so it is spent there between tries.
        m_link->Wait(m_retry.pause);
        if (m_trace)
            traceRequest(" | try " + Decimal(tries + 1));
    }
    const auto delimiter = location.delimiter;
    const std::string_view grid = command.grid;
    // The grid is cleared even when no reply was found, so an EmptyAfterReception grid is left
    // empty after a silent device.
    if (command.policy == GridPolicy::EmptyAfterReception)
        m_view.ClearGrid(grid);
    if (!delimiter)
        return;
    const auto reply = std::span<const Byte>(m_buffer.bytes).subspan(*delimiter);
    // The number of bytes from the delimiter to the end of the reception.
    const int received = count - int(*delimiter - kReceiveStart);
    m_last.reply = CheckReply(reply, std::size_t(received));
    for (const auto &cell : RenderReply(command, reply, received, m_notesByRevision)) {
        m_view.SetCell(grid, cell.column, cell.row, cell.text);
        // Notes explain value cells only; column 0 holds labels.
        if (cell.column == 1)
            m_view.SetNote(grid, cell.column, cell.row, cell.note);
    }
    if (command.form == FrameForm::ShortCommand0) {
        // Only a whole identity from this reception gives an address: an error reply (byte
        // count 2) or one cut short shows stale bytes in rows 20-24, never a device to adopt.
        constexpr int kIdentityCount = 2 + 12; // status bytes and the HART 5 identity
        // reply[3] is the byte count of a short frame.
        const bool whole = received >= kIdentityAddressReach && reply[3] >= kIdentityCount;
        // Reset on every command 0 reception, so an identity from an earlier exchange never stays
        // behind.
        m_lastIdentity = whole ? std::optional(LongAddressFromIdentity(reply)) : std::nullopt;
        m_lastIdentityState = m_last.reply.state;
        // Adopted only from a frame that arrived whole and intact.
        if (m_adoptIdentity && m_lastIdentity && m_lastIdentityState == ReplyState::Complete)
            m_target.longAddress = *m_lastIdentity;
    }
}

std::optional<std::string> CommandRunner::RetryReason(const Command &command, int count,
                                                      const ReplyLocation &location, bool &mayResend) const
{
    // With retries off, no exchange is retried.
    if (m_retry.retries <= 0)
        return std::nullopt;
    std::optional<Byte> code;
    if (location.delimiter) {
        const auto reply = std::span<const Byte>(m_buffer.bytes).subspan(*location.delimiter);
        // A delimiter without a readable response code counts as no reply.
        code = ReplyResponseCode(reply, std::size_t(count) - (*location.delimiter - kReceiveStart));
    }
    if (!code) {
        // Self test, reset and the trims act on the device: with no answer it may have acted
        // already, and a second request would act twice.
        switch (command.number) {
        case 41: case 42: case 45: case 46:
            mayResend = false;
            return "no reply, and the device may already have acted on it: not sent again";
        default:
            return "no reply";
        }
    }
    // Only busy and the delayed-response codes are retried; every other code, including errors, is
    // accepted as the answer.
    switch (*code) {
    case 32: return "busy (32)";
    case 33: return "delayed response initiated (33)";
    case 34: return "delayed response running (34)";
    default: return std::nullopt;
    }
}

void CommandRunner::TraceReception(int count, const ReplyLocation &location)
{
    const auto received = std::span<const Byte>(m_buffer.bytes).subspan(kReceiveStart, std::size_t(count));
    std::string text = m_link->Describe() + " " + Decimal(count) + " bytes";
    if (count > 0)
        text += ": " + HexBytes(received);
    // Only a full reception can have left bytes behind; asking costs nothing then.
    if (count == int(kMaxReceive)) {
        const int waiting = m_link->ReadBufUsed();
        if (waiting > 0)
            text += " | " + Decimal(waiting) + " more bytes left waiting for the next exchange";
    }
    if (const std::string reception = m_link->ReceptionText(); !reception.empty())
        text += " | " + reception;
    m_trace->Write("RX", text);
    for (const PassedFrame &passed : location.passed) {
        const HeardFrame &f = passed.frame;
        // Passed frames are located relative to the start of the reception, so they index received
        // rather than the buffer.
        const auto frame = received.subspan(f.start, f.end - f.start);
        const std::string what = f.kind == HeardKind::Request
                                     ? DescribeRequestFrame(frame)
                                     : DescribeLocatedReply(received.subspan(f.delimiter), f.end - f.delimiter);
        m_trace->Write(PassedEvent(passed.kind), "received bytes " + Decimal(std::int64_t(f.start)) + "-"
                       + Decimal(std::int64_t(f.end - 1)) + " passed over: " + HexBytes(frame) + " | " + what);
    }
    const auto delimiter = location.delimiter;
    if (!delimiter) {
        // The message distinguishes a reception with no reply start at all from one that holds
        // only frames meant for others.
        m_trace->Write("NO-REPLY", location.passed.empty()
                                       ? "no FF FF and delimiter among the " + Decimal(count) + " bytes received"
                                       : "nothing after the frames passed over among the " + Decimal(count)
                                             + " bytes received");
        return;
    }
    // Reported relative to the reception start, as the offsets of the passed frames are.
    const std::size_t offset = *delimiter - kReceiveStart;
    m_trace->Write("REPLY", "delimiter at received byte " + Decimal(std::int64_t(offset)) + " | "
                   + DescribeLocatedReply(std::span<const Byte>(m_buffer.bytes).subspan(*delimiter),
                                          std::size_t(count) - offset));
}

} // namespace hart
