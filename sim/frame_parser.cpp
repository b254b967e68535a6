#include "sim/frame_parser.h"

#include <algorithm>

namespace hartsim {

namespace {

// Preambles kept in front of a frame start; more of them carry no information.
constexpr std::size_t MaxKeptPreambles = 32;

enum class Extent { Incomplete, Good, Bad };

// How far a frame start reaches, and whether its checksum holds.
struct Candidate
{
    Extent extent = Extent::Incomplete;
    std::size_t end = 0;
};

bool IsFrameStart(std::span<const Byte> bytes, std::size_t i)
{
    return i >= 2 && (bytes[i] == ShortRequestDelimiter || bytes[i] == LongRequestDelimiter)
        && bytes[i - 1] == Preamble && bytes[i - 2] == Preamble;
}

std::size_t AddressLength(Byte delimiter)
{
    return delimiter == LongRequestDelimiter ? 5 : 1;
}

Candidate Measure(std::span<const Byte> bytes, std::size_t d)
{
    const std::size_t countAt = d + 1 + AddressLength(bytes[d]) + 1;
    if (countAt >= bytes.size())
        return {};
    const std::size_t end = countAt + 1 + bytes[countAt] + 1;
    if (end > bytes.size())
        return {};
    const bool good = Checksum(bytes.subspan(d, end - 1 - d)) == bytes[end - 1];
    return {good ? Extent::Good : Extent::Bad, end};
}

std::size_t PreambleBegin(std::span<const Byte> bytes, std::size_t d)
{
    std::size_t begin = d;
    while (begin > 0 && bytes[begin - 1] == Preamble && d - begin < MaxKeptPreambles)
        --begin;
    return begin;
}

RequestFrame Decode(std::span<const Byte> bytes, std::size_t d, std::size_t end, bool good)
{
    RequestFrame frame;
    frame.form = bytes[d] == LongRequestDelimiter ? AddressForm::Long : AddressForm::Short;
    const std::size_t addressLength = AddressLength(bytes[d]);
    std::copy_n(bytes.begin() + std::ptrdiff_t(d + 1), addressLength, frame.address.begin());
    frame.command = bytes[d + 1 + addressLength];
    frame.byteCount = bytes[d + 2 + addressLength];
    std::copy_n(bytes.begin() + std::ptrdiff_t(d + 3 + addressLength), frame.byteCount,
                frame.data.begin());
    frame.checksum = bytes[end - 1];
    frame.checksumOk = good;
    return frame;
}

ScanResult FrameAt(std::span<const Byte> bytes, std::size_t d, const Candidate &c)
{
    ScanResult result;
    result.status = ScanStatus::Frame;
    result.frameBegin = PreambleBegin(bytes, d);
    result.delimiter = d;
    result.frameEnd = c.end;
    result.consumed = c.extent == Extent::Good ? c.end : d + 1;
    result.frame = Decode(bytes, d, c.end, c.extent == Extent::Good);
    return result;
}

} // namespace

Byte Checksum(std::span<const Byte> bytes)
{
    Byte sum = 0;
    for (Byte b : bytes)
        sum ^= b;
    return sum;
}

ScanResult ScanRequest(std::span<const Byte> bytes)
{
    std::optional<std::size_t> partial;
    for (std::size_t i = 2; i < bytes.size(); ++i) {
        if (!IsFrameStart(bytes, i))
            continue;
        const Candidate c = Measure(bytes, i);
        switch (c.extent) {
        case Extent::Incomplete:
            if (!partial)
                partial = i;
            break;
        case Extent::Good:
            return FrameAt(bytes, i, c);
        case Extent::Bad:
            // Inside a frame still arriving, a bad frame is most likely a piece of it.
            if (!partial)
                return FrameAt(bytes, i, c);
            break;
        }
    }

    ScanResult result;
    if (partial) {
        result.status = ScanStatus::Partial;
        result.frameBegin = PreambleBegin(bytes, *partial);
        result.delimiter = *partial;
        result.consumed = result.frameBegin;
        return result;
    }
    // Trailing FF bytes may be the preambles of a frame that is still arriving.
    std::size_t keep = 0;
    while (keep < bytes.size() && keep < MaxKeptPreambles
           && bytes[bytes.size() - 1 - keep] == Preamble)
        ++keep;
    result.consumed = bytes.size() - keep;
    return result;
}

void RequestReader::Feed(std::span<const Byte> bytes)
{
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
}

std::optional<ReceivedFrame> RequestReader::Next()
{
    const ScanResult scan = ScanRequest(m_buffer);
    std::optional<ReceivedFrame> found;
    if (scan.status == ScanStatus::Frame) {
        found.emplace();
        found->frame = scan.frame;
        found->raw.assign(m_buffer.begin() + std::ptrdiff_t(scan.frameBegin),
                          m_buffer.begin() + std::ptrdiff_t(scan.frameEnd));
    }
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t(scan.consumed));
    return found;
}

bool RequestReader::HasPartial() const
{
    return ScanRequest(m_buffer).status == ScanStatus::Partial;
}

void RequestReader::DropPartial()
{
    const ScanResult scan = ScanRequest(m_buffer);
    if (scan.status == ScanStatus::Partial)
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t(scan.delimiter + 1));
}

} // namespace hartsim
