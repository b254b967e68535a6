/*
 * Keeps the state and meter files beside the simulated line up to date. Load runs once before
 * servicing: it reads the state file into the loop and records the sum of the devices'
 * generations. Service is then called repeatedly: it rewrites the state file whenever that sum
 * differs from the one last saved or loaded, and rewrites the meter file whenever the formatted
 * loop current differs from the text last written. Both writes go through ReplaceFile, which
 * writes a ".tmp" file beside the target and renames it over the target. While a meter path is
 * set, Service asks to be called again within 50 ms.
 */
#include "sim/side_files.h"

#include "sim/state.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace hartsim {

namespace {

// How often the meter reading is looked at.
constexpr std::chrono::milliseconds MeterInterval{50};

// One number stands for the whole loop: a change in any device's generation changes the sum, and
// Service compares only this sum with the one it saved last.
std::uint64_t Generations(const Loop &loop)
{
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < loop.Size(); ++i)
        sum += loop.At(i).Generation();
    return sum;
}

} // namespace

bool ReplaceFile(const std::string &path, const std::string &text, std::string &error)
{
    const std::string temporary = path + ".tmp";
    // O_TRUNC makes any ".tmp" left behind by an earlier failed write start empty. The temporary
    // file sits in the same directory as the target, so the rename below stays on one file system.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = temporary + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    // write may take fewer bytes than offered, so the loop carries on from done. A call broken by
    // a signal (EINTR) is retried rather than treated as a failure.
    while (done < text.size()) {
        const auto n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that took no bytes also ends the loop as a failure, so it cannot spin forever.
        // The partial temporary file is removed and the target is left as it was.
        if (n <= 0) {
            error = temporary + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(temporary.c_str());
            return false;
        }
        done += std::size_t(n);
    }
    ::close(fd);
    // The rename swaps the new text in whole. A reader of path sees either the old file or the new
    // one, never a partly written one.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

SideFiles::SideFiles(std::string statePath, std::string meterPath)
    : m_statePath(std::move(statePath))
    , m_meterPath(std::move(meterPath))
{
}

bool SideFiles::Load(Loop &loop, std::string &error)
{
    // An empty state path means no state file was asked for, so there is nothing to load and it is
    // not an error.
    if (m_statePath.empty())
        return true;
    std::FILE *file = std::fopen(m_statePath.c_str(), "rb");
    if (!file) {
        if (errno == ENOENT) { // a first run: the file comes with the first save
            // Clearing the saved generation makes the next Service call write the file, because an
            // empty optional never equals a sum.
            m_savedGeneration.reset();
            return true;
        }
        error = m_statePath + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    std::fclose(file);
    // LoadStateDocument leaves the loop untouched on failure. Its error only gets the path put in
    // front.
    if (!LoadStateDocument(loop, text, error)) {
        error = m_statePath + ": " + error;
        return false;
    }
    // The loaded configuration counts as already saved, so the first Service call does not rewrite
    // the file it was just read from.
    m_savedGeneration = Generations(loop);
    return true;
}

std::optional<std::chrono::steady_clock::time_point> SideFiles::Service(const Loop &loop,
                                                                        std::chrono::milliseconds now)
{
    std::string error;
    // When saving fails, m_savedGeneration keeps its old value, so the save is tried again on
    // every later call until it succeeds.
    if (!m_statePath.empty() && m_savedGeneration != Generations(loop)) {
        if (ReplaceFile(m_statePath, StateDocument(loop), error))
            m_savedGeneration = Generations(loop);
        else
            std::fprintf(stderr, "hart-sim: cannot save the state: %s\n", error.c_str());
    }
    if (m_meterPath.empty())
        return std::nullopt;
    const std::string text = MeterText(LoopMeterCurrent(loop, now));
    // The file is only rewritten when the four-decimal text changes, for example from 12.0500 to
    // 12.0501. After a failed write m_meterText stays as it was, so the next call tries again.
    if (text != m_meterText) {
        if (ReplaceFile(m_meterPath, text, error))
            m_meterText = text;
        else
            std::fprintf(stderr, "hart-sim: cannot write the meter file: %s\n", error.c_str());
    }
    // The deadline is returned even when nothing changed, because the current can move with time
    // while no configuration changes.
    return std::chrono::steady_clock::now() + MeterInterval;
}

} // namespace hartsim
