#include "hart/engine/transaction.h"

#include "hart/protocol/format.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <thread>

namespace hart {

void Link::Wait(std::chrono::milliseconds duration)
{
    if (duration.count() > 0)
        std::this_thread::sleep_for(duration);
}

namespace {

// Keeps RTS up from construction to destruction, so that a write or a wait that throws still
// lowers it: a modem left keyed keeps transmitting and never hears the device again.
class RtsKeyed {
public:
    explicit RtsKeyed(Link &link) : m_link(link) { m_link.SetRTS(true); }
    ~RtsKeyed() { release(); }
    RtsKeyed(const RtsKeyed &) = delete;
    RtsKeyed &operator=(const RtsKeyed &) = delete;

    void release()
    {
        if (!m_keyed)
            return;
        m_keyed = false;
        if (std::uncaught_exceptions() > m_exceptions) {
            // Already unwinding: a second failure must not replace the first one's message.
            try {
                m_link.SetRTS(false);
            } catch (...) {
            }
        } else {
            m_link.SetRTS(false);
        }
    }

private:
    Link &m_link;
    bool m_keyed = true;
    int m_exceptions = std::uncaught_exceptions();
};

// Ends the exchange when its wait is over, or when the write or the wait fails.
class ExchangeOpen {
public:
    explicit ExchangeOpen(Link &link) : m_link(link) {}
    ~ExchangeOpen() { m_link.EndExchange(); }
    ExchangeOpen(const ExchangeOpen &) = delete;
    ExchangeOpen &operator=(const ExchangeOpen &) = delete;

private:
    Link &m_link;
};

} // namespace

int RunTransaction(Link &link, HartBuffer &buffer, std::size_t length, DisplayMode mode, View &view,
                   std::chrono::milliseconds wait)
{
    const auto request = std::span<const Byte>(buffer.bytes).first(length);
    if (mode == DisplayMode::Full)
        view.SetHeader(HeaderBox::Checksum, Hex2(request.back()));
    {
        const ExchangeOpen exchange(link);
        std::optional<RtsKeyed> rts;
        if (mode == DisplayMode::ShortFrame)
            rts.emplace(link);
        link.WriteBuf(request);
        link.Wait(wait);
        if (rts)
            rts->release();
    }

    const int count = std::clamp(link.ReadBufUsed(), 0, int(kMaxReceive));
    if (mode != DisplayMode::Silent)
        view.SetHeader(HeaderBox::Count, Decimal(count));
    if (count > 0)
        link.ReadBuf(buffer.reception().first(std::size_t(count)));
    return count;
}

} // namespace hart
