#include "hart/protocol/reply.h"

namespace hart {

std::optional<std::size_t> FindReply(const HartBuffer &buffer, int count)
{
    // Received byte 0 is never taken as the first preamble of the pair.
    for (int i = 1; i <= count - 3; ++i) {
        const std::size_t p = kReceiveStart + std::size_t(i);
        if (buffer[p] == 0xFF && buffer[p + 1] == 0xFF && buffer[p + 2] != 0xFF)
            return p + 2;
    }
    return std::nullopt;
}

bool HoldsCompleteReply(std::span<const Byte> bytes)
{
    for (std::size_t i = 0; i + 2 < bytes.size(); ++i) {
        if (bytes[i] != 0xFF || bytes[i + 1] != 0xFF || bytes[i + 2] == 0xFF)
            continue;
        const auto frame = bytes.subspan(i + 2);
        const Byte delimiter = frame[0];
        if ((delimiter & 0x7F) != 0x06)
            continue;
        // A frame still arriving (or a broken one) does not hide a whole reply after it.
        const std::size_t countAt = 1 + ((delimiter & 0x80) ? 5 : 1) + 1;
        if (countAt >= frame.size())
            continue;
        const std::size_t checksumAt = countAt + 1 + frame[countAt];
        if (checksumAt >= frame.size())
            continue;
        Byte x = 0;
        for (std::size_t k = 0; k < checksumAt; ++k)
            x ^= frame[k];
        if (x == frame[checksumAt])
            return true;
    }
    return false;
}

} // namespace hart
