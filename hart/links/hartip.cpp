/*
 * Encodes and decodes HART-IP version 1 messages: a fixed 8-byte big-endian header followed by a
 * body whose length comes from the header's byte count. ParseHeader checks only the header.
 * ParseMessage builds on it and requires exactly one whole message. StreamSplitter uses
 * ParseHeader to cut a TCP stream, and leaves the type check to ParseMessage. The Encode functions
 * write the same layout, Describe and ErrorText turn messages and errors into log text, and only
 * StreamSplitter keeps state between calls.
 */
#include "hart/links/hartip.h"

#include "hart/protocol/format.h"

#include <algorithm>

namespace hart::hartip {

namespace {

std::uint16_t Read16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    // Big-endian: bytes 0x01 0x0A give 266. ParseHeader has already checked that all 8 header
    // bytes exist.
    return std::uint16_t((bytes[at] << 8) | bytes[at + 1]);
}

bool IsKnownType(std::uint8_t type)
{
    // Types 0 to 3 and NAK (15) are known. Anything in between, such as 7, is refused as
    // UnknownType.
    return type <= 3 || type == std::uint8_t(MessageType::Nak);
}

std::string TypeText(MessageType type)
{
    switch (type) {
    case MessageType::Request:
        return "request";
    case MessageType::Response:
        return "response";
    case MessageType::Publish:
        return "publish";
    case MessageType::Error:
        return "error";
    case MessageType::Nak:
        return "NAK";
    }
    // A wire byte cast to the enum can hold a value outside it, which falls through the switch to
    // its number.
    return "type " + std::to_string(int(type));
}

std::string IdText(MessageId id)
{
    switch (id) {
    case MessageId::SessionInitiate:
        return "session initiate";
    case MessageId::SessionClose:
        return "session close";
    case MessageId::KeepAlive:
        return "keep alive";
    case MessageId::TokenPassingPdu:
        return "token-passing PDU";
    }
    return "message ID " + std::to_string(int(id));
}

} // namespace

std::string_view ErrorText(ParseError error)
{
    switch (error) {
    case ParseError::None:
        return "no error";
    case ParseError::Short:
        return "shorter than the 8-byte header";
    case ParseError::BadVersion:
        return "version other than 1";
    case ParseError::ByteCountTooSmall:
        return "byte count below 8";
    case ParseError::Oversized:
        return "byte count above the longest message";
    case ParseError::Truncated:
        return "byte count beyond the bytes received";
    case ParseError::ExtraBytes:
        return "bytes after the message";
    case ParseError::UnknownType:
        return "unknown message type";
    case ParseError::BodyTooShort:
        return "body too short";
    }
    return "unknown error";
}

ParsedHeader ParseHeader(std::span<const std::uint8_t> bytes)
{
    ParsedHeader result;
    if (bytes.size() < HeaderSize) {
        result.error = ParseError::Short;
        return result;
    }
    Header &h = result.header;
    h.version = bytes[0];
    // Type and ID are cast unchecked. ParseMessage checks the type, and an unknown ID is left to
    // the receiver.
    h.type = MessageType(bytes[1]);
    h.id = MessageId(bytes[2]);
    h.status = bytes[3];
    h.sequence = Read16(bytes, 4);
    h.byteCount = Read16(bytes, 6);
    // Only the first failing check is reported. The header fields are filled in even on failure,
    // so a caller can still log them.
    if (h.version != Version)
        result.error = ParseError::BadVersion;
    else if (h.byteCount < HeaderSize)
        result.error = ParseError::ByteCountTooSmall;
    else if (h.byteCount > MaxMessageSize)
        result.error = ParseError::Oversized;
    return result;
}

ParsedMessage ParseMessage(std::span<const std::uint8_t> bytes)
{
    ParsedMessage result;
    const ParsedHeader parsed = ParseHeader(bytes);
    result.message.header = parsed.header;
    if (!parsed.Ok()) {
        result.error = parsed.error;
        return result;
    }
    const std::size_t count = parsed.header.byteCount;
    // Example: a 13-byte datagram whose header says 13 yields a 5-byte body. If the header says 12
    // the result is ExtraBytes; if it says 14, Truncated.
    if (count > bytes.size())
        result.error = ParseError::Truncated;
    else if (count < bytes.size())
        result.error = ParseError::ExtraBytes;
    else if (!IsKnownType(std::uint8_t(parsed.header.type)))
        result.error = ParseError::UnknownType;
    else
        result.message.body = bytes.subspan(HeaderSize, count - HeaderSize);
    return result;
}

std::optional<SessionInitiate> DecodeSessionInitiate(std::span<const std::uint8_t> body)
{
    if (body.size() < SessionInitiateSize)
        return std::nullopt;
    SessionInitiate s;
    s.masterType = body[0];
    // The inactivity time is a big-endian 32-bit millisecond count in bytes 1 to 4; bytes after
    // the fifth are not read.
    s.inactivityCloseTimeMs = (std::uint32_t(body[1]) << 24) | (std::uint32_t(body[2]) << 16)
                            | (std::uint32_t(body[3]) << 8) | body[4];
    return s;
}

std::optional<std::size_t> FrameLength(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return std::nullopt;
    const std::uint8_t delimiter = bytes[0];
    // Bit 7 of the delimiter selects a 5-byte long address over a 1-byte short one. Bits 5 and 6
    // give 0 to 3 expansion bytes.
    const std::size_t addressSize = (delimiter & 0x80) ? 5 : 1;
    const std::size_t expansion = (delimiter >> 5) & 3;
    // This is the offset of the byte count, which follows the delimiter, the address, the
    // expansion bytes and the command. For a short-address delimiter with no expansion it is
    // 1+1+0+1 = 3.
    const std::size_t countAt = 1 + addressSize + expansion + 1;
    if (bytes.size() <= countAt)
        return std::nullopt;
    // The frame runs through the count byte, the data bytes and one checksum byte. With a count of
    // 0 at offset 3 the frame is 5 bytes long.
    const std::size_t length = countAt + 1 + bytes[countAt] + 1;
    if (bytes.size() < length)
        return std::nullopt;
    return length;
}

std::vector<std::uint8_t> Encode(MessageType type, MessageId id, std::uint8_t status,
                                 std::uint16_t sequence, std::span<const std::uint8_t> body)
{
    // The cap keeps the 16-bit byte count from wrapping and matches the MaxMessageSize bound
    // ParseHeader applies, so an encoded message passes that check.
    if (body.size() > MaxBodySize)
        return {};
    const auto count = std::uint16_t(HeaderSize + body.size());
    std::vector<std::uint8_t> message{Version,
                                      std::uint8_t(type),
                                      std::uint8_t(id),
                                      status,
                                      std::uint8_t(sequence >> 8),
                                      std::uint8_t(sequence),
                                      std::uint8_t(count >> 8),
                                      std::uint8_t(count)};
    message.insert(message.end(), body.begin(), body.end());
    return message;
}

std::vector<std::uint8_t> EncodeSessionInitiate(MessageType type, std::uint8_t status,
                                                std::uint16_t sequence, SessionInitiate session)
{
    const std::uint32_t t = session.inactivityCloseTimeMs;
    const std::array<std::uint8_t, SessionInitiateSize> body{
        session.masterType, std::uint8_t(t >> 24), std::uint8_t(t >> 16), std::uint8_t(t >> 8),
        std::uint8_t(t)};
    return Encode(type, MessageId::SessionInitiate, status, sequence, body);
}

std::vector<std::uint8_t> EncodeSessionClose(MessageType type, std::uint8_t status,
                                             std::uint16_t sequence)
{
    return Encode(type, MessageId::SessionClose, status, sequence);
}

std::vector<std::uint8_t> EncodeKeepAlive(MessageType type, std::uint8_t status,
                                          std::uint16_t sequence)
{
    return Encode(type, MessageId::KeepAlive, status, sequence);
}

std::vector<std::uint8_t> EncodeTokenPassingPdu(MessageType type, std::uint8_t status,
                                                std::uint16_t sequence,
                                                std::span<const std::uint8_t> frame)
{
    return Encode(type, MessageId::TokenPassingPdu, status, sequence, frame);
}

std::string Describe(const Message &message)
{
    const Header &h = message.header;
    std::string text = TypeText(h.type) + " " + IdText(h.id) + " #" + std::to_string(h.sequence);
    // A success status is left out of the line.
    if (h.status != Status::Success)
        text += ", status " + std::to_string(h.status);
    switch (h.id) {
    case MessageId::SessionInitiate:
        // A body too short to decode is reported with its size; an empty body adds nothing.
        if (const auto s = DecodeSessionInitiate(message.body)) {
            if (s->masterType == MasterType::Primary)
                text += ", primary master";
            else if (s->masterType == MasterType::Secondary)
                text += ", secondary master";
            else
                text += ", master type " + std::to_string(s->masterType);
            text += ", close after " + std::to_string(s->inactivityCloseTimeMs) + " ms";
        } else if (!message.body.empty()) {
            text += ", " + std::to_string(message.body.size()) + "-byte body (too short)";
        }
        break;
    case MessageId::TokenPassingPdu:
        text += ": " + HexBytes(message.body);
        break;
    default:
        if (!message.body.empty())
            text += ", " + std::to_string(message.body.size()) + "-byte body";
        break;
    }
    return text;
}

void StreamSplitter::Feed(std::span<const std::uint8_t> bytes)
{
    // Once broken, the splitter takes no more input, and Next keeps returning nothing.
    if (m_error != ParseError::None)
        return;
    // Drop what has been handed out before the buffer grows.
    if (m_begin > 0) {
        // Compacting here rather than in Next lets Next run repeatedly without moving bytes. The
        // erase shifts the unconsumed tail to the front.
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t(m_begin));
        m_begin = 0;
    }
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
}

std::optional<std::vector<std::uint8_t>> StreamSplitter::Next()
{
    if (m_error != ParseError::None)
        return std::nullopt;
    const auto waiting = std::span<const std::uint8_t>(m_buffer).subspan(m_begin);
    const ParsedHeader parsed = ParseHeader(waiting);
    // Fewer than 8 bytes is not an error on a stream; the splitter waits for more.
    if (parsed.error == ParseError::Short)
        return std::nullopt;
    // Any other header failure discards everything buffered, because no later byte can be trusted
    // to start a message.
    if (!parsed.Ok()) {
        m_error = parsed.error;
        m_buffer.clear();
        m_begin = 0;
        return std::nullopt;
    }
    // A valid header with an incomplete body also waits. m_begin does not move, so the header is
    // parsed again on the next call.
    if (waiting.size() < parsed.header.byteCount)
        return std::nullopt;
    std::vector<std::uint8_t> message(waiting.begin(), waiting.begin() + parsed.header.byteCount);
    // The copied bytes stay in the buffer until the next Feed erases them.
    m_begin += parsed.header.byteCount;
    return message;
}

} // namespace hart::hartip
