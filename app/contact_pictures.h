// The contact area's three pictures, drawn: the modem, the logo and the web address's QR code.
#pragma once

#include <QByteArray>
#include <QSize>

class QPainter;

namespace app {

inline constexpr QSize kModemSize{273, 179};
inline constexpr QSize kLogoSize{151, 213};
inline constexpr QSize kQrCodeSize{150, 151};

// Each draws its picture at the size given, from (0, 0). The modem and the QR code paint every
// pixel (white behind them); the logo paints only its ring, ramp and texts.
void DrawModem(QPainter &painter, QSize size);
void DrawLogo(QPainter &painter, QSize size);
// The text as a QR code (level M), or where the program was built without libqrencode the text
// itself, in black.
void DrawQrCode(QPainter &painter, QSize size, const QByteArray &text);

} // namespace app
