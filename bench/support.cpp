#include "bench/support.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <utility>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace bench {

namespace {

// A descriptor that becomes readable when the process ends (Linux 5.3 on), or -1.
int OpenProcessDescriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

std::string VariableName(const std::string &entry)
{
    return entry.substr(0, entry.find('='));
}

int RemainingMs(std::int64_t deadlineNs)
{
    const std::int64_t left = deadlineNs - NowNs();
    return left <= 0 ? 0 : int((left + 999'999) / 1'000'000);
}

} // namespace

std::int64_t NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::ceil(p / 100.0 * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

ThreadUsage ThisThreadUsage()
{
    ThreadUsage usage;
    if (FILE *file = std::fopen("/proc/thread-self/schedstat", "r")) {
        long long cpu = 0, waiting = 0;
        if (std::fscanf(file, "%lld %lld", &cpu, &waiting) == 2)
            usage = {cpu, waiting};
        std::fclose(file);
    }
    return usage;
}

long StatusKb(const char *field)
{
    FILE *file = std::fopen("/proc/self/status", "r");
    if (!file)
        return -1;
    char line[256];
    long kb = -1;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            kb = std::strtol(line + length + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(file);
    return kb;
}

std::vector<std::pair<long, std::string>> LargestMappings(int count)
{
    std::vector<std::pair<long, std::string>> largest;
    if (count <= 0)
        return largest;
    FILE *file = std::fopen("/proc/self/smaps", "r");
    if (!file)
        return largest;
    std::map<std::string, long> byName;
    std::string current;
    char line[1024];
    while (std::fgets(line, sizeof line, file)) {
        unsigned long from = 0, to = 0;
        int consumed = 0;
        if (std::sscanf(line, "%lx-%lx %*s %*s %*s %*s%n", &from, &to, &consumed) == 2) {
            std::string name = line + consumed;
            name.erase(0, name.find_first_not_of(' '));
            while (!name.empty() && (name.back() == '\n' || name.back() == ' '))
                name.pop_back();
            current = name.empty() ? "[anon]" : name;
        } else if (std::strncmp(line, "Rss:", 4) == 0) {
            byName[current] += std::strtol(line + 4, nullptr, 10);
        }
    }
    std::fclose(file);
    for (const auto &[name, kb] : byName)
        largest.emplace_back(kb, name);
    std::sort(largest.rbegin(), largest.rend());
    if (largest.size() > std::size_t(count))
        largest.resize(std::size_t(count));
    return largest;
}

bool Mapped(const char *fragment)
{
    FILE *file = std::fopen("/proc/self/maps", "r");
    if (!file)
        return false;
    char line[1024];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, file))
        found = std::strstr(line, fragment) != nullptr;
    std::fclose(file);
    return found;
}

Child::~Child()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0)
        ::close(m_out);
}

bool Child::Start(const std::string &program, const std::vector<std::string> &args,
                  const std::vector<std::string> &environment, bool showErrors)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;

    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry(*e);
        const bool replaced = std::any_of(environment.begin(), environment.end(),
            [&](const std::string &extra) { return VariableName(extra) == VariableName(entry); });
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), environment.begin(), environment.end());

    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char *> argv, envp;
    for (auto &a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (!showErrors)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    m_startNs = NowNs();
    const int result = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(),
                                     envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (result != 0) {
        std::fprintf(stderr, "hart-bench: cannot start %s: %s\n", program.c_str(),
                     std::strerror(result));
        ::close(pipeFds[0]);
        m_pid = -1;
        return false;
    }
    m_out = pipeFds[0];
    m_pending.clear();
    return true;
}

std::optional<std::string> Child::ReadLine(std::chrono::milliseconds timeout)
{
    const std::int64_t deadline = NowNs() + std::int64_t(timeout.count()) * 1'000'000;
    for (;;) {
        if (const auto newline = m_pending.find('\n'); newline != std::string::npos) {
            std::string line = m_pending.substr(0, newline);
            m_pending.erase(0, newline + 1);
            return line;
        }
        if (m_out < 0)
            return std::nullopt;
        pollfd fd{m_out, POLLIN, 0};
        const int ready = ::poll(&fd, 1, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char buffer[4096];
        const auto n = ::read(m_out, buffer, sizeof buffer);
        if (n <= 0) {
            ::close(m_out);
            m_out = -1;
            if (!m_pending.empty())
                return std::exchange(m_pending, {});
            return std::nullopt;
        }
        m_pending.append(buffer, std::size_t(n));
    }
}

int Child::Wait(std::chrono::milliseconds timeout, std::int64_t *exitNs, std::int64_t *cpuNs)
{
    if (m_pid <= 0)
        return -1;
    const std::int64_t deadline = NowNs() + std::int64_t(timeout.count()) * 1'000'000;
    const int processFd = OpenProcessDescriptor(m_pid);
    bool ended = false;
    while (!ended) {
        pollfd fds[2];
        nfds_t count = 0;
        if (processFd >= 0)
            fds[count++] = {processFd, POLLIN, 0};
        const nfds_t outAt = count;
        if (m_out >= 0)
            fds[count++] = {m_out, POLLIN, 0};
        if (count == 0)
            break; // no descriptor left to watch: the output has ended, reap below
        const int ready = ::poll(fds, count, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
            if (processFd >= 0)
                ::close(processFd);
            return -1;
        }
        if (processFd >= 0 && (fds[0].revents & POLLIN)) {
            ended = true;
            if (exitNs)
                *exitNs = NowNs();
        }
        if (m_out >= 0 && (fds[outAt].revents & (POLLIN | POLLHUP))) {
            char buffer[4096];
            const auto n = ::read(m_out, buffer, sizeof buffer);
            if (n > 0) {
                m_pending.append(buffer, std::size_t(n));
            } else {
                ::close(m_out);
                m_out = -1;
                if (processFd < 0) {
                    ended = true; // without a process descriptor, the end of output stands in
                    if (exitNs)
                        *exitNs = NowNs();
                }
            }
        }
    }
    if (processFd >= 0)
        ::close(processFd);
    // The process has ended: what it wrote is all in the pipe.
    while (m_out >= 0) {
        pollfd fd{m_out, POLLIN, 0};
        char buffer[4096];
        const auto n = ::poll(&fd, 1, 1000) > 0 ? ::read(m_out, buffer, sizeof buffer) : 0;
        if (n > 0) {
            m_pending.append(buffer, std::size_t(n));
        } else {
            ::close(m_out);
            m_out = -1;
        }
    }
    int status = 0;
    rusage usage{};
    ::wait4(m_pid, &status, 0, &usage);
    m_pid = -1;
    if (cpuNs) {
        auto ns = [](const timeval &t) { return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_usec * 1000; };
        *cpuNs = ns(usage.ru_utime) + ns(usage.ru_stime);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Child::Stop(std::chrono::milliseconds timeout)
{
    if (m_pid > 0)
        ::kill(m_pid, SIGTERM);
    return Wait(timeout);
}

} // namespace bench
