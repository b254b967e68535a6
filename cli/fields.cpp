/*
 * Builds the request bytes for a catalogue-described step and prints the fields decoded from a
 * reply. NeedsIdentity tells the caller to run command 0 first when command 38 has no counter yet.
 * CatalogueRequest then fills in that counter from the device memory the identity reply left, and
 * turns catalogue field errors into UsageError messages. PrintFields writes the decoded fields,
 * one line each.
 */
#include "cli/fields.h"

#include "cli/session.h"
#include "hart/protocol/format.h"

#include <algorithm>

namespace cli {

namespace cat = hart::catalogue;

namespace {

constexpr std::string_view kCounter = "config_change_counter";

// Exact name match against the step's own name=value pairs, so a counter typed by the user is
// found here and wins over the remembered one.
bool Gives(const Step &step, std::string_view name)
{
    return std::any_of(step.fields.begin(), step.fields.end(), [&](const auto &field) { return field.first == name; });
}

} // namespace

bool NeedsIdentity(const Step &step, const DeviceMemory &memory, std::optional<int> revision)
{
    // Group and raw steps never qualify. With no --revision the newest revision is assumed, so an
    // unknown device counts as HART 7 or later; revision 5 or 6 gives false.
    return !step.group && !step.raw && step.number == 38 && !Gives(step, kCounter) && !memory.revision
        && revision.value_or(cat::kNewestRevision) >= 7;
}

std::vector<hart::Byte> CatalogueRequest(const Step &step, const cat::Command *described, const DeviceMemory &memory,
                                         int revision)
{
    // A null description is explained two ways: with no identity yet the device is unknown,
    // otherwise the identified device has no description of this command.
    if (!described && !memory.device)
        throw UsageError("command " + std::to_string(step.number) + " is described for a particular device: put "
                         "command 0 before it, so that the device is known");
    if (!described)
        throw UsageError("command " + std::to_string(step.number) + " is described for another device than the one "
                         "that answered command 0");
    std::vector<cat::Given> given;
    for (const auto &[name, text] : step.fields)
        given.push_back({name, text});
    std::string counter;
    // Example: a step "38" at revision 7 with a stored counter of 12 sends
    // config_change_counter=12; at revision 6, or when the user gave one, nothing is added.
    if (step.number == 38 && revision >= 7 && !Gives(step, kCounter)) {
        if (!memory.changeCounter)
            throw UsageError("command 38: no configuration change counter from a command 0 reply; give "
                             "config_change_counter=N");
        counter = std::to_string(*memory.changeCounter);
        given.push_back({kCounter, counter});
    }
    try {
        return cat::EncodeRequest(*described, given, revision);
    } catch (const cat::FieldError &error) {
        // The field name, when the error names one, goes after the command number, as in "command
        // 38, config_change_counter (HART 7): ...".
        const std::string field = error.field().empty() ? std::string() : ", " + error.field();
        throw UsageError("command " + std::to_string(step.number) + field + " (HART " + std::to_string(revision)
                         + "): " + error.what());
    }
}

void PrintFields(const std::vector<cat::Decoded> &fields, int revision, std::ostream &out)
{
    // An empty list prints nothing, not even the heading.
    if (fields.empty())
        return;
    out << "  fields (read as HART " << revision << "):\n";
    for (const cat::Decoded &f : fields) {
        out << "    " << f.name << "  " << f.label << "  [" << hart::HexBytes(f.raw) << "]  " << f.value;
        if (!f.unit.empty())
            out << " " << f.unit;
        if (!f.meaning.empty())
            out << "  -- " << f.meaning;
        out << "\n";
    }
}

} // namespace cli
