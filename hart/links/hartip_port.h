// The HART-IP port as the window sees it: a link that opens a session to a host, made by a
// factory in a plugin so that the network libraries load only when a HART-IP address is opened.
#pragma once

#include "hart/links/hartip.h"
#include "hart/links/link.h"

#include <QString>
#include <QtPlugin>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace hart {

enum class HartIpTransport { Udp, Tcp };

// A link over a HART-IP session.
class HartIpPort : public Link {
public:
    using Link::Open;
    // Connects to host:port and initiates a session as primary master; throws LinkError with
    // the message for the user when no session is granted.
    virtual void Open(const QString &host, std::uint16_t port = hartip::DefaultPort,
                      HartIpTransport transport = HartIpTransport::Udp) = 0;
    // Told, from the event loop, when the session ends while no exchange runs, with the
    // message for the user.
    virtual void SetSessionLost(std::function<void(const std::string &message)> handler) = 0;
};

// The plugin's entry: makes HART-IP ports.
class HartIpPortFactory {
public:
    virtual ~HartIpPortFactory() = default;
    virtual std::unique_ptr<HartIpPort> Create() = 0;
};

} // namespace hart

#define HART_HARTIP_FACTORY_IID "org.example.HartTool.HartIpPortFactory/1"
Q_DECLARE_INTERFACE(hart::HartIpPortFactory, HART_HARTIP_FACTORY_IID)
