// The HART-IP link: HART frames over a HART-IP version 1 session (UDP or TCP), on QtNetwork.
#pragma once

#include "hart/links/hartip_port.h"

#include <QByteArray>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

namespace hart {

// Looks like a serial line to the exchange: each frame written goes out (from its delimiter on)
// as a token-passing PDU with the next sequence number, and the device's reply is handed back
// behind five FF preambles, as a modem would deliver it. Only the reply to the request of the
// open exchange is taken; a reply that comes after its exchange has ended, or to a sequence
// number never asked for, is dropped and told to the log. Keeps the session alive while open,
// from the event loop between exchanges and from its own wait during them.
class HartIpLink final : public HartIpPort {
public:
    static constexpr std::chrono::milliseconds DefaultCloseTime{30000};
    static constexpr std::chrono::milliseconds DefaultReplyTimeout{3000};
    // Keep-alives go out at a third of the granted inactivity time, never more often than this.
    static constexpr std::chrono::milliseconds ShortestKeepAlive{1000};

    HartIpLink();
    ~HartIpLink() override;
    HartIpLink(const HartIpLink &) = delete;
    HartIpLink &operator=(const HartIpLink &) = delete;

    // The inactivity close time asked for at the next Open().
    void SetInactivityCloseTime(std::chrono::milliseconds time) { m_closeTime = time; }
    // How long Open() and Close() wait for the device's answer.
    void SetReplyTimeout(std::chrono::milliseconds time) { m_replyTimeout = time; }
    // Told, from the event loop, when the session ends while no exchange runs (a keep-alive
    // refused, the TCP connection closed, a malformed message), with the message for the user;
    // the link is closed by then. Without a handler the link stays active until the next
    // WriteBuf, Wait or ReadBufUsed, which throws that message (sending nothing) and leaves the
    // link closed.
    void SetSessionLost(std::function<void(const std::string &message)> handler) override { m_onLost = std::move(handler); }

    // Connects to host:port and initiates a session as primary master. Throws LinkError with
    // the message for the user when the device cannot be reached or does not grant a session:
    // only a response (message type 1) with status 0 or 8 (set to nearest value) and a whole
    // body grants one, and its inactivity time is then used.
    void Open(const QString &host, std::uint16_t port = hartip::DefaultPort,
              HartIpTransport transport = HartIpTransport::Udp) override;
    // A HART-IP device has no port number: always throws LinkError.
    void Open(int portNumber) override;
    // Closes the session (waiting a bounded time for the device's answer) and the socket.
    void Close() override;
    bool Active() const override { return m_open || m_lost.has_value(); }
    void SetRTS(bool) override {} // no modem lines on a network
    // Drops whatever arrived since the last exchange ended, then sends the frame.
    void WriteBuf(std::span<const Byte> bytes) override;
    // Takes in what arrives and keeps the session alive; a refused request (error or NAK)
    // ends it at once with LinkError.
    void Wait(std::chrono::milliseconds duration) override;
    int ReadBufUsed() override;
    void ReadBuf(std::span<Byte> bytes) override;
    // "hartip://127.0.0.1:5094" or "hartip+tcp://…".
    std::string Describe() const override;
    void EndExchange() override;
    bool FollowsLineTiming() const override { return false; }
    // "sequence 7: 01 00 03 00 00 07 00 12 82 …": the PDU the frame goes out in.
    std::string WireText(std::span<const Byte> bytes) const override;
    // "reply to sequence 7", or "no reply to sequence 7".
    std::string ReceptionText() const override { return m_receptionText; }
    void SetLog(LinkLog *log) override { m_log = log; }

    // The inactivity close time the device granted (valid while open).
    std::chrono::milliseconds GrantedCloseTime() const { return m_grantedCloseTime; }
    // How long the session may stay silent before a keep-alive goes out.
    std::chrono::milliseconds KeepAliveInterval() const;

private:
    using Clock = std::chrono::steady_clock;

    QAbstractSocket &Socket();
    QString Where() const;
    void Send(const std::vector<std::uint8_t> &message);
    // Takes every message that has arrived; the reply to the awaited request is queued.
    void Pump();
    void Take(const hartip::Message &message);
    void Drop(const hartip::Message &message);
    // Waits up to the reply timeout for the answer with this message ID and sequence number.
    std::optional<hartip::Header> Await(hartip::MessageId id, std::uint16_t sequence);
    // Why a session initiate answer grants no session (empty when it grants one).
    QString SessionRefusal(const hartip::Header &answer) const;
    void SendKeepAlive();
    void ScheduleKeepAlive();
    // From the event loop: a keep-alive due, a message arrived, the connection closed.
    void Idle(bool keepAliveDue);
    void ThrowLost();
    void ThrowRefusal();
    void Shut();
    [[noreturn]] void Fail(const QString &message);

    QUdpSocket m_udp;
    QTcpSocket m_tcp;
    QTimer m_keepAlive; // declared after the sockets: their handlers go before they do
    HartIpTransport m_transport = HartIpTransport::Udp;
    QString m_host;
    std::uint16_t m_port = hartip::DefaultPort;
    std::chrono::milliseconds m_closeTime = DefaultCloseTime;
    std::chrono::milliseconds m_grantedCloseTime{};
    std::chrono::milliseconds m_replyTimeout = DefaultReplyTimeout;
    bool m_open = false;
    int m_depth = 0; // calls in progress: the event loop's handlers keep out of them
    Clock::time_point m_lastSend{};
    std::uint16_t m_sequence = 0;
    std::optional<std::uint16_t> m_awaited;  // the PDU whose reply is wanted (exchange open)
    std::optional<std::uint16_t> m_current;  // the PDU of the exchange in progress
    std::optional<std::uint16_t> m_answered; // its reply came
    std::deque<std::uint16_t> m_unanswered;  // PDUs whose exchange ended without a reply
    std::string m_receptionText;
    hartip::StreamSplitter m_splitter;      // TCP only
    // The session message Await() waits for, and its answer's header (and body).
    std::optional<std::pair<hartip::MessageId, std::uint16_t>> m_sessionAwaited;
    std::optional<hartip::Header> m_answer;
    std::vector<std::uint8_t> m_answerBody;
    std::optional<std::uint8_t> m_refusal; // status of the refused request, reported at once
    std::optional<std::string> m_lost;     // the session ended between exchanges: why
    std::function<void(const std::string &)> m_onLost;
    LinkLog *m_log = nullptr;
    QByteArray m_received;                 // what ReadBuf hands out
};

} // namespace hart
