// The main window as a user meets it: start-up state, the port controls and their error boxes.
#include "fakes.h"

#include "app/contact.h"
#include "app/contact_pictures.h"
#include "app/form1.h"
#include "app/group_box_frame.h"
#include "app/guard.h"
#include "app/picture_runs.h"
#include "app/reply_grid.h"
#include "app/up_down.h"
#include "hart/links/serial_link.h"

#include "error_boxes.h"

#include "contact_pictures_data.h"

#include "pty.h"

#include <QtTest>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QScrollBar>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <stdlib.h>
#include <unistd.h>

using app::TForm1;

namespace {

using testing::Pty;

using testing::ErrorBoxes;

void SetPort(int n, const QString &device)
{
    // Sets the environment variable HART_COM<n> to the device path, so n = 8 gives HART_COM8. The
    // tests use it to point port item COMn at a device of their own, as openAndClose does with
    // COM8 and a pseudo-terminal.
    qputenv(QStringLiteral("HART_COM%1").arg(n).toLatin1().constData(), device.toLocal8Bit());
}

// Whether the window had its controls when it was first painted; with `swallow`, the window
// never sees a paint event (a window that is never on screen).
class FirstPaint : public QObject {
public:
    // Installs itself as an event filter on the form at once, so it must be made before show() if
    // it is to see the first paint.
    explicit FirstPaint(TForm1 &form, bool swallow = false) : m_form(form), m_swallow(swallow)
    {
        form.installEventFilter(this);
    }
    // True once any paint event has reached the filter, swallowed or not.
    bool painted = false;
    // The form's isBuilt() as it stood at that first paint; it stays false if no paint ever
    // arrives.
    bool builtWhenPainted = false;

    // Only paint events on the watched form are looked at; every other event passes on untouched
    // because the filter returns false.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != &m_form || event->type() != QEvent::Paint)
            return false;
        // Records only the first paint, so a later repaint after the controls appear cannot
        // overwrite the answer.
        if (!painted) {
            painted = true;
            builtWhenPainted = m_form.isBuilt();
        }
        // Returning true stops the paint event, so the window never draws.
        return m_swallow;
    }

private:
    TForm1 &m_form;
    bool m_swallow;
};

} // namespace

// QTest runs these private slots one after another in the order declared. Each *_data slot
// supplies the rows for the slot of the same name that follows it.
class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void startUp();
    void portListWhenOpened();
    void controlsAfterTheFirstFrame();
    void controlsWithoutAFrame();
    void groupBoxFramePrimed();
    void pictureRuns_data();
    void pictureRuns();
    void brokenPictureRuns();
    void contactPicturesAsDrawn();
    void contactPicturesOnScaledScreens();
    void errorWhileBuildingLater();
    void pages();
    void openAndClose();
    void openFailures_data();
    void openFailures();
    void closedPortButtonsDoNothing();
    void linkLabels();
    void preambleArrows();
};

// Checks a freshly made window before the user touches it: title, place, font, port box, lamp,
// buttons, labels, edits and an inactive link.
void TestWindow::startUp()
{
    TForm1 form;
    QCOMPARE(form.windowTitle(), QString(" QorvaneHart 调试软件 V2.3"));
    QCOMPARE(form.pos(), QPoint(235, 173));
    QCOMPARE(form.size(), QSize(1255, 747));
    QCOMPARE(form.font().family(), QString("宋体"));
    QCOMPARE(form.font().pixelSize(), 13);

    // find<T> looks a control up by object name and type.
    auto *combo = form.find<QComboBox>("ComboBox1");
    QCOMPARE(combo->count(), 8);
    QCOMPARE(combo->itemText(0), QString("COM1"));
    QCOMPARE(combo->itemText(7), QString("COM8"));
    // COM3 is item 2, so the box starts on the third of its eight ports.
    QCOMPARE(combo->currentText(), QString("COM3"));
    QVERIFY(combo->isEditable());
    QVERIFY(combo->isEnabled());
    QCOMPARE(form.find<app::Lamp>("Shape1")->color(), QColor(0, 255, 0));
    QCOMPARE(form.find<QPushButton>("Button1")->text(), QString("打开"));
    QVERIFY(form.find<QPushButton>("Button1")->isEnabled());
    QCOMPARE(form.find<QPushButton>("Button2")->text(), QString("关闭"));
    QVERIFY(!form.find<QPushButton>("Button2")->isEnabled());
    QCOMPARE(form.find<QGroupBox>("GroupBox1")->title(), QString("串口设置"));
    QCOMPARE(form.find<QGroupBox>("GroupBox1")->geometry(), QRect(8, 8, 225, 49));
    QCOMPARE(form.find<QLabel>("Label2")->text(), QString("发送校验码"));
    QCOMPARE(form.find<QLabel>("Label3")->text(), QString("返回字节长度"));
    QCOMPARE(form.find<QLabel>("Label4")->text(), QString("操作请注意长帧地址是否正确！  设备是否上电！ "));
    QCOMPARE(form.find<QLineEdit>("Edit1")->geometry(), QRect(328, 9, 121, 21));
    QCOMPARE(form.find<QLineEdit>("Edit2")->geometry(), QRect(328, 37, 121, 21));
    QCOMPARE(form.find<QLineEdit>("Edit3")->geometry(), QRect(480, 9, 361, 21));
    for (const char *edit : {"Edit1", "Edit2", "Edit3"})
        QVERIFY(form.find<QLineEdit>(edit)->text().isEmpty());
    // Making the window must not open any port.
    QVERIFY(!form.link().Active());

    // Every grid starts empty; label cells use the grid label font.
    form.buildAllPages();
    // Pages are otherwise built lazily (see pages), so buildAllPages must come first or grids on
    // unopened pages would be missed.
    const auto grids = form.findChildren<app::ReplyGrid *>();
    QVERIFY(grids.size() >= 1);
    for (const app::ReplyGrid *grid : grids) {
        QCOMPARE(grid->columnCount(), 2);
        for (int row = 0; row < grid->rowCount(); ++row) {
            QVERIFY(grid->cell(0, row).isEmpty());
            QVERIFY(grid->cell(1, row).isEmpty());
            QCOMPARE(grid->rowHeight(row), 22);
        }
        // Only the top-left item's font is checked, standing for the label cells.
        QCOMPARE(grid->item(0, 0)->font(), app::ReplyGrid::labelFont());
    }
    QCOMPARE(form.find<app::ReplyGrid>("AdvStringGrid1")->columnWidth(1), 60);
}

// The port box is editable as before, but its drop-down list is built the first time it is
// opened, not with the window; opened, it lists the eight ports and picks one.
void TestWindow::portListWhenOpened()
{
    // The window is shown and exposed first, so the check below is on a window that is really on
    // screen.
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *combo = form.find<QComboBox>("ComboBox1");
    QVERIFY(combo->lineEdit());
    QVERIFY(combo->completer());
    // No item view is a child of the box yet; this is what shows the list is still unbuilt.
    QVERIFY(combo->findChildren<QAbstractItemView *>().isEmpty());

    combo->showPopup();
    QAbstractItemView *list = combo->view();
    QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), 2000);
    QCOMPARE(list->model()->rowCount(), 8);
    // Eight rows fit in the popup, so no scroll bar is needed.
    QCOMPARE(list->verticalScrollBar()->isVisible(), false);
    // Row 2 is COM3. One Down moves to row 3, and Return picks it, giving COM4.
    QCOMPARE(list->currentIndex().row(), 2);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!list->isVisible(), 2000);
    QCOMPARE(combo->currentText(), QString("COM4"));
    QCOMPARE(combo->lineEdit()->text(), QString("COM4"));
}

// hart-tool's start: the empty window's first frame, then its controls just as a window built
// with them shows them.
void TestWindow::controlsAfterTheFirstFrame()
{
    // Reference picture taken from a window built the usual way, all at once; it is destroyed
    // before the deferred window is made.
    QImage expected;
    {
        TForm1 whole;
        whole.show();
        QVERIFY(QTest::qWaitForWindowExposed(&whole));
        expected = whole.grab().toImage();
    }

    // AfterFirstFrame defers building the controls until after the empty window has been drawn
    // once.
    TForm1 form(nullptr, nullptr, TForm1::Build::AfterFirstFrame);
    QVERIFY(!form.isBuilt());
    int steps = 0;
    // The callback runs once building has finished, so Button1 must already exist inside it; steps
    // counts the calls.
    form.whenBuilt([&] {
        QVERIFY(form.find<QPushButton>("Button1"));
        ++steps;
    });
    // Installed before show() so that the very first paint is seen.
    FirstPaint first(form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_VERIFY_WITH_TIMEOUT(form.isBuilt(), 5000);
    QVERIFY(first.painted);
    // The first frame was painted while the window still had no controls.
    QVERIFY(!first.builtWhenPainted);
    QCOMPARE(steps, 1);
    form.whenBuilt([&] { ++steps; }); // once built, at once
    QCOMPARE(steps, 2);

    for (const char *name : {"GroupBox1", "ComboBox1", "Shape1", "Button1", "Button2", "Label2", "Edit1",
                             "Label3", "Edit2", "Edit3", "Label4", "PageControl1", "TabSheet1", "Button3",
                             "AdvStringGrid1", "Image4"})
    {
        const QWidget *control = form.control(name);
        QVERIFY2(control && control->isVisible(), name);
    }
    // TabSheet3 is the second page, and page 0 is current, so it stays hidden.
    QVERIFY(!form.control("TabSheet3")->isVisible());
    // Focus lands on the page control's focus proxy, as it would in a window built in one go.
    QCOMPARE(form.focusWidget(), form.control("PageControl1")->focusProxy());
    QCOMPARE(form.find<QTabWidget>("PageControl1")->geometry(), QRect(0, 63, 1255, 684));
    // QTRY is needed because the repaint with the new controls arrives through the event loop some
    // time after building.
    QTRY_COMPARE_WITH_TIMEOUT(form.grab().toImage(), expected, 5000);
}

// A window never painted (started minimised, say) still gets its controls, and so does one
// whose controls are looked up before it is shown.
// The group box frame picture the window puts in the pixmap cache before its first paint is the
// one the Fusion style decodes itself, under the name the style looks it up by, and the style
// draws with it: the group boxes look the same, pixel for pixel, and no picture is decoded.
void TestWindow::groupBoxFramePrimed()
{
    // The frame picture and its cache key belong to the Fusion style, so any other style skips the
    // test.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QSKIP("the frame picture is the Fusion style's");
    // Renders a lone group box onto a white 160×90 image, so the result depends only on the
    // style's frame drawing.
    const auto paint = [] {
        QGroupBox box(QStringLiteral("GroupBox1"));
        box.resize(160, 90);
        QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        box.render(&image);
        return image;
    };
    // With the cache emptied, the style must decode its frame picture itself while painting and
    // store it.
    QPixmapCache::clear();
    const QImage decoded = paint();
    QPixmap theirs;
    // Finding it under app::GroupBoxFrameCacheKey() proves the key matches the name the style
    // itself uses.
    QVERIFY2(QPixmapCache::find(app::GroupBoxFrameCacheKey(), &theirs),
             "the style keeps its frame picture under another name");

    QPixmapCache::clear();
    // Primes the picture into an empty cache without painting anything.
    QVERIFY(app::PrimeGroupBoxFrame(*QApplication::style()));
    QPixmap ours;
    QVERIFY(QPixmapCache::find(app::GroupBoxFrameCacheKey(), &ours));
    QCOMPARE(ours.toImage(), theirs.toImage());
    // A group box painted after priming is pixel for pixel the one painted when the style decoded
    // the picture itself.
    QCOMPARE(paint(), decoded);
    QPixmap used;
    QVERIFY(QPixmapCache::find(app::GroupBoxFrameCacheKey(), &used));
    // The same cacheKey shows that painting used the primed pixmap rather than putting a new one
    // in its place.
    QCOMPARE(used.cacheKey(), ours.cacheKey());

    // Building the window puts it there.
    QPixmapCache::clear();
    // Only constructing the window, with no show or paint, is enough to put the picture in the
    // cache.
    TForm1 form;
    QVERIFY(QPixmapCache::find(app::GroupBoxFrameCacheKey(), &used));
}

void TestWindow::pictureRuns_data()
{
    // Each row is one picture that must survive encoding into runs and decoding back.
    QTest::addColumn<QImage>("picture");
    const auto image = [](int width, int height, const std::function<void(QPainter &)> &draw) {
        QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
        return picture;
    };
    // A single half-transparent pixel is the smallest picture that can be encoded.
    QTest::newRow("one pixel") << image(1, 1, [](QPainter &p) { p.fillRect(0, 0, 1, 1, QColor(1, 2, 3, 4)); });
    QTest::newRow("transparent") << image(7, 3, [](QPainter &) {});
    QTest::newRow("antialiased over transparent") << image(40, 30, [](QPainter &p) {
        p.setPen(QPen(Qt::red, 3));
        p.drawEllipse(QRectF(3.5, 2.5, 30, 24));
    });
    QTest::newRow("every pixel its own colour") << [] {
        // Each of the 300 columns gets its own colour: red is x & 0xff and green is x >> 8, so x =
        // 44 and x = 300 would differ in green. Blue is the row number, so every pixel differs
        // from its neighbour and no run is longer than one.
        QImage picture(300, 2, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 300; ++x)
                picture.setPixel(x, y, qRgb(x & 0xff, x >> 8, y));
        return picture;
    }();
    // Row 0 stays transparent and row 1 is all blue. Rows 2 and 3 are green on their left half and
    // transparent on the right, so a run can end mid-row.
    QTest::newRow("rows of one colour") << image(600, 4, [](QPainter &p) {
        p.fillRect(0, 1, 600, 1, Qt::blue);
        p.fillRect(0, 2, 300, 2, Qt::green);
    });
}

// A picture taken apart into runs of one colour comes back pixel for pixel.
void TestWindow::pictureRuns()
{
    // EncodeRuns must succeed, which the boolean test of its result checks, before its view() is
    // decoded and compared.
    QFETCH(QImage, picture);
    const auto encoded = app::EncodeRuns(picture);
    QVERIFY(encoded);
    QCOMPARE(app::DecodeRuns(encoded->view()), picture);
}

// Runs that overrun a row or name a missing colour leave the rest transparent and go no further.
void TestWindow::brokenPictureRuns()
{
    // A palette of one colour, so index 0 is red and index 1 names a colour that does not exist.
    const QRgb colours[] = {qRgb(255, 0, 0)};
    // Runs are {colour index, length}. Two pixels fit in the four-pixel row, then five more would
    // pass its end.
    const app::ColourRun overrun[] = {{0, 2}, {0, 5}, {0, 1}};
    // The second run asks for palette entry 1, which is missing.
    const app::ColourRun missing[] = {{0, 1}, {1, 3}};
    // A zero-length first run stops decoding before any pixel is written.
    const app::ColourRun empty[] = {{0, 0}, {0, 4}};
    // The row is pre-filled with 1s, so the checks can tell pixels that were cleared to 0 from
    // pixels left untouched.
    QRgb row[4] = {1, 1, 1, 1};
    // The return value is the number of runs decoded before the bad one: here only the first.
    QCOMPARE(app::DecodeRow({4, 1, colours, overrun}, 0, row), std::size_t(1));
    QCOMPARE(std::vector<QRgb>(row, row + 4), (std::vector<QRgb>{colours[0], colours[0], 0, 0}));
    QCOMPARE(app::DecodeRow({4, 1, colours, missing}, 0, row), std::size_t(1));
    QCOMPARE(std::vector<QRgb>(row, row + 4), (std::vector<QRgb>{colours[0], 0, 0, 0}));
    // The run after the empty one is never reached, even though it would fit the row.
    QCOMPARE(app::DecodeRow({4, 1, colours, empty}, 0, row), std::size_t(0));
    QCOMPARE(std::vector<QRgb>(row, row + 4), (std::vector<QRgb>(4, 0)));
    // No runs at all also decodes nothing.
    QCOMPARE(app::DecodeRow({4, 1, colours, {}}, 0, row), std::size_t(0));
}

// The contact area's pictures, which the window paints from runs kept when it was built, are the
// pictures as drawn, pixel for pixel (the same fonts here as where it was built).
void TestWindow::contactPicturesAsDrawn()
{
    // The same table of name, size and drawing function is checked against each of the three
    // picture controls.
    TForm1 form;
    // Trimmed the same way as the address the window's QR code is drawn from, so the reference
    // drawing matches it.
    const QByteArray address = QByteArray(app::kWebAddress).trimmed();
    const struct {
        const char *name;
        QSize size;
        std::function<void(QPainter &)> draw;
    } pictures[] = {
        {"Image6", app::kModemSize, [](QPainter &p) { app::DrawModem(p, app::kModemSize); }},
        {"Image5", app::kLogoSize, [](QPainter &p) { app::DrawLogo(p, app::kLogoSize); }},
        {"Image4", app::kQrCodeSize, [&](QPainter &p) { app::DrawQrCode(p, app::kQrCodeSize, address); }},
    };
    for (const auto &picture : pictures) {
        QWidget *widget = form.control(QLatin1String(picture.name));
        QVERIFY(widget);
        QCOMPARE(widget->size(), picture.size);
        // Reference made by calling the drawing function straight onto a transparent image.
        QImage drawn(picture.size, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            picture.draw(painter);
        }
        QImage painted(picture.size, QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        // Passing only DrawChildren leaves out the window background, so the image holds just what
        // the control paints.
        widget->render(&painted, {}, {}, QWidget::DrawChildren);
        // Exact equality: any resampling or font difference between build time and now would fail
        // here.
        QVERIFY2(painted == drawn, picture.name);
    }
}

// On a screen that scales the window by 2 the pictures are the drawings at twice the size, pixel
// for pixel; at 1.5 they are those scaled down, not the window-sized pictures blown up.
void TestWindow::contactPicturesOnScaledScreens()
{
    // Here the pictures are painted with PaintPicture from the stored scaled pictures, with no
    // window involved.
    const QByteArray address = QByteArray(app::kWebAddress).trimmed();
    const struct {
        const char *name;
        const app::ScaledPicture &picture;
        QSize size;
        std::function<void(QPainter &)> draw;
    } pictures[] = {
        {"Image6", app::pictures::kModem, app::kModemSize, [](QPainter &p) { app::DrawModem(p, app::kModemSize); }},
        {"Image5", app::pictures::kLogo, app::kLogoSize, [](QPainter &p) { app::DrawLogo(p, app::kLogoSize); }},
        {"Image4", app::pictures::kQrCode, app::kQrCodeSize,
         [&](QPainter &p) { app::DrawQrCode(p, app::kQrCodeSize, address); }},
    };
    // Makes an image of size × ratio device pixels carrying that device pixel ratio, so painting
    // stays in logical units. A 150×151 size at 1.5 becomes 225×227 pixels after toSize() rounds.
    const auto canvas = [](QSize size, qreal ratio) {
        QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        return image;
    };
    for (const auto &picture : pictures) {
        // The reference is the drawing itself made at twice the resolution.
        QImage drawn = canvas(picture.size, 2);
        {
            QPainter painter(&drawn);
            picture.draw(painter);
        }
        QImage painted = canvas(picture.size, 2);
        {
            QPainter painter(&painted);
            // At ratio 2 the stored picture must match the doubled drawing exactly.
            app::PaintPicture(painter, picture.picture, 2);
        }
        QVERIFY2(painted == drawn, picture.name);

        QImage oneAndAHalf = canvas(picture.size, 1.5);
        {
            QPainter painter(&oneAndAHalf);
            app::PaintPicture(painter, picture.picture, 1.5);
        }
        QImage blownUp = canvas(picture.size, 1.5);
        {
            QPainter painter(&blownUp);
            // Smooth scaling gives the best blow-up of the 1× picture, so a match below would mean
            // ratio 1.5 only upscales.
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            app::PaintPicture(painter, picture.picture, 1);
        }
        // Differing shows that at 1.5 a larger picture is scaled down rather than the 1× picture
        // scaled up.
        QVERIFY2(oneAndAHalf != blownUp, picture.name);
    }
}

void TestWindow::controlsWithoutAFrame()
{
    // Every paint event is swallowed, so this window never draws a frame.
    TForm1 hidden(nullptr, nullptr, TForm1::Build::AfterFirstFrame);
    FirstPaint first(hidden, true);
    hidden.show();
    // Building must still happen although no paint ever reaches the window.
    QTRY_VERIFY_WITH_TIMEOUT(hidden.isBuilt(), 5000);
    // Either no paint arrived or it came before the controls, never after them.
    QVERIFY(!first.builtWhenPainted);
    QVERIFY(hidden.control("Button1")->isVisible());
    QVERIFY(hidden.control("AdvStringGrid1")->isVisible());

    TForm1 looked(nullptr, nullptr, TForm1::Build::AfterFirstFrame);
    QVERIFY(!looked.isBuilt());
    // Looking a control up forces the deferred build at once, before any show.
    QVERIFY(looked.find<QPushButton>("Button3"));
    QVERIFY(looked.isBuilt());
    looked.setTarget({}, false);
    looked.show();
    QVERIFY(QTest::qWaitForWindowExposed(&looked));
    QVERIFY(looked.control("Button3")->isVisible());
}

// Controls built from the event loop: an error on the way ends in the error box, as one while
// the window is made in main() does, never in an exception through Qt's event loop.
void TestWindow::errorWhileBuildingLater()
{
    // Collects the messages of error boxes for this test instead of showing them.
    ErrorBoxes errors;
    TForm1 form(nullptr, nullptr, TForm1::Build::AfterFirstFrame);
    // The callback runs as the last step of the deferred build, so the throw happens inside the
    // event loop.
    form.whenBuilt([] { throw std::runtime_error("no such port"); });
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(form.isBuilt(), 5000);
    // The box shows the exception's what() text, and exactly one box appears.
    QTRY_COMPARE_WITH_TIMEOUT(errors.messages, QStringList{"no such port"}, 5000);
}

void TestWindow::pages()
{
    // Checks the page control's place, page order, captions, lazy page building and behaviour on
    // resize.
    TForm1 form;
    auto *tabs = form.find<QTabWidget>("PageControl1");
    QCOMPARE(tabs->tabPosition(), QTabWidget::South);
    QCOMPARE(tabs->geometry(), QRect(0, 63, 1255, 684));
    // The pages are in this order, not in the numeric order of their names. The last two share one
    // caption.
    const QStringList names{"TabSheet1", "TabSheet3", "TabSheet4", "TabSheet7", "TabSheet9", "TabSheet8", "TabSheet11"};
    const QStringList captions{"0 1 2 3 6", "11 12 13 14 15", "16 17 18 19", "34 35 40 41 42 43",
                               "44 45 46 47 49", "工具", "工具"};
    QCOMPARE(tabs->count(), names.size());
    for (int i = 0; i < tabs->count(); ++i) {
        QCOMPARE(tabs->widget(i)->objectName(), names[i]);
        QCOMPARE(tabs->tabText(i), captions[i]);
    }
    QCOMPARE(tabs->currentIndex(), 0);

    // A page's widgets come with its first showing, and are then on screen.
    form.show();
    // Before page 1 is first shown it has no child widgets at all.
    QVERIFY(tabs->widget(1)->findChildren<QWidget *>().isEmpty());
    tabs->setCurrentIndex(1);
    // Lets the tab change be handled, which builds the page's widgets.
    QCoreApplication::processEvents();
    auto *group = tabs->widget(1)->findChild<QGroupBox *>("GroupBox7");
    QVERIFY(group);
    QVERIFY(group->isVisible());
    QVERIFY(tabs->widget(1)->findChild<QPushButton *>("Button6")->isVisible());
    // Looking a control up by name builds the page it sits on.
    QVERIFY(form.find<QPushButton>("Button37"));
    // Button37 now exists but its page is not current, so it is not visible.
    QVERIFY(!form.find<QPushButton>("Button37")->isVisible());
    // Page 4, TabSheet9, is Button37's page.
    tabs->setCurrentIndex(4);
    QCoreApplication::processEvents();
    QVERIFY(form.find<QPushButton>("Button37")->isVisible());
    // The page control keeps its height and its place at the bottom edge.
    form.show();
    form.resize(1400, 900);
    QCoreApplication::processEvents();
    // After resizing to 1400×900, the page control keeps its 684 height, so its top is 900 - 684 =
    // 216, and it takes the full 1400 width.
    QCOMPARE(tabs->geometry(), QRect(0, 900 - 684, 1400, 684));
}

void TestWindow::openAndClose()
{
    // A pseudo-terminal gives a real terminal device that the serial port can open.
    Pty pty;
    QVERIFY(!pty.path.isEmpty());
    // Points COM8 at it, and item 7 below is COM8.
    SetPort(8, pty.path);
    ErrorBoxes errors;
    TForm1 form;
    form.find<QComboBox>("ComboBox1")->setCurrentIndex(7);
    QTest::mouseClick(form.find<QPushButton>("Button1"), Qt::LeftButton);
    // On failure, the collected error messages are printed joined one per line.
    QVERIFY2(errors.messages.isEmpty(), qPrintable(errors.messages.join('\n')));
    QVERIFY(form.link().Active());
    // No link was passed in, so the window's link is a SerialLink whose QSerialPort can be
    // inspected.
    auto &port = static_cast<hart::SerialLink &>(form.link()).port();
    // portName() drops the /dev/ prefix, so it is put back before comparing.
    QCOMPARE("/dev/" + port.portName(), pty.path);
    // 1200 baud, odd parity, 8 data bits, one stop bit and no flow control.
    QCOMPARE(port.baudRate(), 1200);
    QCOMPARE(port.parity(), QSerialPort::OddParity);
    QCOMPARE(port.dataBits(), QSerialPort::Data8);
    QCOMPARE(port.stopBits(), QSerialPort::OneStop);
    QCOMPARE(port.flowControl(), QSerialPort::NoFlowControl);
    // The lamp turns red while a port is open, and the port box and Open button are disabled.
    QCOMPARE(form.find<app::Lamp>("Shape1")->color(), QColor(255, 0, 0));
    QVERIFY(!form.find<QComboBox>("ComboBox1")->isEnabled());
    QVERIFY(!form.find<QPushButton>("Button1")->isEnabled());
    QVERIFY(form.find<QPushButton>("Button2")->isEnabled());

    // Closing restores every control to its start-up state without any error box.
    QTest::mouseClick(form.find<QPushButton>("Button2"), Qt::LeftButton);
    QVERIFY(!form.link().Active());
    QCOMPARE(form.find<app::Lamp>("Shape1")->color(), QColor(0, 255, 0));
    QVERIFY(form.find<QComboBox>("ComboBox1")->isEnabled());
    QVERIFY(form.find<QPushButton>("Button1")->isEnabled());
    QVERIFY(!form.find<QPushButton>("Button2")->isEnabled());
    QVERIFY(errors.messages.isEmpty());
}

void TestWindow::openFailures_data()
{
    QTest::addColumn<QString>("device");    // HART_COM3, or "" for no variable at all
    QTest::addColumn<QString>("typed");     // text typed into ComboBox1 ("" keeps COM3)
    QTest::addColumn<QString>("message");
    // Each message names the port as COMn, taken from the box, not the device path.
    QTest::addRow("missing device") << "/nonexistent/hart-modem" << "" << "Specified device not found (COM3).";
    QTest::addRow("not a terminal") << "/dev/null" << ""
                                    << "Can't open specified device COM3 (Error 25, Inappropriate ioctl for device)";
    QTest::addRow("a directory") << "/tmp" << "" << "Can't open specified device COM3 (Error 21, Is a directory)";
    // Text matching no item is reported as COM0.
    QTest::addRow("no item selected") << "" << "COM 3" << "Specified device not found (COM0).";
}

void TestWindow::openFailures()
{
    QFETCH(QString, device);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    SetPort(3, device);
    // Removed so that no leftover HART_COM0 can lead the COM0 case to a real device.
    qunsetenv("HART_COM0");
    ErrorBoxes errors;
    TForm1 form;
    // An empty typed value keeps the default COM3.
    if (!typed.isEmpty())
        form.find<QComboBox>("ComboBox1")->setEditText(typed);
    QTest::mouseClick(form.find<QPushButton>("Button1"), Qt::LeftButton);
    // Exactly one error box, carrying the expected text.
    QCOMPARE(errors.messages, QStringList{message});
    // A failed open leaves the window as if Open had never been clicked.
    QVERIFY(!form.link().Active());
    QCOMPARE(form.find<app::Lamp>("Shape1")->color(), QColor(0, 255, 0));
    QVERIFY(form.find<QComboBox>("ComboBox1")->isEnabled());
    QVERIFY(form.find<QPushButton>("Button1")->isEnabled());
    QVERIFY(!form.find<QPushButton>("Button2")->isEnabled());
}

void TestWindow::closedPortButtonsDoNothing()
{
    // A fake link marked inactive stands in for a closed port.
    auto link = std::make_unique<testing::FakeLink>();
    // The raw pointer is kept before ownership moves into the form, so the fake can be inspected
    // afterwards.
    testing::FakeLink *fake = link.get();
    fake->active = false;
    TForm1 form(std::move(link));
    // The runner's wait is set to zero milliseconds.
    form.runner().setWait(std::chrono::milliseconds(0));
    // Every page is built so that every command button exists to be clicked.
    form.buildAllPages();
    const auto buttons = form.findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        // Every command button: those on a group box or on a grid.
        const bool command = button->parent()->inherits("QGroupBox") || button->parent()->inherits("QTableWidget");
        // Open and Close are the port's own buttons, not commands, so they are skipped.
        if (!command || button->objectName() == "Button1" || button->objectName() == "Button2")
            continue;
        button->click();
    }
    // No click reached the closed link, and the reply edits stayed empty.
    QVERIFY(fake->events.empty());
    QVERIFY(form.find<QLineEdit>("Edit1")->text().isEmpty());
    QVERIFY(form.find<QLineEdit>("Edit2")->text().isEmpty());
}

void TestWindow::linkLabels()
{
    QStringList opened;
    // Replaces the address opener with one that records addresses. The previous opener is kept for
    // restoring at the end.
    const auto previous = app::SetAddressOpener([&](const QString &address) { opened << address; });
    TForm1 form;
    auto *site = form.find<QLabel>("Label45");
    auto *product = form.find<QLabel>("Label46");
    // The site label's text ends in a space, and the recorded address below is that text as it
    // stands, space included.
    QVERIFY(site->text().endsWith(' '));
    QCOMPARE(product->text(), QString("第三代Hart调试解调器详细资料"));
    QCOMPARE(site->palette().color(QPalette::WindowText), QColor(Qt::red));
    QVERIFY(site->font().underline());
    QTest::mouseClick(site, Qt::LeftButton);
    QTest::mouseClick(product, Qt::LeftButton);
    // The site label opens its own text, and the product label opens kProductPage, in click order.
    QCOMPARE(opened, (QStringList{site->text(), QString::fromUtf8(app::kProductPage)}));
    for (const char *name : {"Image6", "Image5", "Image4", "Label43", "Label44"})
        QVERIFY2(form.control(name), name);
    // The QR code control sits at its fixed place and size.
    QCOMPARE(form.control("Image4")->geometry(), QRect(1020, 496, 150, 151));
    // Restores the opener so later tests see the one they had before.
    app::SetAddressOpener(previous);
}

void TestWindow::preambleArrows()
{
    // Edit28 starts at 5, and UpDown1's arrows keep it between 5 and 20.
    TForm1 form;
    auto *edit = form.find<QLineEdit>("Edit28");
    auto *arrows = form.find<app::UpDown>("UpDown1");
    QVERIFY(edit && arrows);
    QCOMPARE(edit->text(), QString("5"));
    auto *up = arrows->findChild<QToolButton *>("up");
    auto *down = arrows->findChild<QToolButton *>("down");
    down->click();
    QCOMPARE(edit->text(), QString("5")); // no wrap below the minimum
    // Twenty clicks from 5 would reach 25 without the upper limit.
    for (int i = 0; i < 20; ++i)
        up->click();
    QCOMPARE(edit->text(), QString("20")); // nor past the maximum
    down->click();
    QCOMPARE(edit->text(), QString("19"));
    // A typed number outside the range stays as typed until the arrows bring it back.
    edit->setText("300");
    up->click();
    QCOMPARE(edit->text(), QString("20"));
    edit->setText("2");
    down->click();
    QCOMPARE(edit->text(), QString("5"));
}

// QTEST_MAIN makes the application and runs the slots. The moc include is needed because Q_OBJECT
// is declared in this .cpp.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
