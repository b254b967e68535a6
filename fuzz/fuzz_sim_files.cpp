// Fuzz target: the files hart-sim reads, a pressure recording (--pv-file) and a state file
// (--state), and the JSON reader beneath the latter.
//
// Input: [what] [revision] then the file's text. what bit 0: 0 a recording, 1 a state file.
//   revision % 3: the universal revision (5-7) of the two devices that load the state.
#include "support.h"

#include "sim/json.h"
#include "sim/profile.h"
#include "sim/state.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::string_view text(reinterpret_cast<const char *>(data + 2), size - 2);
    std::string error;

    if ((data[0] & 1) == 0) {
        // A recording: either points whose times rise from 0 or more, or a reason.
        const auto points = hartsim::ParsePvRecording(text, error);
        FUZZ_CHECK(points.has_value() == error.empty());
        if (points) {
            FUZZ_CHECK(!points->empty() && points->front().seconds >= 0.0);
            for (std::size_t i = 1; i < points->size(); ++i)
                FUZZ_CHECK((*points)[i].seconds > (*points)[i - 1].seconds);
            for (std::int64_t ms : {0ll, 1ll, 999ll, 123456789ll}) {
                const double p = hartsim::RecordedPressure(*points, std::chrono::milliseconds(ms));
                FUZZ_CHECK(std::isfinite(p) || !std::isfinite(points->back().kilopascal));
            }
        }
        return 0;
    }

    // JSON: a string read back from its quoting is the same string.
    if (const auto value = hartsim::json::Parse(text, error)) {
        FUZZ_CHECK(error.empty());
        if (value->kind == hartsim::json::Value::Kind::String) {
            std::string again;
            const auto quoted = hartsim::json::Parse(hartsim::json::Quote(value->text), again);
            FUZZ_CHECK(quoted && quoted->text == value->text);
        }
    } else {
        FUZZ_CHECK(!error.empty());
    }

    // A state file: taken whole or not at all; what was taken saves and loads to itself.
    hartsim::DeviceSettings settings;
    settings.revision = hartsim::Byte(5 + data[1] % 3);
    hartsim::Loop loop(settings, 2);
    const std::string before = hartsim::StateDocument(loop);
    error.clear();
    if (!hartsim::LoadStateDocument(loop, text, error)) {
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(hartsim::StateDocument(loop) == before);
        return 0;
    }
    const std::string saved = hartsim::StateDocument(loop);
    hartsim::Loop again(settings, 2);
    FUZZ_CHECK_MSG(hartsim::LoadStateDocument(again, saved, error), error);
    FUZZ_CHECK(hartsim::StateDocument(again) == saved);
    return 0;
}
