/*
 * Paints the contact area's three pictures with QPainter at fixed coordinates: a modem with its
 * cable and two loop clips, a ring logo with a ramp and two lines of text, and a QR code of a
 * given text. None of the functions saves or restores the painter, so the pen, brush, font and
 * render hints each one sets are still set when it returns. The QR code comes from libqrencode
 * only when HART_HAVE_QRENCODE is defined. Otherwise, or when encoding returns nothing, the text
 * itself is printed in the square.
 */
#include "app/contact_pictures.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

#ifdef HART_HAVE_QRENCODE
#include <qrencode.h>
#endif

namespace app {

void DrawModem(QPainter &p, QSize size)
{
    // Only this white fill follows `size`; everything after it uses absolute coordinates laid out
    // for kModemSize (273×179), such as the clips reaching x 265 and y 150.
    p.fillRect(QRect(QPoint(), size), Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    // Modem body with a status lamp and the loop terminals.
    const QRectF body(40, 40, 150, 90);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(70, 110, 160));
    p.drawRoundedRect(body, 10, 10);
    p.setPen(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    font.setBold(true);
    p.setFont(font);
    p.drawText(body.adjusted(0, 0, 0, -20), Qt::AlignCenter, QStringLiteral("HART"));
    font.setPixelSize(11);
    font.setBold(false);
    p.setFont(font);
    p.drawText(body.adjusted(0, 40, 0, 0), Qt::AlignCenter, QStringLiteral("USB modem"));
    p.setBrush(QColor(80, 220, 80));
    p.setPen(Qt::NoPen);
    // The body spans x 40–190 and y 40–130, so a lamp centred at (175, 55) sits inside its
    // top-right corner.
    p.drawEllipse(QPointF(175, 55), 5, 5);
    // USB cable to the left, loop clips to the right.
    p.setPen(QPen(QColor(30, 30, 30), 4, Qt::SolidLine, Qt::RoundCap));
    QPainterPath cable(QPointF(40, 85));
    cable.cubicTo(15, 85, 25, 150, 5, 160);
    // The cable is an open curve, and a brush would fill the area between it and its chord; only
    // the stroke is wanted.
    p.setBrush(Qt::NoBrush);
    p.drawPath(cable);
    // Two leads, red starting at y 70 and black at y 100, each curve from the body's right edge (x
    // 190) to a 20×10 clip whose top is 40 pixels lower, e.g. y 140–150 for the black one.
    for (const auto &clip : {std::pair{QColor(200, 30, 30), 70.0}, std::pair{QColor(20, 20, 20), 100.0}}) {
        p.setPen(QPen(clip.first, 3, Qt::SolidLine, Qt::RoundCap));
        QPainterPath lead(QPointF(190, clip.second));
        lead.cubicTo(220, clip.second, 225, clip.second + 40, 250, clip.second + 45);
        p.drawPath(lead);
        p.setBrush(clip.first);
        p.drawRect(QRectF(245, clip.second + 40, 20, 10));
        // Reset so the next lead's open path is stroked only, not filled with this clip's colour.
        p.setBrush(Qt::NoBrush);
    }
}

void DrawLogo(QPainter &p, QSize size)
{
    p.setRenderHint(QPainter::Antialiasing);
    // A square inset 15 on each side, with the width used for both sides: at the logo's width of
    // 151 this is a 121-pixel circle from 15 to 136. That leaves room in the 213-pixel height for
    // the two text lines at 146 and 170.
    const QRectF ring(15, 15, size.width() - 30, size.width() - 30);
    p.setPen(QPen(QColor(200, 40, 40), 8));
    p.drawEllipse(ring);
    // A 4-20 mA loop drawn as a rising ramp inside the ring.
    p.setPen(QPen(QColor(60, 60, 60), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = ring.center();
    // The ramp runs flat 25 pixels below the centre, rises between x ±15 to 25 above it, then runs
    // flat again, all within the ring.
    p.drawPolyline(QPolygonF{{c.x() - 40, c.y() + 25}, {c.x() - 15, c.y() + 25},
                             {c.x() + 15, c.y() - 25}, {c.x() + 40, c.y() - 25}});
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(60, 60, 60));
    p.drawText(QRectF(0, ring.bottom() + 10, size.width(), 24), Qt::AlignCenter, QStringLiteral("EXAMPLE"));
    font.setPixelSize(12);
    font.setBold(false);
    p.setFont(font);
    p.drawText(QRectF(0, ring.bottom() + 34, size.width(), 20), Qt::AlignCenter, QStringLiteral("Instruments"));
}

void DrawQrCode(QPainter &p, QSize size, const QByteArray &text)
{
    const QRect rect(QPoint(), size);
    p.fillRect(rect, Qt::white);
#ifdef HART_HAVE_QRENCODE
    // Version 0 lets libqrencode choose the smallest symbol that holds the text, in 8-bit mode and
    // case-sensitive; a null result skips to the plain text below.
    if (QRcode *code = QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1)) {
        const int quiet = 4;
        const int modules = code->width + 2 * quiet;
        // The scale is the largest whole module size that fits the shorter side, at least 1, and
        // the offset centres the symbol by that side. For example, 21 modules plus two 4-module
        // quiet zones make 29, which in 150×151 gives scale 150/29 = 5 and offset (150 − 145)/2 =
        // 2.
        const int scale = std::max(1, std::min(size.width(), size.height()) / modules);
        const int offset = (std::min(size.width(), size.height()) - modules * scale) / 2;
        // Bit 0 of each data byte marks a dark module; the quiet zone is simply left as the white
        // fill.
        for (int y = 0; y < code->width; ++y)
            for (int x = 0; x < code->width; ++x)
                if (code->data[y * code->width + x] & 1)
                    p.fillRect(offset + (x + quiet) * scale, offset + (y + quiet) * scale, scale, scale, Qt::black);
        // Freed before the early return, so the text fallback never draws over a finished code.
        QRcode_free(code);
        return;
    }
#endif
    // The text in black in the application's font, as on a pixmap of its own.
    p.setPen(Qt::black);
    // A default QFont, so the fallback text uses the application's font rather than one set
    // earlier on this painter.
    p.setFont(QFont());
    p.drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, QString::fromUtf8(text));
}

} // namespace app
