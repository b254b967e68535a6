// The files hart-sim keeps beside its line: the devices' configuration (--state) and what an
// ammeter in the loop reads (--meter). The texts only; side_files does the reading and writing.
#pragma once

#include "sim/loop.h"

#include <chrono>
#include <string>
#include <string_view>

namespace hartsim {

// The state file's format number, its "format" member.
inline constexpr int StateFormat = 1;

// {"format": 1, "devices": [{configuration of device 0}, ...]}.
std::string StateDocument(const Loop &loop);

// Loads each device of the loop from its entry in a state document (devices the document does
// not have keep their configuration; entries beyond the loop are ignored). False with error, and
// nothing changed, when the document cannot be taken.
bool LoadStateDocument(Loop &loop, std::string_view text, std::string &error);

// The current through the loop: every device's output together (multidrop devices draw theirs
// in parallel), in mA.
double LoopMeterCurrent(const Loop &loop, std::chrono::milliseconds now);

// "12.0500\n": mA with four decimals, as an ammeter shows them.
std::string MeterText(double milliampere);

} // namespace hartsim
