// One request, one answer: how the commissioning records (snapshot, restore, loop check) talk
// to a device, through the command runner the window and hart-cli use for every other command.
#pragma once

#include "hart/engine/trace.h"
#include "hart/links/link.h"
#include "hart/protocol/target.h"

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace records {

// A device's answer: a whole frame with a matching checksum, its response code, device status
// and data bytes.
struct Answer {
    hart::Byte code = 0;
    hart::Byte status = 0;
    std::vector<hart::Byte> data;
    bool Refused() const { return code != 0 && !Warning(); }
    // Codes that carry the data all the same (warnings: 8, 14, and others the tables name).
    bool Warning() const;
};

// Sends catalogue commands by number with data bytes.
class Channel {
public:
    virtual ~Channel() = default;
    // The answer to `number` with `data`, tried `tries` times while no answer comes;
    // nothing when none came. Link failures propagate as hart::LinkError.
    virtual std::optional<Answer> Ask(int number, std::span<const hart::Byte> data, int tries = 1) = 0;
};

// The channel over an open link: command 0 to `target`'s poll address, the others to its long
// address, or with `adopt` to the one the device's command 0 reply gives. With `untilReply` an
// exchange ends once its reply is in (within `wait` over a gateway, else the longest time a
// device may take); else it waits `wait`.
std::unique_ptr<Channel> MakeRunnerChannel(hart::Link &link, const hart::Target &target, bool adopt,
                                           std::chrono::milliseconds wait, bool untilReply, hart::TraceSink *trace);

// The channel over an open link for the window: the target's poll address for command 0, then
// the long address it gives; each exchange ends once its reply is in (within `wait` over a
// gateway, else the longest time a device may take).
std::unique_ptr<Channel> MakeLinkChannel(hart::Link &link, const hart::Target &target, std::chrono::milliseconds wait,
                                         hart::TraceSink *trace);

} // namespace records
