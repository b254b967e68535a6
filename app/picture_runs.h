// Pictures kept as runs of one colour a row: how the window holds the pictures it paints from constants.
#pragma once

#include <QImage>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class QPainter;

namespace app {

// `length` pixels of colours[colour]; a row's runs add up to the picture's width, and the runs
// of one row never reach into the next.
struct ColourRun {
    std::uint16_t colour;
    std::uint16_t length;
};

// A picture as premultiplied ARGB colours and its runs, row by row.
struct PictureRuns {
    int width = 0;
    int height = 0;
    std::span<const QRgb> colours;
    std::span<const ColourRun> runs;
};

// A picture taken apart into its colours and runs (owning them), as the generator writes it.
struct EncodedPicture {
    int width = 0;
    int height = 0;
    std::vector<QRgb> colours;
    std::vector<ColourRun> runs;
    PictureRuns view() const { return {width, height, colours, runs}; }
};

// The picture's runs; nothing if it has more than 65536 colours or is wider than 65535 pixels.
std::optional<EncodedPicture> EncodeRuns(const QImage &picture);

// Writes row `row` of the picture into `pixels` (premultiplied ARGB, `width` of them) from the
// run at `next` on, and returns the run after the row's last. Runs that do not fit the row, or
// colours out of range, leave the rest of the row transparent.
std::size_t DecodeRow(const PictureRuns &picture, std::size_t next, std::span<QRgb> pixels);

// The whole picture (Format_ARGB32_Premultiplied).
QImage DecodeRuns(const PictureRuns &picture);

// A picture at its size and drawn at twice it, for screens that scale the window.
struct ScaledPicture {
    PictureRuns normal;
    PictureRuns doubled;
};

// Paints the picture from (0, 0) for a screen with `ratio` device pixels a pixel: at 1, a row at
// a time from its runs, holding no copy of it; else the picture drawn at twice the size, scaled
// to the screen's pixels (exactly at 2).
void PaintPicture(QPainter &painter, const ScaledPicture &picture, qreal ratio);

} // namespace app
