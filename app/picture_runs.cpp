/*
 * Stores pictures as a palette of premultiplied ARGB colours plus runs of one colour within a row,
 * and turns them back into pixels. EncodeRuns builds the palette and the runs. DecodeRow fills a
 * single row and returns the index of the first run of the next row. DecodeRuns and PaintPicture
 * carry that index from row to row, so the runs are read strictly in order.
 */
#include "app/picture_runs.h"

#include <QPainter>

#include <algorithm>
#include <map>

namespace app {

std::optional<EncodedPicture> EncodeRuns(const QImage &picture)
{
    // Converting first makes every pixel one 32-bit premultiplied value, so equal colours compare
    // equal and each scan line can be read as QRgb words.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A run's length is 16 bits, and a run can span a whole row, so wider rows cannot be stored.
    if (image.width() > 0xffff)
        return std::nullopt;
    EncodedPicture encoded;
    encoded.width = image.width();
    encoded.height = image.height();
    std::map<QRgb, std::uint16_t> index;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width();) {
            int end = x + 1;
            while (end < image.width() && row[end] == row[x])
                ++end;
            auto [at, added] = index.emplace(row[x], std::uint16_t(encoded.colours.size()));
            if (added) {
                // Indices run from 0 to 65535, so once 65536 colours are stored a new colour's
                // index would not fit: for example, at size 65536 nothing is returned.
                if (encoded.colours.size() > 0xffff)
                    return std::nullopt;
                encoded.colours.push_back(row[x]);
            }
            // Runs never cross a row's end, because the inner scan stops at the width: for
            // example, the row A A B gives {0,2} then {1,1}.
            encoded.runs.push_back({at->second, std::uint16_t(end - x)});
            x = end;
        }
    }
    return encoded;
}

std::size_t DecodeRow(const PictureRuns &picture, std::size_t next, std::span<QRgb> pixels)
{
    std::size_t x = 0;
    while (x < pixels.size() && next < picture.runs.size()) {
        const ColourRun run = picture.runs[next];
        // A zero length would never advance the loop; a bad colour index or a run past the row's
        // end stops the row there, and the next row starts from that same run.
        if (run.length == 0 || run.colour >= picture.colours.size() || run.length > pixels.size() - x)
            break;
        std::fill_n(pixels.begin() + x, run.length, picture.colours[run.colour]);
        x += run.length;
        ++next;
    }
    std::fill(pixels.begin() + x, pixels.end(), QRgb(0));
    return next;
}

QImage DecodeRuns(const PictureRuns &picture)
{
    QImage image(picture.width, picture.height, QImage::Format_ARGB32_Premultiplied);
    std::size_t next = 0;
    for (int y = 0; y < picture.height; ++y)
        next = DecodeRow(picture, next,
                         std::span<QRgb>(reinterpret_cast<QRgb *>(image.scanLine(y)), std::size_t(picture.width)));
    return image;
}

void PaintPicture(QPainter &painter, const ScaledPicture &picture, qreal ratio)
{
    const PictureRuns &normal = picture.normal;
    if (qFuzzyCompare(ratio, 1.0) || picture.doubled.runs.empty()) {
        QImage row(normal.width, 1, QImage::Format_ARGB32_Premultiplied);
        const std::span<QRgb> pixels(reinterpret_cast<QRgb *>(row.bits()), std::size_t(normal.width));
        std::size_t next = 0;
        for (int y = 0; y < normal.height; ++y) {
            next = DecodeRow(normal, next, pixels);
            painter.drawImage(0, y, row);
        }
        return;
    }
    QImage doubled = DecodeRuns(picture.doubled);
    // Ratio 2 gives the doubled image the same logical size as the normal one; at other ratios the
    // smooth transform scales it to the target rectangle.
    doubled.setDevicePixelRatio(2);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, normal.width, normal.height), doubled);
    painter.restore();
}

} // namespace app
