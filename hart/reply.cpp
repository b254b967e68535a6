#include "hart/reply.h"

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

} // namespace hart
