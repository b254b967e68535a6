// Helpers shared by the fuzz targets: an input reader, a checked assertion and minimal doubles.
#pragma once

#include "hart/protocol/format.h"
#include "hart/links/link.h"
#include "hart/engine/view.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace fuzz {

using Bytes = std::vector<std::uint8_t>;

// Stops the run with a message: libFuzzer records the input as a crash, the replay fails.
[[noreturn]] inline void Fail(const char *file, int line, const char *what, const std::string &detail)
{
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, what);
    if (!detail.empty())
        std::fprintf(stderr, "  %s\n", detail.c_str());
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(cond) \
    do { \
        if (!(cond)) \
            ::fuzz::Fail(__FILE__, __LINE__, #cond, {}); \
    } while (false)

#define FUZZ_CHECK_MSG(cond, detail) \
    do { \
        if (!(cond)) \
            ::fuzz::Fail(__FILE__, __LINE__, #cond, (detail)); \
    } while (false)

// Takes bytes from the front of the input; past its end every read gives zeros.
class Input {
public:
    Input(const std::uint8_t *data, std::size_t size) : m_bytes(data, size) {}

    std::uint8_t Byte()
    {
        return m_at < m_bytes.size() ? m_bytes[m_at++] : 0;
    }
    std::uint32_t U32()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | Byte();
        return v;
    }
    std::uint64_t U64()
    {
        const std::uint64_t high = U32();
        return (high << 32) | U32();
    }
    std::uint16_t U16()
    {
        const unsigned high = Byte();
        return std::uint16_t((high << 8) | Byte());
    }
    bool Flag() { return (Byte() & 1) != 0; }
    // Up to `count` bytes (fewer when the input ends).
    std::span<const std::uint8_t> Take(std::size_t count)
    {
        const std::size_t n = std::min(count, Left());
        const auto run = m_bytes.subspan(m_at, n);
        m_at += n;
        return run;
    }
    std::span<const std::uint8_t> Rest() { return Take(Left()); }
    // A text of the length given by the next byte.
    std::string Text()
    {
        const auto run = Take(Byte());
        return {run.begin(), run.end()};
    }
    std::size_t Left() const { return m_bytes.size() - m_at; }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
};

// "FF 82 A6" for failure messages.
inline std::string HexText(std::span<const std::uint8_t> bytes)
{
    return hart::HexBytes(bytes);
}

// A port that records its writes and RTS changes and serves one prepared reception.
class ScriptedLink final : public hart::Link {
public:
    void Open(int) override { active = true; }
    void Close() override { active = false; }
    bool Active() const override { return active; }
    void SetRTS(bool on) override { rtsChanges.push_back(on); }
    void WriteBuf(std::span<const hart::Byte> bytes) override
    {
        writes.emplace_back(bytes.begin(), bytes.end());
    }
    int ReadBufUsed() override { return int(queue.size() - read); }
    void ReadBuf(std::span<hart::Byte> bytes) override
    {
        FUZZ_CHECK(bytes.size() <= queue.size() - read);
        std::copy_n(queue.begin() + std::ptrdiff_t(read), bytes.size(), bytes.begin());
        read += bytes.size();
    }

    bool active = true;
    Bytes queue; // what the driver holds once the request is written
    std::size_t read = 0;
    std::vector<Bytes> writes;
    std::vector<bool> rtsChanges;
};

} // namespace fuzz
