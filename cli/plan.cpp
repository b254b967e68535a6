/*
 * Turns the hart-cli arguments into a Plan and writes the command help, both the plain text and
 * the manual page entries. ReadCommandLine parses the options with Qt, answers --help and
 * --version first, then reads the shared options and the user command descriptions. It then
 * branches on the first positional word: monitor (which also reads its own options) or a list of
 * commands, listen, scan, burst, or a list of command numbers with NAME=VALUE fields and an
 * optional trailing raw. Each field is checked as soon as it is read. A window command is checked
 * by composing its request over the defaults, and a catalogue command by encoding the field. The
 * first problem ends parsing with a Fail line prefixed "hart-cli: ".
 */
#include "cli/plan.h"

#include "cli/raw.h"
#include "hart/catalogue/description_file.h"
#include "hart/engine/command.h"
#include "hart/catalogue/explain.h"
#include "hart/links/port_name.h"
#include "hart/version.h"
#include "pages/defaults.h"

#include <QCommandLineParser>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace cli {

namespace {

// The size is passed explicitly, so the view need not end in a null character and embedded bytes
// are kept.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The command groups in command number order.
std::vector<const pages::Group *> Groups()
{
    // Only groups that carry a command are listed; groups from every command page are merged
    // before sorting.
    std::vector<const pages::Group *> groups;
    for (const pages::Page *page : pages::CommandPages())
        for (const pages::Group &group : page->groups)
            if (group.command)
                groups.push_back(&group);
    std::sort(groups.begin(), groups.end(), [](auto *a, auto *b) { return a->command->number < b->command->number; });
    return groups;
}

// Returns the first field of that name, or nullptr. An empty name can match an unnamed field, so
// the caller also rejects a found field whose name is empty.
const hart::RequestField *FindField(const hart::Command &command, std::string_view name)
{
    for (const hart::RequestField &field : command.request)
        if (field.name == name)
            return &field;
    return nullptr;
}

// Unnamed fields are skipped because they cannot be set by NAME=VALUE. With no named field the
// result is empty, which the caller turns into "it takes none".
QString FieldNames(const hart::Command &command)
{
    QStringList names;
    for (const hart::RequestField &field : command.request)
        if (!field.name.empty())
            names << Q(field.name);
    return names.join(QStringLiteral(", "));
}

// Lays the step's fields over the defaults and composes its request, as the window would;
// throws with the message the user sees.
void CheckStep(const Step &step)
{
    // The view starts from the window's defaults. The fields are laid on in the order given, so a
    // second NAME=VALUE for the same control overrides the first.
    pages::DefaultsView view;
    for (const auto &[control, text] : step.fields)
        view.SetText(control, text);
    // The composed bytes are thrown away; only whether ComposeRequest throws matters here.
    hart::HartBuffer scratch;
    hart::ComposeRequest(*step.group->command, view, scratch);
}

// monitor's options (interval, count, for, csv); the message of the first bad one. Its exchanges
// always end as soon as their reply is whole.
std::optional<QString> ReadWatch(const QCommandLineParser &parser, std::array<const QCommandLineOption *, 4> options,
                                 Plan &plan)
{
    // Only these four options come through the array; --wait and --json are looked up by name
    // below.
    const auto &[interval, count, during, csv] = options;
    Watch &watch = plan.monitor;
    // Set before any check, so that later code (the scan rejection and the final catalogue-command
    // check) sees that monitor was asked for.
    watch.on = true;
    if (parser.isSet(QStringLiteral("wait")))
        return QStringLiteral("monitor ends every exchange once its reply is whole; --wait does not apply");
    if (parser.isSet(QStringLiteral("json")) && parser.isSet(*csv))
        return QStringLiteral("--csv and --json exclude each other");
    if (parser.isSet(*count) && parser.isSet(*during))
        return QStringLiteral("--count and --for exclude each other");
    // Forcing until-reply is why --wait is refused above, even though the general check only
    // refuses --wait together with --until-reply.
    plan.untilReply = true;
    watch.csv = parser.isSet(*csv);
    bool ok = true;
    if (parser.isSet(*interval)) {
        const int ms = parser.value(*interval).toInt(&ok);
        // The upper bound is one day, 86400000 ms.
        if (!ok || ms < 0 || ms > 86400000)
            return QStringLiteral("--interval: '%1' is not a time of 0-86400000 ms").arg(parser.value(*interval));
        watch.interval = std::chrono::milliseconds(ms);
    }
    if (parser.isSet(*count)) {
        // Read as a 64-bit number, so counts beyond the int range are accepted; 0, negative
        // numbers and non-numbers are refused.
        watch.count = parser.value(*count).toLongLong(&ok);
        if (!ok || watch.count < 1)
            return QStringLiteral("--count: '%1' is not a number of rounds from 1").arg(parser.value(*count));
    }
    if (parser.isSet(*during)) {
        const double seconds = parser.value(*during).toDouble(&ok);
        // Writing !(seconds > 0) instead of seconds <= 0 also refuses NaN. The 1e9 s ceiling keeps
        // seconds * 1000 well inside the long long range.
        if (!ok || !(seconds > 0) || seconds > 1e9)
            return QStringLiteral("--for: '%1' is not a number of seconds above 0").arg(parser.value(*during));
        // Rounded to whole milliseconds; for example, "2.5" becomes 2500 ms.
        watch.span = std::chrono::milliseconds(std::llround(seconds * 1000));
    }
    return std::nullopt;
}

namespace cat = hart::catalogue;

// A description of `number`: the built-in one, else the first a user file gives (which one a
// device gets is decided by its identity at run time).
const cat::Command *AnyDescription(int number, const cat::UserCatalogue *user)
{
    // The built-in description wins over any user one with the same number. Among user entries,
    // the first in reading order wins.
    if (const cat::Command *own = cat::FindCommand(number))
        return own;
    if (user)
        for (const auto &entry : user->Entries())
            if (entry.command.number == number)
                return &entry.command;
    return nullptr;
}

// The request fields of every revision, each name once.
QStringList RequestNames(const cat::Command &command)
{
    // A request can list one name once per revision. The contains test keeps the first occurrence
    // and the order of first appearance.
    QStringList names;
    for (const cat::Field &field : command.request)
        if (!names.contains(Q(field.name)))
            names << Q(field.name);
    return names;
}

std::string_view TypeName(const cat::Field &field)
{
    // The four unsigned widths all show as "integer"; the width appears only through the range,
    // when there is one.
    switch (field.type) {
    case cat::Type::U8:
    case cat::Type::U16:
    case cat::Type::U24:
    case cat::Type::U32: return "integer";
    case cat::Type::Float: return "float";
    case cat::Type::Packed: return "packed text";
    case cat::Type::Latin1: return "Latin-1 text";
    case cat::Type::Date: return "date YYYY-MM-DD";
    case cat::Type::Time: return "time HH:MM:SS.mmm";
    case cat::Type::Bits: return "bits";
    case cat::Type::Enum: return "code";
    case cat::Type::Bytes: return "hexadecimal bytes";
    }
    // A type value not listed above yields an empty view, so the help then shows only the name and
    // the parentheses.
    return {};
}

// "slot0 (code, default 246, optional, HART 7)".
QString FieldHelp(const cat::Field &field)
{
    QString text = Q(field.name) + QStringLiteral(" (") + Q(TypeName(field));
    // Packed text holds four characters in every three bytes; a field of 6 bytes shows "of 8
    // characters", and 24 bytes shows 32.
    if (field.type == cat::Type::Packed)
        text += QStringLiteral(" of %1 characters").arg(field.size / 3 * 4);
    if (field.type == cat::Type::Latin1)
        text += QStringLiteral(" of %1 characters").arg(field.size);
    if (field.table != hart::CodeTable::None)
        text += QStringLiteral(", table ") + Q(hart::CodeTableName(field.table));
    // The range is shown only when maximum is not below minimum, so a field with maximum under
    // minimum prints no range.
    if (field.maximum >= field.minimum)
        text += QStringLiteral(", %1-%2").arg(field.minimum).arg(field.maximum);
    if (!field.fallback.empty())
        text += QStringLiteral(", default ") + Q(field.fallback);
    if (field.optional)
        text += QStringLiteral(", optional");
    // Revisions are named only when the field does not span every revision; since 6 with until 6
    // prints "HART 6", and since 6 with until 7 prints "HART 6-7".
    if (field.since > cat::kOldestRevision || field.until < cat::kNewestRevision)
        text += field.since == field.until ? QStringLiteral(", HART %1").arg(field.since)
                                           : QStringLiteral(", HART %1-%2").arg(field.since).arg(field.until);
    return text + QLatin1Char(')');
}

// The catalogue's commands the window does not send.
std::vector<const cat::Command *> CatalogueOnly()
{
    // Keeps the catalogue commands whose number has no window group, in the catalogue's own order.
    std::vector<const cat::Command *> commands;
    for (const cat::Command &command : cat::Commands())
        if (!pages::FindGroup(command.number))
            commands.push_back(&command);
    return commands;
}

} // namespace

// Builds manual-page source: each command becomes a tagged paragraph (.TP) with its number in bold
// (.B) and its English title on the next line.
QString CatalogueManual()
{
    QString text;
    for (const cat::Command *command : CatalogueOnly()) {
        const hart::Meaning title = cat::Title(*command);
        text += QStringLiteral(".TP\n.B %1\n%2%3")
                    .arg(command->number)
                    .arg(Q(title.en), command->writes ? QStringLiteral(" (writes)") : QString());
        QStringList fields;
        for (const cat::Field &field : command->request)
            fields << FieldHelp(field).replace(QLatin1Char('-'), QStringLiteral("\\-"));
        // Each paragraph ends in a full stop, either right after the title or after the field
        // list.
        text += fields.isEmpty() ? QStringLiteral(".\n")
                                 : QStringLiteral(": ") + fields.join(QStringLiteral(", ")) + QStringLiteral(".\n");
    }
    return text;
}

// Two sections: the window's commands sorted by number, with each named field and its default,
// then the catalogue-only commands with each field described by FieldHelp.
QString CommandsHelp()
{
    QString text = QStringLiteral("Commands (NAME=VALUE sets a field; a field not given takes the window's default):\n");
    // Defaults are read from a fresh view, so the text shown is the value used when a field is not
    // given.
    const pages::DefaultsView defaults;
    for (const pages::Group *group : Groups()) {
        const hart::Command &command = *group->command;
        text += QStringLiteral("  %1  %2 (%3)\n")
                    .arg(command.number, 2)
                    .arg(Q(hart::CommandName(command.number)), Q(group->buttonCaption));
        for (const hart::RequestField &field : command.request) {
            if (field.name.empty())
                continue;
            const pages::Control *input = pages::DefaultsView::FindInput(field.control);
            QString choices;
            // For a drop-down list the allowed item texts are appended, separated by spaces.
            if (input && input->kind == pages::Kind::ComboList) {
                QStringList items;
                for (const auto item : input->items)
                    items << Q(item);
                choices = QStringLiteral(", one of: %1").arg(items.join(QLatin1Char(' ')));
            }
            text += QStringLiteral("        %1=\"%2\"%3\n")
                        .arg(Q(field.name), QString::fromStdString(defaults.Text(field.control)), choices);
        }
    }
    text += QStringLiteral("More commands of the catalogue (fields by name; a field without default must be given;\n"
                           "replies are read by the revision of the device's last command 0 reply, else --revision, else HART 7):\n");
    for (const cat::Command *command : CatalogueOnly()) {
        const hart::Meaning title = cat::Title(*command);
        text += QStringLiteral("  %1  %2 (%3)%4\n")
                    .arg(command->number, 2)
                    .arg(Q(title.en), Q(title.zh), command->writes ? QStringLiteral(", writes") : QString());
        for (const cat::Field &field : command->request)
            text += QStringLiteral("        %1\n").arg(FieldHelp(field));
        if (!command->note.empty())
            text += QStringLiteral("        note: %1\n").arg(Q(command->note));
    }
    text += QStringLiteral("  raw CMD [HEX ...]  any command 0-65535 with the data bytes given (above 255 through command 31);\n"
                           "        takes the rest of the line\n");
    return text;
}

// Returns Print with text for --help or --version, Fail with a message for the first problem, and
// otherwise the filled plan.
CommandLine ReadCommandLine(const QStringList &arguments, const QString &traceVariable)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs HART commands from the command line, as the hart-tool window does, and prints the replies:\n"
        "  hart-cli [options] COMMAND [NAME=VALUE ...] [COMMAND ...] [raw CMD [HEX ...]]\n"
        "  hart-cli [options] scan [--from N] [--to M]\n"
        "  hart-cli [options] listen [--for SECONDS]\n"
        "  hart-cli [options] monitor [--interval MS] [--count N | --for SECONDS] [--csv] COMMAND ...\n"
        "  hart-cli [options] burst off\n"
        "Exit status: 0 every exchange answered with success or a warning; 1 a device answered with an\n"
        "error code; 3 some exchange got no reply; 2 bad usage or input, or the port does not open."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version and exit."));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("COMn (HART_COMn, else /dev/ttyS<n-1>), a device path, or a HART-IP server: "
                                                 "hartip://HOST[:PORT] (UDP) or hartip+tcp://HOST[:PORT] (TCP), "
                                                 "port 5094 by default. Default COM3."),
                                  QStringLiteral("PORT"));
    const QCommandLineOption wait(QStringLiteral("wait"),
                                  QStringLiteral("Reply wait of every exchange in ms. Default 1000."), QStringLiteral("MS"));
    const QCommandLineOption untilReply(QStringLiteral("until-reply"),
                                        QStringLiteral("End each exchange once a whole reply is in, else after the "
                                                       "longest time a device may take."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("One JSON object per exchange, one per line."));
    const QCommandLineOption trace(QStringLiteral("trace"),
                                   QStringLiteral("Append a traffic log to FILE (- for standard error). "
                                                  "Default: the environment variable HART_TRACE."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("scan: first poll address. Default 0."), QStringLiteral("N"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("scan: last poll address. Default 15."), QStringLiteral("M"));
    const QCommandLineOption interval(QStringLiteral("interval"),
                                      QStringLiteral("monitor: ms from the end of one round to the start of the next "
                                                     "(0: as fast as the line allows). Default 1000."),
                                      QStringLiteral("MS"));
    const QCommandLineOption count(QStringLiteral("count"), QStringLiteral("monitor: stop after N rounds."), QStringLiteral("N"));
    const QCommandLineOption during(QStringLiteral("for"), QStringLiteral("listen, monitor: stop after SECONDS (listen: 0.1-86400). Default: at Ctrl-C."), QStringLiteral("SECONDS"));
    const QCommandLineOption csv(QStringLiteral("csv"), QStringLiteral("monitor: a CSV header, then one line per round."));
    const QCommandLineOption revision(QStringLiteral("revision"),
                                      QStringLiteral("Read replies as from a HART 5, 6 or 7 device until a command 0 reply "
                                                     "tells. Default: HART 7 layouts."),
                                      QStringLiteral("N"));
    const QCommandLineOption commands(QStringLiteral("commands"),
                                      QStringLiteral("Add the device-specific command descriptions of a JSON FILE (may be "
                                                     "repeated); the files in %1 are always read.")
                                          .arg(QString::fromStdString(hart::catalogue::UserDescriptionFolder())),
                                      QStringLiteral("FILE"));
    for (const auto *option : {&help, &version, &port, &wait, &untilReply, &json, &trace, &from, &to, &revision, &commands,
                               &interval, &count, &during, &csv})
        parser.addOption(*option);
    hart::AddTargetOptions(parser);
    hart::AddLoopOptions(parser);
    parser.addPositionalArgument(QStringLiteral("COMMAND"), QStringLiteral("A command number, then its NAME=VALUE fields; or scan."),
                                 QStringLiteral("COMMAND [NAME=VALUE ...] ..."));

    CommandLine line;
    // Every failure passes through this lambda. It sets the action and message and returns a copy
    // of the line, leaving any part of the plan already filled in place.
    auto fail = [&line](const QString &message) {
        line.action = CommandLine::Action::Fail;
        line.text = QStringLiteral("hart-cli: %1").arg(message);
        return line;
    };
    // Unknown options and missing option values fail here, before --help is looked at.
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (parser.isSet(help)) {
        line.action = CommandLine::Action::Print;
        line.text = hart::HelpText(parser, QStringLiteral("hart-cli")) + QLatin1Char('\n') + CommandsHelp();
        return line;
    }
    if (parser.isSet(version)) {
        line.action = CommandLine::Action::Print;
        line.text = QStringLiteral("hart-cli %1\n").arg(QLatin1String(hart::kVersion));
        return line;
    }

    Plan &plan = line.options;
    QString error;
    // Each reader fills `error` and returns an empty optional on failure; the message is passed on
    // unchanged.
    const auto target = hart::ReadTargetOptions(parser, error);
    if (!target)
        return fail(error);
    plan.target = *target;
    const auto loop = hart::ReadLoopOptions(parser, error);
    if (!loop)
        return fail(error);
    plan.loop = *loop;
    if (parser.isSet(port))
        plan.port = parser.value(port);
    // A port made only of spaces counts as none.
    if (plan.port.trimmed().isEmpty())
        return fail(QStringLiteral("--port: no port named"));
    // Over HART-IP the wait bounds --until-reply too: a gateway's timing is not the line's.
    if (parser.isSet(wait) && parser.isSet(untilReply) && !hart::NamesHartIp(plan.port.toStdString()))
        return fail(QStringLiteral("--wait and --until-reply exclude each other"));
    if (parser.isSet(wait)) {
        bool ok = false;
        const int ms = parser.value(wait).toInt(&ok);
        // At most 600000 ms, ten minutes; a non-number or a negative value is refused.
        if (!ok || ms < 0 || ms > 600000)
            return fail(QStringLiteral("--wait: '%1' is not a time of 0-600000 ms").arg(parser.value(wait)));
        plan.wait = std::chrono::milliseconds(ms);
    }
    plan.untilReply = parser.isSet(untilReply);
    plan.json = parser.isSet(json);
    // An explicit --trace overrides the environment variable.
    plan.trace = parser.isSet(trace) ? parser.value(trace) : traceVariable;
    // Only an empty --trace value is refused; an empty environment variable passes this check.
    if (parser.isSet(trace) && plan.trace.isEmpty())
        return fail(QStringLiteral("--trace: no file named"));

    if (parser.isSet(revision)) {
        bool ok = false;
        const int n = parser.value(revision).toInt(&ok);
        if (!ok || n < cat::kOldestRevision || n > cat::kNewestRevision)
            return fail(QStringLiteral("--revision: '%1' is not 5, 6 or 7").arg(parser.value(revision)));
        plan.revision = n;
    }
    // The description folder is read first, then each --commands file in order. Only the first
    // problem of the folder is reported, and a bad file stops the reading.
    auto user = std::make_shared<cat::UserCatalogue>();
    if (const auto problems = cat::ReadUserDescriptions(*user); !problems.empty())
        return fail(QString::fromStdString(problems.front()));
    for (const QString &file : parser.values(commands))
        if (const auto problem = cat::ReadDescriptionFile(file.toStdString(), *user))
            return fail(QString::fromStdString(*problem));
    // plan.user stays null when nothing was loaded; AnyDescription accepts null and then uses only
    // the built-in catalogue.
    if (!user->empty())
        plan.user = user;

    QStringList words = parser.positionalArguments();
    // "monitor" is removed, so the words that follow are read as a plain command list; only scan
    // is refused later, through plan.monitor.on.
    if (!words.isEmpty() && words.first() == QLatin1String("monitor")) {
        words.removeFirst();
        if (const auto failure = ReadWatch(parser, {&interval, &count, &during, &csv}, plan))
            return fail(*failure);
        if (words.isEmpty())
            return fail(QStringLiteral("monitor: no command given (hart-cli --help lists them)"));
    } else {
        const bool listen = !words.isEmpty() && words.first() == QLatin1String("listen");
        // Outside monitor, its four options are refused, except --for when the first word is
        // listen.
        for (const auto *option : {&interval, &count, &during, &csv})
            if (parser.isSet(*option) && !(listen && option == &during))
                return fail(option == &during ? QStringLiteral("--for belongs to listen and monitor")
                                              : QStringLiteral("--%1 belongs to monitor").arg(option->names().first()));
    }
    if (words.isEmpty())
        return fail(QStringLiteral("no command given (hart-cli --help lists them)"));
    // listen takes no words and no scan options, and returns before any command is read.
    if (words.first() == QLatin1String("listen")) {
        if (words.size() > 1)
            return fail(QStringLiteral("listen takes no further arguments ('%1')").arg(words[1]));
        if (parser.isSet(from) || parser.isSet(to))
            return fail(QStringLiteral("--from and --to belong to scan"));
        plan.listen = true;
        if (parser.isSet(during)) {
            bool ok = false;
            const double seconds = parser.value(during).toDouble(&ok);
            // The negated range test also refuses NaN; for example, 0.05 is refused and 0.1 is
            // accepted.
            if (!ok || !(seconds >= 0.1 && seconds <= 86400))
                return fail(QStringLiteral("--for: '%1' is not a time of 0.1-86400 s").arg(parser.value(during)));
            // Rounded to whole milliseconds; for example, 1.5 s becomes 1500 ms.
            plan.listenFor = std::chrono::milliseconds(qRound64(seconds * 1000));
        }
        return line;
    }
    if (parser.isSet(during) && !plan.monitor.on)
        return fail(QStringLiteral("--for belongs to listen and monitor"));
    if (words.first() == QLatin1String("scan")) {
        if (plan.monitor.on)
            return fail(QStringLiteral("monitor repeats commands; scan is not one"));
        if (words.size() > 1)
            return fail(QStringLiteral("scan takes no further arguments ('%1')").arg(words[1]));
        plan.scan = true;
        // Each pair ties an option to the plan member it sets; an option not given leaves that
        // member as the plan had it.
        for (const auto &[option, value] : {std::pair{&from, &plan.scanFrom}, std::pair{&to, &plan.scanTo}}) {
            if (!parser.isSet(*option))
                continue;
            const auto poll = hart::ParsePollAddress(parser.value(*option));
            if (!poll)
                return fail(QStringLiteral("--%1: '%2' is not a poll address 0-%3")
                                .arg(option->names().first(), parser.value(*option)).arg(hart::kMaxPollAddress));
            *value = *poll;
        }
        // Equal bounds are allowed and scan a single address.
        if (plan.scanFrom > plan.scanTo)
            return fail(QStringLiteral("--from %1 is above --to %2").arg(plan.scanFrom).arg(plan.scanTo));
        return line;
    }
    if (parser.isSet(from) || parser.isSet(to))
        return fail(QStringLiteral("--from and --to belong to scan"));
    if (words.first() == QLatin1String("burst")) {
        // Bursting off on every burst message (HART 7: read by 105, off by 109), read back.
        if (words.size() != 2 || words[1] != QLatin1String("off"))
            return fail(QStringLiteral("burst takes one word: off (hart-cli burst off)"));
        plan.burstOff = true;
        return line;
    }

    // Words are read left to right. A number starts a new step, NAME=VALUE adds to the latest
    // step, and raw ends the list.
    for (qsizetype w = 0; w < words.size(); ++w) {
        const QString &word = words[w];
        const qsizetype equals = word.indexOf(QLatin1Char('='));
        if (word == QLatin1String("raw")) {
            // raw CMD [HEX ...] takes the rest of the line.
            bool ok = false;
            // With no word after raw, ok stays false, so the missing number is refused along with
            // any non-decimal text.
            const int number = w + 1 < words.size() ? words[w + 1].toInt(&ok) : -1;
            if (!ok || number < 0 || number > 0xFFFF)
                return fail(QStringLiteral("raw needs a command number 0-65535 (raw CMD [HEX ...])"));
            std::vector<std::string> hex;
            for (qsizetype h = w + 2; h < words.size(); ++h)
                hex.push_back(words[h].toStdString());
            const auto data = ParseHexWords(hex);
            if (!data)
                return fail(QStringLiteral("raw %1: the data bytes are not pairs of hexadecimal digits ('%2')")
                                .arg(number).arg(words.mid(w + 2).join(QLatin1Char(' '))));
            // A number above 255 leaves two fewer data bytes, matching the help text's note that
            // such commands go through command 31.
            const int room = kMaxDataBytes - (number > 0xFF ? 2 : 0);
            if (int(data->size()) > room)
                return fail(QStringLiteral("raw %1: %2 data bytes; a request frame carries at most %3")
                                .arg(number).arg(data->size()).arg(room));
            Step step;
            step.number = number;
            step.raw = true;
            step.data = *data;
            plan.steps.push_back(std::move(step));
            // raw takes every remaining word as data, so nothing after it is read as a command or
            // field.
            break;
        }
        if (equals < 0) {
            bool ok = false;
            const int number = word.toInt(&ok);
            // The window's group wins; only a number without one is looked up among the
            // descriptions.
            const pages::Group *group = ok ? pages::FindGroup(number) : nullptr;
            if (group) {
                Step step;
                step.group = group;
                plan.steps.push_back(std::move(step));
                continue;
            }
            if (!ok || !AnyDescription(number, plan.user.get()))
                return fail(QStringLiteral("unknown command '%1' (hart-cli --help lists them)").arg(word));
            Step step;
            step.number = number;
            plan.steps.push_back(std::move(step));
            continue;
        }
        // Split at the first '=', so "name=a=b" gives the name "name" and the value "a=b".
        const QString name = word.left(equals);
        const QString value = word.mid(equals + 1);
        if (plan.steps.empty())
            return fail(QStringLiteral("'%1' comes before any command").arg(word));
        Step &step = plan.steps.back();
        if (!step.group) {
            // A catalogue command: the name among its request fields (of any revision), the text
            // by the field's entry rule.
            const cat::Command &command = *AnyDescription(step.number, plan.user.get());
            const std::string wanted = name.toStdString();
            const auto field = std::find_if(command.request.begin(), command.request.end(),
                                            [&](const cat::Field &f) { return f.name == wanted; });
            if (field == command.request.end()) {
                const QStringList names = RequestNames(command);
                return fail(QStringLiteral("command %1 has no field '%2' (%3)")
                                .arg(step.number)
                                .arg(name, names.isEmpty() ? QStringLiteral("it takes none")
                                                           : QStringLiteral("fields: ") + names.join(QStringLiteral(", "))));
            }
            try {
                // Encoding only validates the text; the bytes are discarded, and the field's error
                // message is passed on.
                cat::EncodeField(*field, value.toStdString());
            } catch (const cat::FieldError &error) {
                return fail(QStringLiteral("command %1, %2: %3").arg(step.number).arg(name, QString::fromUtf8(error.what())));
            }
            // Catalogue fields are kept under their field name, while window fields below are kept
            // under their control name.
            step.fields.emplace_back(wanted, value.toStdString());
            continue;
        }
        const hart::Command &command = *step.group->command;
        const hart::RequestField *field = FindField(command, name.toStdString());
        if (!field || field->name.empty()) {
            const QString names = FieldNames(command);
            return fail(QStringLiteral("command %1 has no field '%2' (%3)")
                            .arg(command.number)
                            .arg(name, names.isEmpty() ? QStringLiteral("it takes none") : QStringLiteral("fields: ") + names));
        }
        // For example, "2" given to a list whose items do not include the text "2" becomes the
        // third item's text; a number out of range is left as typed and is refused by the check.
        std::string text = value.toStdString();
        // A drop-down list also takes its item's number, as the request sends it.
        if (const pages::Control *input = pages::DefaultsView::FindInput(field->control);
            input && input->kind == pages::Kind::ComboList
            && std::find(input->items.begin(), input->items.end(), text) == input->items.end()) {
            bool ok = false;
            const int index = value.toInt(&ok);
            if (ok && index >= 0 && std::size_t(index) < input->items.size())
                text = std::string(input->items[std::size_t(index)]);
        }
        step.fields.emplace_back(std::string(field->control), text);
        try {
            // Every field given so far is composed again, so a value that conflicts with an
            // earlier field of the same step can fail here too.
            CheckStep(step);
        } catch (const std::exception &failure) {
            const pages::Control *input = pages::DefaultsView::FindInput(field->control);
            // An invalid_argument on a drop-down list is reported as a bad choice, with the
            // allowed items listed; any other failure passes on its own message.
            if (input && input->kind == pages::Kind::ComboList && dynamic_cast<const std::invalid_argument *>(&failure)) {
                QStringList items;
                for (const auto item : input->items)
                    items << Q(item);
                return fail(QStringLiteral("command %1, %2: '%3' is not one of: %4")
                                .arg(command.number).arg(name, value, items.join(QLatin1Char(' '))));
            }
            return fail(QStringLiteral("command %1, %2: %3").arg(command.number).arg(name, QString::fromUtf8(failure.what())));
        }
    }
    // monitor decodes its values with the window's tables.
    for (const Step &step : plan.steps)
        if (plan.monitor.on && !step.group)
            return fail(QStringLiteral("monitor: command %1 is not one of the window's commands, which monitor repeats")
                            .arg(step.number));
    return line;
}

} // namespace cli
