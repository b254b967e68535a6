// The HART-IP link: HART frames over a HART-IP version 1 session (UDP or TCP), on QtNetwork.
#pragma once

#include "hart/links/hartip.h"
#include "hart/links/link.h"

#include <QByteArray>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <chrono>
#include <cstdint>
#include <optional>

namespace hart {

enum class HartIpTransport { Udp, Tcp };

// Looks like a serial line to the exchange: each frame written goes out (from its delimiter on)
// as a token-passing PDU with the next sequence number, and the device's reply is handed back
// behind five FF preambles, as a modem would deliver it. Keeps the session alive while open.
class HartIpLink final : public Link {
public:
    static constexpr std::chrono::milliseconds DefaultCloseTime{30000};
    static constexpr std::chrono::milliseconds DefaultReplyTimeout{3000};

    HartIpLink();
    ~HartIpLink() override;

    // The inactivity close time asked for at the next Open(); keep-alives go out at a third
    // of the time the device grants.
    void SetInactivityCloseTime(std::chrono::milliseconds time) { m_closeTime = time; }
    // How long Open() and Close() wait for the device's answer.
    void SetReplyTimeout(std::chrono::milliseconds time) { m_replyTimeout = time; }

    // Connects to host:port and initiates a session as primary master. Throws LinkError with
    // the message for the user when the device cannot be reached or refuses the session.
    void Open(const QString &host, std::uint16_t port = hartip::DefaultPort,
              HartIpTransport transport = HartIpTransport::Udp);
    // A HART-IP device has no port number: always throws LinkError.
    void Open(int portNumber) override;
    // Closes the session (waiting a bounded time for the device's answer) and the socket.
    void Close() override;
    bool Active() const override { return m_open; }
    void SetRTS(bool) override {} // no modem lines on a network
    void WriteBuf(std::span<const Byte> bytes) override;
    int ReadBufUsed() override;
    void ReadBuf(std::span<Byte> bytes) override;
    // "hartip://127.0.0.1:5094" or "hartip+tcp://…".
    std::string Describe() const override;

    // The inactivity close time the device granted (valid while open).
    std::chrono::milliseconds GrantedCloseTime() const { return m_grantedCloseTime; }

private:
    QAbstractSocket &Socket();
    QString Where() const;
    void Send(const std::vector<std::uint8_t> &message);
    // Takes every message that has arrived; PDUs answering the awaited request are queued.
    void Pump();
    void Take(const hartip::Message &message);
    // Waits up to the reply timeout for the answer with this message ID and sequence number.
    std::optional<hartip::Header> Await(hartip::MessageId id, std::uint16_t sequence,
                                        hartip::SessionInitiate *session = nullptr);
    void SendKeepAlive();
    void Shut();
    [[noreturn]] void Fail(const QString &message);

    QUdpSocket m_udp;
    QTcpSocket m_tcp;
    QTimer m_keepAlive;
    HartIpTransport m_transport = HartIpTransport::Udp;
    QString m_host;
    std::uint16_t m_port = hartip::DefaultPort;
    std::chrono::milliseconds m_closeTime = DefaultCloseTime;
    std::chrono::milliseconds m_grantedCloseTime{};
    std::chrono::milliseconds m_replyTimeout = DefaultReplyTimeout;
    bool m_open = false;
    std::uint16_t m_sequence = 0;
    std::optional<std::uint16_t> m_awaited; // the PDU whose reply is wanted
    hartip::StreamSplitter m_splitter;      // TCP only
    // Session messages answered while Await() waits: the last one's header (and body).
    std::optional<hartip::Header> m_answer;
    std::vector<std::uint8_t> m_answerBody;
    std::optional<std::uint8_t> m_refusal; // status of a refused PDU, reported on the next read
    QByteArray m_received;                 // what ReadBuf hands out
};

} // namespace hart
