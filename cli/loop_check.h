// The loop check: fixed loop currents at set points, the current measured in the loop, errors
// against a tolerance; an optional DAC trim; always leaves fixed-current mode.
#pragma once

#include "cli/records.h"

namespace cli {

int RunLoopCheck(const RecordOptions &options, const Plan &plan, Channel &channel, std::ostream &out,
                 std::ostream &err);

} // namespace cli
