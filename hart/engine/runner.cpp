#include "hart/engine/runner.h"

#include "hart/protocol/format.h"
#include "hart/protocol/reply.h"

namespace hart {

void CommandRunner::Run(const Command &command)
{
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
    if (m_trace) {
        const auto frame = std::span<const Byte>(m_buffer.bytes).first(length);
        // Over a network the request goes out wrapped: the log shows what went on the wire.
        const std::string wire = m_link->WireText(frame);
        m_trace->Write("TX", m_link->Describe() + " " + (wire.empty() ? HexBytes(frame) : wire) + " | "
                                 + DescribeRequestFrame(frame));
    }
    const int count = RunTransaction(*m_link, m_buffer, length, command.mode, m_view, m_wait);
    const std::string_view grid = command.grid;
    if (command.policy == GridPolicy::EmptyAfterReception)
        m_view.ClearGrid(grid);
    const auto delimiter = FindReply(m_buffer, count);
    m_last = {length, count, delimiter, {}};
    ++m_exchanges;
    if (m_trace)
        TraceReception(count, delimiter);
    if (!delimiter)
        return;
    const auto reply = std::span<const Byte>(m_buffer.bytes).subspan(*delimiter);
    const int received = count - int(*delimiter - kReceiveStart);
    m_last.reply = CheckReply(reply, std::size_t(received));
    for (const auto &cell : RenderReply(command, reply, received)) {
        m_view.SetCell(grid, cell.column, cell.row, cell.text);
        if (cell.column == 1)
            m_view.SetNote(grid, cell.column, cell.row, cell.note);
    }
    if (command.form == FrameForm::ShortCommand0) {
        // Only a whole identity from this reception gives an address: an error reply (byte
        // count 2) or one cut short shows stale bytes in rows 20-24, never a device to adopt.
        constexpr int kIdentityCount = 2 + 12; // status bytes and the HART 5 identity
        const bool whole = received >= kIdentityAddressReach && reply[3] >= kIdentityCount;
        m_lastIdentity = whole ? std::optional(LongAddressFromIdentity(reply)) : std::nullopt;
        m_lastIdentityState = m_last.reply.state;
        // Adopted only from a frame that arrived whole and intact.
        if (m_adoptIdentity && m_lastIdentity && m_lastIdentityState == ReplyState::Complete)
            m_target.longAddress = *m_lastIdentity;
    }
}

void CommandRunner::TraceReception(int count, std::optional<std::size_t> delimiter)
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
    if (!delimiter) {
        m_trace->Write("NO-REPLY", "no FF FF and delimiter among the " + Decimal(count) + " bytes received");
        return;
    }
    const std::size_t offset = *delimiter - kReceiveStart;
    m_trace->Write("REPLY", "delimiter at received byte " + Decimal(std::int64_t(offset)) + " | "
                   + DescribeLocatedReply(std::span<const Byte>(m_buffer.bytes).subspan(*delimiter),
                                          std::size_t(count) - offset));
}

} // namespace hart
