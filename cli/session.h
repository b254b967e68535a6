// Runs a plan over an open link and prints every exchange, as text or as JSON lines.
#pragma once

#include "cli/plan.h"
#include "hart/links/link.h"
#include "hart/engine/trace.h"

#include <ostream>
#include <stdexcept>

namespace cli {

// A request the run cannot make with what it learnt of the device (a field that device's
// revision lacks, a command described for another device): the run stops with Usage.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Exit statuses of a run.
enum class Outcome { Answered = 0, DeviceError = 1, Usage = 2, NoReply = 3 };

// Runs the plan's steps (or its scan) on `link`, which is open; prints to `out`. A link failure
// propagates as hart::LinkError, a request the device cannot take as UsageError. `wait` overrides the plan's wait when set (tests).
Outcome Run(const Plan &plan, hart::Link &link, std::ostream &out, hart::TraceSink *trace = nullptr);

} // namespace cli
