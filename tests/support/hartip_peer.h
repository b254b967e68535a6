// A scripted HART-IP device on the loopback interface, for the tests of the HART-IP link.
#pragma once

#include "hart/links/hartip.h"

#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace testing {

// What a HartIpPeer does beyond answering as a device does; set with the chained setters.
struct HartIpPeerScript {
    // The answer to session initiate: its message type, status and body length (the body is
    // the session initiate body cut to that length).
    hart::hartip::MessageType initiateType = hart::hartip::MessageType::Response;
    std::uint8_t initiateStatus = hart::hartip::Status::Success;
    std::size_t initiateBodySize = hart::hartip::SessionInitiateSize;
    // The inactivity close time granted (none: as asked). With enforceInactivity, a session
    // silent for longer ends: later keep-alives and PDUs are answered with status 16.
    std::optional<std::uint32_t> grantMs;
    bool enforceInactivity = true;
    // How long after the request each PDU reply goes out.
    std::chrono::milliseconds replyDelay{0};

    HartIpPeerScript &Initiate(hart::hartip::MessageType type, std::uint8_t status, std::size_t bodySize)
    {
        initiateType = type;
        initiateStatus = status;
        initiateBodySize = bodySize;
        return *this;
    }
    HartIpPeerScript &Grant(std::uint32_t ms, bool enforce = true)
    {
        grantMs = ms;
        enforceInactivity = enforce;
        return *this;
    }
    HartIpPeerScript &Delay(std::chrono::milliseconds delay)
    {
        replyDelay = delay;
        return *this;
    }
};

// Serves HART-IP on UDP and TCP on one loopback port, from a thread of its own (the link under
// test blocks its thread while it waits), scripted beyond what hart-sim does: replies later
// than asked, a short inactivity time enforced, a refused or malformed session answer, the TCP
// connections dropped on demand. Replies to command 0 with an identity, to command 1 with a
// primary variable, to any other command with the two status bytes.
class HartIpPeer final : public QThread {
public:
    using Clock = std::chrono::steady_clock;

    using Script = HartIpPeerScript;

    // One message received.
    struct Arrival {
        hart::hartip::Header header;
        Clock::time_point at;
    };

    HartIpPeer() : HartIpPeer(Script()) {}
    explicit HartIpPeer(Script script);
    ~HartIpPeer() override;

    // The port it serves (0 when it could not bind).
    quint16 Port() const { return m_port; }
    void SetReplyDelay(std::chrono::milliseconds delay) { m_replyDelayMs = int(delay.count()); }
    // Closes every TCP connection, as a gateway that restarts.
    void DropConnections();
    // Every message received so far, in order.
    std::vector<Arrival> Arrivals() const;

protected:
    void run() override;

private:
    Script m_script;
    std::atomic<int> m_replyDelayMs;
    quint16 m_port = 0;
    QSemaphore m_ready;
    QObject *m_context = nullptr; // lives on the peer's thread while it runs
    mutable std::mutex m_mutex;
    std::vector<Arrival> m_arrivals;
};

} // namespace testing
