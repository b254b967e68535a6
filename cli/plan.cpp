#include "cli/plan.h"

#include "hart/engine/command.h"
#include "hart/catalogue/explain.h"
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

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The command groups in command number order.
std::vector<const pages::Group *> Groups()
{
    std::vector<const pages::Group *> groups;
    for (const pages::Page *page : pages::CommandPages())
        for (const pages::Group &group : page->groups)
            if (group.command)
                groups.push_back(&group);
    std::sort(groups.begin(), groups.end(), [](auto *a, auto *b) { return a->command->number < b->command->number; });
    return groups;
}

const hart::RequestField *FindField(const hart::Command &command, std::string_view name)
{
    for (const hart::RequestField &field : command.request)
        if (field.name == name)
            return &field;
    return nullptr;
}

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
    pages::DefaultsView view;
    for (const auto &[control, text] : step.fields)
        view.SetText(control, text);
    hart::HartBuffer scratch;
    hart::ComposeRequest(*step.group->command, view, scratch);
}

// monitor's options (interval, count, for, csv); the message of the first bad one. Its exchanges
// always end as soon as their reply is whole.
std::optional<QString> ReadWatch(const QCommandLineParser &parser, std::array<const QCommandLineOption *, 4> options,
                                 Plan &plan)
{
    const auto &[interval, count, during, csv] = options;
    Watch &watch = plan.monitor;
    watch.on = true;
    if (parser.isSet(QStringLiteral("wait")))
        return QStringLiteral("monitor ends every exchange once its reply is whole; --wait does not apply");
    if (parser.isSet(QStringLiteral("json")) && parser.isSet(*csv))
        return QStringLiteral("--csv and --json exclude each other");
    if (parser.isSet(*count) && parser.isSet(*during))
        return QStringLiteral("--count and --for exclude each other");
    plan.untilReply = true;
    watch.csv = parser.isSet(*csv);
    bool ok = true;
    if (parser.isSet(*interval)) {
        const int ms = parser.value(*interval).toInt(&ok);
        if (!ok || ms < 0 || ms > 86400000)
            return QStringLiteral("--interval: '%1' is not a time of 0-86400000 ms").arg(parser.value(*interval));
        watch.interval = std::chrono::milliseconds(ms);
    }
    if (parser.isSet(*count)) {
        watch.count = parser.value(*count).toLongLong(&ok);
        if (!ok || watch.count < 1)
            return QStringLiteral("--count: '%1' is not a number of rounds from 1").arg(parser.value(*count));
    }
    if (parser.isSet(*during)) {
        const double seconds = parser.value(*during).toDouble(&ok);
        if (!ok || !(seconds > 0) || seconds > 1e9)
            return QStringLiteral("--for: '%1' is not a number of seconds above 0").arg(parser.value(*during));
        watch.span = std::chrono::milliseconds(std::llround(seconds * 1000));
    }
    return std::nullopt;
}

} // namespace

QString CommandsHelp()
{
    QString text = QStringLiteral("Commands (NAME=VALUE sets a field; a field not given takes the window's default):\n");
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
    return text;
}

CommandLine ReadCommandLine(const QStringList &arguments, const QString &traceVariable)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs HART commands from the command line, as the hart-tool window does, and prints the replies.\n"
        "Usage: hart-cli [options] COMMAND [NAME=VALUE ...] [COMMAND ...]\n"
        "       hart-cli [options] scan [--from N] [--to M]\n"
        "       hart-cli [options] monitor [--interval MS] [--count N | --for SECONDS] [--csv] COMMAND ...\n"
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
    const QCommandLineOption during(QStringLiteral("for"), QStringLiteral("monitor: stop after SECONDS."), QStringLiteral("SECONDS"));
    const QCommandLineOption csv(QStringLiteral("csv"), QStringLiteral("monitor: a CSV header, then one line per round."));
    for (const auto *option : {&help, &version, &port, &wait, &untilReply, &json, &trace, &from, &to, &interval, &count,
                               &during, &csv})
        parser.addOption(*option);
    hart::AddTargetOptions(parser);
    parser.addPositionalArgument(QStringLiteral("COMMAND"), QStringLiteral("A command number, then its NAME=VALUE fields; or scan."),
                                 QStringLiteral("COMMAND [NAME=VALUE ...] ..."));

    CommandLine line;
    auto fail = [&line](const QString &message) {
        line.action = CommandLine::Action::Fail;
        line.text = QStringLiteral("hart-cli: %1").arg(message);
        return line;
    };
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
    const auto target = hart::ReadTargetOptions(parser, error);
    if (!target)
        return fail(error);
    plan.target = *target;
    if (parser.isSet(port))
        plan.port = parser.value(port);
    if (plan.port.trimmed().isEmpty())
        return fail(QStringLiteral("--port: no port named"));
    if (parser.isSet(wait) && parser.isSet(untilReply))
        return fail(QStringLiteral("--wait and --until-reply exclude each other"));
    if (parser.isSet(wait)) {
        bool ok = false;
        const int ms = parser.value(wait).toInt(&ok);
        if (!ok || ms < 0 || ms > 600000)
            return fail(QStringLiteral("--wait: '%1' is not a time of 0-600000 ms").arg(parser.value(wait)));
        plan.wait = std::chrono::milliseconds(ms);
    }
    plan.untilReply = parser.isSet(untilReply);
    plan.json = parser.isSet(json);
    plan.trace = parser.isSet(trace) ? parser.value(trace) : traceVariable;
    if (parser.isSet(trace) && plan.trace.isEmpty())
        return fail(QStringLiteral("--trace: no file named"));

    QStringList words = parser.positionalArguments();
    if (!words.isEmpty() && words.first() == QLatin1String("monitor")) {
        words.removeFirst();
        if (const auto failure = ReadWatch(parser, {&interval, &count, &during, &csv}, plan))
            return fail(*failure);
        if (words.isEmpty())
            return fail(QStringLiteral("monitor: no command given (hart-cli --help lists them)"));
    } else {
        for (const auto *option : {&interval, &count, &during, &csv})
            if (parser.isSet(*option))
                return fail(QStringLiteral("--%1 belongs to monitor").arg(option->names().first()));
    }
    if (words.isEmpty())
        return fail(QStringLiteral("no command given (hart-cli --help lists them)"));
    if (words.first() == QLatin1String("scan")) {
        if (plan.monitor.on)
            return fail(QStringLiteral("monitor repeats commands; scan is not one"));
        if (words.size() > 1)
            return fail(QStringLiteral("scan takes no further arguments ('%1')").arg(words[1]));
        plan.scan = true;
        for (const auto &[option, value] : {std::pair{&from, &plan.scanFrom}, std::pair{&to, &plan.scanTo}}) {
            if (!parser.isSet(*option))
                continue;
            const auto poll = hart::ParsePollAddress(parser.value(*option));
            if (!poll)
                return fail(QStringLiteral("--%1: '%2' is not a poll address 0-%3")
                                .arg(option->names().first(), parser.value(*option)).arg(hart::kMaxPollAddress));
            *value = *poll;
        }
        if (plan.scanFrom > plan.scanTo)
            return fail(QStringLiteral("--from %1 is above --to %2").arg(plan.scanFrom).arg(plan.scanTo));
        return line;
    }
    if (parser.isSet(from) || parser.isSet(to))
        return fail(QStringLiteral("--from and --to belong to scan"));

    for (const QString &word : words) {
        const qsizetype equals = word.indexOf(QLatin1Char('='));
        if (equals < 0) {
            bool ok = false;
            const int number = word.toInt(&ok);
            const pages::Group *group = ok ? pages::FindGroup(number) : nullptr;
            if (!group)
                return fail(QStringLiteral("unknown command '%1' (hart-cli --help lists them)").arg(word));
            plan.steps.push_back({group, {}});
            continue;
        }
        const QString name = word.left(equals);
        const QString value = word.mid(equals + 1);
        if (plan.steps.empty())
            return fail(QStringLiteral("'%1' comes before any command").arg(word));
        Step &step = plan.steps.back();
        const hart::Command &command = *step.group->command;
        const hart::RequestField *field = FindField(command, name.toStdString());
        if (!field || field->name.empty()) {
            const QString names = FieldNames(command);
            return fail(QStringLiteral("command %1 has no field '%2' (%3)")
                            .arg(command.number)
                            .arg(name, names.isEmpty() ? QStringLiteral("it takes none") : QStringLiteral("fields: ") + names));
        }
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
            CheckStep(step);
        } catch (const std::exception &failure) {
            const pages::Control *input = pages::DefaultsView::FindInput(field->control);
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
    return line;
}

} // namespace cli
