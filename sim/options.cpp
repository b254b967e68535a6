#include "sim/options.h"

#include "sim/loop.h"

#include <arpa/inet.h>
#include <charconv>
#include <string>
#include <cmath>
#include <type_traits>

namespace hartsim {

namespace {

constexpr std::string_view Help = R"(Usage: hart-sim [OPTION]...
A simulated HART field device (a HART 5 pressure transmitter) on a pseudo-terminal.

By default it opens a pseudo-terminal in raw mode and prints the path of its slave side as
the first line of standard output; a HART master opens that path as its serial port. It runs
until SIGINT or SIGTERM and then exits with status 0.

Line:
  --link PATH          also create a symlink PATH to the slave (removed at exit)
  --device PATH        serve an existing serial device (1200 baud, 8 data bits, odd parity,
                       1 stop bit) instead of a pseudo-terminal; its path is printed instead
  --log                print every frame received and sent to standard error: an ISO 8601
                       local time stamp with milliseconds, the bytes in hexadecimal and a
                       one-line decoding
  --turnaround MS      time from a request's last byte to the reply (0-257, default 20)
  --line-time          pace replies at 1200 baud, 11 bits a character (9.17 ms a byte)

Device:
  --manufacturer HEX   manufacturer ID (default 66)
  --device-type HEX    device type (default 7C)
  --device-id HEX      device ID, up to 6 hex digits (default 031439)
  --poll-address N     poll address, 0-15 (default 0)
  --multidrop N        N devices (1-15) on the line at poll addresses P..P+N-1 (P from
                       --poll-address, default 0), device IDs ID..ID+N-1 and tags TAG,
                       TAG-1, TAG-2, ... (TAG cut to 8 characters); a device at a poll
                       address other than 0 holds its loop current at 4 mA
  --tag TEXT           tag, up to 8 characters of packed ASCII (default ABCD1234)
  --preambles N        response preambles at start, 5-20 (default 5)
  --write-protect      refuse every write with response code 7
  --cold-start         report cold start (device status 20) in the first reply to each
                       master after start and after command 42
  --pv KPA             hold the applied pressure at KPA kPa (default: a slow sine between
                       15 and 25 kPa with a period of 60 s)

Faults:
  --no-answer          never reply (requests are still carried out)
  --garbage N          send N noise bytes before each reply (they hold no FF FF pair)
  --chunk-size N       send each reply in pieces of N bytes ...
  --chunk-gap MS       ... with MS milliseconds between pieces (default 50)
  --bad-checksum       send each reply with a wrong checksum
  --flood N            send N noise bytes instead of each reply
  --flood-after N      send N noise bytes right after each reply
  --late MS            start each reply MS milliseconds after the request (replaces
                       --turnaround; any value up to 600000)
  --busy N|all         answer the first N requests (or all) with response code 32 (busy)
                       without carrying them out
  --vanish-after N     after answering N requests, close the line: the pseudo-terminal
                       (and the --link symlink) or the serial device goes away; hart-sim
                       keeps running without a line until SIGINT or SIGTERM

HART-IP:
  --hartip [ADDR:]PORT serve the device(s) over HART-IP version 1 as well, on UDP and TCP
                       port PORT of the IPv4 address ADDR (default 127.0.0.1); port 0 picks
                       a free port. The second line of standard output is then
                       "HART-IP ADDR:PORT". The line faults above do not apply to it.
  --hartip-sessions N  most HART-IP sessions at once, 1-64 (default 4)

  -h, --help           show this text and exit
      --version        print the version and exit
)";

template <typename T>
std::optional<T> ReadNumber(std::string_view text, int base, T lowest, T highest)
{
    if (base == 16 && (text.starts_with("0x") || text.starts_with("0X")))
        text.remove_prefix(2);
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < lowest
        || value > highest)
        return std::nullopt;
    return value;
}

std::optional<double> ReadDecimal(std::string_view text)
{
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()
        || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A tag of up to 8 characters that packed ASCII can carry (lower case is folded).
bool IsTagText(std::string_view text)
{
    if (text.empty() || text.size() > 8)
        return false;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        const bool lower = u >= 'a' && u <= 'z';
        if (!lower && (u < 0x20 || u > 0x5F))
            return false;
    }
    return true;
}

enum class Option {
    Help, Version, Link, Device, Log, Turnaround, LineTime, Manufacturer, DeviceType, DeviceId,
    PollAddress, Multidrop, Tag, Preambles, WriteProtect, ColdStart, Pv, NoAnswer, Garbage, ChunkSize,
    ChunkGap, BadChecksum, Flood, FloodAfter, Late, Busy, VanishAfter, HartIp, HartIpSessions,
};

// An option as typed and whether a value follows it.
struct OptionName
{
    std::string_view name;
    Option option;
    bool takesValue;
};

constexpr OptionName Names[] = {
    {"--help", Option::Help, false},
    {"-h", Option::Help, false},
    {"--version", Option::Version, false},
    {"--link", Option::Link, true},
    {"--device", Option::Device, true},
    {"--log", Option::Log, false},
    {"--turnaround", Option::Turnaround, true},
    {"--line-time", Option::LineTime, false},
    {"--manufacturer", Option::Manufacturer, true},
    {"--device-type", Option::DeviceType, true},
    {"--device-id", Option::DeviceId, true},
    {"--poll-address", Option::PollAddress, true},
    {"--multidrop", Option::Multidrop, true},
    {"--tag", Option::Tag, true},
    {"--preambles", Option::Preambles, true},
    {"--write-protect", Option::WriteProtect, false},
    {"--cold-start", Option::ColdStart, false},
    {"--pv", Option::Pv, true},
    {"--no-answer", Option::NoAnswer, false},
    {"--garbage", Option::Garbage, true},
    {"--chunk-size", Option::ChunkSize, true},
    {"--chunk-gap", Option::ChunkGap, true},
    {"--bad-checksum", Option::BadChecksum, false},
    {"--flood", Option::Flood, true},
    {"--flood-after", Option::FloodAfter, true},
    {"--late", Option::Late, true},
    {"--busy", Option::Busy, true},
    {"--vanish-after", Option::VanishAfter, true},
    {"--hartip", Option::HartIp, true},
    {"--hartip-sessions", Option::HartIpSessions, true},
};

constexpr std::size_t MaxNoise = 10'000'000;

// Applies one option with its value; an error text when the value is not acceptable.
std::optional<std::string> Apply(Options &o, Option option, std::string_view value)
{
    DeviceSettings &d = o.device;
    TransmitSettings &t = o.transmit;
    auto set = [](auto &target, auto parsed) -> bool {
        if (!parsed)
            return false;
        target = static_cast<std::remove_reference_t<decltype(target)>>(*parsed);
        return true;
    };
    switch (option) {
    case Option::Help:
    case Option::Version:
        return std::nullopt;
    case Option::Link:
        o.linkPath = std::string(value);
        return value.empty() ? std::optional<std::string>("an empty path") : std::nullopt;
    case Option::Device:
        o.devicePath = std::string(value);
        return value.empty() ? std::optional<std::string>("an empty path") : std::nullopt;
    case Option::Log:
        o.log = true;
        return std::nullopt;
    case Option::Turnaround:
        if (set(t.turnaroundMs, ReadNumber<int>(value, 10, 0, MaxTurnaroundMs)))
            return std::nullopt;
        return "a number of milliseconds from 0 to 257";
    case Option::LineTime:
        t.lineTime = true;
        return std::nullopt;
    case Option::Manufacturer:
        if (set(d.manufacturer, ReadNumber<unsigned>(value, 16, 0, 0xFF)))
            return std::nullopt;
        return "one byte in hexadecimal";
    case Option::DeviceType:
        if (set(d.deviceType, ReadNumber<unsigned>(value, 16, 0, 0xFF)))
            return std::nullopt;
        return "one byte in hexadecimal";
    case Option::DeviceId:
        if (const auto id = ReadNumber<std::uint32_t>(value, 16, 0, 0xFFFFFF)) {
            d.deviceId = {Byte(*id >> 16), Byte(*id >> 8), Byte(*id)};
            return std::nullopt;
        }
        return "up to 6 hexadecimal digits";
    case Option::PollAddress:
        if (set(d.pollAddress, ReadNumber<unsigned>(value, 10, 0, 15)))
            return std::nullopt;
        return "a number from 0 to 15";
    case Option::Multidrop:
        if (set(o.multidrop, ReadNumber<std::size_t>(value, 10, 1, MostLoopDevices)))
            return std::nullopt;
        return "a number of devices from 1 to 15";
    case Option::Tag:
        if (!IsTagText(value))
            return "1 to 8 packed-ASCII characters (blank to underscore; a-z are taken as A-Z)";
        d.tag = PackText<8>(value);
        return std::nullopt;
    case Option::Preambles:
        if (set(d.responsePreambles, ReadNumber<unsigned>(value, 10, 5, 20)))
            return std::nullopt;
        return "a number from 5 to 20";
    case Option::WriteProtect:
        d.writeProtect = true;
        return std::nullopt;
    case Option::ColdStart:
        d.reportColdStart = true;
        return std::nullopt;
    case Option::Pv:
        if (set(d.heldPressure, ReadDecimal(value)))
            return std::nullopt;
        return "a decimal number";
    case Option::NoAnswer:
        t.noAnswer = true;
        return std::nullopt;
    case Option::Garbage:
        if (set(t.garbage, ReadNumber<std::size_t>(value, 10, 0, MaxNoise)))
            return std::nullopt;
        return "a number of bytes up to 10000000";
    case Option::ChunkSize:
        if (set(t.chunkSize, ReadNumber<std::size_t>(value, 10, 1, MaxNoise)))
            return std::nullopt;
        return "a number of bytes, at least 1";
    case Option::ChunkGap:
        if (set(t.chunkGapMs, ReadNumber<int>(value, 10, 0, 600000)))
            return std::nullopt;
        return "a number of milliseconds up to 600000";
    case Option::BadChecksum:
        t.badChecksum = true;
        return std::nullopt;
    case Option::Flood:
    case Option::FloodAfter:
        if (set(t.flood, ReadNumber<std::size_t>(value, 10, 1, MaxNoise))) {
            t.floodMode = option == Option::Flood ? FloodMode::InsteadOfReply : FloodMode::AfterReply;
            return std::nullopt;
        }
        return "a number of bytes from 1 to 10000000";
    case Option::Late:
        if (set(t.lateMs, ReadNumber<int>(value, 10, 0, 600000)))
            return std::nullopt;
        return "a number of milliseconds up to 600000";
    case Option::Busy:
        if (value == "all") {
            d.busyRequests = -1;
            return std::nullopt;
        }
        if (set(d.busyRequests, ReadNumber<int>(value, 10, 0, 1'000'000'000)))
            return std::nullopt;
        return "a number of requests, or all";
    case Option::VanishAfter:
        if (set(o.vanishAfter, ReadNumber<unsigned>(value, 10, 1, 1'000'000'000)))
            return std::nullopt;
        return "a number of requests, at least 1";
    case Option::HartIp: {
        const auto colon = value.rfind(':');
        const std::string_view address = colon == std::string_view::npos ? std::string_view() : value.substr(0, colon);
        const std::string_view port = colon == std::string_view::npos ? value : value.substr(colon + 1);
        in_addr parsed{};
        if (colon != std::string_view::npos
            && ::inet_pton(AF_INET, std::string(address).c_str(), &parsed) != 1)
            return "[ADDR:]PORT with ADDR an IPv4 address such as 127.0.0.1";
        if (!set(o.hartipPort, ReadNumber<unsigned>(port, 10, 0, 65535)))
            return "[ADDR:]PORT with PORT from 0 to 65535";
        if (colon != std::string_view::npos)
            o.hartipAddress = std::string(address);
        return std::nullopt;
    }
    case Option::HartIpSessions:
        if (set(o.hartipSessions, ReadNumber<std::size_t>(value, 10, 1, 64)))
            return std::nullopt;
        return "a number of sessions from 1 to 64";
    }
    return std::nullopt;
}

} // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> args)
{
    CommandLine result;
    Options &options = result.options;
    bool chunkGapGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::optional<std::string_view> inlineValue;
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            inlineValue = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        const OptionName *found = nullptr;
        for (const OptionName &name : Names)
            if (name.name == arg)
                found = &name;
        if (!found) {
            result.outcome = Outcome::Error;
            result.error = "unknown option " + std::string(args[i]);
            return result;
        }
        if (found->option == Option::Help || found->option == Option::Version) {
            result.outcome = found->option == Option::Help ? Outcome::Help : Outcome::Version;
            return result;
        }
        std::string_view value;
        if (found->takesValue) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                result.outcome = Outcome::Error;
                result.error = std::string(arg) + " needs a value";
                return result;
            }
        } else if (inlineValue) {
            result.outcome = Outcome::Error;
            result.error = std::string(arg) + " takes no value";
            return result;
        }
        if (const auto error = Apply(options, found->option, value)) {
            result.outcome = Outcome::Error;
            result.error = std::string(arg) + " wants " + *error + ", not \"" + std::string(value) + "\"";
            return result;
        }
        chunkGapGiven = chunkGapGiven || found->option == Option::ChunkGap;
    }
    if (options.device.pollAddress + options.multidrop - 1 > 15) {
        result.outcome = Outcome::Error;
        result.error = "--multidrop " + std::to_string(options.multidrop) + " from poll address "
                     + std::to_string(options.device.pollAddress)
                     + " needs poll addresses above 15";
        return result;
    }
    if (options.transmit.chunkSize > 0 && !chunkGapGiven)
        options.transmit.chunkGapMs = 50;
    return result;
}

std::string_view HelpText()
{
    return Help;
}

} // namespace hartsim
