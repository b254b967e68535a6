/*
 * Builds comparison rows from two snapshots and renders them as a text table or as JSON. Compare
 * walks A's fields, looks each one up by key in B, then adds the fields of B that A lacks. Dynamic
 * fields are skipped unless `all` is set, and a stable partition moves identity rows ahead without
 * reordering either group. Differences counts the changed rows, and both renderers report that
 * count.
 */
#include "records/compare.h"

#include <QJsonArray>

#include <algorithm>

namespace records {

namespace {

QString Q(const std::string &text) { return QString::fromStdString(text); }

// The value text with its unit after a space, such as "20.5 kPa", or the text alone when the unit
// is empty.
std::string Shown(const SnapshotField &field)
{
    return field.unit.empty() ? field.Text() : field.Text() + " " + field.unit;
}

// How commands 9 and 48 (process values and status only) were answered is dynamic too.
bool Dynamic(const SnapshotField &field)
{
    return field.dynamic || (field.name == "response" && (field.command == 9 || field.command == 48));
}

} // namespace

std::vector<CompareRow> Compare(const Snapshot &a, const Snapshot &b, bool all)
{
    std::vector<CompareRow> rows;
    // Key, label and identity come from whichever side has the field. A missing side shows as an
    // empty string and always counts as changed; when both sides are present, the raw value and
    // unit are compared rather than the shown text.
    const auto add = [&](const SnapshotField *x, const SnapshotField *y) {
        const SnapshotField &any = x ? *x : *y;
        if (!all && Dynamic(any))
            return;
        CompareRow row{any.key, any.label, x ? Shown(*x) : std::string(), y ? Shown(*y) : std::string(), any.identity};
        row.changed = !x || !y || x->value != y->value || x->unit != y->unit;
        rows.push_back(std::move(row));
    };
    for (const SnapshotField &field : a.fields)
        add(&field, b.Find(field.key));
    for (const SnapshotField &field : b.fields)
        if (!a.Find(field.key))
            add(nullptr, &field);
    std::stable_partition(rows.begin(), rows.end(), [](const CompareRow &row) { return row.identity; });
    return rows;
}

int Differences(const std::vector<CompareRow> &rows)
{
    return int(std::count_if(rows.begin(), rows.end(), [](const CompareRow &row) { return row.changed; }));
}

void PrintComparison(const std::vector<CompareRow> &rows, std::ostream &out)
{
    // The starting widths fit the headers: 5 for "field" and 1 for "A" and "B".
    std::size_t key = 5, a = 1, b = 1;
    for (const CompareRow &row : rows) {
        key = std::max(key, row.key.size());
        a = std::max(a, row.a.size());
        b = std::max(b, row.b.size());
    }
    const auto pad = [](const std::string &text, std::size_t width) {
        return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
    };
    // Each heading prints at most once, before the first row of its kind. This relies on identity
    // rows coming first, as Compare orders them.
    bool identity = false, configuration = false;
    for (const CompareRow &row : rows) {
        if (row.identity && !identity) {
            out << "Identity:\n  " << pad("field", key) << "  " << pad("A", a) << "  " << pad("B", b) << "\n";
            identity = true;
        }
        if (!row.identity && !configuration) {
            out << "Configuration:\n  " << pad("field", key) << "  " << pad("A", a) << "  " << pad("B", b) << "\n";
            configuration = true;
        }
        out << "  " << pad(row.key, key) << "  " << pad(row.a, a) << "  " << pad(row.b, b) << "  "
            << (row.changed ? "changed" : "same") << "\n";
    }
    // A count of 0 gives the agreement sentence, 1 gives "1 difference." and 3 gives "3
    // differences.".
    const int n = Differences(rows);
    out << (n == 0 ? std::string("The configurations agree.")
                   : std::to_string(n) + (n == 1 ? " difference." : " differences."))
        << "\n";
}

QJsonObject ComparisonJson(const std::vector<CompareRow> &rows)
{
    QJsonArray items;
    for (const CompareRow &row : rows)
        items.append(QJsonObject{{"field", Q(row.key)},
                                 {"label", Q(row.label)},
                                 {"a", Q(row.a)},
                                 {"b", Q(row.b)},
                                 {"identity", row.identity},
                                 {"changed", row.changed}});
    return QJsonObject{{"differences", Differences(rows)}, {"fields", items}};
}

} // namespace records
