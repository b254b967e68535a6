// Checks of the simulator's frames: a request as the reader hands it out, a reply as the device
// builds it.
#pragma once

#include "support.h"

#include "sim/frame_parser.h"

namespace fuzz {

inline std::size_t AddressLength(const hartsim::RequestFrame &frame)
{
    return frame.form == hartsim::AddressForm::Long ? 5 : 1;
}

// The raw bytes are preambles (at least two, at most the 32 kept), the delimiter, address,
// command, count, data and checksum, the decoded fields match them, and the checksum verdict is
// the XOR of delimiter to last data byte against the checksum byte.
inline void CheckReceived(const hartsim::ReceivedFrame &received)
{
    const auto &raw = received.raw;
    const auto &frame = received.frame;
    std::size_t d = 0;
    while (d < raw.size() && raw[d] == hartsim::Preamble)
        ++d;
    FUZZ_CHECK_MSG(d >= 2 && d <= 32 && d < raw.size(), "frame " + HexText(raw));
    const bool isLong = raw[d] == hartsim::LongRequestDelimiter;
    FUZZ_CHECK(isLong || raw[d] == hartsim::ShortRequestDelimiter);
    FUZZ_CHECK(frame.form == (isLong ? hartsim::AddressForm::Long : hartsim::AddressForm::Short));
    const std::size_t a = AddressLength(frame);
    FUZZ_CHECK_MSG(raw.size() == d + 1 + a + 2 + frame.byteCount + 1, "frame " + HexText(raw));
    FUZZ_CHECK(std::equal(raw.begin() + std::ptrdiff_t(d + 1), raw.begin() + std::ptrdiff_t(d + 1 + a),
                          frame.address.begin()));
    FUZZ_CHECK(frame.command == raw[d + 1 + a]);
    FUZZ_CHECK(frame.byteCount == raw[d + 2 + a]);
    const auto data = frame.Data();
    FUZZ_CHECK(std::equal(data.begin(), data.end(), raw.begin() + std::ptrdiff_t(d + 3 + a)));
    FUZZ_CHECK(frame.checksum == raw.back());
    std::uint8_t x = 0;
    for (std::size_t i = d; i + 1 < raw.size(); ++i)
        x ^= raw[i];
    FUZZ_CHECK_MSG(frame.checksumOk == (x == raw.back()), "frame " + HexText(raw));
}

// A reply frame: 5-20 preambles, the reply delimiter of the request's form, the request's
// address without the burst bit, its command, a byte count of two status bytes plus the data
// (no data after an error code but for command 31's number), and a good checksum.
inline void CheckReply(const hartsim::RequestFrame &request, std::span<const std::uint8_t> reply)
{
    std::size_t n = 0;
    while (n < reply.size() && reply[n] == hartsim::Preamble)
        ++n;
    FUZZ_CHECK_MSG(n >= 5 && n <= 20 && n < reply.size(), "reply " + HexText(reply));
    const bool isLong = request.form == hartsim::AddressForm::Long;
    FUZZ_CHECK(reply[n] == (isLong ? hartsim::LongReplyDelimiter : hartsim::ShortReplyDelimiter));
    const std::size_t a = AddressLength(request);
    FUZZ_CHECK(reply.size() >= n + 1 + a + 5);
    FUZZ_CHECK(reply[n + 1] == (request.address[0] & ~hartsim::BurstBit));
    FUZZ_CHECK(std::equal(request.address.begin() + 1, request.address.begin() + std::ptrdiff_t(a),
                          reply.begin() + std::ptrdiff_t(n + 2)));
    FUZZ_CHECK(reply[n + 1 + a] == request.command);
    const std::size_t count = reply[n + 2 + a];
    FUZZ_CHECK_MSG(count >= 2 && reply.size() == n + 1 + a + 2 + count + 1, "reply " + HexText(reply));
    const std::uint8_t code = reply[n + 3 + a];
    // Warnings (8, 14) carry data; so does a HART 6/7 reply to command 31, its command number.
    const bool extended = request.command == 31 && count == 4;
    if (code != 0 && code != 14 && code != 8 && !extended)
        FUZZ_CHECK_MSG(count == 2, "reply " + HexText(reply));
    std::uint8_t x = 0;
    for (std::size_t i = n; i + 1 < reply.size(); ++i)
        x ^= reply[i];
    FUZZ_CHECK_MSG(x == reply.back(), "reply " + HexText(reply));
}

} // namespace fuzz
