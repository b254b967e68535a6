// A reply's decoded fields as JSON, as hart-cli's --json output and the configuration snapshots
// write them.
#pragma once

#include "hart/catalogue/catalogue.h"

#include <QJsonObject>

#include <vector>

namespace records {

// {"pv": {"label": "PV值", "raw": "41 AE 28 F6", "value": 21.77, "unit": "kPa"}, ...}: numbers
// as JSON numbers (a float's shortest text that reads back to the same single), texts whole.
QJsonObject FieldsJson(const std::vector<hart::catalogue::Decoded> &fields);

} // namespace records
