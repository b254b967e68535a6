// Takes the README's picture: the window against the simulator, command 35 refused with response
// code 9, the tooltip of the response code row shown. Run on an X display (Xvfb) by run.sh.
#include "app/form1.h"
#include "app/reply_grid.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: explained-row-shot OUT.png (HART_COM3 names the simulator's link)\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    app::TForm1 form;
    form.show();
    form.find<QPushButton>("Button1")->click(); // COM3
    if (!form.link().Active()) {
        std::fprintf(stderr, "the port did not open\n");
        return 1;
    }
    form.find<QTabWidget>("PageControl1")->setCurrentWidget(form.control("TabSheet7"));
    form.find<QLineEdit>("Edit22")->setText("300"); // lower range value above the sensor's limit
    form.find<QPushButton>("Button20")->click();

    auto *grid = form.find<app::ReplyGrid>("AdvStringGrid24");
    QTableWidgetItem *code = grid->item(8, 1);
    if (code->text() != "09") {
        std::fprintf(stderr, "response code row shows \"%s\"\n", qPrintable(code->text()));
        return 1;
    }
    const QRect cell = grid->visualItemRect(code);
    const QPoint at = grid->viewport()->mapToGlobal(cell.center());
    QTimer::singleShot(300, [&] { QToolTip::showText(at, code->toolTip(), grid->viewport(), cell, 60000); });
    QTimer::singleShot(1200, [&] {
        // The grid's group and the tooltip to its right.
        const QPoint origin = grid->mapToGlobal(QPoint(0, 0));
        const QRect area(origin.x() - 4, origin.y() + 22 * 4, 630, 22 * 9);
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        application.exit(shot.save(out) ? 0 : 1);
    });
    return application.exec();
}
