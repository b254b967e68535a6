// hart-tool: a HART master for the bench and for commissioning 4-20 mA field transmitters.
#include "app/form1.h"
#include "app/guard.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hart-tool"));
    app::Guarded(nullptr, [] {
        app::TForm1 form;
        form.show();
        QApplication::exec();
    });
    return 0;
}
