/*
 * Turns a reply frame into a timed transmission. Plan lays out the bytes in order: optional noise,
 * then the reply (with its last byte inverted when badChecksum is set), then optional flood noise.
 * It then cuts those bytes into pieces, each with a send time measured from the end of the
 * request. Noise draws its bytes from the caller's seed and advances that seed, so successive
 * replies get different noise.
 */
#include "sim/transmit.h"

namespace hartsim {

std::vector<Byte> Noise(std::size_t count, std::uint32_t &seed)
{
    std::vector<Byte> noise;
    noise.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // xorshift32; a zero seed would stay zero
        if (seed == 0)
            seed = 0x2545F491u;
        // These are the three shifts of a xorshift32 step. The new noise byte is taken from the
        // top 8 bits of the updated seed.
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        Byte b = Byte(seed >> 24);
        const bool last = i + 1 == count;
        // An FF byte is replaced when it would be the last byte or would follow another FF. The
        // replacement takes the next 8 bits of the seed with the top bit cleared, so it is at most
        // 0x7F and cannot be FF. For example, noise ending in FF whose next draw is also FF gets a
        // byte of 0x7F or less instead.
        if (b == Preamble && (last || (!noise.empty() && noise.back() == Preamble)))
            b = Byte(seed >> 16) & 0x7F;
        noise.push_back(b);
    }
    return noise;
}

Transmission Plan(const TransmitSettings &settings, std::span<const Byte> reply,
                  std::uint32_t &seed)
{
    Transmission tx;
    // A lost reply plans nothing: no bytes, no pieces, and the seed is not advanced.
    if (settings.noAnswer)
        return tx;

    if (settings.garbage > 0)
        tx.bytes = Noise(settings.garbage, seed);
    if (settings.floodMode != FloodMode::InsteadOfReply) {
        // replyBegin and replyEnd mark where the reply lies within bytes. When the flood replaces
        // the reply, both stay 0, so the range is empty.
        tx.replyBegin = tx.bytes.size();
        tx.bytes.insert(tx.bytes.end(), reply.begin(), reply.end());
        tx.replyEnd = tx.bytes.size();
        // Only the final byte, the checksum, is inverted. The guard keeps an empty reply from
        // indexing before replyBegin.
        if (settings.badChecksum && tx.replyEnd > tx.replyBegin)
            tx.bytes[tx.replyEnd - 1] ^= 0xFF;
    }
    if (settings.floodMode != FloodMode::None && settings.flood > 0) {
        const std::vector<Byte> flood = Noise(settings.flood, seed);
        tx.bytes.insert(tx.bytes.end(), flood.begin(), flood.end());
    }

    using std::chrono::milliseconds;
    // lateMs wins over turnaroundMs when it is set. Time is kept in microseconds so that
    // CharacterTime can be added without rounding.
    std::chrono::microseconds at = milliseconds(settings.lateMs.value_or(settings.turnaroundMs));
    // chunkSize 0 means one chunk of everything. When there are no bytes at all, the loop below
    // adds no piece.
    const std::size_t chunk = settings.chunkSize > 0 ? settings.chunkSize : tx.bytes.size();
    for (std::size_t begin = 0; begin < tx.bytes.size(); begin += chunk) {
        const std::size_t end = std::min(tx.bytes.size(), begin + chunk);
        // The gap goes between chunks and never before the first. For example, 10 bytes with
        // chunkSize 4, chunkGapMs 5 and a 20 ms turnaround, without line pacing, go out as [0,4)
        // at 20 ms, [4,8) at 25 ms and [8,10) at 30 ms.
        if (begin > 0)
            at += milliseconds(settings.chunkGapMs);
        // With line pacing, each byte becomes its own piece, one CharacterTime after the previous
        // byte. The time a chunk's bytes take carries over, so the next chunk's gap starts after
        // the chunk's last byte.
        if (settings.lineTime) {
            for (std::size_t i = begin; i < end; ++i) {
                tx.pieces.push_back({at, i, i + 1});
                at += CharacterTime;
            }
        } else {
            tx.pieces.push_back({at, begin, end});
        }
    }
    return tx;
}

} // namespace hartsim
