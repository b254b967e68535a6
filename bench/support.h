// Clocks, statistics, peak memory and child processes shared by the benchmark programs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// CLOCK_MONOTONIC in nanoseconds: one time base for the benchmark and the programs it starts.
std::int64_t NowNs();

double Median(std::vector<double> values);
// The p-th percentile (0-100), nearest rank.
double Percentile(std::vector<double> values, double p);

// The calling thread's scheduling so far (/proc/thread-self/schedstat): time on a CPU, and
// time spent runnable but waiting for a CPU (other programs' load).
struct ThreadUsage {
    std::int64_t cpuNs = 0;
    std::int64_t runQueueNs = 0;
};
ThreadUsage ThisThreadUsage();

// A field of /proc/self/status in kB ("VmHWM", "VmRSS"), or -1.
long StatusKb(const char *field);

// The `count` mappings of this process holding the most resident memory, summed by name
// (anonymous memory as "[anon]"), largest first: (kB, name).
std::vector<std::pair<long, std::string>> LargestMappings(int count);

// Whether a file whose path contains `fragment` ("libQt6Charts") is mapped in this process.
bool Mapped(const char *fragment);

// A program started with its standard output on a pipe; killed and reaped at destruction if
// still running.
class Child {
public:
    Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child();

    // Starts `program` with `args`; `environment` entries ("NAME=value") are added to or replace
    // this process's environment. Standard error goes to /dev/null unless `showErrors`.
    bool Start(const std::string &program, const std::vector<std::string> &args,
               const std::vector<std::string> &environment = {}, bool showErrors = false);

    // The next line of standard output without its newline; nullopt at end of output or when
    // none arrives within `timeout`.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);

    // Reads the rest of the output and reaps the child; kills it when it has not ended within
    // `timeout`. Returns the exit status (-1 on a signal or a kill), sets *exitNs to NowNs()
    // when the child was seen ending and *cpuNs to the user + system time it used.
    int Wait(std::chrono::milliseconds timeout, std::int64_t *exitNs = nullptr,
             std::int64_t *cpuNs = nullptr);

    // SIGTERM, then Wait(timeout).
    int Stop(std::chrono::milliseconds timeout);

    std::int64_t startNs() const { return m_startNs; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_pending;
    std::int64_t m_startNs = 0;
};

// Optimisation barrier: the compiler must assume `value` is read.
template <typename T>
inline void Keep(const T &value)
{
    asm volatile("" : : "r,m"(value) : "memory");
}

} // namespace bench
