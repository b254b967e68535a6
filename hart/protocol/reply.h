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

// How much of its frame a located reply holds.
enum class ReplyState {
    Complete, // delimiter to checksum, and the checksum matches
    Checksum, // delimiter to checksum, but the checksum does not match
    Cut,      // the bytes end before the checksum
};

struct ReplyCheck {
    ReplyState state = ReplyState::Cut;
    std::size_t length = 0; // the frame's length from delimiter to checksum; 0 while its count is not in
    Byte checksum = 0;      // received and computed, when the checksum is in
    Byte expected = 0;
};

// The frame starting at the delimiter `reply[0]`, of which `available` bytes were received:
// delimiter, address (5 bytes when bit 7 of the delimiter is set, else 1), command, byte count,
// that many bytes and the checksum.
ReplyCheck CheckReply(std::span<const Byte> reply, std::size_t available);

// Whether the bytes hold a whole reply: two FF preambles at least, a slave-to-master delimiter
// (06 short, 86 long), the address, command, byte count, that many data bytes and a checksum
// that matches. Bytes before it (noise, a broken frame) do not matter.
bool HoldsCompleteReply(std::span<const Byte> bytes);

// The same for a reply to one master: its address's master bit (bit 7 of the first address
// byte) set for the primary, clear for the secondary. On a loop with a second master the other
// master's whole reply may come first; it is not ours.
bool HoldsCompleteReply(std::span<const Byte> bytes, bool primaryMaster);

} // namespace hart
