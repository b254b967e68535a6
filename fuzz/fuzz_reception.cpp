// Fuzz target: what arrives from outside beyond the reply display. Arbitrary received bytes
// through the complete-reply check of the reply wait and the traffic log's reply and request
// descriptions; arbitrary text through the HART-IP address of the port box.
#include "support.h"

#include "hart/links/port_name.h"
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
