// What the port box names: a HART-IP server ("hartip://HOST[:PORT]", UDP, or
// "hartip+tcp://HOST[:PORT]") or, for any other text, a serial port.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hart {

// HART-IP's registered port.
inline constexpr std::uint16_t kHartIpPort = 5094;

// A HART-IP server address from the port box.
struct HartIpAddress {
    std::string host;             // a name, an IPv4 address or a bracketed IPv6 address's inside
    std::uint16_t port = kHartIpPort;
    bool tcp = false;
    friend bool operator==(const HartIpAddress &, const HartIpAddress &) = default;
};

// The HART-IP address `text` names (blanks around it ignored; the scheme in any case), or
// nothing when the text does not start with a HART-IP scheme. A text with the scheme but no
// usable host or port gives `error` and nothing.
std::optional<HartIpAddress> ParseHartIpAddress(std::string_view text, std::string *error = nullptr);

// True when the text starts with a HART-IP scheme (so it is not a serial port name).
bool NamesHartIp(std::string_view text);

} // namespace hart
