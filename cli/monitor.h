// hart-cli monitor: the plan's commands round after round on one port, as CSV, JSON lines or a live view.
#pragma once

#include "cli/plan.h"
#include "cli/session.h"
#include "hart/engine/trace.h"
#include "hart/links/link.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>

namespace cli {

// How the rounds are shown.
enum class MonitorOutput { Csv, Json, Live };

struct MonitorIo {
    MonitorIo(std::ostream &out, std::ostream &log) : out(out), log(log) {}

    std::ostream &out;              // the rows
    std::ostream &log;              // port faults and the closing summary
    MonitorOutput output = MonitorOutput::Csv;
    // Opens the plan's port and returns its link; throws hart::LinkError. Called again after the
    // port went away.
    std::function<hart::Link &()> open;
    // Raised (from a signal handler too) to end after the exchange under way.
    const std::atomic<bool> *stop = nullptr;
    hart::TraceSink *trace = nullptr;
    std::chrono::milliseconds retry{3000}; // between attempts to reopen a port that went away
};

// Runs the rounds until the plan's count or time is reached or `stop` is raised, and returns
// the worst outcome over every exchange (a port that went away counts as no reply). A no reply
// or an error reply is a row with empty values and its reason; nothing is kept per round.
Outcome Monitor(const Plan &plan, MonitorIo &io);

} // namespace cli
