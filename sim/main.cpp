// hart-sim: a simulated HART field device on a pseudo-terminal or a serial device.

#include "hart/engine/trace.h"
#include "hart/version.h"
#include "sim/bus.h"
#include "sim/describe.h"
#include "sim/device.h"
#include "sim/frame_parser.h"
#include "sim/hartip_endpoint.h"
#include "sim/line.h"
#include "sim/loop.h"
#include "sim/options.h"
#include "sim/side_files.h"
#include "sim/transmit.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace hartsim;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Time after the last received byte at which a frame that has begun is given up.
constexpr milliseconds PartialFrameTimeout{200};
constexpr std::size_t ShownNoiseBytes = 32;
// Before the line is closed on purpose, the last reply gets at least DrainMinimum (the kernel
// passes written bytes on a little later) and at most DrainTimeout to be taken off it.
constexpr milliseconds DrainMinimum{50};
constexpr milliseconds DrainTimeout{1000};
constexpr milliseconds DrainPoll{5};

int g_signalPipe[2] = {-1, -1};

extern "C" void OnStopSignal(int)
{
    const int saved = errno;
    const char c = 0;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
    errno = saved;
}

bool InstallStopSignals()
{
    if (::pipe(g_signalPipe) != 0)
        return false;
    for (int fd : g_signalPipe) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction action{};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGINT, &action, nullptr) != 0 || sigaction(SIGTERM, &action, nullptr) != 0)
        return false;
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

// One line in the traffic log's form, so the device's log reads beside the tool's.
void Log(std::string_view direction, const std::string &text)
{
    const std::string line = hart::TraceLine(std::chrono::system_clock::now(), direction, text);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

std::string ShortHex(std::span<const Byte> bytes)
{
    if (bytes.size() <= ShownNoiseBytes)
        return Hex(bytes);
    return Hex(bytes.first(ShownNoiseBytes)) + " ...";
}

// A symlink to the pty slave that is removed again at exit (if it still points there).
class Link
{
public:
    Link() = default;
    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;
    Link(Link &&other) noexcept
        : m_path(std::exchange(other.m_path, {}))
        , m_target(std::exchange(other.m_target, {}))
    {
    }
    Link &operator=(Link &&) = delete;

    bool Create(const std::string &path, const std::string &target, std::string &error)
    {
        struct stat st{};
        if (::lstat(path.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                error = path + " exists and is not a symlink";
                return false;
            }
            ::unlink(path.c_str());
        }
        if (::symlink(target.c_str(), path.c_str()) != 0) {
            error = "symlink " + path + ": " + std::strerror(errno);
            return false;
        }
        m_path = path;
        m_target = target;
        return true;
    }

    void Remove()
    {
        if (m_path.empty())
            return;
        std::vector<char> buffer(m_target.size() + 2);
        const auto n = ::readlink(m_path.c_str(), buffer.data(), buffer.size());
        if (n >= 0 && std::string(buffer.data(), std::size_t(n)) == m_target)
            ::unlink(m_path.c_str());
        m_path.clear();
    }

    ~Link() { Remove(); }

private:
    std::string m_path;
    std::string m_target;
};

// One reply on its way out: its bytes, their times and how far writing has got.
struct Outgoing
{
    Transmission tx;
    Clock::time_point base; // the request's end; piece times count from here
    std::size_t piece = 0;
    std::size_t written = 0; // bytes of the current piece already written
    std::string logText;
    bool closeLineAfter = false;
    // On the busy loop: what the frame is, its master bit, and for the other master's request
    // the request the device answers once it has gone over the line whole.
    FrameKind kind = FrameKind::Reply;
    bool primaryMaster = true;
    std::optional<RequestFrame> request;

    bool Started() const { return piece > 0 || written > 0; }
};

// The simulator's event loop: reads requests, lets the device answer, writes the replies.
class Simulator
{
public:
    Simulator(Options options, Line line, Link link)
        : m_options(std::move(options))
        , m_loop(m_options.device, m_options.multidrop)
        , m_line(std::move(line))
        , m_link(std::move(link))
        , m_files(m_options.statePath, m_options.meterPath)
        , m_start(Clock::now())
        , m_bus(m_options.bus, m_start)
    {
    }

    // Loads the --state file; false with error when it cannot be taken.
    bool LoadState(std::string &error) { return m_files.Load(m_loop, error); }

    // Opens the HART-IP sockets; false with error set when they cannot be had.
    bool OpenHartIp(std::string &error)
    {
        if (!m_options.hartipPort)
            return true;
        HartIpEndpoint::LogFunction log;
        if (m_options.log)
            log = Log;
        m_hartip.emplace(m_loop, HartIpSettings{m_options.hartipSessions}, m_start, std::move(log));
        return m_hartip->Open(m_options.hartipAddress, *m_options.hartipPort, error);
    }

    std::uint16_t HartIpPort() const { return m_hartip ? m_hartip->Port() : 0; }

    int Run()
    {
        std::vector<pollfd> fds;
        for (;;) {
            if (!m_waitingForRoom) {
                ServiceBus();
                WriteDue();
            }
            std::optional<Clock::time_point> hartipWake = m_files.Service(m_loop, DeviceTime());
            if (m_hartip) {
                const auto wake = m_hartip->Service();
                hartipWake = hartipWake && wake ? std::min(*hartipWake, *wake) : wake ? wake : hartipWake;
            }
            // The signal pipe, the line (-1, so not polled, once it is closed), then HART-IP.
            fds.clear();
            fds.push_back({g_signalPipe[0], POLLIN, 0});
            fds.push_back({m_line.IsOpen() ? m_line.Descriptor() : -1,
                           short(POLLIN | (m_waitingForRoom ? POLLOUT : 0)), 0});
            if (m_hartip)
                m_hartip->AddPollDescriptors(fds);
            const int result = ::poll(fds.data(), nfds_t(fds.size()), Timeout(hartipWake));
            if (result < 0 && errno != EINTR) {
                std::fprintf(stderr, "hart-sim: poll: %s\n", std::strerror(errno));
                return 1;
            }
            if (result <= 0)
                fds.assign(fds.size(), pollfd{-1, 0, 0});
            if (fds[0].revents & POLLIN) {
                m_files.Service(m_loop, DeviceTime());
                return 0;
            }
            const short line = fds[1].revents;
            if (m_line.IsOpen() && (line & (POLLERR | POLLHUP | POLLNVAL)) && !(line & POLLIN)) {
                std::fprintf(stderr, "hart-sim: the line %s has gone\n", m_line.Path().c_str());
                return 1;
            }
            if (line & POLLOUT)
                m_waitingForRoom = false;
            if (line & POLLIN)
                ReadRequests();
            if (m_hartip)
                m_hartip->OnEvents(std::span<const pollfd>(fds).subspan(2));
            if (m_reader.HasPartial() && Clock::now() - m_lastReceived >= PartialFrameTimeout) {
                m_reader.DropPartial();
                if (m_options.log)
                    Log("RX", "incomplete frame given up after a quiet line");
                HandleFrames();
            }
        }
    }

private:
    milliseconds DeviceTime() const
    {
        return std::chrono::duration_cast<milliseconds>(Clock::now() - m_start);
    }

    int Timeout(std::optional<Clock::time_point> wake) const
    {
        if (m_line.IsOpen() && !m_queue.empty() && !m_waitingForRoom) {
            const Outgoing &o = m_queue.front();
            const Clock::time_point due = o.piece < o.tx.pieces.size() ? o.base + o.tx.pieces[o.piece].at
                                        : m_drainFrom                 ? Clock::now() + DrainPoll
                                                                      : Clock::now();
            wake = wake ? std::min(*wake, due) : due;
        }
        if (m_reader.HasPartial()) {
            const auto giveUp = m_lastReceived + PartialFrameTimeout;
            wake = wake ? std::min(*wake, giveUp) : giveUp;
        } else if (m_line.IsOpen() && m_queue.empty() && !m_closing) {
            if (auto bus = m_bus.Wake(Clock::now(), Bursting().has_value())) {
                const auto at = std::max(*bus, m_garbledUntil);
                wake = wake ? std::min(*wake, at) : at;
            }
        }
        if (!wake)
            return -1;
        const auto left = *wake - Clock::now();
        if (left <= Clock::duration::zero())
            return 0;
        // Round up so that a wake-up is never early.
        return int(std::chrono::ceil<milliseconds>(left).count());
    }

    void ReadRequests()
    {
        Byte buffer[4096];
        for (;;) {
            const auto n = ::read(m_line.Descriptor(), buffer, sizeof buffer);
            if (n <= 0)
                break;
            m_lastReceived = Clock::now();
            const std::span<const Byte> bytes(buffer, std::size_t(n));
            if (Live()) {
                const bool collision = Collide(m_lastReceived);
                m_bus.Heard(m_lastReceived);
                if (m_options.bus.echo)
                    Echo(bytes);
                if (collision)
                    continue;
            } else if (m_options.bus.echo) {
                Echo(bytes);
            }
            m_reader.Feed(bytes);
            HandleFrames();
            if (!m_line.IsOpen())
                break;
        }
    }

    void HandleFrames()
    {
        while (auto received = m_reader.Next()) {
            const RequestFrame &request = received->frame;
            const auto device = request.checksumOk ? m_loop.Addressed(request) : std::nullopt;
            if (m_options.log)
                Log("RX", Hex(received->raw) + " | " + DescribeRequest(request, device.has_value()));
            if (m_closing || !device)
                continue;
            QueueAnswer(request, m_lastReceived, FrameKind::Reply);
        }
    }

    // Lets the device a request is for answer it, and queues the reply from `base` on: a reply
    // to the master under test with the faults, or one to the other master as it is.
    void QueueAnswer(const RequestFrame &request, Clock::time_point base, FrameKind kind)
    {
        auto answer = m_loop.Answer(request, DeviceTime());
        if (!answer)
            return;
        const std::vector<Byte> &reply = answer->frame;
        Outgoing out;
        out.base = base;
        out.kind = kind;
        out.primaryMaster = request.FromPrimaryMaster();
        if (kind == FrameKind::OtherMasterReply) {
            TransmitSettings clean;
            clean.turnaroundMs = m_options.transmit.turnaroundMs;
            clean.lineTime = true;
            out.tx = Plan(clean, reply, m_seed);
            out.logText = AnswererText(answer->device) + "to the other master: " + Hex(reply) + " | "
                        + DescribeReply(reply);
            m_queue.push_back(std::move(out));
            return;
        }
        ++m_answered;
        TransmitSettings settings = m_options.transmit;
        settings.lineTime = settings.lineTime || Live();
        out.tx = Plan(settings, reply, m_seed);
        out.logText = AnswererText(answer->device) + TransmissionText(out.tx, reply);
        if (m_options.vanishAfter && m_answered >= *m_options.vanishAfter) {
            out.closeLineAfter = true;
            m_closing = true;
        }
        if (out.tx.pieces.empty() && m_options.log)
            Log("TX", AnswererText(answer->device)
                          + "nothing (--no-answer); the reply would have been " + Hex(reply));
        m_queue.push_back(std::move(out));
    }

    // The device in burst mode (the first one, should several be), or none.
    std::optional<std::size_t> Bursting() const
    {
        for (std::size_t i = 0; i < m_loop.Size(); ++i)
            if (m_loop.At(i).Burst().enabled)
                return i;
        return std::nullopt;
    }

    // A busy loop: a device bursts or another master shares the line. Frames then go at line
    // time, and a request that meets a frame being sent is lost with it.
    bool Live() const { return Bursting() || m_options.bus.otherMasterPeriod; }

    // Queues what the busy loop has due now: a burst frame or the other master's request.
    void ServiceBus()
    {
        const auto now = Clock::now();
        if (!m_line.IsOpen() || m_closing || !m_queue.empty() || m_reader.HasPartial()
            || now < m_garbledUntil)
            return;
        switch (m_bus.Due(now, Bursting().has_value())) {
        case BusAction::Burst:
            QueueBurst(now);
            break;
        case BusAction::OtherMasterRequest:
            QueueOtherMaster(std::max(now, m_bus.QuietFrom()));
            break;
        case BusAction::None:
            break;
        }
    }

    // A frame paced at line time from `at` on.
    Outgoing Paced(std::span<const Byte> frame, Clock::time_point at, FrameKind kind)
    {
        TransmitSettings paced;
        paced.turnaroundMs = 0;
        paced.lineTime = true;
        Outgoing out;
        out.tx = Plan(paced, frame, m_seed);
        out.base = at;
        out.kind = kind;
        return out;
    }

    void QueueBurst(Clock::time_point at)
    {
        const auto index = Bursting();
        if (!index)
            return;
        Device &device = m_loop.At(*index);
        const bool primary = m_bus.NextBurstPrimary();
        const std::vector<Byte> frame = device.BurstFrame(primary, DeviceTime());
        Outgoing out = Paced(frame, at, FrameKind::Burst);
        out.primaryMaster = primary;
        out.logText = AnswererText(*index) + Hex(frame) + " | " + DescribeBurst(frame);
        m_bus.BurstStarts(at, device.Burst().period, frame.size());
        m_queue.push_back(std::move(out));
    }

    void QueueOtherMaster(Clock::time_point at)
    {
        const std::vector<Byte> bytes = OtherMasterRequest(m_loop.At(0).Settings());
        Outgoing out = Paced(bytes, at, FrameKind::OtherMasterRequest);
        out.primaryMaster = false;
        out.request = ScanRequest(bytes).frame;
        out.logText = "other master: " + Hex(bytes) + " | " + DescribeRequest(*out.request, true);
        m_bus.OtherMasterStarts(at);
        m_queue.push_back(std::move(out));
    }

    // A frame of the simulator's has left the line whole: what follows it on the busy loop.
    void Transmitted(const Outgoing &o, Clock::time_point lastByte)
    {
        const auto end = lastByte + CharacterTime;
        m_bus.Sent(o.kind, o.primaryMaster, end);
        if (o.kind == FrameKind::OtherMasterRequest && o.request)
            QueueAnswer(*o.request, end, FrameKind::OtherMasterReply);
        else if ((o.kind == FrameKind::Reply || o.kind == FrameKind::OtherMasterReply) && Bursting()
                 && !m_closing)
            QueueBurst(end); // a bursting device bursts right after each reply
    }

    // Bytes heard at `at` while the simulator is sending collide with the frame on the line:
    // both are lost. The frame is cut off, and what is heard until the line is quiet for a
    // character time (the gap that ends a frame) is dropped. True on a collision. A frame counts
    // as sent once its last byte is written: the master hears each byte as it is written, so it
    // may start its request right then.
    bool Collide(Clock::time_point at)
    {
        const bool sending = !m_queue.empty() && m_queue.front().Started();
        if (!sending && at >= m_garbledUntil)
            return false;
        m_garbledUntil = at + CharacterTime;
        m_reader = RequestReader();
        if (!m_queue.empty() && m_queue.front().Started()) {
            const Outgoing &o = m_queue.front();
            const std::size_t sent = o.piece < o.tx.pieces.size() ? o.tx.pieces[o.piece].begin + o.written
                                                                  : o.tx.bytes.size();
            if (m_options.log)
                Log("RX", "collision: bytes heard while sending; the frame is cut after "
                              + std::to_string(sent) + " of " + std::to_string(o.tx.bytes.size())
                              + " bytes and what was heard is lost");
            const bool close = o.closeLineAfter;
            m_queue.pop_front();
            if (close)
                CloseLine();
        }
        return true;
    }

    // The modem's echo of what it sent.
    void Echo(std::span<const Byte> bytes)
    {
        if (m_options.log)
            Log("TX", "echo " + Hex(bytes));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const auto n = ::write(m_line.Descriptor(), bytes.data() + done, bytes.size() - done);
            if (n <= 0 && errno != EINTR)
                break;
            if (n > 0)
                done += std::size_t(n);
        }
    }

    // "device 2 (poll address 2, A6 7C 03 14 3B): " on a line with several devices.
    std::string AnswererText(std::size_t index) const
    {
        if (m_loop.Size() < 2)
            return {};
        const Device &device = m_loop.At(index);
        auto address = device.LongAddress();
        address[0] |= MasterBit;
        return "device " + std::to_string(index) + " (poll address "
             + std::to_string(device.PollAddress()) + ", " + Hex(address) + "): ";
    }

    std::string TransmissionText(const Transmission &tx, std::span<const Byte> reply) const
    {
        const TransmitSettings &t = m_options.transmit;
        std::string text;
        if (tx.replyEnd > tx.replyBegin) {
            const auto sent = std::span<const Byte>(tx.bytes).subspan(
                tx.replyBegin, tx.replyEnd - tx.replyBegin);
            text = Hex(sent) + " | " + DescribeReply(sent);
        } else {
            text = "flood of " + std::to_string(t.flood) + " noise bytes instead of "
                 + Hex(reply) + ": " + ShortHex(tx.bytes);
        }
        if (tx.replyBegin > 0)
            text += "; after " + std::to_string(tx.replyBegin) + " noise bytes "
                  + ShortHex(std::span<const Byte>(tx.bytes).first(tx.replyBegin));
        if (tx.replyEnd > tx.replyBegin && tx.bytes.size() > tx.replyEnd)
            text += "; followed by " + std::to_string(tx.bytes.size() - tx.replyEnd)
                  + " noise bytes";
        if (t.chunkSize > 0)
            text += "; in pieces of " + std::to_string(t.chunkSize) + " bytes "
                  + std::to_string(t.chunkGapMs) + " ms apart";
        return text;
    }

    void WriteDue()
    {
        while (m_line.IsOpen() && !m_queue.empty()) {
            Outgoing &o = m_queue.front();
            const auto now = Clock::now();
            if (o.piece >= o.tx.pieces.size()) {
                if (o.closeLineAfter) {
                    // Closing the line drops what the other side has not read yet.
                    if (!m_drainFrom)
                        m_drainFrom = now;
                    const bool unread = m_line.Unsent() > 0 || now < *m_drainFrom + DrainMinimum;
                    if (unread && now < *m_drainFrom + DrainTimeout)
                        return;
                    CloseLine();
                    return;
                }
                const Outgoing done = std::move(o);
                m_queue.pop_front();
                Transmitted(done, now);
                if (!m_queue.empty()) {
                    Outgoing &next = m_queue.front();
                    const auto first = next.tx.pieces.empty() ? Clock::duration::zero()
                                                              : Clock::duration(next.tx.pieces[0].at);
                    next.base = std::max(next.base, now - first);
                }
                continue;
            }
            const Piece &piece = o.tx.pieces[o.piece];
            if (o.base + piece.at > now)
                return;
            if (o.piece == 0 && o.written == 0 && m_options.log)
                Log("TX", o.logText);
            const std::size_t begin = piece.begin + o.written;
            const auto n = ::write(m_line.Descriptor(), o.tx.bytes.data() + begin, piece.end - begin);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    m_waitingForRoom = true;
                    return;
                }
                std::fprintf(stderr, "hart-sim: write: %s\n", std::strerror(errno));
                o.piece = o.tx.pieces.size();
                o.written = 0;
                continue;
            }
            o.written += std::size_t(n);
            if (piece.begin + o.written < piece.end) {
                m_waitingForRoom = true; // the line is full
                return;
            }
            ++o.piece;
            o.written = 0;
        }
    }

    void CloseLine()
    {
        if (m_options.log)
            Log("--", "the device vanishes: " + m_line.Path() + " is closed");
        // The link goes first: whoever sees the hang-up finds it gone.
        m_link.Remove();
        m_line.Close();
        m_queue.clear();
    }

    Options m_options;
    Loop m_loop;
    Line m_line;
    Link m_link;
    SideFiles m_files;
    std::optional<HartIpEndpoint> m_hartip;
    RequestReader m_reader;
    std::deque<Outgoing> m_queue;
    Clock::time_point m_start;
    Clock::time_point m_lastReceived{};
    unsigned m_answered = 0;
    bool m_closing = false; // the line closes after the replies queued so far
    std::optional<Clock::time_point> m_drainFrom;
    bool m_waitingForRoom = false; // the last write did not take everything
    std::uint32_t m_seed = 0x48415254u;
    BusSchedule m_bus;
    Clock::time_point m_garbledUntil{}; // a collision: what is heard until then is lost
};

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string_view> args(argv + 1, argv + argc);
    const CommandLine commandLine = ParseCommandLine(args);
    if (commandLine.outcome == Outcome::Help) {
        std::fputs(HelpText().data(), stdout);
        return 0;
    }
    if (commandLine.outcome == Outcome::Version) {
        std::printf("hart-sim %s\n", hart::kVersion);
        return 0;
    }
    if (commandLine.outcome == Outcome::Error) {
        std::fprintf(stderr, "hart-sim: %s\nTry hart-sim --help.\n", commandLine.error.c_str());
        return 2;
    }
    const Options &options = commandLine.options;

    if (!InstallStopSignals()) {
        std::fprintf(stderr, "hart-sim: cannot install signal handlers: %s\n", std::strerror(errno));
        return 1;
    }

    std::string error;
    Line line = options.devicePath.empty() ? Line::OpenPseudoTerminal(error)
                                           : Line::OpenSerialDevice(options.devicePath, error);
    if (!line.IsOpen()) {
        std::fprintf(stderr, "hart-sim: %s\n", error.c_str());
        return 1;
    }
    Link link;
    if (!options.linkPath.empty() && !link.Create(options.linkPath, line.Path(), error)) {
        std::fprintf(stderr, "hart-sim: %s\n", error.c_str());
        return 1;
    }
    const std::string linePath = line.Path();
    Simulator simulator(options, std::move(line), std::move(link));
    if (!simulator.LoadState(error)) {
        std::fprintf(stderr, "hart-sim: --state %s\n", error.c_str());
        return 1;
    }
    if (!simulator.OpenHartIp(error)) {
        std::fprintf(stderr, "hart-sim: HART-IP: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", linePath.c_str());
    if (options.hartipPort)
        std::printf("HART-IP %s:%u\n", options.hartipAddress.c_str(), unsigned(simulator.HartIpPort()));
    std::fflush(stdout);
    return simulator.Run();
}
