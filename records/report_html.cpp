/*
 * Turns a loop-check report object into a standalone HTML page or a CSV of its points.
 * LoopReportHtml writes the header, the identity and configuration tables (Properties), an
 * optional as-found table, an optional trim note, the main points table (Table), the tolerance and
 * verdict, the fixed-current release notice and an SVG chart (Chart) of both series. LoopReportCsv
 * writes the same point rows as CSV. Missing keys read through Qt's defaults as 0, empty text,
 * false or an empty array, so absent sections drop out or show zeros.
 */
#include "records/report_html.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace records {

namespace {

// Every text taken from the report goes through this before entering the HTML; numbers formatted
// by Num do not.
QString Esc(const QString &text) { return text.toHtmlEscaped(); }

// Fixed decimals: Num(4, 3) gives "4.000".
QString Num(double value, int decimals) { return QString::number(value, 'f', decimals); }

// Doubles keep up to nine significant digits, so 21.77 stays "21.77". Booleans become yes or no,
// and any other value goes through toString, which gives empty text for arrays, objects and null.
QString Text(const QJsonValue &value)
{
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 9);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
    return value.toString();
}

// One row per point. A point without "pass" reads false and gets the fail class, which the page's
// tr.fail style shades. Set point and readback show three decimals, measured and error four.
QString Table(const QJsonArray &points)
{
    QString html = QStringLiteral("<table class=\"points\"><thead><tr><th>Set point (mA)</th><th>Readback (mA)</th>"
                                  "<th>Measured (mA)</th><th>Error (mA)</th><th>Error (% of span)</th><th>Result</th>"
                                  "</tr></thead><tbody>\n");
    for (const QJsonValue &item : points) {
        const QJsonObject p = item.toObject();
        const bool pass = p["pass"].toBool();
        html += QStringLiteral("<tr class=\"%1\"><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td>%6</td><td>%7</td></tr>\n")
                    .arg(pass ? "pass" : "fail", Num(p["setpoint_ma"].toDouble(), 3), Num(p["readback_ma"].toDouble(), 3),
                         Num(p["measured_ma"].toDouble(), 4), Num(p["error_ma"].toDouble(), 4),
                         Num(p["error_percent_of_span"].toDouble(), 3), pass ? "pass" : "FAIL");
    }
    return html + QStringLiteral("</tbody></table>\n");
}

// Error in % of span against set point: the tolerance band, each series' points joined.
QString Chart(const QJsonArray &asLeft, const QJsonArray &asFound, double tolerancePercent)
{
    // The canvas is 560 by 280 with margins of 60 left, 20 right, 20 top and 40 bottom, leaving a
    // 480 by 220 plot area.
    constexpr double W = 560, H = 280, L = 60, R = 20, T = 20, B = 40;
    // Half the vertical range: at least twice the tolerance or 0.05, widened to 1.2 times the
    // largest absolute error in either series. For example, a tolerance of 0.1 and a worst error
    // of 0.5 give max(0.2, 0.6) = 0.6.
    double limit = std::max(tolerancePercent * 2, 0.05);
    for (const QJsonArray *series : {&asLeft, &asFound})
        for (const QJsonValue &p : *series)
            limit = std::max(limit, std::fabs(p.toObject()["error_percent_of_span"].toDouble()) * 1.2);
    // 3 to 21 mA maps onto x 60 to 540, so 12 mA lands at 300; set points outside that range fall
    // outside the plot area.
    const auto x = [&](double ma) { return L + (ma - 3.0) / 18.0 * (W - L - R); };
    // +limit maps to the top (20), -limit to the bottom axis (240) and 0 to the middle (130).
    const auto y = [&](double percent) { return T + (limit - percent) / (2 * limit) * (H - T - B); };
    QString svg = QStringLiteral("<svg width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\" "
                                 "role=\"img\" aria-label=\"Error against set point\">\n")
                      .arg(W)
                      .arg(H);
    // The band spans plus and minus the tolerance. Because y falls as percent rises, y(-tolerance)
    // - y(tolerance) is the positive height.
    svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"#e8f5e9\"/>\n")
               .arg(L)
               .arg(y(tolerancePercent))
               .arg(W - L - R)
               .arg(y(-tolerancePercent) - y(tolerancePercent));
    svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"#888\"/>\n").arg(L).arg(y(0)).arg(W - R);
    svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" stroke=\"#000\"/>\n").arg(L).arg(T).arg(H - B);
    svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"#000\"/>\n").arg(L).arg(H - B).arg(W - R);
    for (const double ma : {4.0, 8.0, 12.0, 16.0, 20.0})
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"11\" text-anchor=\"middle\">%3</text>\n")
                   .arg(x(ma))
                   .arg(H - B + 15)
                   .arg(ma);
    // Y labels sit at both limits, both tolerance edges and zero; the +4 lowers each label to sit
    // beside its value.
    for (const double percent : {-limit, -tolerancePercent, 0.0, tolerancePercent, limit})
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"11\" text-anchor=\"end\">%3</text>\n")
                   .arg(L - 4)
                   .arg(y(percent) + 4)
                   .arg(Num(percent, 3));
    svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"12\" text-anchor=\"middle\">set point (mA)</text>\n")
               .arg((L + W - R) / 2)
               .arg(H - 6);
    svg += QStringLiteral("<text x=\"14\" y=\"%1\" font-size=\"12\" text-anchor=\"middle\" transform=\"rotate(-90 14 %1)\">"
                          "error (% of span)</text>\n")
               .arg((T + H - B) / 2);
    // Each point's circle goes straight into svg while its coordinates collect into one polyline.
    // Points are joined in array order rather than by set point, and an empty series adds no
    // polyline.
    const auto series = [&](const QJsonArray &points, const char *colour, const char *name) {
        QString line;
        for (const QJsonValue &item : points) {
            const QJsonObject p = item.toObject();
            const double px = x(p["setpoint_ma"].toDouble()), py = y(p["error_percent_of_span"].toDouble());
            line += QStringLiteral("%1,%2 ").arg(px).arg(py);
            svg += QStringLiteral("<circle class=\"%1\" cx=\"%2\" cy=\"%3\" r=\"4\" fill=\"%4\"/>\n").arg(name).arg(px).arg(py).arg(colour);
        }
        if (!line.isEmpty())
            svg += QStringLiteral("<polyline points=\"%1\" fill=\"none\" stroke=\"%2\"/>\n").arg(line.trimmed(), colour);
    };
    // As-found is drawn first so the as-left series lies on top.
    series(asFound, "#c62828", "as-found");
    series(asLeft, "#1565c0", "as-left");
    return svg + QStringLiteral("</svg>\n");
}

QString Properties(const QJsonObject &object)
{
    QString html = QStringLiteral("<table class=\"props\">\n");
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A nested object shows only its "value" member, as FieldsJson writes fields. Qt iterates
        // the keys in sorted order, so rows follow key order, not insertion order.
        const QJsonValue value = it.value().isObject() ? it.value().toObject().value("value") : it.value();
        html += QStringLiteral("<tr><th>%1</th><td>%2</td></tr>\n").arg(Esc(it.key()), Esc(Text(value)));
    }
    return html + QStringLiteral("</table>\n");
}

} // namespace

QString LoopReportHtml(const QJsonObject &report)
{
    const QString verdict = report["verdict"].toString();
    const QJsonObject asFound = report["as_found"].toObject();
    // The tolerance in mA over 16 mA as a percentage; for example, 0.016 mA gives 0.1.
    const double tolerancePercent = report["tolerance"].toObject()["ma"].toDouble() / 16.0 * 100.0;
    QString html = QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Loop check report</title>\n"
        "<style>\nbody{font-family:sans-serif;margin:2em;color:#000}\n"
        "table{border-collapse:collapse;margin:0.5em 0 1em}\nth,td{border:1px solid #999;padding:2px 8px;text-align:left}\n"
        ".points td{text-align:right}\ntr.fail td{background:#ffebee}\n"
        ".verdict{font-size:1.4em;font-weight:bold;padding:0.3em 0.6em;display:inline-block;border:2px solid}\n"
        ".verdict.pass{color:#1b5e20}\n.verdict.fail,.verdict.interrupted,.verdict.error{color:#b71c1c}\n"
        "@media print{body{margin:1cm}section{page-break-inside:avoid}}\n</style>\n</head>\n<body>\n");
    html += QStringLiteral("<h1>Loop check report</h1>\n<p>%1, %2, port %3</p>\n")
                .arg(Esc(report["tool"].toString()), Esc(report["time"].toString()), Esc(report["port"].toString()));
    html += QStringLiteral("<section id=\"identity\"><h2>Identity</h2>\n") + Properties(report["identity"].toObject())
          + QStringLiteral("</section>\n");
    html += QStringLiteral("<section id=\"configuration\"><h2>Configuration</h2>\n") + Properties(report["configuration"].toObject())
          + QStringLiteral("</section>\n");
    // The as-found section appears only when as_found holds a non-empty object.
    if (!asFound.isEmpty())
        html += QStringLiteral("<section id=\"as-found\"><h2>As found (%1): %2</h2>\n")
                    .arg(Esc(asFound["time"].toString()), Esc(asFound["verdict"].toString()))
              + Table(asFound["points"].toArray()) + QStringLiteral("</section>\n");
    if (report.contains("trim")) {
        const QJsonObject trim = report["trim"].toObject();
        html += QStringLiteral("<section id=\"trim\"><h2>DAC trim</h2><p>Command 45 with %1 mA measured at 4 mA; command 46 "
                               "with %2 mA measured at 20 mA.</p></section>\n")
                    .arg(Num(trim["measured_at_4ma"].toDouble(), 4), Num(trim["measured_at_20ma"].toDouble(), 4));
    }
    // Headed "Points" when the run had neither an as-found pass nor a trim, and "As left"
    // otherwise.
    html += QStringLiteral("<section id=\"points\"><h2>%1</h2>\n")
                .arg(asFound.isEmpty() && !report.contains("trim") ? QStringLiteral("Points") : QStringLiteral("As left"))
          + Table(report["points"].toArray()) + QStringLiteral("</section>\n");
    html += QStringLiteral("<section id=\"result\"><p>Tolerance: %1 (%2 mA)</p>\n<p class=\"verdict %3\">%4</p>\n")
                .arg(Esc(report["tolerance"].toObject()["text"].toString()), Num(report["tolerance"].toObject()["ma"].toDouble(), 4),
                     Esc(verdict), Esc(verdict.toUpper()));
    if (report.contains("stopped"))
        html += QStringLiteral("<p>Stopped: %1</p>\n").arg(Esc(report["stopped"].toString()));
    // A missing or false left_fixed_current_mode produces the warning.
    html += report["left_fixed_current_mode"].toBool()
                ? QStringLiteral("<p id=\"released\">Fixed-current mode was left (command 40 with 0), confirmed by the device.</p>\n")
                : QStringLiteral("<p id=\"released\"><strong>WARNING: fixed-current mode could not be left; the transmitter "
                                 "may still hold a fixed loop current.</strong></p>\n");
    // The main points are passed as the as-left series. With no as-found object, that series is
    // empty and only one line is drawn.
    html += QStringLiteral("</section>\n<section id=\"chart\"><h2>Error against set point</h2>\n")
          + Chart(report["points"].toArray(), asFound["points"].toArray(), tolerancePercent)
          + QStringLiteral("</section>\n</body>\n</html>\n");
    return html;
}

// As-found rows come first under the phase "as found", then the main points under the report's
// "phase" text. Fields are joined with commas without quoting, and a closing # line records the
// verdict.
QString LoopReportCsv(const QJsonObject &report)
{
    QString csv = QStringLiteral("phase,setpoint_ma,readback_ma,measured_ma,error_ma,error_percent_of_span,result\n");
    const auto rows = [&csv](const QJsonArray &points, const QString &phase) {
        for (const QJsonValue &item : points) {
            const QJsonObject p = item.toObject();
            csv += QStringLiteral("%1,%2,%3,%4,%5,%6,%7\n")
                       .arg(phase, Num(p["setpoint_ma"].toDouble(), 3), Num(p["readback_ma"].toDouble(), 3),
                            Num(p["measured_ma"].toDouble(), 4), Num(p["error_ma"].toDouble(), 4),
                            Num(p["error_percent_of_span"].toDouble(), 3), p["pass"].toBool() ? "pass" : "fail");
        }
    };
    rows(report["as_found"].toObject()["points"].toArray(), QStringLiteral("as found"));
    rows(report["points"].toArray(), report["phase"].toString());
    csv += QStringLiteral("# verdict %1; fixed-current mode left: %2\n")
               .arg(report["verdict"].toString(), report["left_fixed_current_mode"].toBool() ? "yes" : "NO");
    return csv;
}

} // namespace records
