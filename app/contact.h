// The contact area on the first page: product picture, logo, QR code and two link labels.
#pragma once

#include <QLabel>
#include <QString>

#include <functional>

namespace app {

struct Registry;

inline constexpr char kWebAddress[] = "https://www.example.org ";
inline constexpr char kProductPage[] = "https://www.example.org/hart-modem";

// A label that reports clicks (for the two link labels).
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();
protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
private:
    bool m_pressed = false; // the left button went down on the label
};

// Hands an address to the desktop's default handler; the result is ignored.
// Tests replace it to see what would be opened.
using AddressOpener = std::function<void(const QString &address)>;
AddressOpener SetAddressOpener(AddressOpener opener);
void OpenAddress(const QString &address);

// Builds Image6, Label46, Image5, Label44, Label45, Label43 and Image4 on `page`.
void BuildContactArea(QWidget *page, Registry &registry);

} // namespace app
