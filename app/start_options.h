// hart-tool's command line: what it may choose at start, and --help / --version.
#pragma once

#include "hart/links/bus_options.h"
#include "hart/protocol/target_options.h"

#include <QString>
#include <QStringList>

namespace app {

// Everything the command line chose.
struct StartOptions {
    hart::TargetChoice target;
    hart::LoopChoice loop;   // --arbitrate, --secondary-master, --preambles, --retries
    bool untilReply = false; // end an exchange once a whole reply is in
    QString trace; // traffic log file, "-" for standard error, empty for none
    bool allCommands = false; // show the all-commands page
};

using CommandLine = hart::ParsedCommandLine<StartOptions>;

// Reads the arguments (the program name first); `traceVariable` is HART_TRACE's value, which
// --trace overrides. Needs no application object, so --help works without a display.
CommandLine ReadCommandLine(const QStringList &arguments, const QString &traceVariable = {});

} // namespace app
