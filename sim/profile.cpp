/*
 * Computes the simulated pressure over time, either from a named waveform or from a replayed CSV
 * recording. ParsePvProfile and ParsePvRecording turn option text into a PvProfile or a list of
 * PvPoint and refuse bad input. ProfilePressure and RecordedPressure then map a time in
 * milliseconds to kPa: the first between a lower and an upper range value, the second by looping
 * over the points. Noise takes its values from a fixed hash of each knot number, so the same time
 * always gives the same pressure.
 */
#include "sim/profile.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace hartsim {

namespace {

constexpr double DefaultPeriodS = 60.0;
// Longest accepted profile period, in seconds.
constexpr double LongestPeriodS = 1e7;
constexpr double NoiseSwing = 0.1; // of the span, either side of mid-range
// Noise knots per profile period; with the default 60 s period that is one knot a second.
constexpr double NoiseKnotsPerPeriod = 60.0;

std::optional<double> Decimal(std::string_view text)
{
    // Leading blanks and tabs, and trailing blanks, tabs and CR, are dropped, then one '+' that
    // std::from_chars would not accept: " +2.5\r" reads 2.5.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A repeatable value in [-1, 1] for knot n of the noise.
double Knot(std::int64_t n)
{
    // Mixes the knot number into 64 spread bits. Every constant takes part, so changing any of
    // them changes every noise pressure.
    std::uint64_t x = std::uint64_t(n) * 0x9E3779B97F4A7C15u + 0x48415254u;
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9u;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBu;
    x ^= x >> 31;
    // The top 53 bits divided by 2^52 lie in [0, 2), so after subtracting 1 the result lies in
    // [-1, 1).
    return double(x >> 11) / double(1ull << 52) - 1.0;
}

} // namespace

std::optional<PvProfile> ParsePvProfile(std::string_view text)
{
    constexpr std::pair<std::string_view, PvProfileKind> Kinds[] = {
        {"sine", PvProfileKind::Sine},
        {"ramp", PvProfileKind::Ramp},
        {"step", PvProfileKind::Step},
        {"noise", PvProfileKind::Noise},
    };
    const auto colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    PvProfile profile;
    bool known = false;
    for (const auto &[kindName, kind] : Kinds)
        if (kindName == name) {
            profile.kind = kind;
            known = true;
        }
    if (!known)
        return std::nullopt;
    profile.periodS = DefaultPeriodS;
    if (colon != std::string_view::npos) {
        const auto period = Decimal(text.substr(colon + 1));
        // Decimal trims blanks itself, so a blank right after the colon is refused here by hand.
        // An empty period fails Decimal first, which keeps front() from being called on an empty
        // view.
        if (!period || *period <= 0.0 || *period > LongestPeriodS || text.substr(colon + 1).front() == ' ')
            return std::nullopt;
        profile.periodS = *period;
    }
    return profile;
}

double ProfilePressure(const PvProfile &profile, double lowerKpa, double upperKpa,
                       std::chrono::milliseconds now)
{
    const double seconds = double(now.count()) / 1000.0;
    // With a 60 s period, 90 s gives phase 0.5: ramp returns mid-range, step switches to the upper
    // value and sine is back at the middle.
    const double phase = std::fmod(seconds, profile.periodS) / profile.periodS; // [0, 1)
    const double span = upperKpa - lowerKpa;
    const double middle = lowerKpa + span / 2.0;
    switch (profile.kind) {
    case PvProfileKind::Ramp:
        return lowerKpa + span * phase;
    case PvProfileKind::Sine:
        return middle + span / 2.0 * std::sin(2.0 * std::numbers::pi * phase);
    case PvProfileKind::Step:
        return phase < 0.5 ? lowerKpa : upperKpa;
    case PvProfileKind::Noise: {
        // Value noise: random knots, joined smoothly.
        const double at = seconds / profile.periodS * NoiseKnotsPerPeriod;
        const double knot = std::floor(at);
        const double f = at - knot;
        const double smooth = f * f * (3.0 - 2.0 * f);
        const auto n = std::int64_t(knot);
        const double value = Knot(n) + (Knot(n + 1) - Knot(n)) * smooth;
        // Knot values in [-1, 1) keep the result within 10% of the span either side of the middle:
        // a 0 to 100 kPa range gives 40 to 60 kPa.
        return middle + value * NoiseSwing * span;
    }
    }
    // Reached only for a kind outside the four cases.
    return middle;
}

std::optional<std::vector<PvPoint>> ParsePvRecording(std::string_view text, std::string &error)
{
    std::vector<PvPoint> points;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // A last line with no newline is still read.
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        ++lineNumber;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        // Blank lines and lines starting with '#' are skipped but still counted, so error line
        // numbers match the file.
        if (line.empty() || line.front() == '#')
            continue;
        // Either a comma or a semicolon separates the time from the pressure.
        const auto comma = line.find_first_of(",;");
        const auto time = Decimal(line.substr(0, comma));
        const auto value = comma == std::string_view::npos ? std::nullopt : Decimal(line.substr(comma + 1));
        if (!time || !value) {
            // Only an unreadable first line is taken as a header; the same text on a later line is
            // an error.
            if (lineNumber == 1)
                continue; // a header
            error = "line " + std::to_string(lineNumber) + ": not \"seconds,kPa\"";
            return std::nullopt;
        }
        // Times must be 0 or more and strictly rising, so RecordedPressure never divides by a zero
        // time step between neighbouring points.
        if (*time < 0.0 || (!points.empty() && *time <= points.back().seconds)) {
            error = "line " + std::to_string(lineNumber) + ": times must rise from 0 or more";
            return std::nullopt;
        }
        points.push_back({*time, *value});
    }
    if (points.empty()) {
        error = "no points";
        return std::nullopt;
    }
    return points;
}

double RecordedPressure(std::span<const PvPoint> points, std::chrono::milliseconds now)
{
    if (points.empty())
        return 0.0;
    double seconds = double(now.count()) / 1000.0;
    const double last = points.back().seconds;
    // Past the last time the replay starts again: points (0, 10) and (10, 20) at 25 s give 5 s and
    // 15 kPa. A single point at 0 s gives last 0 and no wrap.
    if (last > 0.0 && seconds > last)
        seconds = std::fmod(seconds, last);
    // Before a first point that lies above 0 s, that point's value holds.
    if (seconds <= points.front().seconds)
        return points.front().kilopascal;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const PvPoint &a = points[i - 1];
        const PvPoint &b = points[i];
        if (seconds <= b.seconds)
            return a.kilopascal + (b.kilopascal - a.kilopascal) * (seconds - a.seconds) / (b.seconds - a.seconds);
    }
    // Reached for a single point at 0 s once the time is past it, which gives a constant pressure.
    return points.back().kilopascal;
}

} // namespace hartsim
