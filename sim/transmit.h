// How a reply leaves the simulator: turnaround, line pacing and the injected faults.
#pragma once

#include "hart/protocol/line_timing.h"
#include "sim/frame_parser.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace hartsim {

// Time one character takes on the line at 1200 bit/s, 11 bits a character.
inline constexpr std::chrono::microseconds CharacterTime = hart::LineTime(1);
inline constexpr int MaxTurnaroundMs = 257;

// Where the flood of noise bytes goes.
enum class FloodMode { None, InsteadOfReply, AfterReply };

// The timing and the faults applied to every reply.
struct TransmitSettings
{
    int turnaroundMs = 20;
    std::optional<int> lateMs;  // replaces the turnaround, without its upper limit
    bool lineTime = false;      // pace the bytes as a 1200 baud modem would
    bool noAnswer = false;      // the reply is lost (the request is still carried out)
    std::size_t garbage = 0;    // noise bytes before the reply
    std::size_t chunkSize = 0;  // 0: the reply in one piece
    int chunkGapMs = 0;
    bool badChecksum = false;
    FloodMode floodMode = FloodMode::None;
    std::size_t flood = 0;
};

// A run of bytes to write at a given time after the request has ended.
struct Piece
{
    std::chrono::microseconds at{0};
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Everything one reply sends: the bytes and when each run of them goes out.
struct Transmission
{
    std::vector<Byte> bytes;
    std::vector<Piece> pieces;
    std::size_t replyBegin = 0; // the reply frame within bytes (empty when it is not sent)
    std::size_t replyEnd = 0;
};

// count noise bytes from a seeded generator: never two FF in a row, and never FF last, so the
// noise holds no preamble pair of its own and none with what follows it.
std::vector<Byte> Noise(std::size_t count, std::uint32_t &seed);

// Plans the transmission of a reply frame (preambles included) under the settings.
Transmission Plan(const TransmitSettings &settings, std::span<const Byte> reply,
                  std::uint32_t &seed);

} // namespace hartsim
