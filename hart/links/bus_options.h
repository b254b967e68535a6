// The start-up options for a busy loop, shared by the window and the command line: arbitration,
// master role, preambles and retries.
#pragma once

#include "hart/links/arbitration.h"

#include <QCommandLineParser>
#include <QString>

#include <optional>

namespace hart {

// What --arbitrate, --secondary-master, --preambles and --retries chose.
struct LoopChoice {
    BusSettings bus;
    int retries = 0;
};

inline constexpr int kMinPreambles = 5;
inline constexpr int kMaxPreambles = 20;
inline constexpr int kMaxRetries = 10;

// Adds the four options to the parser.
void AddLoopOptions(QCommandLineParser &parser);

// Reads them from a parsed command line. On a malformed value returns nothing and sets `error`
// to one line naming the option and the value.
std::optional<LoopChoice> ReadLoopOptions(const QCommandLineParser &parser, QString &error);

} // namespace hart
