// The link as one master among others on a loop: its master role, its turn on the line and the
// preambles of its requests.
#pragma once

#include "hart/links/link.h"

#include <chrono>
#include <functional>
#include <string_view>
#include <vector>

namespace hart {

// One character at 1200 bit/s, 11 bits (start, 8 data, odd parity, stop), in microseconds.
inline constexpr std::chrono::microseconds kCharacterTime{11 * 1000000 / 1200}; // 9166 us

// Link timing of the HART data link layer in character times, as we know it from the published
// FSK data link layer rules (our reading; check them before relying on the exact figures):
//   STO  28  slave time-out: a slave starts its reply within it;
//   RT1  33  primary master, 41 secondary master: how long a master hears the line quiet
//            before it takes it (the secondary waits longer, so the primary wins);
//   RT2   8  link grant time: the gap after a frame that hands the turn to the other master,
//            in which that master starts its request.
inline constexpr int kRt1PrimaryCharacters = 33;
inline constexpr int kRt1SecondaryCharacters = 41;
inline constexpr int kRt2Characters = 8;
// No byte for this many character times: the frame on the line has ended (bytes of one frame
// follow each other without a gap; our allowance for a port's and a modem's delays).
inline constexpr int kFrameGapCharacters = 3;
// The longest frame on the line: 20 preambles, long header, 255 data bytes and the checksum.
inline constexpr std::size_t kLongestFrameBytes = 20 + 1 + 5 + 1 + 1 + 255 + 1;

// The quiet time a master of the role hears before it sends: 33 character times (about 303 ms)
// for the primary master, 41 (about 376 ms) for a secondary.
constexpr std::chrono::milliseconds LinkIdleTime(bool primaryMaster)
{
    const int characters = primaryMaster ? kRt1PrimaryCharacters : kRt1SecondaryCharacters;
    return std::chrono::ceil<std::chrono::milliseconds>(kCharacterTime * characters);
}

// What the options choose about the line. The default changes nothing.
struct BusSettings {
    bool arbitrate = false;      // wait for the turn before each request
    bool primaryMaster = true;   // the role whose turn and idle time count
    int preambles = 0;           // preambles of long-frame requests on the line; 0: as composed
    std::chrono::milliseconds bound{1000}; // longest wait for the turn

    bool plain() const { return !arbitrate && preambles == 0; }
};

// Where the link tells what it did on the line: an event name and one line of text, as the
// traffic log takes them.
using LinkNote = std::function<void(std::string_view event, std::string_view text)>;

// Wraps a link. With arbitration on, a request goes out only in the master's turn: after a
// whole burst frame that names the other master (a burst frame is addressed to the master that
// does NOT have the next turn), or once the line has been quiet for the role's link-idle time;
// at the latest when the bound has passed. Bytes heard meanwhile precede the request and are
// not its reply: they are noted and dropped. A frame still arriving at the bound is let end
// first (a request sent into it would only collide). The turn is taken before RTS goes up (command 0
// keys it around its write) or before the write. With `preambles` set, a long-frame request
// (delimiter 82) goes out behind that many preambles; command 0's short frame keeps its own.
class BusLink final : public LinkWrapper {
public:
    using Clock = std::chrono::steady_clock;

    BusLink(Link &inner, BusSettings settings, LinkNote note = {},
            std::function<Clock::time_point()> now = Clock::now,
            std::chrono::milliseconds slice = std::chrono::milliseconds(2))
        : LinkWrapper(inner), m_settings(settings), m_note(std::move(note)), m_now(std::move(now)), m_slice(slice) {}

    BusSettings &settings() { return m_settings; }

    void SetRTS(bool on) override;
    void WriteBuf(std::span<const Byte> bytes) override;

private:
    void takeTurn();
    void note(std::string_view event, const std::string &text) const
    {
        if (m_note)
            m_note(event, text);
    }

    BusSettings m_settings;
    LinkNote m_note;
    std::function<Clock::time_point()> m_now;
    std::chrono::milliseconds m_slice;
    bool m_haveTurn = false; // taken before RTS went up, for the write that follows
};

// The request with `preambles` preambles when it is a long master frame, else as it is.
std::vector<Byte> WithPreambles(std::span<const Byte> request, int preambles);

// Whether `heard` ends with a whole burst frame with a matching checksum that gives a master of
// the role the turn (its master bit is the other role's).
bool EndsWithBurstGivingTurn(std::span<const Byte> heard, bool primaryMaster);

} // namespace hart
