/*
 * Builds and reads the state document and works out the meter reading. StateDocument puts each
 * device's ConfigurationJson, in loop order, into a "devices" array next to the format number.
 * LoadStateDocument checks "format" and "devices", then loads the entries into a copy of the loop.
 * The copy replaces the loop only when every entry was taken. LoopMeterCurrent adds up the
 * devices' currents, and MeterText formats the total for the meter file.
 */
#include "sim/state.h"

#include "sim/json.h"

#include <cstdio>

namespace hartsim {

std::string StateDocument(const Loop &loop)
{
    // The document is put together as text. Each device's ConfigurationJson goes in as it is, with
    // ",\n" between entries and none before the first.
    std::string text = "{\n\"format\": " + std::to_string(StateFormat) + ",\n\"devices\": [\n";
    for (std::size_t i = 0; i < loop.Size(); ++i)
        text += (i > 0 ? ",\n" : "") + loop.At(i).ConfigurationJson();
    return text + "\n]\n}\n";
}

bool LoadStateDocument(Loop &loop, std::string_view text, std::string &error)
{
    std::string why;
    const auto document = json::Parse(text, why);
    if (!document) {
        error = "not JSON: " + why;
        return false;
    }
    const json::Value *format = document->Find("format");
    const json::Value *devices = document->Find("devices");
    // The format is compared as a JSON number, so 1 and 1.0 both pass. A missing member, a
    // non-number or any other value refuses the whole document.
    if (!format || format->kind != json::Value::Kind::Number || format->number != StateFormat) {
        error = "\"format\" is not " + std::to_string(StateFormat);
        return false;
    }
    if (!devices || devices->kind != json::Value::Kind::Array) {
        error = "\"devices\" is not a list";
        return false;
    }
    // The entries are loaded into a copy, so a device that refuses its entry partway through
    // leaves the caller's loop exactly as it was.
    Loop loaded = loop;
    // Only as many entries as both sides have are loaded. With 3 devices and 2 entries, devices 0
    // and 1 are loaded and device 2 keeps its configuration. A fourth entry in the document would
    // be skipped.
    for (std::size_t i = 0; i < loop.Size() && i < devices->items.size(); ++i)
        if (!loaded.At(i).LoadConfiguration(devices->items[i], why)) {
            error = "device " + std::to_string(i) + ": " + why;
            return false;
        }
    loop = std::move(loaded);
    return true;
}

double LoopMeterCurrent(const Loop &loop, std::chrono::milliseconds now)
{
    // Adds every device's current at the same instant. An empty loop gives 0.
    double total = 0.0;
    for (std::size_t i = 0; i < loop.Size(); ++i)
        total += loop.At(i).MeterCurrent(now);
    return total;
}

std::string MeterText(double milliampere)
{
    char buffer[64];
    // "%.4f" gives four decimals and a newline. For example, 12.05 becomes "12.0500\n" and 4
    // becomes "4.0000\n".
    std::snprintf(buffer, sizeof buffer, "%.4f\n", milliampere);
    return buffer;
}

} // namespace hartsim
