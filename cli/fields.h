// The reply fields hart-cli shows for every command: the catalogue's description decoded from
// the reply's data bytes, by the universal revision of the device's last identity reply.
#pragma once

#include "cli/plan.h"
#include "hart/catalogue/catalogue.h"

#include <QJsonObject>

#include <optional>
#include <ostream>
#include <span>
#include <vector>

namespace cli {

// What a run has learnt of the device from its last identity reply (command 0, 11 or 21).
struct DeviceMemory {
    std::optional<int> revision;
    std::optional<hart::catalogue::DeviceKey> device;
    std::optional<int> changeCounter; // HART 6/7: data bytes 14-15

    // The revision replies are read by: the identity's, else the one given, else HART 7's
    // (whose layouts hold the earlier ones' as their first bytes).
    int Revision(std::optional<int> given) const
    {
        return revision.value_or(given.value_or(hart::catalogue::kNewestRevision));
    }
    // Takes what a successful identity reply's data bytes say.
    void Learn(int number, std::span<const hart::Byte> data);
};

// Whether a step is command 38 without a counter while the run knows no identity yet and the
// device may be HART 7 (no --revision 5 or 6): then command 0 goes first.
bool NeedsIdentity(const Step &step, const DeviceMemory &memory, std::optional<int> revision);

// The request data bytes of a catalogue step for the device as the run knows it: command 38
// without a counter takes the last identity's. Throws UsageError (cli/session.h) with the
// message the user sees.
std::vector<hart::Byte> CatalogueRequest(const Step &step, const hart::catalogue::Command *described,
                                         const DeviceMemory &memory, int revision);

// The data bytes of a located reply after its two status bytes, as far as they were received;
// `reply` starts at the delimiter and holds the received bytes from there. Nothing when the
// header is not whole.
std::optional<std::vector<hart::Byte>> ReplyData(std::span<const hart::Byte> reply);

// The fields of the reply to command `number` (a number above 255 came back in command 31: its
// two leading bytes show as "extended_command"). `described` null: no fields, only the data.
std::vector<hart::catalogue::Decoded> ReplyFields(const hart::catalogue::Command *described, int number,
                                                  std::span<const hart::Byte> data, int revision);

// {"pv": {"label": "PV值", "raw": "41 AE 28 F6", "value": 21.77, "unit": "kPa"}, ...}: numbers
// as JSON numbers (a float's shortest text that reads back to the same single), texts whole.
QJsonObject FieldsJson(const std::vector<hart::catalogue::Decoded> &fields);

// "  fields (HART 7):" then one line per field: name, label, raw bytes, value, unit, meaning.
void PrintFields(const std::vector<hart::catalogue::Decoded> &fields, int revision, std::ostream &out);

} // namespace cli
