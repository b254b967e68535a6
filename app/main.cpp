// hart-tool: a HART master for the bench and for commissioning 4-20 mA field transmitters.
#include "app/all_commands_page.h"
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
    const app::CommandLine line = app::ReadCommandLine(arguments, qEnvironmentVariable("HART_TRACE"));
    // Any action but Run prints the command line's text and ends before a window exists: on Fail
    // to stderr with a newline and exit code 2, otherwise to stdout with code 0.
    if (line.action != app::CommandLine::Action::Run) {
        const bool failed = line.action == app::CommandLine::Action::Fail;
        std::fputs(line.text.toLocal8Bit().constData(), failed ? stderr : stdout);
        if (failed)
            std::fputc('\n', stderr);
        return failed ? 2 : 0;
    }

    hart::TraceFile trace;
    // The traffic log is opened before QApplication is made, so a log that cannot be opened ends
    // the run with code 2 and shows no window.
    if (!line.options.trace.isEmpty()) {
        if (const auto failure = trace.Open(line.options.trace.toStdString(), "hart-tool")) {
            std::fprintf(stderr, "hart-tool: cannot open traffic log %s: %s\n",
                         line.options.trace.toLocal8Bit().constData(), failure->c_str());
            return 2;
        }
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hart-tool"));
    // With a null parent, an exception escaping the window's setup or event loop is shown in an
    // error box owned by no window, and main still returns 0.
    app::Guarded(nullptr, [&] {
        // The window appears at once; its controls follow in the next frame.
        app::TForm1 form(nullptr, nullptr, app::TForm1::Build::AfterFirstFrame);
        if (trace.IsOpen())
            form.setTrace(&trace);
        form.setLoop(line.options.loop, line.options.untilReply);
        // The target and the all-commands page need the controls, which Build::AfterFirstFrame
        // puts off, so these steps wait in whenBuilt until the build runs.
        form.whenBuilt([&] {
            form.setTarget(line.options.target.target, line.options.target.adoptIdentity);
            if (line.options.allCommands)
                form.allCommands().setShown(true);
        });
        form.show();
        // The form lives on this lambda's stack, so the event loop has to run here; exec returns
        // once the loop is quit.
        QApplication::exec();
    });
    return 0;
}
