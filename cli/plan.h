// hart-cli's command line: the exchanges to run, where, and how to print them.
#pragma once

#include "hart/links/bus_options.h"
#include "hart/protocol/target_options.h"
#include "pages/layout.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cli {

// One command to run, with the fields laid over the window's default inputs.
struct Step {
    const pages::Group *group = nullptr;
    std::vector<std::pair<std::string, std::string>> fields; // control name, text
};

// Everything one run does.
struct Plan {
    QString port = QStringLiteral("COM3");
    hart::TargetChoice target;
    hart::LoopChoice loop; // arbitration, master role, preambles, retries
    std::chrono::milliseconds wait{1000};
    bool untilReply = false;
    bool json = false;
    QString trace;
    bool scan = false;
    int scanFrom = 0, scanTo = 15;
    bool listen = false;                                   // hear the line, send nothing
    std::optional<std::chrono::milliseconds> listenFor;    // listen: how long (else until Ctrl-C)
    std::vector<Step> steps;
};

using CommandLine = hart::ParsedCommandLine<Plan>;

// Reads the arguments (program name first); `traceVariable` is HART_TRACE's value. Every field
// value is checked with its entry rule here, so a bad one stops the run before anything is sent.
CommandLine ReadCommandLine(const QStringList &arguments, const QString &traceVariable = {});

// The list of commands with their field names and default texts, for --help.
QString CommandsHelp();

} // namespace cli
