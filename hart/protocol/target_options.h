// The start-up options that choose where requests go, shared by the window and the command line.
#pragma once

#include "hart/protocol/target.h"

#include <QCommandLineParser>
#include <QString>

#include <optional>

namespace hart {

// What --long-address and --poll-address chose.
struct TargetChoice {
    Target target;
    bool adoptIdentity = false; // --long-address auto
};

// What a program does after reading its command line: run with the options, print `text` on
// standard output and exit 0 (--help, --version), or print `text` on standard error and exit 2.
template <typename Options>
struct ParsedCommandLine {
    enum class Action { Run, Print, Fail };
    Action action = Action::Run;
    Options options;
    QString text;
};

// Adds --long-address auto|HEX and --poll-address N to the parser.
void AddTargetOptions(QCommandLineParser &parser);

// Reads the two options of a parsed command line. On a malformed value returns nothing and
// sets `error` to one line naming the option and the value.
std::optional<TargetChoice> ReadTargetOptions(const QCommandLineParser &parser, QString &error);

// Reads a poll address 0..kMaxPollAddress written in decimal; nothing for any other text.
std::optional<int> ParsePollAddress(const QString &text);

// The parser's help text with `program` as the program name (the parser's own text needs an
// application object for that).
QString HelpText(const QCommandLineParser &parser, const QString &program);

// "A6 7C 03 14 39".
QString LongAddressText(const LongAddress &address);

} // namespace hart
