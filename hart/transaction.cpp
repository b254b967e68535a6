/*
 * Sends the first length bytes of the buffer, waits, then reads the reply into the buffer's
 * reception area and returns its byte count. Only ShortFrame mode raises RTS, and only for the
 * write and the wait.
 */
#include "hart/transaction.h"

#include "hart/format.h"

#include <algorithm>
#include <thread>

namespace hart {

int RunTransaction(Link &link, HartBuffer &buffer, std::size_t length, DisplayMode mode, View &view,
                   std::chrono::milliseconds wait)
{
    const auto request = std::span<const Byte>(buffer.bytes).first(length);
    if (mode == DisplayMode::Full)
        view.SetHeader(HeaderBox::Checksum, Hex2(request.back()));
    if (mode == DisplayMode::ShortFrame)
        link.SetRTS(true);
    link.WriteBuf(request);
    if (wait.count() > 0)
        std::this_thread::sleep_for(wait);
    if (mode == DisplayMode::ShortFrame)
        link.SetRTS(false);

    // Clamping to 0..kMaxReceive means ReadBuf is never asked for more than kMaxReceive bytes.
    const int count = std::clamp(link.ReadBufUsed(), 0, int(kMaxReceive));
    if (mode != DisplayMode::Silent)
        view.SetHeader(HeaderBox::Count, Decimal(count));
    if (count > 0)
        link.ReadBuf(buffer.reception().first(std::size_t(count)));
    return count;
}

} // namespace hart
