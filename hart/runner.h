// Runs a described command group: port test, request, exchange, grid policy, reply scan, display.
#pragma once

#include "hart/command.h"
#include "hart/frame.h"
#include "hart/link.h"
#include "hart/view.h"

#include <chrono>

namespace hart {

// The one path every command button takes.
class CommandRunner {
public:
    CommandRunner(Link &link, HartBuffer &buffer, View &view,
                  std::chrono::milliseconds wait = kReplyWait)
        : m_link(link), m_buffer(buffer), m_view(view), m_wait(wait) {}

    void setWait(std::chrono::milliseconds wait) { m_wait = wait; }
    std::chrono::milliseconds wait() const { return m_wait; }

    // Does nothing while the port is closed. Conversion and link errors propagate; what was
    // done before them stays done.
    void Run(const Command &command);

private:
    Link &m_link;
    HartBuffer &m_buffer;
    View &m_view;
    std::chrono::milliseconds m_wait;
};

} // namespace hart
