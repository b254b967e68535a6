/*
 * Restores a device's configuration from a saved snapshot. PlanWrites turns the snapshot into an
 * ordered list of write commands, each with its encoded request and the read command that checks
 * it. RunRestore takes a live snapshot and drops the writes whose values the device already has.
 * After checking the device name and getting the operator's confirmation, it sends the rest one at
 * a time. Each write is followed by its read-back, compared field by field in ReadBackProblem, and
 * the first failure stops the run with a report of what was and was not written.
 */
#include "cli/restore.h"

#include "hart/catalogue/catalogue.h"

#include <cmath>
#include <limits>

namespace cli {

namespace cat = hart::catalogue;

namespace {

// Where each write takes its values: request field, snapshot key ("{v}" is the device variable).
struct Source {
    // The write command sent.
    int command;
    // The command read afterwards to check the write; several writes share command 15.
    int readBack;
    // Pairs of request field name and snapshot key.
    std::vector<std::pair<std::string, std::string>> fields;
};

// The order matters: assignments, then units, before the range values and damping that are in
// those units.
const std::vector<Source> &Sources()
{
    // Command 6 comes last, after every other write, and PlanWrites includes it only when asked to
    // restore the poll address.
    static const std::vector<Source> sources = {
        {17, 12, {{"message", "12.message"}}},
        {18, 13, {{"tag", "13.tag"}, {"descriptor", "13.descriptor"}, {"date", "13.date"}}},
        {22, 20, {{"long_tag", "20.long_tag"}}},
        {19, 16, {{"final_assembly", "16.final_assembly"}}},
        {51, 50, {{"pv_variable", "50.pv_variable"}, {"sv_variable", "50.sv_variable"},
                  {"tv_variable", "50.tv_variable"}, {"qv_variable", "50.qv_variable"}}},
        {44, 9, {{"pv_unit", "9.slot0_unit"}}},
        {53, 54, {{"variable", "54[{v}].variable"}, {"unit", "54[{v}].limits_unit"}}},
        {47, 15, {{"transfer_function", "15.transfer_function"}}},
        {35, 15, {{"range_unit", "15.range_unit"}, {"upper_range", "15.upper_range"}, {"lower_range", "15.lower_range"}}},
        {34, 15, {{"damping", "15.damping"}}},
        {6, 7, {{"poll_address", "7.poll_address"}, {"loop_current_mode", "7.loop_current_mode"}}},
    };
    return sources;
}

const cat::Field *RequestField(const cat::Command &command, std::string_view name, int revision)
{
    // Gives the first request field of that name present in the revision, or null, in which case
    // PlanWrites leaves that field out.
    for (const cat::Field &field : command.request)
        if (field.name == name && field.inRevision(revision))
            return &field;
    return nullptr;
}

bool Numeric(cat::Type type)
{
    // Packed, Latin1, Date, Time and Bytes fields take a text; every other type takes a number.
    switch (type) {
    case cat::Type::Packed:
    case cat::Type::Latin1:
    case cat::Type::Date:
    case cat::Type::Time:
    case cat::Type::Bytes: return false;
    default: return true;
    }
}

// The entry text of a snapshot value for `field`; throws FieldError naming `key`.
std::string EntryText(const SnapshotField &value, const cat::Field &field, const std::string &key)
{
    // The saved value's JSON kind must fit: a number for a numeric field, anything but a number
    // for a text field.
    if (Numeric(field.type) != value.value.isDouble())
        throw cat::FieldError(key, key + ": " + (Numeric(field.type) ? "a number" : "a text") + " is expected, the file has "
                                       + (value.value.isString() ? "a text" : value.value.isDouble() ? "a number" : "no value"));
    // A Float value must fit a single float: 3.5e38 is refused, 3.4e38 passes.
    if (field.type == cat::Type::Float && std::fabs(value.value.toDouble()) > std::numeric_limits<float>::max())
        throw cat::FieldError(key, key + ": " + std::to_string(value.value.toDouble()) + " is beyond a single float");
    // Other numeric types take only whole values: 4.0 passes, 4.5 is refused.
    if (Numeric(field.type) && field.type != cat::Type::Float && value.value.toDouble() != std::floor(value.value.toDouble()))
        throw cat::FieldError(key, key + ": " + value.Text() + " is not a whole number");
    return value.Text();
}

std::string Replace(std::string text, int variable)
{
    // Only the first "{v}" is replaced: "54[{v}].variable" with 2 becomes "54[2].variable"; keys
    // without it, used with variable -1, stay as they are.
    if (const auto at = text.find("{v}"); at != std::string::npos)
        text.replace(at, 3, std::to_string(variable));
    return text;
}

} // namespace

std::vector<PlannedWrite> PlanWrites(const Snapshot &snapshot, int revision, bool pollAddress)
{
    std::vector<PlannedWrite> writes;
    // May be null; then every command 54 variable in the snapshot gets a command 53 write.
    const SnapshotField *pv = snapshot.Find("50.pv_variable");
    for (const Source &source : Sources()) {
        // Command 6 only with --restore-poll-address, and command 22 only for revision 6 and
        // later.
        if (source.command == 6 && !pollAddress)
            continue;
        if (source.command == 22 && revision < 6)
            continue;
        // One pass with -1 for ordinary commands; command 53 instead makes one write per device
        // variable found below.
        std::vector<int> variables{-1};
        if (source.command == 53) {
            variables.clear();
            // A variable is taken when a command 54 "variable" field carries a variable number and
            // its text differs from 50.pv_variable's. With entries for variables 0 and 1 whose
            // texts are 0 and 1, and a pv_variable of 1, only variable 0 gets a write.
            for (const SnapshotField &field : snapshot.fields)
                if (field.command == 54 && field.name == "variable" && field.variable
                    && (!pv || field.Text() != pv->Text()))
                    variables.push_back(*field.variable);
        }
        const cat::Command &command = *cat::FindCommand(source.command);
        for (const int variable : variables) {
            PlannedWrite write;
            write.command = source.command;
            write.readBack = source.readBack;
            std::vector<cat::Given> given;
            for (const auto &[name, pattern] : source.fields) {
                const std::string key = Replace(pattern, variable);
                const SnapshotField *value = snapshot.Find(key);
                const cat::Field *field = RequestField(command, name, revision);
                // A key missing from the snapshot, or a field absent in this revision, drops just
                // that field here.
                if (!value || !field)
                    continue;
                write.fields.emplace_back(name, EntryText(*value, *field, key));
                write.sources.push_back(key);
            }
            // A write with no fields at all is skipped quietly. Beyond that, command 51 writes
            // whatever assignments it has, command 6 may carry one of its two fields, and any
            // other command needs every field: a snapshot without 13.date drops the whole command
            // 18 write.
            if (write.fields.empty())
                continue;
            // A command whose required values the snapshot lacks (the device did not answer the
            // read) is left out as a whole.
            if (source.command != 51 && write.fields.size() != source.fields.size()
                && !(source.command == 6 && write.fields.size() == 1))
                continue;
            for (const auto &[name, text] : write.fields)
                given.push_back({name, text});
            // EncodeRequest names the request field; the catch maps it back to the snapshot key it
            // came from, so the message points into the file, and keeps the field name when none
            // matches.
            try {
                write.data = cat::EncodeRequest(command, given, revision);
            } catch (const cat::FieldError &error) {
                std::string key = error.field();
                for (std::size_t i = 0; i < write.fields.size(); ++i)
                    if (write.fields[i].first == error.field())
                        key = write.sources[i];
                throw cat::FieldError(key, key + ": " + error.what());
            }
            // Command 54 is read for the same variable number, command 9 with a request encoded
            // with no fields given, and the other read-backs send no data.
            if (write.readBack == 54)
                write.readData = {hart::Byte(variable)};
            if (write.readBack == 9)
                write.readData = cat::EncodeRequest(*cat::FindCommand(9), {}, revision);
            writes.push_back(std::move(write));
        }
    }
    return writes;
}

namespace {

// The fields a write changes on the device, "" when it has them already.
bool AlreadyThere(const PlannedWrite &write, const Snapshot &wanted, const Snapshot &live)
{
    // True only when every key is in both snapshots with the same text; a key missing from either
    // makes the write needed.
    for (const std::string &key : write.sources) {
        const SnapshotField *a = wanted.Find(key);
        const SnapshotField *b = live.Find(key);
        if (!a || !b || a->Text() != b->Text())
            return false;
    }
    return true;
}

// "?" for a missing key, else the text with its unit after a space: value 12.5 with unit mA shows
// as "12.5 mA".
std::string Shown(const Snapshot &snapshot, const std::string &key)
{
    const SnapshotField *field = snapshot.Find(key);
    if (!field)
        return "?";
    return field->unit.empty() ? field->Text() : field->Text() + " " + field->unit;
}

// Whether the device reads back what was written: each source field's value in the read.
std::string ReadBackProblem(const PlannedWrite &write, const Snapshot &wanted, const std::optional<Answer> &answer,
                            int revision)
{
    // Gives empty text when the read-back agrees, else a sentence for the failure report.
    if (!answer)
        return "no reply to the read-back command " + std::to_string(write.readBack);
    if (answer->Refused())
        return "read-back command " + std::to_string(write.readBack) + " refused with code " + std::to_string(answer->code);
    const auto decoded = cat::DecodeReply(*cat::FindCommand(write.readBack), answer->data, revision);
    for (const std::string &key : write.sources) {
        // The reply field name is the key after its first '.': "15.upper_range" gives upper_range
        // and "54[2].variable" gives variable.
        const std::string name = key.substr(key.find('.') + 1);
        const auto it = std::find_if(decoded.begin(), decoded.end(), [&](const cat::Decoded &d) { return d.name == name; });
        const std::string want = wanted.Find(key)->Text();
        if (it == decoded.end())
            return key + " is missing from the read-back";
        // The decoded text and the snapshot text must match exactly, as texts.
        if (it->value != want)
            return key + " reads back " + it->value + ", not " + want;
    }
    return {};
}

} // namespace

int RunRestore(const RecordOptions &options, const Plan &plan, Channel &channel, std::ostream &out, std::ostream &err)
{
    std::string error;
    const auto wanted = records::LoadSnapshot(options.files[0], error);
    if (!wanted) {
        err << "hart-cli: " << error << "\n";
        return 2;
    }
    // The device's revision, not the snapshot's, chooses the request layouts and whether command
    // 22 is written.
    const auto live = records::ReadSnapshot(records::TakeSnapshot(channel, plan.port), error);
    const int revision = live->revision;
    std::vector<PlannedWrite> writes;
    // Every write is encoded before anything is sent, so a bad value in the file stops the run
    // with nothing written.
    try {
        writes = PlanWrites(*wanted, revision, options.pollAddress);
    } catch (const cat::FieldError &failure) {
        err << "hart-cli: restore: " << options.files[0].toStdString() << ": " << failure.what() << "\nNothing was written.\n";
        return 2;
    }
    // Checked before any write; with --to-other-device it only adds a notice.
    if (wanted->DeviceName() != live->DeviceName()) {
        if (!options.toOtherDevice) {
            err << "hart-cli: restore: the snapshot is of another device (" << wanted->DeviceName() << ") than the one answering ("
                << live->DeviceName() << "); --to-other-device writes to it all the same. Nothing was written.\n";
            return 2;
        }
        out << "Restoring the snapshot of " << wanted->DeviceName() << " to another device, " << live->DeviceName() << ".\n";
    }
    // Pointers into writes, which is not changed again in this function.
    std::vector<const PlannedWrite *> needed;
    for (const PlannedWrite &write : writes) {
        if (AlreadyThere(write, *wanted, *live)) {
            for (const std::string &key : write.sources)
                out << "  " << key << "  " << Shown(*live, key) << "  same, not written\n";
            continue;
        }
        needed.push_back(&write);
    }
    // A dry run, or a device that already matches, lists the pending writes and ends with 0, with
    // nothing sent to the device.
    if (options.dryRun || needed.empty()) {
        for (const PlannedWrite *write : needed) {
            out << "  command " << write->command << " would write:";
            for (std::size_t i = 0; i < write->sources.size(); ++i)
                out << "  " << write->sources[i] << " " << Shown(*live, write->sources[i]) << " -> "
                    << Shown(*wanted, write->sources[i]);
            out << "\n";
        }
        out << (needed.empty() ? "Nothing to write: the device has the snapshot's configuration.\n"
                               : "Dry run: " + std::to_string(needed.size()) + " writes listed, nothing sent.\n");
        return 0;
    }
    // --yes skips the question; a refusal or closed input writes nothing and gives 2.
    if (!options.yes && !ConfirmLoopInManual(err)) {
        err << "hart-cli: restore: not confirmed; nothing was written.\n";
        return 2;
    }
    std::vector<std::string> written;
    for (const PlannedWrite *write : needed) {
        // Each write is sent and, only when the device accepted it, followed by its read-back
        // before the next write goes.
        const auto answer = channel.Ask(write->command, write->data, 2);
        std::string problem;
        if (!answer)
            problem = "no reply to command " + std::to_string(write->command);
        else if (answer->Refused())
            problem = "command " + std::to_string(write->command) + " refused with response code " + std::to_string(answer->code);
        else
            problem = ReadBackProblem(*write, *wanted, channel.Ask(write->readBack, write->readData, 2), revision);
        if (!problem.empty()) {
            err << "hart-cli: restore failed: " << problem << ".\n";
            err << "Written and read back before it: " << (written.empty() ? std::string("none") : std::string()) << "\n";
            for (const std::string &key : written)
                err << "  " << key << "\n";
            err << "Not written: ";
            for (const std::string &key : write->sources)
                err << key << " ";
            err << "and the writes after them.\n";
            // 3 when the write itself got no reply; a refusal or a read-back problem, including no
            // reply to the read-back, gives 1. Earlier writes stay on the device.
            return answer ? 1 : 3;
        }
        for (const std::string &key : write->sources) {
            out << "  " << key << "  " << Shown(*live, key) << " -> " << Shown(*wanted, key) << "  written, read back\n";
            written.push_back(key);
        }
    }
    out << "Restored: " << written.size() << " fields written and read back.\n";
    return 0;
}

} // namespace cli
