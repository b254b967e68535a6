// hart-cli's command line: the exchanges to run, where, and how to print them.
#pragma once

#include "hart/protocol/target_options.h"
#include "pages/layout.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace cli {

// One command to run, with the fields laid over the window's default inputs.
struct Step {
    const pages::Group *group = nullptr;
    std::vector<std::pair<std::string, std::string>> fields; // control name, text
};

// hart-cli monitor: the steps run round after round until stopped.
struct Watch {
    bool on = false;
    std::chrono::milliseconds interval{1000}; // from the end of one round to the start of the next
    long long count = 0;                      // rounds; 0: no limit
    std::chrono::milliseconds span{0};        // --for; 0: no limit
    bool csv = false;
};

// Everything one run does.
struct Plan {
    QString port = QStringLiteral("COM3");
    hart::TargetChoice target;
    std::chrono::milliseconds wait{1000};
    bool untilReply = false;
    bool json = false;
    QString trace;
    bool scan = false;
    int scanFrom = 0, scanTo = 15;
    std::vector<Step> steps;
    Watch monitor;
};

using CommandLine = hart::ParsedCommandLine<Plan>;

// Reads the arguments (program name first); `traceVariable` is HART_TRACE's value. Every field
// value is checked with its entry rule here, so a bad one stops the run before anything is sent.
CommandLine ReadCommandLine(const QStringList &arguments, const QString &traceVariable = {});

// The list of commands with their field names and default texts, for --help.
QString CommandsHelp();

} // namespace cli
