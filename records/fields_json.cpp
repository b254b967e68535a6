#include "records/fields_json.h"

#include "hart/protocol/format.h"

#include <QJsonValue>

#include <charconv>

namespace records {

namespace cat = hart::catalogue;

namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

} // namespace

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

} // namespace records
