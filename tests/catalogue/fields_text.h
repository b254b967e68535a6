// Decoded reply fields as one line of text, for comparing a whole reply in one go.
#pragma once

#include "hart/catalogue/catalogue.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace testing {

// "name=value unit (meaning)" per field, joined by "; ".
inline QString FieldsText(const std::vector<hart::catalogue::Decoded> &fields)
{
    const auto q = [](const std::string &text) { return QString::fromStdString(text); };
    QStringList parts;
    for (const auto &f : fields) {
        QString part = q(f.name) + "=" + q(f.value);
        if (!f.unit.empty())
            part += " " + q(f.unit);
        if (!f.meaning.empty())
            part += " (" + q(f.meaning) + ")";
        parts << part;
    }
    return parts.join("; ");
}

} // namespace testing
