/*
 * The reply search and checks. FindReply finds the first FF FF pair followed by a byte other than
 * FF in the received part of the buffer. CheckReply measures a frame from its delimiter and
 * compares its XOR checksum. HoldsCompleteReply scans loose bytes for a slave reply that
 * CheckReply calls Complete, optionally only one carrying a given master bit. Both overloads go
 * through one helper.
 */
#include "hart/protocol/reply.h"

#include <algorithm>

namespace hart {

std::optional<std::size_t> FindReply(const HartBuffer &buffer, int count)
{
    // Received byte 0 is never taken as the first preamble of the pair.
    for (int i = 1; i <= count - 3; ++i) {
        // With count 5, i runs 1 and 2, so the latest delimiter tested is received byte 4, the
        // last one; a count under 4 tests nothing.
        const std::size_t p = kReceiveStart + std::size_t(i);
        if (buffer[p] == 0xFF && buffer[p + 1] == 0xFF && buffer[p + 2] != 0xFF)
            return p + 2;
    }
    return std::nullopt;
}

ReplyCheck CheckReply(std::span<const Byte> reply, std::size_t available)
{
    ReplyCheck check;
    available = std::min(available, reply.size());
    if (available == 0)
        return check;
    // Delimiter, address and command come before the byte count: short frame 1+1+1 = 3, long frame
    // (delimiter 86) 1+5+1 = 7.
    const std::size_t countAt = 1 + ((reply[0] & 0x80) ? 5 : 1) + 1;
    if (countAt >= available)
        return check;
    // A short frame with byte count 2 has its checksum at 3+1+2 = 6 and a length of 7.
    const std::size_t checksumAt = countAt + 1 + reply[countAt];
    // The length is set before the checksum arrives, so a cut frame still tells how long it will
    // be.
    check.length = checksumAt + 1;
    if (checksumAt >= available)
        return check;
    // The checksum covers every byte from the delimiter up to the last data byte.
    for (std::size_t k = 0; k < checksumAt; ++k)
        check.expected ^= reply[k];
    check.checksum = reply[checksumAt];
    check.state = check.checksum == check.expected ? ReplyState::Complete : ReplyState::Checksum;
    return check;
}

namespace {

bool HoldsCompleteReplyWhere(std::span<const Byte> bytes, std::optional<bool> primaryMaster)
{
    for (std::size_t i = 0; i + 2 < bytes.size(); ++i) {
        if (bytes[i] != 0xFF || bytes[i + 1] != 0xFF || bytes[i + 2] == 0xFF)
            continue;
        const auto frame = bytes.subspan(i + 2);
        // Masking bit 7 accepts both 06 (short) and 86 (long).
        if ((frame[0] & 0x7F) != 0x06)
            continue;
        // A frame of one byte skips the master test, but CheckReply then finds it Cut.
        if (primaryMaster && frame.size() > 1 && ((frame[1] & 0x80) != 0) != *primaryMaster)
            continue;
        // A frame still arriving (or a broken one) does not hide a whole reply after it.
        if (CheckReply(frame, frame.size()).state == ReplyState::Complete)
            return true;
    }
    return false;
}

} // namespace

bool HoldsCompleteReply(std::span<const Byte> bytes)
{
    return HoldsCompleteReplyWhere(bytes, std::nullopt);
}

bool HoldsCompleteReply(std::span<const Byte> bytes, bool primaryMaster)
{
    return HoldsCompleteReplyWhere(bytes, primaryMaster);
}

} // namespace hart
