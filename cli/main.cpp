// hart-cli: the tool's HART commands from the command line, for scripts and batch commissioning.
#include "cli/listen.h"
#include "cli/monitor.h"
#include "cli/plan.h"
#include "cli/records.h"
#include "cli/session.h"
#include "hart/links/hartip_link.h"
#include "hart/links/port_name.h"
#include "hart/links/serial_link.h"
#include "hart/engine/trace.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <atomic>
#include <functional>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace {

// Raised by RequestStop and passed to the monitor through MonitorIo::stop; the monitor checks it
// between exchanges and during pauses.
std::atomic<bool> stopRequested{false};

void RequestStop(int) { stopRequested = true; }

// hart-cli monitor: rounds until Ctrl-C or SIGTERM, which end it after the exchange under way.
cli::Outcome Watch(const cli::Plan &plan, const std::function<hart::Link &()> &open, hart::TraceSink *trace)
{
    // No SA_RESTART and no saved handlers: these stay in force for the rest of the process, which
    // ends once Monitor returns.
    struct sigaction action = {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    cli::MonitorIo io{std::cout, std::cerr};
    // JSON when asked for; CSV when asked for or when stdout is a pipe or file; otherwise the live
    // view, whose cursor escapes need a terminal.
    io.output = plan.json                 ? cli::MonitorOutput::Json
                : plan.monitor.csv || !isatty(STDOUT_FILENO) ? cli::MonitorOutput::Csv
                                                             : cli::MonitorOutput::Live;
    io.open = open;
    io.stop = &stopRequested;
    io.trace = trace;
    try {
        return cli::Monitor(plan, io);
    } catch (const hart::LinkError &error) {
        if (trace)
            trace->Write("OPEN-FAILED", plan.port.toStdString() + " | " + error.what());
        std::fprintf(stderr, "hart-cli: %s\n", error.what());
        return cli::Outcome::Usage;
    } catch (const std::exception &error) {
        // stdout is flushed first so that rows already printed come before the error message.
        std::cout.flush();
        std::fprintf(stderr, "hart-cli: %s\n", error.what());
        return cli::Outcome::NoReply;
    }
}

} // namespace

namespace {
// Listening's own stop flag; its handler is installed with std::signal only when listening.
volatile std::sig_atomic_t g_interrupted = 0;
extern "C" void OnInterrupt(int) { g_interrupted = 1; }
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    cli::RecordOptions record;
    QString recordError;
    // Record options are taken from the argument list before ReadCommandLine sees it. A true
    // result with a message means a bad record option, which exits as a usage fault.
    if (cli::TakeRecordOptions(arguments, record, recordError) && !recordError.isEmpty()) {
        std::fprintf(stderr, "hart-cli: %s\n", recordError.toLocal8Bit().constData());
        return int(cli::Outcome::Usage);
    }
    // The HART_TRACE environment variable is passed alongside the arguments.
    const cli::CommandLine line = cli::ReadCommandLine(arguments, qEnvironmentVariable("HART_TRACE"));
    if (line.action == cli::CommandLine::Action::Print) {
        std::fputs(line.text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (line.action == cli::CommandLine::Action::Fail) {
        std::fprintf(stderr, "%s\n", line.text.toLocal8Bit().constData());
        return int(cli::Outcome::Usage);
    }
    const cli::Plan &plan = line.options;
    // Record actions that need no device run here, before any trace or port is opened, with a null
    // channel.
    if (!record.action.isEmpty() && !cli::NeedsDevice(record))
        return cli::RunRecord(record, plan, nullptr, std::cout, std::cerr);

    // The traffic log is opened before the port so that a failed open can be logged as
    // OPEN-FAILED.
    hart::TraceFile trace;
    if (!plan.trace.isEmpty()) {
        if (const auto failure = trace.Open(plan.trace.toStdString(), "hart-cli")) {
            std::fprintf(stderr, "hart-cli: cannot open traffic log %s: %s\n", plan.trace.toLocal8Bit().constData(),
                         failure->c_str());
            return int(cli::Outcome::Usage);
        }
    }

    hart::SerialLink serial;
    hart::HartIpLink hartip;
    // Both links are constructed, but only the one chosen by the port name is ever opened. open is
    // a lambda so that the monitor can call it again after the port goes away.
    const bool overIp = hart::NamesHartIp(plan.port.toStdString());
    hart::Link &link = overIp ? static_cast<hart::Link &>(hartip) : serial;
    const auto open = [&]() -> hart::Link & {
        if (overIp) {
            std::string why;
            const auto address = hart::ParseHartIpAddress(plan.port.toStdString(), &why);
            if (!address)
                throw hart::LinkError("HART-IP address " + plan.port.toStdString() + " is not usable: " + why);
            hartip.Open(QString::fromStdString(address->host), address->port,
                        address->tcp ? hart::HartIpTransport::Tcp : hart::HartIpTransport::Udp);
        } else {
            // COM1 to COM999, in any case, are opened by number; any other name is used as a
            // device path.
            const auto com = QRegularExpression(QStringLiteral("^COM([1-9][0-9]{0,2})$"),
                                                QRegularExpression::CaseInsensitiveOption)
                                 .match(plan.port.trimmed());
            if (com.hasMatch())
                serial.Open(com.captured(1).toInt());
            else
                serial.OpenDevice(plan.port, plan.port);
        }
        return link;
    };
    // The monitor opens, and reopens, the port itself, so it returns before the single open below.
    if (plan.monitor.on)
        return int(Watch(plan, open, trace.IsOpen() ? &trace : nullptr));
    try {
        open();
    } catch (const hart::LinkError &error) {
        if (trace.IsOpen())
            trace.Write("OPEN-FAILED", plan.port.toStdString() + " | " + error.what());
        std::fprintf(stderr, "hart-cli: %s\n", error.what());
        return int(cli::Outcome::Usage);
    }
    // Over HART-IP the link writes to the traffic log as well.
    if (overIp && trace.IsOpen())
        hartip.SetLog(&trace);
    if (trace.IsOpen())
        trace.Write("OPEN", link.Describe()
                                + (overIp ? " | replies are handed over behind 5 FF preambles the link adds; counts include them"
                                          : ""));
    try {
        if (!record.action.isEmpty()) {
            const auto channel = cli::MakeRunnerChannel(plan, link, trace.IsOpen() ? &trace : nullptr);
            const int status = cli::RunRecord(record, plan, channel.get(), std::cout, std::cerr);
            if (trace.IsOpen())
                trace.Write("CLOSE", link.Describe());
            link.Close();
            return status;
        }
        if (plan.listen)
            std::signal(SIGINT, OnInterrupt); // Ctrl-C ends listening with its summary
        const cli::Outcome outcome =
            plan.listen ? cli::Listen(link, plan.listenFor, plan.json, std::cout, trace.IsOpen() ? &trace : nullptr,
                                      [] { return g_interrupted != 0; })
                        : cli::Run(plan, link, std::cout, trace.IsOpen() ? &trace : nullptr, &std::cerr);
        if (trace.IsOpen())
            trace.Write("CLOSE", link.Describe());
        link.Close();
        return int(outcome);
    } catch (const cli::UsageError &error) {
        std::cout.flush();
        if (trace.IsOpen())
            trace.Write("CLOSE", link.Describe());
        std::fprintf(stderr, "hart-cli: %s\n", error.what());
        return int(cli::Outcome::Usage);
    } catch (const std::exception &error) {
        if (trace.IsOpen())
            trace.Write("CLOSE", link.Describe());
        std::cout.flush();
        std::fprintf(stderr, "hart-cli: %s\n", error.what());
        return int(cli::Outcome::NoReply);
    }
}
