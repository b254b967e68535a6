/*
 * Drives a plan's exchanges over an open link and prints each one. Run wraps the link for bus
 * arbitration and, when asked, for waiting until a reply, then gives one CommandRunner a shared
 * HartBuffer and DefaultsView and takes one of three paths: a poll-address scan, the burst-off
 * sequence, or the plan's steps. After each exchange Collect copies the buffer and the view's
 * writes into a Report, which PrintText or PrintJson shows and OutcomeOf grades. The view's writes
 * are forgotten before every run so a Report holds only that exchange's rows, and the worst
 * outcome over all exchanges, ordered by Rank, is returned.
 */
#include "cli/session.h"

#include "cli/fields.h"
#include "cli/raw.h"
#include "hart/engine/command.h"
#include "hart/catalogue/explain.h"
#include "hart/protocol/format.h"
#include "hart/links/arbitration.h"
#include "hart/links/reply_wait.h"
#include "hart/engine/runner.h"
#include "pages/defaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <map>

namespace cli {

namespace {

using hart::Byte;

// Converts by the view's length, not up to a terminator, so a string_view into a larger buffer is
// read correctly.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// One grid row as the exchange left it.
struct Row {
    // label is what the view wrote in column 0, value what it wrote in any other column, note a
    // column-1 note of the same row.
    std::string label, value, note;
};

// What one exchange sent, received and showed.
struct Report {
    // Not owned: it points at the command the runner ran.
    const hart::Command *command = nullptr;
    int number = 0;         // the command asked for (above 255: carried by command 31)
    std::string caption, title;
    std::vector<hart::catalogue::Decoded> fields;
    // Replaced by the revision an identity reply states, so its fields are read by the device's
    // own rules.
    int revision = hart::catalogue::kNewestRevision; // the one the fields were read by
    std::optional<std::vector<Byte>> data;           // raw: the reply's data bytes
    std::vector<Byte> request, received;
    // Index into received of the located delimiter; empty when no delimiter was found.
    std::optional<std::size_t> replyOffset;
    std::map<int, Row> rows;
    // Set together, only when both bytes lie inside what was received.
    std::optional<Byte> code, status;
    std::optional<hart::ReplyCheck> reply; // with a located reply
    std::optional<int> tries; // requests sent, when retries are on
};

// Copies one exchange out of the shared buffer and view: the request is the buffer's first
// requestLength bytes, the received bytes are count bytes from kReceiveStart. Must run before the
// next exchange overwrites the buffer.
Report Collect(const hart::Command &command, std::string caption, const hart::HartBuffer &buffer,
               const hart::CommandRunner &runner, const pages::DefaultsView &view)
{
    Report report;
    report.command = &command;
    report.number = command.number;
    report.caption = std::move(caption);
    const hart::Exchange &exchange = runner.lastExchange();
    report.request.assign(buffer.bytes.begin(), buffer.bytes.begin() + std::ptrdiff_t(exchange.requestLength));
    const auto from = buffer.bytes.begin() + std::ptrdiff_t(hart::kReceiveStart);
    report.received.assign(from, from + exchange.count);
    // A later write to the same cell overwrites an earlier one, so each row keeps the view's final
    // text.
    for (const auto &cell : view.CellWrites()) {
        Row &row = report.rows[cell.row];
        (cell.column == 0 ? row.label : row.value) = cell.text;
    }
    for (const auto &note : view.NoteWrites())
        if (note.column == 1)
            report.rows[note.row].note = note.text;
    if (exchange.delimiter) {
        // Turns the buffer index of the delimiter into an index within received.
        const std::size_t offset = *exchange.delimiter - hart::kReceiveStart;
        report.replyOffset = offset;
        report.reply = exchange.reply;
        // Response code and device status follow the delimiter, address, command and count.
        const std::size_t codeAt = offset + (buffer[*exchange.delimiter] & 0x80 ? 8 : 4);
        // A frame cut before the status byte leaves code and status empty, which makes the outcome
        // NoReply.
        if (codeAt + 1 < report.received.size()) {
            report.code = report.received[codeAt];
            report.status = report.received[codeAt + 1];
        }
    }
    return report;
}

// Whether the located frame arrived whole with a matching checksum: the one answer there is.
bool Sound(const Report &report)
{
    return report.reply && report.reply->state == hart::ReplyState::Complete;
}

// "complete", "cut", "checksum" or "none".
const char *ReplyWord(const Report &report)
{
    if (!report.reply)
        return "none";
    switch (report.reply->state) {
    case hart::ReplyState::Complete: return "complete";
    case hart::ReplyState::Checksum: return "checksum";
    case hart::ReplyState::Cut: return "cut";
    }
    return "none";
}

// Why a located reply does not count ("checksum wrong (13, expected 12)"), empty when it does.
std::string Flaw(const Report &report)
{
    // No located reply, or a sound one, gives no text.
    if (!report.reply || Sound(report))
        return {};
    const hart::ReplyCheck &check = *report.reply;
    if (check.state == hart::ReplyState::Checksum)
        return "checksum wrong (" + hart::Hex2(check.checksum) + ", expected " + hart::Hex2(check.expected) + ")";
    // Bytes counted from the delimiter to the end of what arrived; replyOffset is set whenever
    // reply is, since Collect sets both under the same test.
    const std::size_t received = report.received.size() - *report.replyOffset;
    // With no expected length in the check only the received count is given.
    if (check.length == 0)
        return "cut short after " + std::to_string(received) + " bytes";
    return "cut short: " + std::to_string(received) + " of " + std::to_string(check.length) + " bytes";
}

// An unsound frame or missing code is NoReply; bit 7 of the code byte is a communication error the
// device reports; otherwise the command's response-code table decides, and a warning still counts
// as Answered.
Outcome OutcomeOf(const Report &report)
{
    if (!report.code || !Sound(report))
        return Outcome::NoReply;
    if (*report.code & 0x80)
        return Outcome::DeviceError; // the device saw a communication error
    return hart::ResponseCode(report.number, *report.code).severity == hart::Severity::Error
               ? Outcome::DeviceError
               : Outcome::Answered;
}

// No reply outweighs a device error, which outweighs an answer.
int Rank(Outcome outcome)
{
    // Usage ranks above NoReply although its enum value is lower; outcomes are compared by these
    // ranks, never by their values.
    switch (outcome) {
    case Outcome::Answered: return 0;
    case Outcome::DeviceError: return 1;
    case Outcome::NoReply: return 2;
    case Outcome::Usage: return 3;
    }
    return 0;
}

// The English name of a command: the window's, else the catalogue's.
std::string Title(int number)
{
    // The catalogue's English title when it describes the number, else the name CommandName gives.
    if (const auto *command = hart::catalogue::FindCommand(number))
        return std::string(hart::catalogue::Title(*command).en);
    return std::string(hart::CommandName(number));
}

std::string OneLine(std::string text)
{
    // Notes and code texts may span lines; each printed entry stays on one line.
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// Bit 7 forces "error" whatever the command's table says, as OutcomeOf does.
std::string SeverityName(Byte code, int command)
{
    if (code & 0x80)
        return "error";
    switch (hart::ResponseCode(command, code).severity) {
    case hart::Severity::Success: return "success";
    case hart::Severity::Warning: return "warning";
    case hart::Severity::Error: return "error";
    }
    return {};
}

// Stops after the received bytes when no reply was located, so rows, codes and fields are shown
// only with a reply.
void PrintText(const Report &r, std::ostream &out)
{
    const int number = r.number;
    out << "command " << number << " " << r.title << " (" << r.caption << ")\n";
    out << "  TX  " << hart::HexBytes(r.request) << "\n";
    if (r.tries)
        out << "  tries: " << *r.tries << "\n";
    out << "  RX  " << r.received.size() << " bytes" << (r.received.empty() ? "" : ": ")
        << hart::HexBytes(r.received) << "\n";
    if (!r.replyOffset) {
        out << "  no reply\n";
        return;
    }
    out << "  reply at received byte " << *r.replyOffset << "\n";
    if (const std::string flaw = Flaw(r); !flaw.empty())
        out << "  reply " << flaw << "\n";
    for (const auto &[index, row] : r.rows) {
        if (row.label.empty() && row.value.empty())
            continue;
        // Indexes below 10 get a leading space so row numbers line up in two columns.
        out << "  " << (index < 10 ? " " : "") << index << "  " << row.label << "  " << row.value;
        if (!row.note.empty())
            out << "  -- " << OneLine(row.note);
        out << "\n";
    }
    if (r.code) {
        out << "  response code: " << OneLine(hart::ResponseCodeText(number, *r.code)) << "\n";
        // status is present whenever code is, since Collect sets both together.
        out << "  device status: " << OneLine(hart::DeviceStatusText(*r.status)) << "\n";
    }
    if (r.data)
        out << "  data: " << r.data->size() << " bytes" << (r.data->empty() ? "" : ": ") << hart::HexBytes(*r.data) << "\n";
    PrintFields(r.fields, r.revision, out);
}

// Writes one compact JSON object per line; reply_offset, response_code and device_status are null
// when absent rather than left out.
void PrintJson(const Report &r, const std::string &port, std::ostream &out)
{
    const int number = r.number;
    QJsonObject object{
        {"command", number},
        {"name", Q(r.title)},
        {"port", Q(port)},
        {"request", Q(hart::HexBytes(r.request))},
        {"received_count", int(r.received.size())},
        {"received", Q(hart::HexBytes(r.received))},
        {"reply_offset", r.replyOffset ? QJsonValue(int(*r.replyOffset)) : QJsonValue()},
        {"reply", QString::fromLatin1(ReplyWord(r))},
    };
    if (r.tries)
        object.insert("tries", *r.tries);
    QJsonArray rows, values;
    for (const auto &[index, row] : r.rows) {
        if (row.label.empty() && row.value.empty())
            continue;
        const QJsonObject cell{{"row", index}, {"label", Q(row.label)}, {"value", Q(row.value)}, {"note", Q(row.note)}};
        rows.append(cell);
        // Rows whose label begins with this prefix are also listed under values.
        if (row.label.rfind("组合->", 0) == 0)
            values.append(cell);
    }
    object.insert("rows", rows);
    object.insert("values", values);
    if (r.code) {
        object.insert("response_code", QJsonObject{{"code", int(*r.code)},
                                                   {"severity", Q(SeverityName(*r.code, number))},
                                                   {"meaning", Q(hart::ResponseCodeShort(number, *r.code))},
                                                   {"text", Q(hart::ResponseCodeText(number, *r.code))}});
        object.insert("device_status", QJsonObject{{"byte", int(*r.status)},
                                                   {"meaning", Q(hart::DeviceStatusShort(*r.status))},
                                                   {"text", Q(hart::DeviceStatusText(*r.status))}});
    } else {
        object.insert("response_code", QJsonValue());
        object.insert("device_status", QJsonValue());
    }
    object.insert("fields", FieldsJson(r.fields));
    if (r.data)
        object.insert("data", Q(hart::HexBytes(*r.data)));
    out << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() << "\n";
}

// One device found by a scan, from its command 0 reply (reply byte 0 = delimiter).
void PrintDevice(int poll, std::span<const Byte> reply, bool json, std::ostream &out)
{
    // reply starts at the delimiter of a short frame, so data byte n sits at reply byte n + 6; the
    // revision is data byte 4.
    const auto address = hart::LongAddressFromIdentity(reply);
    const int revision = reply[10];
    // HART 7 replaces manufacturer ID and device type by a 16-bit expanded device type; its
    // manufacturer ID moved to data bytes 17-18 (reply bytes 23-24), present when the byte
    // count says so.
    const bool expanded = revision >= 7;
    const std::string deviceType = expanded ? hart::HexBytes(reply.subspan(7, 2)) : hart::Hex2(reply[8]);
    std::string manufacturer = expanded ? std::string() : hart::Hex2(reply[7]);
    // The byte count includes the two status bytes: a count of 21 or more means at least 19 data
    // bytes, enough to hold data bytes 17-18.
    if (expanded && reply[3] >= 2 + 19)
        manufacturer = hart::HexBytes(reply.subspan(23, 2));
    // Data bytes 9-11.
    const std::string id = hart::HexBytes(reply.subspan(15, 3));
    if (json) {
        const QJsonObject device{{"poll_address", poll},
                                 {"long_address", Q(hart::HexBytes(address))},
                                 {"manufacturer", Q(manufacturer)},
                                 {"device_type", Q(deviceType)},
                                 {"device_id", Q(id)},
                                 {"hart_revision", revision}};
        out << QJsonDocument(device).toJson(QJsonDocument::Compact).toStdString() << "\n";
        return;
    }
    out << "poll " << poll << "  long address " << hart::HexBytes(address) << "  manufacturer "
        << (manufacturer.empty() ? "?" : manufacturer) << "  device type " << deviceType << "  device ID " << id
        << "  HART " << revision << "\n";
}

// The line settings of the plan; the turn is waited for at most the reply wait.
hart::BusSettings BusSettingsOf(const Plan &plan)
{
    // The turn is bounded by kReplyWait in until-reply mode, else by the plan's wait.
    hart::BusSettings bus = plan.loop.bus;
    bus.bound = plan.untilReply ? hart::kReplyWait : plan.wait;
    return bus;
}

// Without a trace the note is empty; otherwise the lambda keeps the raw pointer, so the trace must
// outlive the link that holds it.
hart::LinkNote NoteTo(hart::TraceSink *trace)
{
    if (!trace)
        return {};
    return [trace](std::string_view event, std::string_view text) { trace->Write(event, text); };
}

// One burst message as `burst off` found and left it: its burst mode before and after, when read.
struct BurstState {
    int message = 0;
    // Empty when the read of that state did not answer.
    std::optional<hart::catalogue::Decoded> was, now;
};

// The first decoded field of that name, copied out of the report.
std::optional<hart::catalogue::Decoded> FieldOf(const Report &report, std::string_view name)
{
    const auto found = std::find_if(report.fields.begin(), report.fields.end(),
                                    [&](const hart::catalogue::Decoded &d) { return d.name == name; });
    if (found == report.fields.end())
        return std::nullopt;
    return *found;
}

// Prints what `burst off` left: one line per burst message, or one JSON object. Returns whether
// some message is not known to be off.
bool PrintBurstStates(const std::vector<BurstState> &states, bool json, std::ostream &out)
{
    auto mode = [](const std::optional<hart::catalogue::Decoded> &d) {
        return d ? d->value + " (" + d->meaning + ")" : std::string("not read");
    };
    bool left = false;
    QJsonArray messages;
    for (const BurstState &state : states) {
        // An unread after-state counts as not off, as does any value other than "0".
        left = left || !state.now || state.now->value != "0";
        if (json) {
            auto code = [](const std::optional<hart::catalogue::Decoded> &d) {
                return d ? QJsonValue(std::atoi(d->value.c_str())) : QJsonValue();
            };
            messages.append(QJsonObject{{"message", state.message}, {"was", code(state.was)}, {"now", code(state.now)}});
        } else {
            out << "burst message " << state.message << ": was " << mode(state.was) << ", now " << mode(state.now) << "\n";
        }
    }
    if (json)
        out << QJsonDocument(QJsonObject{{"burst_off", messages}, {"all_off", !left}}).toJson(QJsonDocument::Compact).toStdString()
            << "\n";
    else
        out << (left ? "bursting is NOT off on every burst message\n" : "bursting is off\n");
    // Flushed so the summary appears before the run returns.
    out.flush();
    return left;
}

} // namespace

// Every exchange shares buffer, view and runner; the link wrappers are built here and live only
// for this call.
Outcome Run(const Plan &plan, hart::Link &link, std::ostream &out, hart::TraceSink *trace, std::ostream *err)
{
    // A reply that does not count says why on standard error.
    auto tell = [err](const std::string &what, const Report &report) {
        // Flaws are reported only when an error stream is given.
        if (const std::string flaw = Flaw(report); err && !flaw.empty())
            *err << "hart-cli: " << what << ": reply " << flaw << "\n";
    };
    hart::BusLink bus(link, BusSettingsOf(plan), NoteTo(trace));
    // Plain bus settings use the link directly, skipping arbitration; the BusLink is built either
    // way.
    hart::Link &line = plan.loop.bus.plain() ? link : static_cast<hart::Link &>(bus);
    hart::ReplyWaitLink untilReply(line);
    // The reply-wait wrapper sits outside arbitration, so it sees the arbitrated line.
    hart::Link &used = plan.untilReply ? static_cast<hart::Link &>(untilReply) : line;
    hart::HartBuffer buffer;
    pages::DefaultsView view;
    hart::CommandRunner runner(used, buffer, view, plan.wait);
    runner.setPrimaryMaster(plan.loop.bus.primaryMaster);
    runner.setRetryPolicy({plan.loop.retries});
    runner.setNotesByRevision(false); // the rows keep the explanations they always had
    runner.setTarget(plan.target.target);
    runner.setAdoptIdentity(plan.target.adoptIdentity);
    runner.setTrace(trace);
    const std::string port = link.Describe();

    // Polls each address from scanFrom to scanTo inclusive; the runner keeps the last polled
    // address as its target afterwards.
    if (plan.scan) {
        const pages::Group &group = *pages::FindGroup(0);
        int found = 0;
        for (int poll = plan.scanFrom; poll <= plan.scanTo; ++poll) {
            hart::Target target = runner.target();
            target.pollAddress = poll;
            runner.setTarget(target);
            if (plan.untilReply)
                runner.setWait(hart::UntilReplyWait(*group.command, link, plan.wait));
            view.ForgetWrites();
            runner.Run(*group.command);
            // A device is there when its reply holds a whole identity, as the window's menu asks,
            // in a frame that arrived whole with a matching checksum.
            const Report report = Collect(*group.command, {}, buffer, runner, view);
            tell("poll " + std::to_string(poll), report);
            // Both an identity the runner accepted and an Answered outcome are needed; a device
            // returning an error code is not listed.
            if (!runner.lastIdentity() || OutcomeOf(report) != Outcome::Answered)
                continue;
            // The delimiter's buffer index, so the span handed on starts at reply byte 0.
            const std::size_t at = *runner.lastExchange().delimiter;
            PrintDevice(poll, std::span<const Byte>(buffer.bytes).subspan(at), plan.json, out);
            ++found;
        }
        if (!plan.json)
            out << found << (found == 1 ? " device" : " devices") << " found at poll addresses " << plan.scanFrom
                << "-" << plan.scanTo << "\n";
        // A scan finding nothing is NoReply.
        return found > 0 ? Outcome::Answered : Outcome::NoReply;
    }

    // What earlier replies taught about the device (its revision and identity), used to pick
    // descriptions and build requests.
    DeviceMemory memory;
    // Burst-off reads its fields from here after each run.
    Report last; // the last exchange's
    // One step: its request (the window's inputs, or the catalogue's fields, or raw bytes), the
    // exchange, and what it printed.
    const auto exchange = [&](const Step &step) {
        namespace cat = hart::catalogue;
        const int revision = memory.Revision(plan.revision);
        std::optional<BuiltCommand> built;
        const hart::Command *command = nullptr;
        const cat::Command *described = nullptr;
        std::string caption, title;
        view.ForgetWrites();
        // The window's group takes its inputs from reset fields plus the step's texts.
        if (step.group) {
            view.ResetInputs();
            for (const auto &[control, text] : step.fields)
                view.SetText(control, text);
            // Forgotten again so the texts SetText wrote do not show up as rows of this exchange.
            view.ForgetWrites();
            command = step.group->command;
            caption = std::string(step.group->buttonCaption);
            described = cat::FindCommand(command->number, memory.device, plan.user.get());
            title = Title(command->number);
        } else {
            // raw shows the fields of a user description only; the catalogue's own commands
            // are reached by number.
            described = cat::FindCommand(step.number, memory.device, plan.user.get());
            // Raw keeps a description only when the user catalogue describes that number for the
            // device already known.
            if (step.raw && described && (!plan.user || !memory.device || !plan.user->Find(step.number, *memory.device)))
                described = nullptr;
            // Raw sends the step's bytes unchanged; otherwise the request is built from the step's
            // fields by the description and the device's revision.
            const auto data = step.raw ? step.data : CatalogueRequest(step, described, memory, revision);
            built.emplace(step.number, data);
            command = &built->command();
            caption = step.raw ? std::string("raw") : std::string(cat::Title(*described).zh);
            title = described ? std::string(cat::Title(*described).en) : Title(step.number);
            if (step.number > 0xFF)
                caption += ", through command 31";
        }
        // Built commands also pass kMaxReceive to the wait.
        if (plan.untilReply)
            runner.setWait(built ? hart::UntilReplyWait(*command, link, plan.wait, hart::kMaxReceive)
                                   : hart::UntilReplyWait(*command, link, plan.wait));
        runner.Run(*command);
        Report report = Collect(*command, caption, buffer, runner, view);
        // Built steps report the asked number, so a number above 255 is shown instead of 31.
        report.number = step.group ? command->number : step.number;
        report.title = title;
        if (report.replyOffset) {
            const auto reply = std::span<const Byte>(report.received).subspan(*report.replyOffset);
            // Fields are decoded only when data was found and the code byte has no
            // communication-error bit.
            if (const auto data = ReplyData(reply); data && report.code && !(*report.code & 0x80)) {
                const bool identity = described && described->layout == cat::Layout::Identity;
                // An identity reply is read by the revision it states, falling back to the current
                // one.
                report.revision = identity ? cat::RevisionOfIdentity(*data).value_or(revision) : revision;
                report.fields = ReplyFields(described, report.number, *data, report.revision);
                if (step.raw)
                    report.data = *data;
                // Only answered replies teach the memory, so an error reply never changes the
                // revision or identity.
                if (OutcomeOf(report) == Outcome::Answered)
                    memory.Learn(report.number, *data);
            }
        }
        tell("command " + std::to_string(report.number), report);
        if (plan.loop.retries > 0)
            report.tries = runner.lastExchange().tries;
        if (plan.json)
            PrintJson(report, port, out);
        else
            PrintText(report, out);
        out.flush();
        last = report;
        return OutcomeOf(report);
    };

    // Starts at the best outcome and only rises by Rank.
    Outcome worst = Outcome::Answered;
    auto run = [&](const Step &step) {
        const Outcome outcome = exchange(step);
        if (Rank(outcome) > Rank(worst))
            worst = outcome;
        // True only for Answered, so burst-off chains stop at the first refusal or silence.
        return outcome == Outcome::Answered;
    };
    if (plan.burstOff) {
        // The revision decides the commands: HART 7 numbers its burst messages (103-109),
        // HART 5 and 6 have one, turned off by 109 alone.
        if (!memory.revision && !plan.revision) {
            Step zero;
            zero.group = pages::FindGroup(0);
            run(zero);
        }
        const bool numbered = memory.Revision(plan.revision) >= 7;
        std::vector<BurstState> states;
        // count starts at 1 and is raised only after message 0's read: a device stating 3 gives
        // messages 0, 1 and 2; the value is clamped to 1-255.
        for (int message = 0, count = 1; message < count; ++message) {
            auto step = [&](int number, std::vector<std::pair<std::string, std::string>> fields) {
                Step s;
                s.number = number;
                s.fields = std::move(fields);
                if (numbered)
                    s.fields.emplace_back("burst_message", std::to_string(message));
                return s;
            };
            BurstState state{message, {}, {}};
            // Below revision 7 there is a single message: one 109 write, then the loop ends.
            if (!numbered) {
                if (run(step(109, {{"burst_mode", "0"}})))
                    state.now = FieldOf(last, "burst_mode");
                states.push_back(state);
                break;
            }
            if (run(step(105, {}))) {
                state.was = FieldOf(last, "burst_mode");
                if (message == 0)
                    if (const auto most = FieldOf(last, "max_burst_messages"))
                        count = std::clamp(std::atoi(most->value.c_str()), 1, 255);
                // A message already off keeps its read state and gets no write.
                state.now = state.was;
                // 109 is sent only when the mode is known and not "0", and 105 re-reads only after
                // 109 answered; if either fails, now stays as was.
                if (state.was && state.was->value != "0" && run(step(109, {{"burst_mode", "0"}})) && run(step(105, {})))
                    state.now = FieldOf(last, "burst_mode");
            }
            states.push_back(state);
        }
        // Bursting left on with every exchange answered still makes the run a DeviceError.
        if (PrintBurstStates(states, plan.json, out) && worst == Outcome::Answered)
            worst = Outcome::DeviceError;
        return worst;
    }
    for (const Step &step : plan.steps) {
        // Command 38 without a counter takes the one of the device's last command 0 reply; with
        // none yet in this run (and no --revision 5 or 6), command 0 goes first.
        if (NeedsIdentity(step, memory, plan.revision)) {
            Step zero;
            zero.group = pages::FindGroup(0);
            run(zero);
        }
        // Each step runs even after an earlier one failed; only the worst outcome is kept.
        run(step);
    }
    return worst;
}

} // namespace cli
