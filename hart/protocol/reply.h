// Location of a reply among the received bytes.
#pragma once

#include "hart/protocol/frame.h"

#include <optional>

namespace hart {

// The buffer position of the first reply's delimiter among the `count` bytes received at
// position 50: the first FF FF followed by a byte other than FF, the pair starting at received
// byte 1 at the earliest and all three bytes lying inside the reception. Nothing of the reply
// is checked.
std::optional<std::size_t> FindReply(const HartBuffer &buffer, int count);

// Whether the bytes hold a whole reply: two FF preambles at least, a slave-to-master delimiter
// (06 short, 86 long), the address, command, byte count, that many data bytes and a checksum
// that matches. Bytes before it (noise, a broken frame) do not matter.
bool HoldsCompleteReply(std::span<const Byte> bytes);

} // namespace hart
