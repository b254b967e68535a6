// HART-IP version 1 messages: the 8-byte header, the bodies of the messages a master and a
// device exchange, and the splitting of a TCP byte stream into messages. Pure functions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hart::hartip {

inline constexpr std::uint8_t Version = 1;
inline constexpr std::size_t HeaderSize = 8;
inline constexpr std::uint16_t DefaultPort = 5094;

// The longest HART frame a token-passing PDU carries: delimiter, 5 address bytes, 3 expansion
// bytes, command, byte count, 255 data bytes, checksum.
inline constexpr std::size_t MaxFrameSize = 1 + 5 + 3 + 1 + 1 + 255 + 1;
// The longest message this codec accepts. Version 1 messages are far shorter than later
// versions allow; anything longer is refused before its body is read.
inline constexpr std::size_t MaxMessageSize = HeaderSize + MaxFrameSize;
inline constexpr std::size_t MaxBodySize = MaxMessageSize - HeaderSize;

enum class MessageType : std::uint8_t {
    Request = 0,
    Response = 1,
    Publish = 2, // a notification the device sends on its own (burst messages)
    Error = 3,
    Nak = 15,
};

// Message IDs of version 1. Later versions add more (128 direct PDU and others); they pass the
// header checks and are for the receiver to refuse.
enum class MessageId : std::uint8_t {
    SessionInitiate = 0,
    SessionClose = 1,
    KeepAlive = 2,
    TokenPassingPdu = 3,
};

// Status byte values used here. The numbers follow HART's command response codes, as the
// HART-IP documents do as far as we know them; the codes for a message ID that is not served
// and for a message outside a session are our reading and should be checked against those
// documents before another implementation relies on them.
namespace Status {
inline constexpr std::uint8_t Success = 0;
inline constexpr std::uint8_t InvalidSelection = 2;       // e.g. an unknown master type
inline constexpr std::uint8_t TooFewDataBytes = 5;
inline constexpr std::uint8_t SetToNearestValue = 8;      // warning: inactivity time adjusted
inline constexpr std::uint8_t AllSessionsInUse = 15;
inline constexpr std::uint8_t SessionNotEstablished = 16; // "access restricted"
inline constexpr std::uint8_t NotImplemented = 64;        // a message ID that is not served
} // namespace Status

namespace MasterType {
inline constexpr std::uint8_t Secondary = 0;
inline constexpr std::uint8_t Primary = 1;
} // namespace MasterType

// The fixed part every message starts with.
struct Header
{
    std::uint8_t version = Version;
    MessageType type = MessageType::Request;
    MessageId id = MessageId::SessionInitiate; // may hold an ID this codec does not know
    std::uint8_t status = Status::Success;
    std::uint16_t sequence = 0;
    std::uint16_t byteCount = HeaderSize; // the whole message, header included

    bool operator==(const Header &) const = default;
};

enum class ParseError {
    None,
    Short,              // fewer than 8 bytes
    BadVersion,         // version other than 1
    ByteCountTooSmall,  // byte count below 8
    Oversized,          // byte count above MaxMessageSize
    Truncated,          // byte count beyond the bytes given
    ExtraBytes,         // bytes after the message (a datagram holds exactly one)
    UnknownType,        // message type not 0, 1, 2, 3 or 15
    BodyTooShort,       // a body shorter than its message needs
};

// Words for a parse error, for logs ("byte count below 8").
std::string_view ErrorText(ParseError error);

struct ParsedHeader
{
    ParseError error = ParseError::None;
    Header header;
    bool Ok() const { return error == ParseError::None; }
};

// The header at the start of bytes. Checks the length, the version and that the byte count lies
// within 8..MaxMessageSize; whether the rest of the message is there is not its business.
ParsedHeader ParseHeader(std::span<const std::uint8_t> bytes);

// One message: its header and its body (a view into the parsed bytes).
struct Message
{
    Header header;
    std::span<const std::uint8_t> body;
};

struct ParsedMessage
{
    ParseError error = ParseError::None;
    Message message;
    bool Ok() const { return error == ParseError::None; }
};

// Exactly one message in bytes (a datagram, or what StreamSplitter hands out): the header
// checks, then the byte count must equal the number of bytes and the type must be known.
ParsedMessage ParseMessage(std::span<const std::uint8_t> bytes);

// The body of session initiate, request and response alike.
struct SessionInitiate
{
    std::uint8_t masterType = MasterType::Primary;
    std::uint32_t inactivityCloseTimeMs = 0;

    bool operator==(const SessionInitiate &) const = default;
};
inline constexpr std::size_t SessionInitiateSize = 5;

// The session initiate body (extra bytes after the five are ignored), or nothing when short.
std::optional<SessionInitiate> DecodeSessionInitiate(std::span<const std::uint8_t> body);

// The length of the HART frame (delimiter to checksum, no preambles) at the start of bytes, from
// its delimiter and byte count; nothing when the bytes end before the frame does.
std::optional<std::size_t> FrameLength(std::span<const std::uint8_t> bytes);

// A whole message with the byte count filled in; empty when the body is longer than MaxBodySize.
std::vector<std::uint8_t> Encode(MessageType type, MessageId id, std::uint8_t status,
                                 std::uint16_t sequence, std::span<const std::uint8_t> body = {});
std::vector<std::uint8_t> EncodeSessionInitiate(MessageType type, std::uint8_t status,
                                                std::uint16_t sequence, SessionInitiate session);
std::vector<std::uint8_t> EncodeSessionClose(MessageType type, std::uint8_t status,
                                             std::uint16_t sequence);
std::vector<std::uint8_t> EncodeKeepAlive(MessageType type, std::uint8_t status,
                                          std::uint16_t sequence);
// A token-passing PDU carrying frame (delimiter to checksum); empty when frame is too long.
std::vector<std::uint8_t> EncodeTokenPassingPdu(MessageType type, std::uint8_t status,
                                                std::uint16_t sequence,
                                                std::span<const std::uint8_t> frame);

// One line about a message for logs: "request session initiate #1, primary master, close after
// 30000 ms".
std::string Describe(const Message &message);

// Cuts a TCP byte stream into messages. A header that cannot be trusted (bad version, byte
// count below 8 or too large) breaks the stream for good: no message comes out after it and
// the connection is best closed.
class StreamSplitter
{
public:
    void Feed(std::span<const std::uint8_t> bytes);
    // The next complete message (header checks passed; its type is for ParseMessage to check).
    std::optional<std::vector<std::uint8_t>> Next();
    // Why the stream broke, or None.
    ParseError Error() const { return m_error; }
    std::size_t Buffered() const { return m_buffer.size() - m_begin; }

private:
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_begin = 0; // bytes before it have been handed out
    ParseError m_error = ParseError::None;
};

} // namespace hart::hartip
