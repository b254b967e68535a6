// hart-cli's commissioning records: snapshot, compare, restore and loop-check, their options
// taken off the command line before the rest is read as for any run.
#pragma once

#include "cli/plan.h"
#include "records/channel.h"
#include "records/snapshot.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>

namespace cli {

// The records library, by the names hart-cli's actions use.
using records::Answer;
using records::Channel;
using records::Snapshot;
using records::SnapshotField;

// The channel a run talks to the device through, addressed as the plan says; without
// --long-address HEX, at the long address of the device's command 0 reply.
std::unique_ptr<Channel> MakeRunnerChannel(const Plan &plan, hart::Link &link, hart::TraceSink *trace);

// What a records run was asked to do.
struct RecordOptions {
    QString action;          // "snapshot", "compare", "restore", "loop-check"; "" for other runs
    QStringList files;       // compare: A [B]; restore: A
    QString output;          // snapshot -o
    bool all = false;        // compare --all
    bool dryRun = false, toOtherDevice = false, pollAddress = false; // restore
    bool yes = false;        // restore, loop-check: the loop is in manual
    QString points = QStringLiteral("4,12,20"), tolerance = QStringLiteral("0.1%");
    QString measured, measuredBy, asFound;
    QStringList reports;
    bool trim = false;
    int settleMs = 300;      // --measured-by: time for the meter to settle at each point
};

// Takes the records action and its options out of `arguments` (program name first) and leaves
// in their place command 0, so that the rest reads as an ordinary run (port, target, wait,
// trace, --json). Returns false, `arguments` untouched, when the first command word is not a
// records action. `error` is set when the action's options are wrong.
bool TakeRecordOptions(QStringList &arguments, RecordOptions &options, QString &error);

// Whether the action talks to a device (compare of two files does not).
bool NeedsDevice(const RecordOptions &options);

// Runs the action; returns the exit status (0 agree/pass, 1 differ/fail, 2 usage, 3 no reply,
// 4 loop-check could not leave fixed-current mode, 130 interrupted). `channel` is null when the
// action needs no device.
int RunRecord(const RecordOptions &options, const Plan &plan, Channel *channel, std::ostream &out,
              std::ostream &err);

// Asks on the terminal whether the loop is in manual or bypassed; true when confirmed.
bool ConfirmLoopInManual(std::ostream &err);

} // namespace cli
