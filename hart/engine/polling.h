// One polled command as a record of named values: what hart-cli monitor and the trend window show.
#pragma once

#include "hart/catalogue/catalogue.h"
#include "hart/engine/command.h"
#include "hart/engine/runner.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hart {

// How a polled exchange ended.
enum class PollResult {
    Answered,  // a whole reply with a success or warning code: the values are filled
    Refused,   // a whole reply with an error code, or the device saw a communication error
    NoReply,   // nothing, or a reply cut short or with a wrong checksum
    PortGone,  // the port failed during the exchange
};

// One value cell of a command's grid in the record.
struct PolledValue {
    const Combined *cell = nullptr;   // null for a value read by the catalogue's description
    std::string name;                 // "pv", "pv_unit", "loop_current" ... (ValueName)
    bool unitCode = false;            // an engineering unit code: text is its symbol when known
    std::string_view fixedUnit = {};  // "mA", "%", "s" when the name fixes the unit
    std::string text;                 // as the grid shows it; "" when this exchange gave none
    double number = std::numeric_limits<double>::quiet_NaN(); // floats only
};

// The record of one command's latest exchange.
struct PolledCommand {
    explicit PolledCommand(const Command &command);
    // A command without a grid of its own (a BuiltCommand's), whose reply is read by its
    // catalogue description for a device of `revision`. For command 9 or 33 the values are the
    // device variables the reply's slots carry, by name ("pv", "pv_unit", "loop_current" ...).
    PolledCommand(const Command &command, const catalogue::Command &described, int revision);

    // Empties the values before the next exchange.
    void clear();
    // Reads the runner's last exchange from `buffer` (the runner's).
    void take(const HartBuffer &buffer, const Exchange &exchange);
    // The value named `name`, or nullptr.
    const PolledValue *find(std::string_view name) const;
    // The unit of a value in this record ("" when none is known).
    std::string unitOf(const PolledValue &value) const;

    const Command *command;
    std::vector<PolledValue> values;
    const catalogue::Command *described = nullptr;
    int revision = catalogue::kNewestRevision;
    std::optional<Byte> code, status;
    PollResult result = PollResult::NoReply;
    std::string reason;               // why the values are empty ("no reply", "refused: busy" ...)
};

// A device variable as a command 9 or 33 reply carries it in one of its slots.
struct SlotReading {
    double value = std::numeric_limits<double>::quiet_NaN();
    std::optional<Byte> unit;   // its unit code
    std::optional<Byte> status; // command 9 only: the variable's status byte
};

// The slot of the decoded reply `fields` (command 9's or 33's, slot0_code ... slot7_value) that
// holds device variable `code` (246 PV, 245 loop current, 244 percent of range ...); nothing
// when no whole slot does.
std::optional<SlotReading> FindSlot(std::span<const catalogue::Decoded> fields, int code);

// Runs `polled`'s command once on `runner` (whose buffer is `buffer`) with the wait of an exchange
// that ends when its reply is whole (UntilReplyWait; over HART-IP `wait`), the runner's link being
// a ReplyWaitLink, and records it. A closed port is recorded as PortGone; a link failure too, and
// rethrown.
void RunPolled(CommandRunner &runner, const HartBuffer &buffer, PolledCommand &polled,
               std::chrono::milliseconds wait = kReplyWait);

// The name of the value in row `row` of a command's grid: the command catalogue's name of the
// reply field it shows, else a name from its label; "row<N>" when it has neither.
std::string ValueName(const Command &command, int row);

// Last, min, max and mean of a value in constant memory.
struct RunningFigures {
    double last = std::numeric_limits<double>::quiet_NaN();
    double min = std::numeric_limits<double>::infinity(), max = -min, sum = 0;
    long long n = 0;

    void add(double x)
    {
        if (!std::isfinite(x))
            return;
        last = x;
        min = std::min(min, x);
        max = std::max(max, x);
        sum += x;
        ++n;
    }
    double mean() const { return n ? sum / double(n) : std::numeric_limits<double>::quiet_NaN(); }
};

} // namespace hart
