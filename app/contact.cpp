#include "app/contact.h"

#include "app/page_builder.h"

#include "contact_pictures_data.h"

#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace app {

namespace {

AddressOpener &Opener()
{
    static AddressOpener opener;
    return opener;
}

// A picture of the contact area, painted from the runs of colour drawn when the program was
// built (contact_pictures.cpp draws them, picture_runs.h keeps them, at the window's size and at
// twice it for scaled screens): showing it draws no lines or text, and on an unscaled screen the
// window holds no copy of its pixels.
class Picture final : public QWidget {
public:
    Picture(QWidget *page, const char *name, QPoint at, const ScaledPicture &picture)
        : QWidget(page), m_picture(picture)
    {
        static const bool factory = [] {
            QAccessible::installFactory(AccessiblePicture);
            return true;
        }();
        (void)factory;
        setObjectName(QLatin1String(name));
        setGeometry(QRect(at, QSize(picture.normal.width, picture.normal.height)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        PaintPicture(painter, m_picture, devicePixelRatio());
    }

private:
    // To assistive technology a picture, as a label showing a pixmap is.
    static QAccessibleInterface *AccessiblePicture(const QString &, QObject *object)
    {
        if (auto *picture = dynamic_cast<Picture *>(object))
            return new QAccessibleWidget(picture, QAccessible::Graphic);
        return nullptr;
    }

    ScaledPicture m_picture;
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
    registry.add(new Picture(page, "Image6", {968, 18}, pictures::kModem));
    registry.add(Link(page, QStringLiteral("第三代Hart调试解调器详细资料"), "Label46", {1000, 206}));
    registry.add(new Picture(page, "Image5", {1017, 229}, pictures::kLogo));
    registry.add(Text(page, new QLabel(QStringLiteral("+1 555 0100 ")), "Label44", {975, 449}));
    registry.add(Link(page, web, "Label45", {1078, 447}));
    registry.add(Text(page, new QLabel(QStringLiteral("地址：示例市示例路 1 号")), "Label43", {975, 473}));
    registry.add(new Picture(page, "Image4", {1020, 496}, pictures::kQrCode));
}

} // namespace app
