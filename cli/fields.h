// The reply fields hart-cli shows for every command: the catalogue's description decoded from
// the reply's data bytes, by the universal revision of the device's last identity reply.
#pragma once

#include "cli/plan.h"
#include "hart/catalogue/catalogue.h"
#include "hart/catalogue/reply_fields.h"
#include "records/fields_json.h"

#include <QJsonObject>

#include <optional>
#include <ostream>
#include <span>
#include <vector>

namespace cli {

// What a run has learnt of the device from its last identity reply.
using hart::catalogue::DeviceMemory;
using hart::catalogue::ReplyData;
using hart::catalogue::ReplyFields;
using records::FieldsJson;

// Whether a step is command 38 without a counter while the run knows no identity yet and the
// device may be HART 7 (no --revision 5 or 6): then command 0 goes first.
bool NeedsIdentity(const Step &step, const DeviceMemory &memory, std::optional<int> revision);

// The request data bytes of a catalogue step for the device as the run knows it: command 38
// without a counter takes the last identity's. Throws UsageError (cli/session.h) with the
// message the user sees.
std::vector<hart::Byte> CatalogueRequest(const Step &step, const hart::catalogue::Command *described,
                                         const DeviceMemory &memory, int revision);

// "  fields (HART 7):" then one line per field: name, label, raw bytes, value, unit, meaning.
void PrintFields(const std::vector<hart::catalogue::Decoded> &fields, int revision, std::ostream &out);

} // namespace cli
