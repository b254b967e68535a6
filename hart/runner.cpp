/*
 * Runs one command: composes the request into the shared buffer, exchanges it over the link,
 * empties the grid if the command asks, finds the reply delimiter and writes the rendered cells
 * into the view.
 */
#include "hart/runner.h"

#include "hart/reply.h"

namespace hart {

void CommandRunner::Run(const Command &command)
{
    if (!m_link.Active())
        return;
    const std::size_t length = ComposeRequest(command, m_view, m_buffer);
    const int count = RunTransaction(m_link, m_buffer, length, command.mode, m_view, m_wait);
    const std::string_view grid = command.grid;
    // The grid is emptied before the reply is looked for, so an exchange without a reply leaves it
    // empty.
    if (command.policy == GridPolicy::EmptyAfterReception)
        m_view.ClearGrid(grid);
    const auto delimiter = FindReply(m_buffer, count);
    if (!delimiter)
        return;
    const auto reply = std::span<const Byte>(m_buffer.bytes).subspan(*delimiter);
    // Bytes received from the delimiter on: count 20 with the delimiter at received byte 4 leaves
    // 16.
    const int received = count - int(*delimiter - kReceiveStart);
    for (const auto &cell : RenderReply(command, reply, received)) {
        m_view.SetCell(grid, cell.column, cell.row, cell.text);
        // Only column 1 carries notes.
        if (cell.column == 1)
            m_view.SetNote(grid, cell.column, cell.row, cell.note);
    }
}

} // namespace hart
