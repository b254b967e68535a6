/*
 * Turns hart-tool's argument list into a CommandLine that holds the chosen StartOptions, text to
 * print (help or version), or an error to report. The checks run in a fixed order and the first
 * that applies decides the result, so --help wins over --version and both win over bad target or
 * loop options.
 */
#include "app/start_options.h"

#include "hart/version.h"

#include <QCommandLineParser>

namespace app {

CommandLine ReadCommandLine(const QStringList &arguments, const QString &traceVariable)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A HART master for the bench and for commissioning 4-20 mA field transmitters."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    // Target and loop options are declared by the shared helpers and read back by
    // ReadTargetOptions and ReadLoopOptions below.
    hart::AddTargetOptions(parser);
    hart::AddLoopOptions(parser);
    const QCommandLineOption untilReply(QStringLiteral("until-reply"),
                                        QStringLiteral("End each exchange once a whole reply is in, else after the "
                                                       "1000 ms wait."));
    parser.addOption(untilReply);
    const QCommandLineOption trace(QStringLiteral("trace"),
                                   QStringLiteral("Append a traffic log to FILE (- for standard error). "
                                                  "Default: the environment variable HART_TRACE."),
                                   QStringLiteral("FILE"));
    parser.addOption(trace);
    const QCommandLineOption allCommands(QStringLiteral("all-commands"),
                                         QStringLiteral("Show the page of every catalogue command (全部命令)."));
    parser.addOption(allCommands);

    CommandLine line;
    // Unknown options or a missing option value fail here, prefixed with the program name like
    // every other error.
    if (!parser.parse(arguments)) {
        line.action = CommandLine::Action::Fail;
        line.text = QStringLiteral("hart-tool: %1").arg(parser.errorText());
        return line;
    }
    if (parser.isSet(help)) {
        line.action = CommandLine::Action::Print;
        line.text = hart::HelpText(parser, QStringLiteral("hart-tool"));
        return line;
    }
    if (parser.isSet(version)) {
        line.action = CommandLine::Action::Print;
        line.text = QStringLiteral("hart-tool %1\n").arg(QLatin1String(hart::kVersion));
        return line;
    }
    // The tool takes no positional arguments; only the first extra one is named in the error.
    if (!parser.positionalArguments().isEmpty()) {
        line.action = CommandLine::Action::Fail;
        line.text = QStringLiteral("hart-tool: unexpected argument '%1'").arg(parser.positionalArguments().first());
        return line;
    }
    QString error;
    const auto target = hart::ReadTargetOptions(parser, error);
    if (!target) {
        line.action = CommandLine::Action::Fail;
        line.text = QStringLiteral("hart-tool: %1").arg(error);
        return line;
    }
    line.options.target = *target;
    const auto loop = hart::ReadLoopOptions(parser, error);
    if (!loop) {
        line.action = CommandLine::Action::Fail;
        line.text = QStringLiteral("hart-tool: %1").arg(error);
        return line;
    }
    line.options.loop = *loop;
    line.options.untilReply = parser.isSet(untilReply);
    line.options.allCommands = parser.isSet(allCommands);
    // --trace overrides the environment value; with neither, trace stays empty, meaning none.
    line.options.trace = parser.isSet(trace) ? parser.value(trace) : traceVariable;
    // An explicitly empty --trace (for example --trace=) fails instead of falling back, but only
    // when it was given; an empty HART_TRACE just means no log. The other options stay filled in
    // even on this failure.
    if (parser.isSet(trace) && line.options.trace.isEmpty()) {
        line.action = CommandLine::Action::Fail;
        line.text = QStringLiteral("hart-tool: --trace: no file named");
    }
    return line;
}

} // namespace app
