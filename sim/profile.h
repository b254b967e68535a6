// The pressure applied to the simulated transmitter over time: a profile over its range, or a
// recording replayed from a CSV file.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hartsim {

// How the applied pressure moves over a period between the lower and the upper range value:
// ramp rises linearly and starts again; sine swings around mid-range; step holds the lower
// range value for the first half of the period and the upper for the second; noise wanders at
// random around mid-range (within a tenth of the span either side), taking a new direction
// every sixtieth of the period.
enum class PvProfileKind { Sine, Ramp, Step, Noise };

struct PvProfile
{
    PvProfileKind kind = PvProfileKind::Sine;
    double periodS = 60.0;
};

// One point of a recorded pressure: seconds since start, applied pressure in kPa.
struct PvPoint
{
    double seconds = 0.0;
    double kilopascal = 0.0;
};

// "ramp", "sine:10", "noise:0.5": a profile and its period in seconds (default 60); nothing
// when the text is not one.
std::optional<PvProfile> ParsePvProfile(std::string_view text);

// The pressure of a profile at a time, for a range given in kPa.
double ProfilePressure(const PvProfile &profile, double lowerKpa, double upperKpa,
                       std::chrono::milliseconds now);

// Reads a recording: one "time,value" line per point (seconds, kPa), times rising from 0 or
// more; blank lines, lines starting with # and a first line that is not numeric (a header) are
// skipped. Nothing, with error saying which line, when the text is not such a recording.
std::optional<std::vector<PvPoint>> ParsePvRecording(std::string_view text, std::string &error);

// The pressure of a recording at a time: linear between its points, the first value before
// the first point, and again from the start once the last point has passed.
double RecordedPressure(std::span<const PvPoint> points, std::chrono::milliseconds now);

} // namespace hartsim
