/*
 * Tells HART-IP addresses from serial port names and parses them. NamesHartIp and
 * ParseHartIpAddress both trim blanks and match the scheme without regard to case, so they agree
 * on which texts are HART-IP. The parser takes off the scheme and one trailing slash, splits host
 * from port, then checks the host's characters and the port's digits and range. A missing port
 * leaves the HartIpAddress default.
 */
#include "hart/links/port_name.h"

#include <algorithm>
#include <cctype>

namespace hart {

namespace {

constexpr std::string_view kUdp = "hartip://";
constexpr std::string_view kTcp = "hartip+tcp://";

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size()
        && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// ':' is allowed because a bracketed IPv6 host keeps its colons; an unbracketed host with a colon
// is turned away before this check runs.
bool HostCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == ':';
}

} // namespace

bool NamesHartIp(std::string_view text)
{
    text = Trim(text);
    return StartsWithNoCase(text, kUdp) || StartsWithNoCase(text, kTcp);
}

std::optional<HartIpAddress> ParseHartIpAddress(std::string_view text, std::string *error)
{
    auto fail = [error](const char *why) -> std::optional<HartIpAddress> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    text = Trim(text);
    HartIpAddress address;
    if (StartsWithNoCase(text, kTcp)) {
        address.tcp = true;
        text.remove_prefix(kTcp.size());
    } else if (StartsWithNoCase(text, kUdp)) {
        text.remove_prefix(kUdp.size());
    } else {
        return fail("not a HART-IP address");
    }
    if (!text.empty() && text.back() == '/')
        text.remove_suffix(1);

    std::string_view host = text;
    std::string_view port;
    // "[::1]:5094" gives host "::1" and port "5094"; "[::1]" alone keeps the default port.
    if (!text.empty() && text.front() == '[') { // [IPv6]:port
        const auto close = text.find(']');
        if (close == std::string_view::npos)
            return fail("no closing ] after the IPv6 address");
        host = text.substr(1, close - 1);
        const auto rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return fail("text after the address");
            port = rest.substr(1);
            if (port.empty())
                return fail("no port number after ':'");
        }
    } else if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (port.empty())
            return fail("no port number after ':'");
        if (host.find(':') != std::string_view::npos)
            return fail("an IPv6 address goes in brackets");
    }
    if (host.empty())
        return fail("no host");
    if (!std::all_of(host.begin(), host.end(), HostCharacter))
        return fail("the host holds a character no host name has");
    if (!port.empty()) {
        // Five digits at most keeps stoul within range, so it cannot throw; "0" and "65536" pass
        // this check and are caught by the range test below.
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return fail("the port is not a number 1-65535");
        const unsigned long value = std::stoul(std::string(port));
        if (value < 1 || value > 65535)
            return fail("the port is not a number 1-65535");
        address.port = std::uint16_t(value);
    }
    address.host = std::string(host);
    return address;
}

} // namespace hart
