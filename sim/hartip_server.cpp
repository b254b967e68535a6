/*
 * Answers HART-IP messages without any sockets: Handle() parses one message, ignores what is
 * malformed or not a request, and dispatches on the message ID to the session commands or to
 * PassToken(), which hands the embedded HART frame to the loop's devices. Sessions live in a map
 * keyed by PeerId, and each request from a peer that has a session renews its last activity. Time
 * only arrives as an argument, so the owner calls Expire() at or after the time NextExpiry()
 * reports, and calls Drop() when a TCP peer goes. Every path returns an outcome with two log
 * lines; an empty reply means nothing is sent.
 */
#include "sim/hartip_server.h"

#include "sim/describe.h"

#include <algorithm>

namespace hartsim {

namespace hip = hart::hartip;
using std::chrono::milliseconds;

namespace {

// Log text for an encoded message: its decoded form when it parses, otherwise its bytes in hex.
std::string Describe(std::span<const std::uint8_t> bytes)
{
    const hip::ParsedMessage parsed = hip::ParseMessage(bytes);
    return parsed.Ok() ? hip::Describe(parsed.message) : Hex(bytes);
}

// A reply to message with the same ID and sequence number.
HartIpOutcome Reply(const hip::Message &message, hip::MessageType type, std::uint8_t status,
                    std::span<const std::uint8_t> body = {})
{
    // Echoing the request's ID and sequence number lets the peer match the reply to its request.
    HartIpOutcome out;
    out.received = hip::Describe(message);
    out.reply = hip::Encode(type, message.header.id, status, message.header.sequence, body);
    out.sent = Describe(out.reply);
    return out;
}

} // namespace

HartIpServer::HartIpServer(Loop &loop, HartIpSettings settings)
    : m_loop(loop)
    , m_settings(settings)
{
}

HartIpOutcome HartIpServer::Handle(PeerId peer, std::span<const std::uint8_t> bytes, milliseconds now)
{
    const hip::ParsedMessage parsed = hip::ParseMessage(bytes);
    // A message that does not parse gets no reply; only its first 32 bytes go to the log in hex,
    // with " ..." marking that more followed.
    if (!parsed.Ok()) {
        HartIpOutcome out;
        out.received = "malformed message (" + std::string(hip::ErrorText(parsed.error)) + "): "
                     + Hex(bytes.first(std::min<std::size_t>(bytes.size(), 32)))
                     + (bytes.size() > 32 ? " ..." : "");
        out.sent = "nothing";
        return out;
    }
    const hip::Message &message = parsed.message;
    // Responses, NAKs and other non-requests are logged and otherwise ignored, so they neither
    // renew a session nor get an answer.
    if (message.header.type != hip::MessageType::Request) {
        HartIpOutcome out;
        out.received = hip::Describe(message);
        out.sent = "nothing (not a request)";
        return out;
    }

    // Any request from a peer with a session counts as activity, even one that is then refused;
    // for SessionInitiate the entry is rewritten anyway.
    const auto session = m_sessions.find(peer);
    if (session != m_sessions.end())
        session->second.lastActivity = now;
    switch (message.header.id) {
    case hip::MessageId::SessionInitiate:
        return Initiate(peer, message, now);
    case hip::MessageId::SessionClose:
        if (session == m_sessions.end())
            return Reply(message, hip::MessageType::Response, hip::Status::SessionNotEstablished);
        // Closing ends the session and asks the endpoint to close the TCP connection once the
        // reply has gone.
        m_sessions.erase(session);
        {
            HartIpOutcome out = Reply(message, hip::MessageType::Response, hip::Status::Success);
            out.closeConnection = true;
            return out;
        }
    case hip::MessageId::KeepAlive:
        // A keep-alive only renews the session, which happened above; without a session it reports
        // SessionNotEstablished rather than opening one.
        return Reply(message, hip::MessageType::Response,
                     session == m_sessions.end() ? hip::Status::SessionNotEstablished
                                                 : hip::Status::Success);
    case hip::MessageId::TokenPassingPdu:
        if (session == m_sessions.end())
            return Reply(message, hip::MessageType::Response, hip::Status::SessionNotEstablished);
        return PassToken(message, now);
    }
    // An ID that none of the cases handle gets a NAK with NotImplemented.
    return Reply(message, hip::MessageType::Nak, hip::Status::NotImplemented);
}

HartIpOutcome HartIpServer::Initiate(PeerId peer, const hip::Message &message, milliseconds now)
{
    // A body too short to decode is refused with TooFewDataBytes before the master type is
    // checked.
    const auto asked = hip::DecodeSessionInitiate(message.body);
    if (!asked)
        return Reply(message, hip::MessageType::Response, hip::Status::TooFewDataBytes);
    if (asked->masterType != hip::MasterType::Primary && asked->masterType != hip::MasterType::Secondary)
        return Reply(message, hip::MessageType::Response, hip::Status::InvalidSelection);
    // A peer that already has a session may initiate again even when every session is taken, since
    // it replaces its own.
    if (!m_sessions.contains(peer) && m_sessions.size() >= m_settings.maxSessions)
        return Reply(message, hip::MessageType::Response, hip::Status::AllSessionsInUse);

    hip::SessionInitiate granted = *asked;
    std::uint8_t status = hip::Status::Success;
    // Close times outside the settings' range are clamped and reported with SetToNearestValue:
    // with the defaults, asking for 50 ms grants 100 ms, and asking for 4294967295 ms grants
    // 600000 ms; a value inside the range is granted unchanged with Success.
    const auto shortest = std::uint32_t(m_settings.shortestCloseTime.count());
    const auto longest = std::uint32_t(m_settings.longestCloseTime.count());
    const std::uint32_t closeTime = std::clamp(granted.inactivityCloseTimeMs, shortest, longest);
    if (closeTime != granted.inactivityCloseTimeMs) {
        granted.inactivityCloseTimeMs = closeTime;
        status = hip::Status::SetToNearestValue;
    }
    // A second initiate from the same peer starts its session afresh.
    m_sessions[peer] = Session{granted.masterType, milliseconds(granted.inactivityCloseTimeMs), now};
    HartIpOutcome out;
    out.received = hip::Describe(message);
    out.reply = hip::EncodeSessionInitiate(hip::MessageType::Response, status,
                                           message.header.sequence, granted);
    out.sent = Describe(out.reply);
    return out;
}

HartIpOutcome HartIpServer::PassToken(const hip::Message &message, milliseconds now)
{
    // The length FrameLength() reads from the body must equal the body's size, so trailing or
    // missing bytes are refused with TooFewDataBytes.
    const auto frameLength = hip::FrameLength(message.body);
    if (!frameLength || *frameLength != message.body.size())
        return Reply(message, hip::MessageType::Response, hip::Status::TooFewDataBytes);

    // The frame as the line would carry it: behind two preambles.
    std::array<Byte, 2 + hip::MaxFrameSize> line{Preamble, Preamble};
    std::copy(message.body.begin(), message.body.end(), line.begin() + 2);
    // Only the used part of the buffer is scanned, two preambles plus the body: 7 bytes for a
    // 5-byte body.
    const ScanResult scan = ScanRequest(std::span<const Byte>(line).first(2 + message.body.size()));

    HartIpOutcome out;
    out.received = hip::Describe(message);
    // Unless the scan takes the whole buffer as one request frame, from its first byte to its
    // last, nothing is answered.
    if (scan.status != ScanStatus::Frame || scan.frameBegin != 0
        || scan.frameEnd != 2 + message.body.size()) {
        out.sent = "nothing (not a request frame)";
        return out;
    }
    // The request is shown as addressed only when its checksum holds and the loop reports it
    // addressed; this changes the log line alone.
    out.received += " | " + DescribeRequest(scan.frame, scan.frame.checksumOk && m_loop.Addressed(scan.frame));
    const auto answer = m_loop.Answer(scan.frame, now);
    // When the loop gives no answer, the peer gets no HART-IP reply at all, not an error status.
    if (!answer) {
        out.sent = "nothing (no device answers)";
        return out;
    }
    // The reply without its preambles.
    const auto delimiter = std::find_if(answer->frame.begin(), answer->frame.end(),
                                        [](Byte b) { return b != Preamble; });
    // An answer made only of preambles leaves this span empty.
    const std::span<const Byte> frame(delimiter, answer->frame.end());
    out.reply = hip::EncodeTokenPassingPdu(hip::MessageType::Response, hip::Status::Success,
                                           message.header.sequence, frame);
    // The device number only goes to the log; the reply itself carries the request's sequence
    // number.
    out.sent = Describe(out.reply) + " | device " + std::to_string(answer->device) + ": "
             + DescribeReply(frame);
    return out;
}

std::vector<PeerId> HartIpServer::Expire(milliseconds now)
{
    std::vector<PeerId> expired;
    // Erasing while iterating relies on erase() returning the next entry.
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        // Strictly greater: with a close time of 100 ms and last activity at 1000 ms, the session
        // survives now = 1100 and ends at now = 1101.
        if (now - it->second.lastActivity > it->second.closeTime) {
            expired.push_back(it->first);
            it = m_sessions.erase(it);
        } else {
            ++it;
        }
    }
    return expired;
}

std::optional<milliseconds> HartIpServer::NextExpiry() const
{
    std::optional<milliseconds> next;
    for (const auto &[peer, session] : m_sessions) {
        // Expire() wants the idle time past the close time: one millisecond after it.
        const milliseconds at = session.lastActivity + session.closeTime + milliseconds(1);
        // The earliest expiry over all sessions; with none open the result stays empty and the
        // owner need not wake for sessions.
        next = next ? std::min(*next, at) : at;
    }
    return next;
}

void HartIpServer::Drop(PeerId peer)
{
    // Erasing by key does nothing for a peer without a session, so this may be called for every
    // closed connection.
    m_sessions.erase(peer);
}

} // namespace hartsim
