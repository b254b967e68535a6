// Compares two configuration snapshots field by field, identity apart, dynamic values left out
// unless asked for.
#pragma once

#include "records/snapshot.h"

#include <QJsonObject>

#include <ostream>
#include <string>
#include <vector>

namespace records {

// One compared field: its key ("15.upper_range"), label, both sides as text ("" when a side
// lacks it) and whether they differ.
struct CompareRow {
    std::string key, label, a, b;
    bool identity = false;
    bool changed = false;
};

// The fields of both, in A's order then B's extra ones; dynamic values (and how the dynamic
// commands 9 and 48 were answered) only with `all`.
std::vector<CompareRow> Compare(const Snapshot &a, const Snapshot &b, bool all);

// Whether any row differs.
int Differences(const std::vector<CompareRow> &rows);

// The table: identity rows, then configuration rows, then the count of differences.
void PrintComparison(const std::vector<CompareRow> &rows, std::ostream &out);
QJsonObject ComparisonJson(const std::vector<CompareRow> &rows);

} // namespace records
