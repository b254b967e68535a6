/*
 * Separates a records run from an ordinary one. TakeRecordOptions lifts the action word and its
 * own options off the argument list and leaves command 0, so the usual reader still takes port,
 * target, wait and trace. MakeRunnerChannel then opens the device channel, and NeedsDevice says
 * when none is needed. RunRecord runs snapshot and compare here, hands restore and loop-check to
 * their own code, and turns each outcome into the exit status.
 */
#include "cli/records.h"

#include "cli/loop_check.h"
#include "cli/restore.h"
#include "records/compare.h"
#include "records/snapshot.h"

#include <QJsonDocument>

#include <cstdio>
#include <iostream>
#include <string>

namespace cli {

namespace {

// The words that make a run a records run; the first command word is looked up here.
constexpr const char *kActions[] = {"snapshot", "compare", "restore", "loop-check"};

// hart-cli's own options that take a value, so their values are not taken for command words.
bool TakesValue(const QString &option)
{
    // Without this list, in "--port COM4 snapshot" the first pass would take COM4 as the command
    // word, and the run would not be seen as a snapshot.
    static const QStringList names = {"--port", "--wait", "--trace", "--from", "--to", "--revision",
                                      "--commands", "--long-address", "--poll-address"};
    return names.contains(option);
}

} // namespace

std::unique_ptr<Channel> MakeRunnerChannel(const Plan &plan, hart::Link &link, hart::TraceSink *trace)
{
    // Records start with command 0 and address the device it names, unless a long address was
    // given.
    const bool adopt = plan.target.adoptIdentity || plan.target.target.longAddress == hart::FixedLongAddress;
    return records::MakeRunnerChannel(link, plan.target.target, adopt, plan.wait, plan.untilReply, trace);
}

bool NeedsDevice(const RecordOptions &options)
{
    // Only a compare of two files works from files alone; every other action, and a compare of one
    // file against the device, needs the device.
    return !(options.action == QLatin1String("compare") && options.files.size() == 2);
}

bool TakeRecordOptions(QStringList &arguments, RecordOptions &options, QString &error)
{
    // The first word that is neither an option nor an option's value.
    int at = -1;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &word = arguments[i];
        // A "--" before any command word ends the search with no action found, so the call returns
        // false.
        if (word == QLatin1String("--"))
            break;
        if (word.startsWith(QLatin1Char('-'))) {
            // A value written as "--wait=500" is part of its own word; only "--wait 500" makes the
            // next word a value to skip.
            if (!word.contains(QLatin1Char('=')) && TakesValue(word))
                ++i;
            continue;
        }
        at = i;
        break;
    }
    // A first command word that is not in kActions leaves the arguments untouched, and the run is
    // read as usual.
    if (at < 0 || std::find(std::begin(kActions), std::end(kActions), arguments[at].toStdString()) == std::end(kActions))
        return false;
    options.action = arguments[at];
    // The rebuilt list keeps the program name first, then every word the ordinary reader should
    // still see.
    QStringList rest{arguments.first()};
    // Reads an option's value from "name=value" (everything after the first '=') or from the next
    // word, moving i past it. At the end of the list it sets error and gives an empty text.
    const auto value = [&](int &i, const QString &name, const QString &word) -> QString {
        if (word.contains(QLatin1Char('=')))
            return word.section(QLatin1Char('='), 1);
        if (i + 1 >= arguments.size()) {
            error = QStringLiteral("%1 needs a value").arg(name);
            return {};
        }
        return arguments[++i];
    };
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &word = arguments[i];
        const QString name = word.section(QLatin1Char('='), 0, 0);
        if (i == at)
            continue;
        if (word.startsWith(QLatin1Char('-'))) {
            if (name == "-o" || name == "--output")
                options.output = value(i, name, word);
            else if (name == "--all")
                options.all = true;
            else if (name == "--dry-run")
                options.dryRun = true;
            else if (name == "--to-other-device")
                options.toOtherDevice = true;
            else if (name == "--restore-poll-address")
                options.pollAddress = true;
            else if (name == "--yes")
                options.yes = true;
            else if (name == "--trim")
                options.trim = true;
            else if (name == "--points")
                options.points = value(i, name, word);
            else if (name == "--tolerance")
                options.tolerance = value(i, name, word);
            else if (name == "--measured")
                options.measured = value(i, name, word);
            else if (name == "--measured-by")
                options.measuredBy = value(i, name, word);
            else if (name == "--as-found")
                options.asFound = value(i, name, word);
            else if (name == "--report")
                options.reports << value(i, name, word);
            else if (name == "--settle") {
                // A missing value also fails toInt, so this message replaces the one from value:
                // "--settle" alone, "--settle=x" and "--settle 70000" are all reported as not
                // 0-60000 ms.
                bool ok = false;
                options.settleMs = value(i, name, word).toInt(&ok);
                if (!ok || options.settleMs < 0 || options.settleMs > 60000)
                    error = QStringLiteral("--settle: not a time of 0-60000 ms");
            } else {
                // Options outside the records set pass on to the ordinary reader unchanged,
                // together with a separate value word.
                rest << word;
                if (!word.contains(QLatin1Char('=')) && TakesValue(word) && i + 1 < arguments.size())
                    rest << arguments[++i];
            }
            continue;
        }
        // Plain words after the action are its files; those before it stay for the ordinary
        // reader.
        if (i > at)
            options.files << word;
        else
            rest << word;
    }
    // Command 0 stands where the action was, so the ordinary reader has a command to run.
    rest << QStringLiteral("0");
    arguments = rest;
    // With an option error the file count is not checked; true is still returned, since the action
    // was recognised.
    if (!error.isEmpty())
        return true;
    const auto files = options.files.size();
    // File counts per action: compare one or two, restore exactly one, snapshot and loop-check
    // none.
    if (options.action == QLatin1String("compare") && (files < 1 || files > 2))
        error = QStringLiteral("compare takes one snapshot file A (against the device) or two, A and B");
    else if (options.action == QLatin1String("restore") && files != 1)
        error = QStringLiteral("restore takes one snapshot file");
    else if ((options.action == QLatin1String("snapshot") || options.action == QLatin1String("loop-check")) && files != 0)
        error = QStringLiteral("%1 takes no file argument ('%2')").arg(options.action, options.files.first());
    return true;
}

bool ConfirmLoopInManual(std::ostream &err)
{
    err << "This changes the loop current or the configuration of the device. Is the loop in manual\n"
           "or bypassed at the control system? [y/N] ";
    err.flush();
    char line[64] = {};
    // End of input or a read error counts as no. Only the first character decides, so "yes" and
    // "Y" confirm while an empty line does not.
    if (!std::fgets(line, sizeof line, stdin))
        return false;
    return line[0] == 'y' || line[0] == 'Y';
}

int RunRecord(const RecordOptions &options, const Plan &plan, Channel *channel, std::ostream &out, std::ostream &err)
{
    std::string error;
    if (options.action == QLatin1String("snapshot")) {
        const QJsonObject document = records::TakeSnapshot(*channel, plan.port);
        // No -o, or "-", writes the JSON alone to standard output.
        if (options.output.isEmpty() || options.output == QLatin1String("-")) {
            out << QJsonDocument(document).toJson().toStdString();
            return 0;
        }
        if (!records::SaveSnapshot(document, options.output, error)) {
            err << "hart-cli: " << error << "\n";
            return 2;
        }
        // The saved document is read back only to name the device in the confirmation line.
        const auto snapshot = records::ReadSnapshot(document, error);
        out << "snapshot of " << snapshot->DeviceName() << " written to " << options.output.toStdString() << "\n";
        return 0;
    }
    if (options.action == QLatin1String("compare")) {
        const auto a = records::LoadSnapshot(options.files[0], error);
        if (!a) {
            err << "hart-cli: " << error << "\n";
            return 2;
        }
        // B is the second file, or else a snapshot taken from the device now, which is why
        // NeedsDevice asks for a channel in that case.
        const auto b = options.files.size() == 2 ? records::LoadSnapshot(options.files[1], error)
                                                  : records::ReadSnapshot(records::TakeSnapshot(*channel, plan.port), error);
        if (!b) {
            err << "hart-cli: " << error << "\n";
            return 2;
        }
        const auto rows = records::Compare(*a, *b, options.all);
        if (plan.json)
            out << QJsonDocument(records::ComparisonJson(rows)).toJson(QJsonDocument::Compact).toStdString() << "\n";
        else
            records::PrintComparison(rows, out);
        // Exit 1 when any row differs and 0 when all agree; a snapshot that cannot be loaded gives
        // 2 above.
        return records::Differences(rows) == 0 ? 0 : 1;
    }
    if (options.action == QLatin1String("restore"))
        return RunRestore(options, plan, *channel, out, err);
    // Every action other than these three runs the loop check; among kActions that is loop-check.
    return RunLoopCheck(options, plan, *channel, out, err);
}

} // namespace cli
