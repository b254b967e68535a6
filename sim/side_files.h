// The files hart-sim keeps up to date beside the line: the state file (--state) and the meter
// file (--meter). Each is replaced whole (written beside, then renamed), so that a reader never
// sees half of one.
#pragma once

#include "sim/loop.h"

#include <chrono>
#include <optional>
#include <string>

namespace hartsim {

// Keeps the state and meter files of one loop.
class SideFiles
{
public:
    SideFiles(std::string statePath, std::string meterPath);

    // Loads the state file into the loop when it exists; false with error when it exists and
    // cannot be read or taken.
    bool Load(Loop &loop, std::string &error);

    // Saves the state when a configuration changed and rewrites the meter file when its
    // reading changed. Returns the time by which it wants to be called again (the meter follows
    // a moving current), or nothing.
    std::optional<std::chrono::steady_clock::time_point> Service(const Loop &loop,
                                                                 std::chrono::milliseconds now);

private:
    std::string m_statePath;
    std::string m_meterPath;
    std::optional<std::uint64_t> m_savedGeneration; // sum of the devices' generations
    std::string m_meterText;
};

// Writes text to path through a file beside it and a rename; false with error on failure.
bool ReplaceFile(const std::string &path, const std::string &text, std::string &error);

} // namespace hartsim
