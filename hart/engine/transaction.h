// One request/reply exchange: show the checksum, write, wait, count and read the reception.
#pragma once

#include "hart/protocol/frame.h"
#include "hart/links/link.h"
#include "hart/engine/view.h"

#include <chrono>

namespace hart {

// Who writes the header boxes: Full shows checksum and count; ShortFrame (command 0) shows the
// count and keys RTS around the write and the wait; Silent shows nothing.
enum class DisplayMode { Full, ShortFrame, Silent };

// The wait every exchange makes between the write and the read.
inline constexpr std::chrono::milliseconds kReplyWait{1000};

// Sends buffer positions 0..length-1 (checksum last), waits `wait`, ends the exchange on the
// link (Link::EndExchange, also when the write or the wait fails), then reads what arrived
// into the buffer from position 50. The count is capped at 255: bytes beyond it stay queued for
// the next exchange. Returns the count. Link failures propagate as LinkError.
int RunTransaction(Link &link, HartBuffer &buffer, std::size_t length, DisplayMode mode, View &view,
                   std::chrono::milliseconds wait = kReplyWait);

} // namespace hart
