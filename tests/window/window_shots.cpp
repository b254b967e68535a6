// Screenshots of every page of the real window on a real display (for example Xvfb), for
// checking by eye that captions, buttons and default texts read whole:
//   xvfb-run -s "-screen 0 1400x900x24" build/tests/window/window-shots /tmp/shots
#include "app/form1.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    app::TForm1 form;
    form.show();
    auto *pages = form.find<QTabWidget>(QStringLiteral("PageControl1"));
    int page = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Grab the page shown by the previous tick, then show the next one.
        if (page > 0) {
            const QPixmap shot = form.screen()->grabWindow(form.winId());
            const QString path = QStringLiteral("%1/page%2.png").arg(folder).arg(page);
            shot.save(path);
            std::printf("%s\n", qPrintable(path));
        }
        if (page == pages->count()) {
            application.quit();
            return;
        }
        pages->setCurrentIndex(page++);
    });
    timer.start(400);
    return application.exec();
}
