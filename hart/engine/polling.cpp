/*
 * Turns a command's reply into a record of named values, for commands described either by a grid
 * or by the catalogue. For a grid command, the constructor makes one PolledValue per combined row,
 * named by ValueName. take then fills their text from the cell writes RenderReply produces and
 * their numbers from the reply bytes. For a catalogue command, take decodes the reply's data bytes
 * and appends the device variables found in the command 9/33 slots. RunPolled sets the runner's
 * wait, runs the command and hands the runner's buffer and last exchange to take, which clears the
 * record first.
 */
#include "hart/engine/polling.h"

#include "hart/catalogue/catalogue.h"
#include "hart/catalogue/explain.h"
#include "hart/engine/built_command.h"
#include "hart/links/reply_wait.h"
#include "hart/protocol/format.h"
#include "hart/protocol/reply.h"

#include <algorithm>

namespace hart {

namespace {

// The names of the grids' combined rows, by their label after "组合->".
struct Named {
    std::string_view label, name;
};
// Matched against the label with any "组合->" prefix removed. Several labels share one name ("pv",
// "damping", "transfer_function", "loop_current"), so a record can hold two values of one name.
constexpr Named kValueNames[] = {
    {"PV单位代码", "pv_unit"},
    {"PV变量值", "pv"},
    {"PV数值", "pv"},
    {"PV电流值", "loop_current"},
    {"PV百分比(%)", "percent_of_range"},
    {"长帧地址", "long_address"},
    {"新轮询地址", "poll_address"},
    {"Message消息", "message"},
    {"TAG标识", "tag"},
    {"描述符", "descriptor"},
    {"年", "year"},
    {"月", "month"},
    {"日", "day"},
    {"装配号", "final_assembly_number"},
    {"传感器序列号", "sensor_serial_number"},
    {"传感器上限值", "sensor_upper_limit"},
    {"传感器下限值", "sensor_lower_limit"},
    {"传感器最小量程", "sensor_minimum_span"},
    {"告警选择码", "alarm_selection"},
    {"输出特性", "transfer_function"},
    {"DA输出特性", "transfer_function"},
    {"PV量程上限", "upper_range_value"},
    {"PV量程下限", "lower_range_value"},
    {"PV量程阻尼", "damping"},
    {"新阻尼", "damping"},
    {"写保护", "write_protect"},
    {"新mA值", "loop_current"},
    {"前导符FF个数", "response_preambles"},
};

// The device variables with a name of their own, as command 9 and 33 replies carry them.
struct NamedVariable {
    Byte code;
    std::string_view name;
};
constexpr NamedVariable kDeviceVariables[] = {
    {246, "pv"}, {247, "sv"}, {248, "tv"}, {249, "qv"}, {245, "loop_current"}, {244, "percent_of_range"},
};

// Units that a value's name fixes; the other floats follow their command's unit code.
constexpr Named kFixedUnits[] = {
    {"loop_current", "mA"},
    {"percent_of_range", "%"},
    {"damping", "s"},
};

// Linear search; an empty view means the name fixes no unit, which unitOf takes as "look further".
std::string_view FixedUnit(std::string_view name)
{
    for (const Named &fixed : kFixedUnits)
        if (fixed.label == name)
            return fixed.name;
    return {};
}

bool IsFloat(Value value) { return value == Value::Float2 || value == Value::Float3; }

// The catalogue's name of the reply field a long-frame grid row shows: the field of a HART 5
// reply that starts at the row's data byte and is as long as the bytes the row reads.
std::optional<std::string_view> CatalogueName(const Command &command, const Combined &cell)
{
    // Walks the HART 5 reply fields in catalogue order, summing their sizes from data byte 10. A
    // row is named only when a field starts exactly at its byte r and has the span the row reads.
    // With fields of 1 and 4 bytes, r = 11 with a Float matches the second field, while r = 12
    // falls inside it and yields nothing.
    const catalogue::Command *described = catalogue::FindCommand(command.number);
    constexpr int kDataStart = 10; // delimiter, five address bytes, command, count, two status bytes
    if (!described || command.form != FrameForm::Long || cell.value == Value::LongAddress
        || cell.value == Value::FixedText || cell.r < kDataStart)
        return std::nullopt;
    int offset = kDataStart;
    for (const catalogue::Field &field : described->reply) {
        // Optional and trailing fields have no fixed offset, and fields outside revision 5 are not
        // in the layout the grids read, so none of them move the offset.
        if (!field.inRevision(5) || field.optional || field.atEnd)
            continue;
        if (offset == cell.r)
            return field.size == ValueSpan(cell) ? std::optional(field.name) : std::nullopt;
        offset += field.size;
    }
    return std::nullopt;
}

} // namespace

// Tries three sources in order: the catalogue field at the row's byte, then a label covering the
// row, then the name of the first row of a packed text spread over several rows.
std::string ValueName(const Command &command, int row)
{
    for (const Combined &cell : command.combined)
        if (cell.row == row)
            if (const auto name = CatalogueName(command, cell))
                return std::string(*name);
    for (const Label &label : command.labels) {
        // A label covers rows label.row through label.row + run - 1, or only its own row when run
        // is 0. For a label on row 12 with run 3, row 14 gets the suffix "_3".
        if (row < label.row || row >= label.row + std::max(label.run, 1))
            continue;
        std::string_view text = label.text;
        constexpr std::string_view kCombined = "组合->";
        if (text.starts_with(kCombined))
            text.remove_prefix(kCombined.size());
        for (const Named &known : kValueNames) {
            if (known.label != text)
                continue;
            std::string name(known.name);
            if (label.run > 0)
                name += "_" + std::to_string(row - label.row + 1);
            return name;
        }
    }
    // A text shown over several rows: the rows after its first take its name and their place.
    for (std::size_t i = 1; i < command.combined.size(); ++i) {
        const Combined &cell = command.combined[i];
        if (cell.row != row || cell.value != Value::Packed)
            continue;
        std::size_t first = i;
        // Steps back while the previous cell is packed, ends where this one starts in the reply
        // and sits on the row just above. For example, packed cells at r = 20 (2 groups, 6 bytes,
        // row 8) and r = 26 (row 9) make row 9 the second part of row 8's text.
        while (first > 0 && command.combined[first - 1].value == Value::Packed
               && command.combined[first - 1].r + ValueSpan(command.combined[first - 1]) == command.combined[first].r
               && command.combined[first - 1].row + 1 == command.combined[first].row)
            --first;
        if (first < i) {
            const std::string name = ValueName(command, command.combined[first].row);
            // The first row of the run has no earlier neighbour, so the call ends there. A first
            // row without a name of its own gives no suffix, and the row falls through to
            // "row<N>".
            if (!name.starts_with("row"))
                return name + "_" + std::to_string(i - first + 1);
        }
    }
    return "row" + std::to_string(row);
}

PolledCommand::PolledCommand(const Command &command) : command(&command)
{
    for (const Combined &cell : command.combined) {
        PolledValue value;
        value.cell = &cell;
        value.name = ValueName(command, cell.row);
        // A note's row equals its byte index for hexadecimal rows, since row k shows reply byte k.
        // Comparing it with cell.r therefore finds the unit note of the byte this cell shows.
        value.unitCode = cell.value == Value::Hex
                         && std::any_of(command.notes.begin(), command.notes.end(), [&](const Note &note) {
                                return note.row == cell.r && note.meaning == RowMeaning::Unit;
                            });
        value.fixedUnit = FixedUnit(value.name);
        values.push_back(std::move(value));
    }
}

// Values stay empty here; take appends them from each reply.
PolledCommand::PolledCommand(const Command &command, const catalogue::Command &described, int revision)
    : command(&command), described(&described), revision(revision)
{
}

void PolledCommand::clear()
{
    // Grid values keep their entries and lose only text and number, so their cell pointers and
    // names persist across exchanges.
    if (described)
        values.clear(); // the reply says which it holds
    code.reset();
    status.reset();
    reason.clear();
    result = PollResult::NoReply;
    for (PolledValue &value : values) {
        value.text.clear();
        value.number = std::numeric_limits<double>::quiet_NaN();
    }
}

const PolledValue *PolledCommand::find(std::string_view name) const
{
    // Returns the first match, so with duplicate names the earlier grid row wins.
    const auto at = std::find_if(values.begin(), values.end(), [&](const PolledValue &v) { return v.name == name; });
    return at == values.end() ? nullptr : &*at;
}

std::string PolledCommand::unitOf(const PolledValue &value) const
{
    if (!value.fixedUnit.empty())
        return std::string(value.fixedUnit);
    // Catalogue values carry their unit as a sibling named "<name>_unit", added by take.
    if (!value.cell) {
        const PolledValue *unit = find(value.name + "_unit");
        return unit ? unit->text : std::string();
    }
    if (!IsFloat(value.cell->value))
        return {};
    // A grid record has a single unit code, so every float takes the text of the first unit-code
    // value.
    const auto unit = std::find_if(values.begin(), values.end(), [](const PolledValue &v) { return v.unitCode; });
    return unit == values.end() ? std::string() : unit->text;
}

void PolledCommand::take(const HartBuffer &buffer, const Exchange &exchange)
{
    clear();
    if (!exchange.delimiter) {
        reason = "no reply";
        return;
    }
    const std::size_t at = *exchange.delimiter;
    // count counts from kReceiveStart, so this is the number of bytes from the delimiter to the
    // end of the reception.
    const std::size_t received = std::size_t(exchange.count) - (at - kReceiveStart);
    const auto reply = std::span<const Byte>(buffer.bytes).subspan(at, received);
    // Delimiter, address (1 or 5 bytes), command, byte count, the data, the checksum.
    const std::size_t countAt = (reply[0] & 0x80) ? 7 : 3;
    // Delimiter through count is countAt + 1 bytes, then the data, then the checksum. A short
    // reply with count 2 gives 3 + 2 + 2 = 7 bytes.
    const std::size_t length = countAt < reply.size() ? countAt + 2 + reply[countAt] : 0;
    // A count below 2 cannot hold the response code and status byte. The checksum check also
    // covers the two bytes just before the delimiter.
    if (length < countAt + 4 || reply.size() < length
        || !HoldsCompleteReply(std::span<const Byte>(buffer.bytes).subspan(at - 2, length + 2))) {
        reason = "reply cut short or wrong checksum";
        return;
    }
    code = reply[countAt + 1];
    status = reply[countAt + 2];
    // Bit 0x80 of the first status byte is the communication-error case that PollResult files
    // under Refused, next to error-severity response codes.
    if ((*code & 0x80) || ResponseCode(command->number, *code).severity == Severity::Error) {
        result = PollResult::Refused;
        reason = "refused: " + ResponseCodeShort(command->number, *code);
        return;
    }
    result = PollResult::Answered;
    const auto whole = reply.first(length);
    if (described) {
        // The data bytes after the response code and device status, up to the checksum.
        const auto fields = catalogue::DecodeReply(*described, whole.subspan(countAt + 3, whole[countAt] - 2), revision);
        for (const NamedVariable &variable : kDeviceVariables) {
            const auto slot = FindSlot(fields, variable.code);
            if (!slot)
                continue;
            PolledValue value;
            value.name = variable.name;
            value.number = slot->value;
            value.text = catalogue::ShortestFloat(float(slot->value));
            value.fixedUnit = FixedUnit(value.name);
            values.push_back(std::move(value));
            if (!values.back().fixedUnit.empty())
                continue;
            // Its unit by symbol, else its code in hexadecimal as the grids show it.
            PolledValue unit;
            unit.name = std::string(variable.name) + "_unit";
            unit.unitCode = true;
            // The symbol when the unit code has one; otherwise the code in hexadecimal, as the
            // grids show it.
            unit.text = UnitSymbol(*slot->unit).empty() ? HexBytes(std::span<const Byte>(&*slot->unit, 1))
                                                        : std::string(UnitSymbol(*slot->unit));
            values.push_back(std::move(unit));
        }
        return;
    }
    // Passing length as the received count keeps RenderReply from treating bytes of this frame as
    // leftovers.
    const std::vector<CellWrite> cells = RenderReply(*command, std::span<const Byte>(buffer.bytes).subspan(at), int(length));
    for (PolledValue &value : values) {
        const Combined &cell = *value.cell;
        const int reach = cell.value == Value::LongAddress ? kIdentityAddressReach : cell.r + ValueSpan(cell);
        // Such values keep empty text and a NaN number, just as clear left them.
        if (std::size_t(reach) > length)
            continue; // a shorter reply than the grid reads: this value is not in it
        // Searches from the end so that the last write to the row's value column wins.
        const auto written = std::find_if(cells.rbegin(), cells.rend(), [&](const CellWrite &w) {
            return w.column == 1 && w.row == cell.row;
        });
        if (written != cells.rend())
            value.text = written->text;
        const Byte first = whole[std::size_t(cell.r)];
        if (value.unitCode && !UnitSymbol(first).empty())
            value.text = std::string(UnitSymbol(first));
        if (IsFloat(cell.value))
            value.number = double(BytesToFloat(whole.subspan(std::size_t(cell.r)).first<4>()));
    }
}

std::optional<SlotReading> FindSlot(std::span<const catalogue::Decoded> fields, int code)
{
    const auto field = [&](const std::string &name) -> const catalogue::Decoded * {
        const auto at = std::find_if(fields.begin(), fields.end(), [&](const catalogue::Decoded &d) { return d.name == name; });
        return at == fields.end() ? nullptr : &*at;
    };
    // Slots are looked up by the catalogue's field names slot0_ through slot7_. The first missing
    // code ends the search, because later slots cannot be present either.
    for (int slot = 0; slot < 8; ++slot) {
        const std::string prefix = "slot" + std::to_string(slot) + "_";
        const catalogue::Decoded *slotCode = field(prefix + "code");
        if (!slotCode)
            break; // the reply ends before this slot
        if (slotCode->raw.size() != 1 || slotCode->raw[0] != code)
            continue;
        const catalogue::Decoded *value = field(prefix + "value");
        const catalogue::Decoded *unit = field(prefix + "unit");
        // Gives up on the variable instead of looking further when its slot is incomplete.
        if (!value || value->raw.size() != 4 || !unit || unit->raw.size() != 1)
            return std::nullopt; // cut short
        SlotReading reading;
        reading.value = double(BytesToFloat(std::span<const Byte, 4>(value->raw.data(), 4)));
        reading.unit = unit->raw[0];
        if (const catalogue::Decoded *status = field(prefix + "status"); status && status->raw.size() == 1)
            reading.status = status->raw[0];
        return reading;
    }
    return std::nullopt;
}

void RunPolled(CommandRunner &runner, const HartBuffer &buffer, PolledCommand &polled,
               std::chrono::milliseconds wait)
{
    // The wait is set before the port check, so it is in place on every run.
    runner.setWait(UntilReplyWait(*polled.command, runner.link(), wait));
    // Run returns silently on an inactive link, so without this check take would read a stale
    // exchange.
    if (!runner.link().Active()) {
        polled.clear();
        polled.result = PollResult::PortGone;
        polled.reason = "port closed";
        return;
    }
    try {
        runner.Run(*polled.command);
    } catch (const LinkError &error) {
        polled.clear();
        polled.result = PollResult::PortGone;
        polled.reason = std::string("port gone: ") + error.what();
        // The record is updated before rethrowing, so callers that catch the error still see
        // PortGone.
        throw;
    }
    polled.take(buffer, runner.lastExchange());
}

} // namespace hart
