#include "cli/fields.h"

#include "cli/session.h"
#include "hart/protocol/format.h"

#include <QJsonValue>

#include <algorithm>
#include <charconv>

namespace cli {

namespace cat = hart::catalogue;

namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

constexpr std::string_view kCounter = "config_change_counter";

bool Gives(const Step &step, std::string_view name)
{
    return std::any_of(step.fields.begin(), step.fields.end(), [&](const auto &field) { return field.first == name; });
}

} // namespace

bool NeedsIdentity(const Step &step, const DeviceMemory &memory, std::optional<int> revision)
{
    return !step.group && !step.raw && step.number == 38 && !Gives(step, kCounter) && !memory.revision
        && revision.value_or(cat::kNewestRevision) >= 7;
}

std::vector<hart::Byte> CatalogueRequest(const Step &step, const cat::Command *described, const DeviceMemory &memory,
                                         int revision)
{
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
        const std::string field = error.field().empty() ? std::string() : ", " + error.field();
        throw UsageError("command " + std::to_string(step.number) + field + " (HART " + std::to_string(revision)
                         + "): " + error.what());
    }
}

QJsonObject FieldsJson(const std::vector<cat::Decoded> &fields)
{
    QJsonObject object;
    for (const cat::Decoded &f : fields) {
        QJsonObject field{{"label", Q(f.label)}, {"raw", Q(hart::HexBytes(f.raw))}};
        // The shortest text of a single read as a double writes back as that same text.
        double number = 0;
        if (f.number)
            std::from_chars(f.value.data(), f.value.data() + f.value.size(), number);
        field.insert("value", f.number ? QJsonValue(number) : QJsonValue(Q(f.value)));
        if (!f.unit.empty())
            field.insert("unit", Q(f.unit));
        if (!f.meaning.empty())
            field.insert("meaning", Q(f.meaning));
        object.insert(Q(f.name), field);
    }
    return object;
}

void PrintFields(const std::vector<cat::Decoded> &fields, int revision, std::ostream &out)
{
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
