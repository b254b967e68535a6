// Master requests as a field device finds them in the received byte stream.
#pragma once

#include "hart/protocol/encoding.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace hartsim {

using hart::Byte;

inline constexpr Byte Preamble = 0xFF;
inline constexpr Byte ShortRequestDelimiter = 0x02;
inline constexpr Byte LongRequestDelimiter = 0x82;
inline constexpr Byte ShortReplyDelimiter = 0x06;
inline constexpr Byte LongReplyDelimiter = 0x86;
inline constexpr Byte LongBurstDelimiter = 0x81;
inline constexpr Byte MasterBit = 0x80;
inline constexpr Byte BurstBit = 0x40;
inline constexpr std::size_t MaxDataBytes = 255;

// Exclusive-or of every byte.
Byte Checksum(std::span<const Byte> bytes);

enum class AddressForm { Short, Long };

// One request frame as received: its address, command, data and whether its checksum held.
struct RequestFrame
{
    AddressForm form = AddressForm::Short;
    std::array<Byte, 5> address{}; // a short frame uses address[0] only
    Byte command = 0;
    Byte byteCount = 0;
    std::array<Byte, MaxDataBytes> data{};
    Byte checksum = 0;
    bool checksumOk = false;

    std::span<const Byte> Address() const
    {
        return {address.data(), form == AddressForm::Long ? std::size_t(5) : std::size_t(1)};
    }
    std::span<const Byte> Data() const { return {data.data(), byteCount}; }
    bool FromPrimaryMaster() const { return (address[0] & MasterBit) != 0; }
};

enum class ScanStatus {
    Nothing, // no frame start in the bytes
    Partial, // a frame has begun and its end has not arrived yet
    Frame,   // a complete frame (its checksum may be wrong)
};

// What ScanRequest found: the frame, where it lies, and how many leading bytes are done with.
struct ScanResult
{
    ScanStatus status = ScanStatus::Nothing;
    std::size_t consumed = 0;   // leading bytes the caller may drop
    std::size_t frameBegin = 0; // first preamble of the frame (or of the partial frame)
    std::size_t delimiter = 0;  // position of its delimiter (Frame and Partial)
    std::size_t frameEnd = 0;   // one past the checksum (Frame only)
    RequestFrame frame;         // valid for Frame only
};

// Looks for the first request frame in bytes: at least two FF followed by the delimiter 02 or
// 82, then the address, command, byte count, data and checksum. Bytes before it are noise.
// A complete frame with a good checksum is returned with consumed at its end. A complete frame
// with a bad checksum is returned with consumed just past its delimiter, so that a real frame
// hidden inside the bytes it claimed is still found. A frame start whose end has not arrived
// yet does not hide a complete, well-formed frame that follows it. Works on any bytes.
ScanResult ScanRequest(std::span<const Byte> bytes);

// One frame handed out by RequestReader, with the bytes it was received as.
struct ReceivedFrame
{
    RequestFrame frame;
    std::vector<Byte> raw; // from the first preamble to the checksum
};

// Collects the received bytes and hands out the request frames found in them.
class RequestReader
{
public:
    void Feed(std::span<const Byte> bytes);
    // The next complete frame (good or bad checksum) among the bytes fed so far.
    std::optional<ReceivedFrame> Next();
    // Whether a frame has begun and is still waiting for its end.
    bool HasPartial() const;
    // Gives up on the frame that is waiting for its end (the line went quiet in its middle).
    void DropPartial();
    std::size_t Buffered() const { return m_buffer.size(); }

private:
    std::vector<Byte> m_buffer;
};

} // namespace hartsim
