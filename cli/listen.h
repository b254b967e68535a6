// hart-cli listen: hears the line without sending and prints every frame heard.
#pragma once

#include "cli/session.h"
#include "hart/links/link.h"
#include "hart/engine/trace.h"

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>

namespace cli {

// The clocks listening reads: one for time spans, one for the time shown (tests set both).
struct ListenClocks {
    std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
    std::function<std::chrono::system_clock::time_point()> wall = std::chrono::system_clock::now;
};

// Listens on the open `link` until `stop` says so or `duration` has passed, printing each frame
// (burst frames, masters' requests, replies, cut frames and noise runs) as it completes, as text
// or JSON lines, and logging it as HEARD; then prints a summary: frames by kind and address,
// and the burst period measured per device. Returns Answered when a frame was heard, else
// NoReply.
Outcome Listen(hart::Link &link, std::optional<std::chrono::milliseconds> duration, bool json,
               std::ostream &out, hart::TraceSink *trace, const std::function<bool()> &stop,
               const ListenClocks &clocks = {});

} // namespace cli
