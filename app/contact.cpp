#include "app/contact.h"

#include "app/page_builder.h"

#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#ifdef HART_HAVE_QRENCODE
#include <qrencode.h>
#endif

namespace app {

namespace {

AddressOpener &Opener()
{
    static AddressOpener opener;
    return opener;
}

void DrawModem(QPainter &p, QSize size, const QByteArray &)
{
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
    p.drawEllipse(QPointF(175, 55), 5, 5);
    // USB cable to the left, loop clips to the right.
    p.setPen(QPen(QColor(30, 30, 30), 4, Qt::SolidLine, Qt::RoundCap));
    QPainterPath cable(QPointF(40, 85));
    cable.cubicTo(15, 85, 25, 150, 5, 160);
    p.setBrush(Qt::NoBrush);
    p.drawPath(cable);
    for (const auto &clip : {std::pair{QColor(200, 30, 30), 70.0}, std::pair{QColor(20, 20, 20), 100.0}}) {
        p.setPen(QPen(clip.first, 3, Qt::SolidLine, Qt::RoundCap));
        QPainterPath lead(QPointF(190, clip.second));
        lead.cubicTo(220, clip.second, 225, clip.second + 40, 250, clip.second + 45);
        p.drawPath(lead);
        p.setBrush(clip.first);
        p.drawRect(QRectF(245, clip.second + 40, 20, 10));
        p.setBrush(Qt::NoBrush);
    }
}

void DrawLogo(QPainter &p, QSize size, const QByteArray &)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ring(15, 15, size.width() - 30, size.width() - 30);
    p.setPen(QPen(QColor(200, 40, 40), 8));
    p.drawEllipse(ring);
    // A 4-20 mA loop drawn as a rising ramp inside the ring.
    p.setPen(QPen(QColor(60, 60, 60), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = ring.center();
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
    if (QRcode *code = QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1)) {
        const int quiet = 4;
        const int modules = code->width + 2 * quiet;
        const int scale = std::max(1, std::min(size.width(), size.height()) / modules);
        const int offset = (std::min(size.width(), size.height()) - modules * scale) / 2;
        for (int y = 0; y < code->width; ++y)
            for (int x = 0; x < code->width; ++x)
                if (code->data[y * code->width + x] & 1)
                    p.fillRect(offset + (x + quiet) * scale, offset + (y + quiet) * scale, scale, scale, Qt::black);
        QRcode_free(code);
        return;
    }
#endif
    // The text in black in the application's font, as on a pixmap of its own.
    p.setPen(Qt::black);
    p.setFont(QFont());
    p.drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, QString::fromUtf8(text));
}

// A picture of the contact area, drawn straight onto the window each time it is painted: the
// window holds no pixmap for it, not even while painting, and building the page draws nothing.
class Picture final : public QWidget {
public:
    using Draw = void (*)(QPainter &painter, QSize size, const QByteArray &text);
    Picture(QWidget *page, const char *name, QRect rect, Draw draw, QByteArray text = {})
        : QWidget(page), m_draw(draw), m_text(std::move(text))
    {
        static const bool factory = [] {
            QAccessible::installFactory(AccessiblePicture);
            return true;
        }();
        (void)factory;
        setObjectName(QLatin1String(name));
        setGeometry(rect);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_draw(painter, size(), m_text);
    }

private:
    // To assistive technology a picture, as a label showing a pixmap is.
    static QAccessibleInterface *AccessiblePicture(const QString &, QObject *object)
    {
        if (auto *picture = dynamic_cast<Picture *>(object))
            return new QAccessibleWidget(picture, QAccessible::Graphic);
        return nullptr;
    }

    Draw m_draw;
    QByteArray m_text;
};

QLabel *Text(QWidget *page, QLabel *label, const char *name, QPoint at)
{
    label->setParent(page);
    label->setObjectName(QLatin1String(name));
    label->adjustSize();
    label->move(at);
    return label;
}

LinkLabel *Link(QWidget *page, const QString &text, const char *name, QPoint at)
{
    auto *label = new LinkLabel(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(palette);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    label->setCursor(Qt::PointingHandCursor);
    Text(page, label, name, at);
    return label;
}

} // namespace

void LinkLabel::mousePressEvent(QMouseEvent *event)
{
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // Like a button: a press dragged off the label before the release opens nothing.
    const bool inside = rect().contains(event->position().toPoint());
    if (std::exchange(m_pressed, false) && inside)
        emit clicked();
}

AddressOpener SetAddressOpener(AddressOpener opener)
{
    return std::exchange(Opener(), std::move(opener));
}

void OpenAddress(const QString &address)
{
    if (Opener()) {
        Opener()(address);
        return;
    }
    // Like a shell, the desktop handler gets the address without surrounding blanks.
    QDesktopServices::openUrl(QUrl::fromUserInput(address));
}

void BuildContactArea(QWidget *page, Registry &registry)
{
    const QString web = QString::fromUtf8(kWebAddress);
    registry.add(new Picture(page, "Image6", {968, 18, 273, 179}, DrawModem));
    registry.add(Link(page, QStringLiteral("第三代Hart调试解调器详细资料"), "Label46", {1000, 206}));
    registry.add(new Picture(page, "Image5", {1017, 229, 151, 213}, DrawLogo));
    registry.add(Text(page, new QLabel(QStringLiteral("+1 555 0100 ")), "Label44", {975, 449}));
    registry.add(Link(page, web, "Label45", {1078, 447}));
    registry.add(Text(page, new QLabel(QStringLiteral("地址：示例市示例路 1 号")), "Label43", {975, 473}));
    registry.add(new Picture(page, "Image4", {1020, 496, 150, 151}, DrawQrCode, web.trimmed().toUtf8()));
}

} // namespace app
