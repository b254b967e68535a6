// The loop check's report as one self-contained HTML page, as CSV and as JSON.
#pragma once

#include <QJsonObject>
#include <QString>

namespace records {

// The page for a loop-check report document (see loop_check.cpp): identity, configuration
// summary, the table of points (as found, when the report holds them, and as left), the
// verdict and an inline SVG of error against set point. No external reference.
QString LoopReportHtml(const QJsonObject &report);

// One line per point: phase, setpoint, readback, measured, errors, verdict.
QString LoopReportCsv(const QJsonObject &report);

} // namespace records
