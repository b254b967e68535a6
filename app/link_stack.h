// The links the start-up options lay over the window's port: the bus link (arbitration,
// preambles) and the reply wait that ends an exchange once a whole reply is in.
#pragma once

#include "hart/links/arbitration.h"
#include "hart/links/reply_wait.h"

#include <optional>

namespace app {

// Builds the stack over whichever port is open. With no option set the port itself is used.
class LinkStack {
public:
    void setBus(const hart::BusSettings &bus) { m_bus = bus; }
    const hart::BusSettings &bus() const { return m_bus; }
    void setUntilReply(bool on) { m_untilReply = on; }
    bool untilReply() const { return m_untilReply; }
    void setNote(hart::LinkNote note) { m_note = std::move(note); }

    // The link exchanges go over when `base` is the port.
    hart::Link &over(hart::Link &base)
    {
        m_wait.reset();
        m_busLink.reset();
        m_base = &base;
        hart::Link *top = &base;
        if (!m_bus.plain())
            top = &m_busLink.emplace(base, m_bus, m_note);
        if (m_untilReply)
            top = &m_wait.emplace(*top);
        return *top;
    }
    // The stack again over the last port, after a setting changed.
    hart::Link &rebuild() { return over(*m_base); }

private:
    hart::BusSettings m_bus;
    bool m_untilReply = false;
    hart::LinkNote m_note;
    hart::Link *m_base = nullptr;
    std::optional<hart::BusLink> m_busLink;
    std::optional<hart::ReplyWaitLink> m_wait;
};

} // namespace app
