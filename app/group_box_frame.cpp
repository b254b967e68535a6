#include "app/group_box_frame.h"

#include "app/picture_runs.h"

#include "group_box_frame_data.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>

namespace app {

namespace {

constexpr QLatin1StringView kFramePath(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png");

// A value's bytes in memory order, each as two hex digits, low digit first: how QPixmap::load
// writes the numbers in its cache names.
template <typename T>
QString MemoryHex(T value)
{
    constexpr char kDigits[] = "0123456789abcdef";
    QString text;
    const auto *bytes = reinterpret_cast<const unsigned char *>(&value);
    for (std::size_t i = 0; i < sizeof value; ++i) {
        text += QLatin1Char(kDigits[bytes[i] & 0xf]);
        text += QLatin1Char(kDigits[bytes[i] >> 4]);
    }
    return text;
}

} // namespace

QString GroupBoxFrameCacheKey()
{
    const QFileInfo info(kFramePath);
    constexpr unsigned kPixmapType = 0; // QPlatformPixmap::PixmapType
    return QLatin1StringView("qt_pixmap") + info.absoluteFilePath()
        + MemoryHex(static_cast<unsigned>(info.lastModified().toSecsSinceEpoch()))
        + MemoryHex(static_cast<quint64>(info.size())) + MemoryHex(kPixmapType);
}

bool PrimeGroupBoxFrame(const QStyle &style)
{
    if (pictures::kGroupBoxFrame.width == 0 || style.name().compare(QLatin1StringView("fusion"), Qt::CaseInsensitive) != 0)
        return false;
    const QString key = GroupBoxFrameCacheKey();
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return true;
    // The picture, converted to a pixmap as QPixmap::load converts what it decodes.
    return QPixmapCache::insert(key, QPixmap::fromImage(DecodeRuns(pictures::kGroupBoxFrame)));
}

} // namespace app
