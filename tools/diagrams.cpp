/*
 * Draws the three bit-layout pictures of the calculator page with QPainter on every paint event.
 * MakeDiagram picks a drawing function for the kind and wraps it in a Diagram widget, whose
 * paintEvent clears the widget to white, frames it and hands the painter to that function. Each
 * function lays out rows of equal cells with DrawRow, where Span fields colour cells and hang
 * bracketed names above or below, and then explains the colours with DrawLegend. DrawFitted
 * shrinks any text that would overflow its box, and all coordinates are fixed pixels sized for the
 * box each picture gets.
 */
#include "tools/diagrams.h"

#include <QPainter>

#include <span>

namespace tools {

namespace {

constexpr QColor Ink{32, 32, 32};
constexpr QColor Paper{255, 255, 255};
constexpr QColor Frame{128, 128, 128};
constexpr QColor Yellow{255, 236, 160};
constexpr QColor Blue{190, 215, 245};
constexpr QColor Green{200, 232, 190};
constexpr QColor Rose{245, 205, 205};
constexpr QColor Lilac{220, 205, 240};

// Cells [first, last] of a row (0 is the leftmost) that form one field, named beside the row
// with a bracket (an empty name: coloured only). A "\n" in the name breaks it into two lines.
struct Span {
    // first and last are inclusive cell indices into the row's cells.
    int first;
    int last;
    const char *name;
    QColor colour;
};

// A field of a byte drawn with bit 7 leftmost.
constexpr Span Bits(int high, int low, const char *name, QColor colour)
{
    // Example: Bits(6, 5, ...) covers cells 1 and 2, since bit 7 is cell 0.
    return {7 - high, 7 - low, name, colour};
}

// One line of a legend; a row without a name continues the row above it.
struct LegendRow {
    const char *name;
    QColor colour;
    const char *text;
};

enum class Side { Above, Below };

// Labels for the eight-cell bit rows, bit 7 in cell 0 as Bits expects.
constexpr const char *BitNumbers[] = {"7", "6", "5", "4", "3", "2", "1", "0"};

QString Utf8(const char *text) { return QString::fromUtf8(text); }

// Changes the painter's font in place; later text keeps this size and weight until the next call,
// and bold is reset to false unless asked for.
void SetPixelSize(QPainter &painter, int pixels, bool bold = false)
{
    QFont font = painter.font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    painter.setFont(font);
}

// Draws `text` in `rect`, one pixel size smaller at a time until it fits (not below 9 pixels).
void DrawFitted(QPainter &painter, const QRect &rect, int flags, const QString &text)
{
    const QFont saved = painter.font();
    QFont font = saved;
    // Starts at the current pixel size and stops at the first size that fits, so the smallest size
    // tried is 10. A font sized in points reports pixelSize -1, so then nothing shrinks; the
    // callers set pixel sizes first.
    for (int pixels = font.pixelSize(); pixels > 9; --pixels) {
        font.setPixelSize(pixels);
        painter.setFont(font);
        const QRect need = painter.boundingRect(rect, flags, text);
        if (need.width() <= rect.width() && need.height() <= rect.height())
            break;
    }
    painter.drawText(rect, flags, text);
    // Restores the caller's font so a shrunk size does not carry over to the next text.
    painter.setFont(saved);
}

// A row of equal cells holding `cells` texts, the spans coloured and named on `side` with a
// bracket each; returns the row's rectangle. `nameHeight` is the band the names get.
QRect DrawRow(QPainter &painter, const QRect &row, std::span<const char *const> cells,
              std::span<const Span> spans, Side side, int nameHeight)
{
    const int count = static_cast<int>(cells.size());
    // Integer division leaves any remainder empty at the right; for example 450 / 5 = 90 pixels
    // per byte cell and 448 / 8 = 56 per bit.
    const int width = row.width() / count;
    const auto cellRect = [&](int i) { return QRect(row.left() + i * width, row.top(), width, row.height()); };

    // Fills come first so the cell outlines and texts are drawn over them.
    for (const Span &span : spans)
        for (int i = span.first; i <= span.last; ++i)
            painter.fillRect(cellRect(i), span.colour);
    painter.setPen(QPen(Ink, 1));
    for (int i = 0; i < count; ++i) {
        painter.drawRect(cellRect(i));
        DrawFitted(painter, cellRect(i).adjusted(2, 1, -2, -1), Qt::AlignCenter, Utf8(cells[i]));
    }

    for (const Span &span : spans) {
        // An empty name gets no bracket, as for byte 0 of the long-address row.
        if (!*span.name)
            continue;
        const int left = cellRect(span.first).left() + 3;
        const int right = cellRect(span.last).right() - 3;
        // The bracket stands 3 pixels off the row with its bar 5 further out; a row at top 48 gets
        // edge 45 and bar 40, and a name above ends just over the bar.
        const int edge = side == Side::Above ? row.top() - 3 : row.bottom() + 3;
        const int bar = side == Side::Above ? edge - 5 : edge + 5;
        painter.drawPolyline(QPolygon{{left, edge}, {left, bar}, {right, bar}, {right, edge}});
        const QRect name = side == Side::Above
                               ? QRect(left - 2, bar - 1 - nameHeight, right - left + 4, nameHeight)
                               : QRect(left - 2, bar + 1, right - left + 4, nameHeight);
        DrawFitted(painter, name, Qt::AlignHCenter | (side == Side::Above ? Qt::AlignBottom : Qt::AlignTop),
                   Utf8(span.name));
    }
    // The row rectangle is returned unchanged so that callers can attach connector lines to it.
    return row;
}

// A legend from `top`: a swatch and a name in the first `nameWidth` pixels, the text after it.
void DrawLegend(QPainter &painter, QPoint top, int width, int nameWidth, int rowHeight,
                std::span<const LegendRow> rows)
{
    int y = top.y();
    for (const LegendRow &row : rows) {
        // A null name draws no swatch or name, so its text reads as a further line of the entry
        // above.
        if (row.name) {
            // The 9-pixel swatch is centred vertically; with a row height of 17 it starts 4 pixels
            // down.
            const QRect swatch(top.x(), y + (rowHeight - 9) / 2, 9, 9);
            painter.fillRect(swatch, row.colour);
            painter.setPen(Ink);
            painter.drawRect(swatch);
            DrawFitted(painter, QRect(top.x() + 14, y, nameWidth - 14, rowHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, Utf8(row.name));
        }
        DrawFitted(painter, QRect(top.x() + nameWidth, y, width - nameWidth, rowHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, Utf8(row.text));
        y += rowHeight;
    }
}

void DrawTitle(QPainter &painter, const QRect &rect, const char *title, int pixels)
{
    SetPixelSize(painter, pixels, true);
    DrawFitted(painter, rect, Qt::AlignCenter, Utf8(title));
}

void DrawLongAddress(QPainter &painter, const QRect &area)
{
    DrawTitle(painter, {0, 2, area.width(), 18}, "Long frame address (5 bytes)", 13);
    SetPixelSize(painter, 12);

    constexpr const char *bytes[] = {"Byte 0", "Byte 1", "Byte 2", "Byte 3", "Byte 4"};
    constexpr Span byteSpans[] = {
        {0, 0, "", Yellow}, // opened up below
        {1, 1, "Device type", Blue},
        {2, 4, "Unique device identifier", Green},
    };
    // With the row at 48 and a 16-pixel name band, the names sit above bar 40, clear of the title
    // band that ends at 20.
    const QRect frame = DrawRow(painter, {35, 48, 450, 26}, bytes, byteSpans, Side::Above, 16);

    // Byte 0 opened up into its bits.
    constexpr const char *bits[] = {"Bit 7", "Bit 6", "Bit 5", "Bit 4", "Bit 3", "Bit 2", "Bit 1", "Bit 0"};
    constexpr Span bitSpans[] = {
        Bits(7, 7, "Master\naddress", Rose),
        Bits(6, 6, "Burst\nmode", Lilac),
        Bits(5, 0, "Manufacturer ID (6 least significant bits)", Yellow),
    };
    // This row is 448 wide from x 36, giving each bit a 56-pixel cell directly under the byte row.
    const QRect byte0 = DrawRow(painter, {36, 108, 448, 26}, bits, bitSpans, Side::Below, 30);
    painter.setPen(QPen(Frame, 1, Qt::DashLine));
    // Byte 0 is the first fifth of the 450-wide row, so its right edge is 35 + 90 = 125; the two
    // dashed lines fan out from it to the full bit row.
    const int byte0Right = frame.left() + frame.width() / 5;
    painter.drawLine(frame.left(), frame.bottom() + 1, byte0.left(), byte0.top());
    painter.drawLine(byte0Right, frame.bottom() + 1, byte0.right(), byte0.top());

    constexpr LegendRow legend[] = {
        {"Bit 7", Rose, "Master address: 0 = secondary master, 1 = primary master"},
        {"Bit 6", Lilac, "1 = field device in burst mode"},
        {"Bits 5-0", Yellow, "The 6 least significant bits of the manufacturer ID"},
        {"Byte 1", Blue, "Device type"},
        {"Bytes 2-4", Green, "Unique device identifier"},
    };
    SetPixelSize(painter, 12);
    DrawLegend(painter, {14, 180}, area.width() - 24, 86, 17, legend);
}

void DrawDelimiter(QPainter &painter, const QRect &area)
{
    DrawTitle(painter, {0, 2, area.width(), 18}, "定界符字节", 13);
    // The title left the font bold at 13 pixels, so the cells and names are reset to 12 pixels,
    // not bold.
    SetPixelSize(painter, 12);
    constexpr Span fields[] = {
        Bits(7, 7, "地址\n类型", Rose),
        Bits(6, 5, "扩展字节数", Lilac),
        Bits(4, 3, "物理层类型", Blue),
        Bits(2, 0, "帧类型", Green),
    };
    // The returned rectangle is not needed here because nothing connects to this row.
    DrawRow(painter, {17, 58, 320, 22}, BitNumbers, fields, Side::Above, 30);

    constexpr LegendRow legend[] = {
        {"地址类型", Rose, "0 短帧1字节(轮询)"},
        {nullptr, Rose, "1 长帧5字节(唯一)"},
        {"扩展字节数", Lilac, "00"},
        {"物理层类型", Blue, "00 异步(FSK)    01 同步"},
        {"帧类型", Green, "001 突发模式"},
        {nullptr, Green, "010 主→从 请求(STX)"},
        {nullptr, Green, "110 从→主 应答(ACK)"},
    };
    DrawLegend(painter, {17, 86}, area.width() - 24, 92, 16, legend);
}

void DrawShortAddress(QPainter &painter, const QRect &area)
{
    SetPixelSize(painter, 12);
    constexpr Span fields[] = {
        Bits(7, 7, "主机\n地址", Rose),
        Bits(6, 6, "突发\n模式", Lilac),
        Bits(5, 0, "从机轮询地址", Green),
    };
    DrawRow(painter, {17, 44, 320, 22}, BitNumbers, fields, Side::Above, 30);

    constexpr LegendRow legend[] = {
        {"位7", Rose, "主机地址: 0 第二主机, 1 第一主机"},
        {"位6", Lilac, "1 从机处于突发模式, 0 正常模式"},
        {"位5-0", Green, "从机的轮询地址"},
    };
    DrawLegend(painter, {17, 76}, area.width() - 24, 66, 18, legend);

    painter.setPen(Ink);
    // Drawn last, in a 30-pixel band 44 pixels above the bottom edge, below the legend.
    DrawTitle(painter, {0, area.height() - 44, area.width(), 30}, "短帧地址字节的含义", 15);
}

// A picture drawn on every paint from its drawing function; it costs nothing until shown.
class Diagram : public QWidget
{
public:
    using Draw = void (*)(QPainter &painter, const QRect &area);

    // Holds only a plain function pointer, so each picture has no state of its own between paints.
    Diagram(Draw draw, QWidget *parent)
        : QWidget(parent)
        , draw_(draw)
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Paper, then a one-pixel grey frame, then the picture, so the drawing always starts from
        // a blank widget.
        painter.fillRect(rect(), Paper);
        painter.setPen(Frame);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.setPen(Ink);
        // Passes the widget's own rect, which the drawing functions use for centring titles and
        // sizing legends.
        draw_(painter, rect());
    }

private:
    Draw draw_;
};

} // namespace

QWidget *MakeDiagram(QWidget *parent, const char *name, DiagramKind kind, Box box)
{
    // Preset so that a value outside the three enumerators still draws the long-address picture.
    Diagram::Draw draw = DrawLongAddress;
    switch (kind) {
    case DiagramKind::LongAddress:
        draw = DrawLongAddress;
        break;
    case DiagramKind::Delimiter:
        draw = DrawDelimiter;
        break;
    case DiagramKind::ShortAddress:
        draw = DrawShortAddress;
        break;
    }
    auto *diagram = new Diagram(draw, parent);
    diagram->setObjectName(QString::fromLatin1(name));
    // Fixed geometry; the drawing functions assume these box sizes and do not scale.
    diagram->setGeometry(box.x, box.y, box.w, box.h);
    return diagram;
}

} // namespace tools
