// What a reception holds, frame by frame, and where among it the reply to our request lies.
#pragma once

#include "hart/protocol/frame.h"

#include <optional>
#include <span>
#include <vector>

namespace hart {

// What a run of received bytes is: a frame by its delimiter's frame type (01/81 burst, 02/82 a
// master's request, 06/86 a slave's reply, anything else unknown), or noise between frames.
enum class HeardKind { Noise, Burst, Request, Reply, Unknown };

// One run of a reception, positions counted from its first byte.
struct HeardFrame {
    HeardKind kind = HeardKind::Noise;
    std::size_t start = 0;      // first preamble (first byte of a noise run)
    std::size_t delimiter = 0;  // the delimiter (== start for noise)
    std::size_t end = 0;        // one past the last byte
    bool whole = false;         // header, byte count's data and checksum all received
    bool checksumRight = false; // whole, and the XOR from the delimiter on matches

    std::span<const Byte> bytes(std::span<const Byte> reception) const
    {
        return reception.subspan(start, end - start);
    }
};

// Cuts a reception into frames and noise runs, in order, covering every byte. A frame starts at
// its preambles (FF FF at least, then a delimiter that is not FF) and runs to its checksum as
// its header and byte count say; one cut by the end of the reception runs to the end. A frame
// whose checksum does not match, or that is cut, ends early where the next FF FF and delimiter
// start inside it: a collision cuts a frame and another follows. An unknown frame type runs to
// the next FF FF and delimiter.
std::vector<HeardFrame> SplitFrames(std::span<const Byte> reception);

// The master bit of a frame's address (bit 7 of its first address byte): set for a primary
// master, clear for a secondary; in a burst frame, the master the frame is addressed to.
// `frame` starts at the delimiter and holds at least two bytes.
inline bool PrimaryMasterBit(std::span<const Byte> frame) { return (frame[1] & 0x80) != 0; }

// A whole frame the reply location passed over, and why.
enum class PassedKind {
    Burst,       // a burst frame
    OtherMaster, // another master's request, or its reply when ours follows it
    Echo,        // a master frame equal to our request: the modem's echo of it
};

struct PassedFrame {
    PassedKind kind;
    HeardFrame frame; // positions from received byte 0
};

// The located reply and the frames passed over to reach it.
struct ReplyLocation {
    std::optional<std::size_t> delimiter; // buffer position, as FindReply gives it
    std::vector<PassedFrame> passed;
};

// Where the reply to `request` (the frame as sent, preambles included) lies among the `count`
// bytes received at position 50. Frames not meant as our reply are passed over while they lead
// the reception (noise between them aside): a whole burst frame and a whole master frame with
// a matching checksum, and a whole reply with a matching checksum whose master bit is not
// ours, when a whole reply with ours follows it or it follows another master's request. After them the next FF FF and delimiter is
// the reply, unless it is a burst or master frame's (cut short, or with a wrong checksum) or
// a broken reply with the other master bit right after that master's request; a reception
// holding nothing else holds none. A reception that does not begin so
// is located by FindReply, unchanged.
ReplyLocation LocateReply(const HartBuffer &buffer, int count, std::span<const Byte> request,
                          bool primaryMaster = true);

// "BURST", "OTHER-MASTER", "ECHO": the traffic log's event for a frame passed over.
const char *PassedEvent(PassedKind kind);

} // namespace hart

namespace hart {

// Makes the request at positions 0..length-1 (preambles, delimiter, address, ..., checksum) a
// secondary master's: clears the master bit of its address and sets its checksum again.
void MakeSecondaryMasterRequest(HartBuffer &buffer, std::size_t length);

// The response code of a reply located at its delimiter, with `available` bytes of it received:
// nothing when the bytes stop before it or its byte count leaves no room for it.
std::optional<Byte> ReplyResponseCode(std::span<const Byte> reply, std::size_t available);

} // namespace hart
