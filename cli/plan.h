// hart-cli's command line: the exchanges to run, where, and how to print them.
#pragma once

#include "hart/catalogue/catalogue.h"
#include "hart/links/bus_options.h"
#include "hart/protocol/target_options.h"
#include "pages/layout.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cli {

// One command to run: a command of the window's pages with the fields laid over the window's
// default inputs, or a command of the catalogue with its fields by name, or raw data bytes.
struct Step {
    const pages::Group *group = nullptr;
    std::vector<std::pair<std::string, std::string>> fields; // window: control name, text;
                                                             // catalogue: field name, text
    int number = -1;                                         // catalogue and raw (group null)
    bool raw = false;
    std::vector<hart::Byte> data;                            // raw: the data bytes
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
    hart::LoopChoice loop; // arbitration, master role, preambles, retries
    std::chrono::milliseconds wait{1000};
    bool untilReply = false;
    bool json = false;
    QString trace;
    bool scan = false;
    int scanFrom = 0, scanTo = 15;
    bool listen = false;                                   // hear the line, send nothing
    std::optional<std::chrono::milliseconds> listenFor;    // listen: how long (else until Ctrl-C)
    bool burstOff = false;                                 // turn bursting off, read it back
    std::vector<Step> steps;
    std::optional<int> revision;                             // --revision
    std::shared_ptr<const hart::catalogue::UserCatalogue> user; // --commands and the user's folder
    Watch monitor;
};

using CommandLine = hart::ParsedCommandLine<Plan>;

// Reads the arguments (program name first); `traceVariable` is HART_TRACE's value. Every field
// value is checked with its entry rule here, so a bad one stops the run before anything is sent.
// The user's description files (hart/catalogue/description_file.h) are read here too; a file
// that cannot be taken stops the run.
CommandLine ReadCommandLine(const QStringList &arguments, const QString &traceVariable = {});

// The list of commands with their field names and default texts, for --help: the window's
// commands, then the rest of the catalogue.
QString CommandsHelp();

// The catalogue's commands beyond the window's, as manual page text (troff), for the build.
QString CatalogueManual();

} // namespace cli
