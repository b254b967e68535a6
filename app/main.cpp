// hart-tool: a HART master for the bench and for commissioning 4-20 mA field transmitters.
#include "app/form1.h"
#include "app/guard.h"
#include "app/start_options.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const app::CommandLine line = app::ReadCommandLine(arguments);
    if (line.action != app::CommandLine::Action::Run) {
        const bool failed = line.action == app::CommandLine::Action::Fail;
        std::fputs(line.text.toLocal8Bit().constData(), failed ? stderr : stdout);
        if (failed)
            std::fputc('\n', stderr);
        return failed ? 2 : 0;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hart-tool"));
    app::Guarded(nullptr, [&] {
        app::TForm1 form;
        form.setTarget(line.options.target.target, line.options.target.adoptIdentity);
        form.show();
        QApplication::exec();
    });
    return 0;
}
