// Restoring a configuration snapshot: the catalogue's write commands filled from the
// snapshot's fields, checked by the entry rules before anything is sent, units before ranges,
// each write read back.
#pragma once

#include "cli/records.h"
#include "records/snapshot.h"

#include <string>
#include <utility>
#include <vector>

namespace cli {

// One write a restore makes: the command, its request fields as texts (and the snapshot keys
// they come from), the data bytes, and the read that checks it.
struct PlannedWrite {
    int command = 0;
    std::vector<std::pair<std::string, std::string>> fields; // request field, text
    std::vector<std::string> sources;                        // snapshot key of each field
    std::vector<hart::Byte> data;
    int readBack = 0;
    std::vector<hart::Byte> readData;
};

// The writes that bring a device of `revision` to `snapshot`'s configuration, in a safe order.
// Every value goes through the entry rules of typed input; a value of the wrong type or out of
// range throws hart::catalogue::FieldError naming the snapshot field. The poll address only
// with `pollAddress`.
std::vector<PlannedWrite> PlanWrites(const Snapshot &snapshot, int revision, bool pollAddress);

int RunRestore(const RecordOptions &options, const Plan &plan, Channel &channel, std::ostream &out,
               std::ostream &err);

} // namespace cli
