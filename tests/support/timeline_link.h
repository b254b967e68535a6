// A scripted line on a clock of its own, for tests of what a link does over time.
#pragma once

#include "fakes.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <utility>
#include <vector>

namespace testing {

// A line on a clock of its own: Wait() moves the clock on and lets in what has arrived by then.
class TimelineLink final : public hart::Link {
public:
    using Clock = std::chrono::steady_clock;
    void Open(int) override {}
    void Close() override {}
    bool Active() const override { return true; }
    void SetRTS(bool on) override { rts.push_back({now, on}); }
    void WriteBuf(std::span<const hart::Byte> bytes) override { writes.push_back({now, Bytes(bytes.begin(), bytes.end())}); }
    void Wait(std::chrono::milliseconds duration) override
    {
        now += duration;
        while (!arrivals.empty() && arrivals.front().first <= now) {
            const Bytes &bytes = arrivals.front().second;
            queue.insert(queue.end(), bytes.begin(), bytes.end());
            arrivals.pop_front();
        }
    }
    int ReadBufUsed() override { return int(queue.size()); }
    void ReadBuf(std::span<hart::Byte> bytes) override
    {
        std::copy_n(queue.begin(), bytes.size(), bytes.begin());
        queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(bytes.size()));
    }
    Clock::time_point Now() const { return Clock::time_point(now); }

    std::chrono::milliseconds now{0};
    std::deque<std::pair<std::chrono::milliseconds, Bytes>> arrivals; // in time order
    std::vector<std::pair<std::chrono::milliseconds, Bytes>> writes;
    std::vector<std::pair<std::chrono::milliseconds, bool>> rts;
    Bytes queue;
};

} // namespace testing
