#include "app/window_fonts.h"

#include <QFont>
#include <QStringList>

namespace app {

void InstallFontSubstitutions()
{
    // Where SimSun is missing, a narrow Latin face keeps Latin texts near SimSun's half-width
    // advance so that they fit their boxes ("COM3", default texts); Chinese comes from the CJK
    // face behind it.
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               {QStringLiteral("SimSun"), QStringLiteral("Liberation Sans Narrow"),
                                QStringLiteral("WenQuanYi Micro Hei"),
                                QStringLiteral("Noto Sans CJK SC")});
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")});
}

} // namespace app
