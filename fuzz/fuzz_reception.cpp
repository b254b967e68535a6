// Fuzz target: what arrives from outside beyond the reply display. Arbitrary received bytes
// through the complete-reply check of the reply wait, the frame splitter, the reply location
// that passes over burst, echo and other masters' frames, and the traffic log's reply and
// request descriptions; arbitrary text through the HART-IP address of the port box.
#include "support.h"

#include "hart/links/port_name.h"
#include "hart/protocol/frames.h"
#include "hart/protocol/reply.h"
#include "hart/engine/trace.h"

namespace {

// An independent reading of "holds a complete reply": some FF FF, then 06 or 86, a header
// and byte count that fit, and a matching XOR.
bool HasReply(std::span<const std::uint8_t> bytes)
{
    for (std::size_t i = 0; i + 2 < bytes.size(); ++i) {
        if (bytes[i] != 0xFF || bytes[i + 1] != 0xFF || (bytes[i + 2] != 0x06 && bytes[i + 2] != 0x86))
            continue;
        const std::size_t d = i + 2;
        const std::size_t count = d + (bytes[d] == 0x86 ? 7 : 3);
        if (count >= bytes.size() || count + 1 + bytes[count] >= bytes.size())
            continue;
        const std::size_t checksum = count + 1 + bytes[count];
        std::uint8_t x = 0;
        for (std::size_t k = d; k < checksum; ++k)
            x ^= bytes[k];
        if (x == bytes[checksum])
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    FUZZ_CHECK_MSG(hart::HoldsCompleteReply(bytes) == HasReply(bytes), fuzz::HexText(bytes));

    // The runs cover every byte in order; a frame starts at FF FF and its delimiter; a matching
    // checksum is one of a whole frame.
    std::size_t next = 0;
    for (const hart::HeardFrame &f : hart::SplitFrames(bytes)) {
        FUZZ_CHECK(f.start == next && f.start <= f.delimiter && f.delimiter < f.end && f.end <= size);
        next = f.end;
        if (f.kind == hart::HeardKind::Noise) {
            FUZZ_CHECK(f.delimiter == f.start && !f.whole && !f.checksumRight);
            continue;
        }
        FUZZ_CHECK(f.delimiter >= f.start + 2 && bytes[f.delimiter] != 0xFF);
        for (std::size_t i = f.start; i < f.delimiter; ++i)
            FUZZ_CHECK(bytes[i] == 0xFF);
        if (f.checksumRight) {
            FUZZ_CHECK(f.whole && f.end - f.delimiter >= 5);
            FUZZ_CHECK(hart::Checksum(bytes.subspan(f.delimiter, f.end - f.delimiter)) == 0);
        }
    }
    FUZZ_CHECK(next == size);

    // The reply location, for either master role: with nothing passed over it is the specified
    // scan's; else only whole sound frames are passed over, and the reply lies after them.
    hart::HartBuffer buffer0;
    const std::size_t count = std::min(size, hart::kMaxReceive);
    std::copy_n(bytes.begin(), count, buffer0.reception().begin());
    static constexpr std::uint8_t request[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x82, 0xA6, 0x7C,
                                               0x03, 0x14, 0x39, 0x01, 0x00, 0x77};
    for (const bool primary : {true, false}) {
        const auto location = hart::LocateReply(buffer0, int(count), request, primary);
        if (location.passed.empty()) {
            FUZZ_CHECK(location.delimiter == hart::FindReply(buffer0, int(count)));
            continue;
        }
        for (const auto &passed : location.passed)
            FUZZ_CHECK(passed.frame.whole && passed.frame.checksumRight
                       && passed.frame.kind != hart::HeardKind::Unknown);
        if (location.delimiter)
            FUZZ_CHECK(*location.delimiter >= hart::kReceiveStart + location.passed.back().frame.end + 2
                       && *location.delimiter < hart::kReceiveStart + count);
    }

    // The log describes any reply the scan could find, whatever follows it: the buffer goes on
    // past the reception, as the exchange buffer does.
    fuzz::Bytes buffer(bytes.begin(), bytes.end());
    buffer.resize(size + 300);
    for (std::size_t at = 0; at < size; ++at) {
        const std::string text = hart::DescribeLocatedReply(std::span(buffer).subspan(at), size - at);
        FUZZ_CHECK(text.rfind("delimiter ", 0) == 0 && text.find('\n') == std::string::npos);
    }
    FUZZ_CHECK(hart::DescribeRequestFrame(bytes).find('\n') == std::string::npos);

    const std::string_view text(reinterpret_cast<const char *>(data), size);
    std::string why;
    if (const auto address = hart::ParseHartIpAddress(text, &why)) {
        FUZZ_CHECK(hart::NamesHartIp(text));
        FUZZ_CHECK(!address->host.empty() && address->port != 0);
        FUZZ_CHECK(address->host.find_first_of("/@ \t\r\n") == std::string::npos);
    } else {
        FUZZ_CHECK(!why.empty());
    }
    return 0;
}
