/*
 * Turns hart-sim's arguments into an Options value, or into a help, version or error outcome.
 * ParseCommandLine splits each argument into a name and an optional inline value after '=', finds
 * the name in the Names table, and takes the value inline or from the next argument. It hands that
 * value to Apply, which checks it with the Read helpers and writes the matching Options field. The
 * first bad argument stops parsing with an error text naming the option, the expected form and the
 * given value. Checks that span several options run only after every argument has been applied.
 */
#include "sim/options.h"

#include "sim/loop.h"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <cstdio>
#include <string>
#include <cmath>
#include <type_traits>

namespace hartsim {

namespace {

// Printed as is by HelpText; the limits it names are repeated in Apply's range checks and error
// texts, so changing a limit means changing both.
constexpr std::string_view Help = R"(Usage: hart-sim [OPTION]...
A simulated HART field device (a HART 5, 6 or 7 pressure transmitter) on a pseudo-terminal.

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
  --pv-profile KIND[:PERIOD_S]
                       move the pressure between the lower and upper range value: ramp
                       (rises over the period, then starts again), sine, step (lower
                       range value for half the period, then upper) or noise (wanders
                       around mid-range); period 60 s unless given
  --pv-file FILE       replay a CSV of "seconds,kPa" lines (linear between points, again
                       from the start after the last one)
  --revision LIST      universal command revision 5, 6 or 7 (default 5); with --multidrop
                       one for every device, e.g. 5,7,7
  --expanded-device-type HEX
                       HART 7 expanded device type, 4 hex digits (default E0 and the
                       device type); its low 14 bits and the device ID make the long
                       address
  --state FILE         load the writable configuration from FILE (JSON) at start when it
                       exists, and save it there whenever it changes
  --dac-error MA       the real loop current is MA mA above the one set (trims 45/46
                       correct it)
  --meter FILE         write the loop current an ammeter in the loop reads (mA, plain
                       text) to FILE whenever it changes; the file is replaced at once

Faults:
  --status HEX         hold these device status bits set (e.g. 80 malfunction)
  --more-status HEX    the command 48 bytes (up to 25, hex, blanks allowed); they set
                       device status 10 (more status available) while not all zero
  --var-status CODE:HEX
                       hold the status of device variable CODE (0-3) at HEX (e.g. 0:30,
                       bad and constant); repeat for several variables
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
  --delayed-response N answer the first N requests (after any busy ones) with response
                       code 33 (delayed response initiated) without carrying them out

Busy loop:
  --burst CMD[:PERIOD_MS]
                       the device bursts the reply to command CMD (1, 2 or 3) every
                       PERIOD_MS milliseconds (default: as often as the line allows), and
                       right after each reply; commands 108 and 109 change the command and
                       turn bursting on and off. A period shorter than the burst frame's
                       time on the line plus the masters' gap (8 character times, 73 ms)
                       is stretched to that: about 266 ms for command 1.
  --other-master PERIOD_MS
                       a second master (secondary) asks device 0 for command 3 every
                       PERIOD_MS milliseconds, in its turn; its requests and the replies
                       go over the line
  --echo               act as a modem that hears itself: every byte received is sent
                       straight back, so each request appears before its reply
  While a device bursts or another master is on the line, every frame goes at line time
  (as with --line-time) and a request that arrives while the simulator is sending is lost
  together with the frame being sent, which is cut off.

HART-IP:
  --hartip [ADDR:]PORT serve the device(s) over HART-IP version 1 as well, on UDP and TCP
                       port PORT of the IPv4 address ADDR (default 127.0.0.1); port 0 picks
                       a free port. The second line of standard output is then
                       "HART-IP ADDR:PORT". The line faults above do not apply to it.
  --hartip-sessions N  most HART-IP sessions at once, 1-64 (default 4)

  -h, --help           show this text and exit
      --version        print the version and exit
)";

// Parses the whole of text as a T in the given base and accepts it only inside [lowest, highest].
// With base 16 a leading 0x or 0X is dropped first, because std::from_chars does not take it, so
// "0x1F" and "1F" both give 31.
template <typename T>
std::optional<T> ReadNumber(std::string_view text, int base, T lowest, T highest)
{
    if (base == 16 && (text.starts_with("0x") || text.starts_with("0X")))
        text.remove_prefix(2);
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // end must reach the end of the text: in base 10, "12ab" stops at 'a' and is refused rather
    // than read as 12. The range test comes last, so a well-formed number out of range is refused
    // too.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < lowest
        || value > highest)
        return std::nullopt;
    return value;
}

// Parses the whole of text as a finite double. std::from_chars takes no leading '+' or blank, so
// "+5" and " 5" fail, and "inf" or "nan" parse but are refused by the isfinite test.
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
        // Outside a-z only 0x20 to 0x5F pass, the ASCII run from space to underscore that holds
        // the digits and upper-case letters; "abcd1234" passes and "tag{1}" fails on '{'.
        if (!lower && (u < 0x20 || u > 0x5F))
            return false;
    }
    return true;
}

// The options Apply knows; each has one case in Apply's switch and at least one spelling in Names.
enum class Option {
    Help, Version, Link, Device, Log, Turnaround, LineTime, Manufacturer, DeviceType, DeviceId,
    PollAddress, Multidrop, Tag, Preambles, WriteProtect, ColdStart, Pv, NoAnswer, Garbage, ChunkSize,
    ChunkGap, BadChecksum, Flood, FloodAfter, Late, Busy, VanishAfter, HartIp, HartIpSessions,
    DelayedResponse, Burst, OtherMaster, Echo,
    Revision, ExpandedDeviceType, Status, MoreStatus, VarStatus, PvProfile, PvFile, State, DacError,
    Meter,
};

// An option as typed and whether a value follows it.
struct OptionName
{
    std::string_view name;
    Option option;
    bool takesValue;
};

// Matched exactly against the part before any '='. takesValue decides whether ParseCommandLine
// consumes a value and whether "--opt=value" is allowed; -h and --help give the same option.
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
    {"--delayed-response", Option::DelayedResponse, true},
    {"--burst", Option::Burst, true},
    {"--other-master", Option::OtherMaster, true},
    {"--echo", Option::Echo, false},
    {"--revision", Option::Revision, true},
    {"--expanded-device-type", Option::ExpandedDeviceType, true},
    {"--status", Option::Status, true},
    {"--more-status", Option::MoreStatus, true},
    {"--var-status", Option::VarStatus, true},
    {"--pv-profile", Option::PvProfile, true},
    {"--pv-file", Option::PvFile, true},
    {"--state", Option::State, true},
    {"--dac-error", Option::DacError, true},
    {"--meter", Option::Meter, true},
};

// Upper limit for the byte counts of --garbage, --flood, --flood-after and --chunk-size.
constexpr std::size_t MaxNoise = 10'000'000;
// One hour in milliseconds, the longest --burst or --other-master period.
constexpr int MostPeriodMs = 3'600'000;

// --burst CMD[:PERIOD_MS]: a command the device can burst and a period up to an hour.
std::optional<std::string> ApplyBurst(BurstMode &burst, std::string_view value)
{
    // Without a colon the whole value is the command and the period stays 0; with one, "3:500"
    // gives command 3 and 500 ms.
    const auto colon = value.find(':');
    const auto command = ReadNumber<unsigned>(value.substr(0, colon), 10, 0, 255);
    std::optional<int> period = 0;
    if (colon != std::string_view::npos)
        period = ReadNumber<int>(value.substr(colon + 1), 10, 0, MostPeriodMs);
    // The command is first bounded to 0-255, so Byte(*command) cannot truncate, and then it must
    // appear in Hart5BurstCommands. An empty or non-numeric period after the colon also fails.
    if (!command || !period
        || std::find(Hart5BurstCommands.begin(), Hart5BurstCommands.end(), *command) == Hart5BurstCommands.end())
        return "CMD[:PERIOD_MS] with CMD 1, 2 or 3 and PERIOD_MS up to 3600000";
    burst = {true, Byte(*command), std::chrono::milliseconds(*period)};
    return std::nullopt;
}

constexpr std::size_t MostMoreStatusBytes = 25;
// Largest --dac-error magnitude in mA, compared with the absolute value so that -5 and 5 both
// pass.
constexpr double LargestDacError = 5.0;

// "5", "7" or "5,7,7": revisions of 5, 6 or 7.
std::optional<std::vector<Byte>> ReadRevisions(std::string_view text)
{
    // Each comma-separated piece must be 5, 6 or 7. An empty piece, as in "5,,7" or "7,", fails
    // ReadNumber and so fails the whole list.
    std::vector<Byte> revisions;
    for (;;) {
        const auto comma = text.find(',');
        const auto revision = ReadNumber<unsigned>(text.substr(0, comma), 10, 5, 7);
        // The size test comes before push_back, so the list holds at most MostLoopDevices entries
        // and one more piece gives nullopt.
        if (!revision || revisions.size() == MostLoopDevices)
            return std::nullopt;
        revisions.push_back(Byte(*revision));
        // The last piece has no comma after it, so its result ends the loop: "5,7,7" returns {5,
        // 7, 7}.
        if (comma == std::string_view::npos)
            return revisions;
        text.remove_prefix(comma + 1);
    }
}

// Hex bytes, blanks between them allowed: "01 00 FF" or "0100FF".
std::optional<std::vector<Byte>> ReadHexBytes(std::string_view text, std::size_t most)
{
    // Only spaces are dropped, not tabs: "01 00 FF" becomes "0100FF".
    std::string digits;
    for (char c : text)
        if (c != ' ')
            digits += c;
    // An odd digit count, or more than most bytes, fails before any digit is read, so "1FF" is
    // refused rather than read as 1F and half a byte.
    if (digits.empty() || digits.size() % 2 != 0 || digits.size() / 2 > most)
        return std::nullopt;
    std::vector<Byte> bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        // Each byte is read from exactly two characters, so "0100FF" gives 01, 00, FF.
        const auto b = ReadNumber<unsigned>(std::string_view(digits).substr(i, 2), 16, 0, 0xFF);
        // The sign test refuses a piece such as "+1" or "-1" whatever ReadNumber makes of it.
        if (!b || digits[i] == '+' || digits[i] == '-')
            return std::nullopt;
        bytes.push_back(Byte(*b));
    }
    return bytes;
}

// Appends the whole file at path to text in reads of up to 4096 bytes. Returns false when the file
// cannot be opened or a read error stops the loop; in that case text may already hold part of the
// file.
bool ReadFile(const std::string &path, std::string &text)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    // fread returns 0 both at end of file and on error, so ferror tells the two apart.
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// Applies one option with its value; an error text when the value is not acceptable.
std::optional<std::string> Apply(Options &o, Option option, std::string_view value)
{
    DeviceSettings &d = o.device;
    TransmitSettings &t = o.transmit;
    // Stores *parsed in target, converted to the target's own type, and reports success. On
    // nullopt the target keeps its earlier value, so a refused value leaves the option as it was.
    auto set = [](auto &target, auto parsed) -> bool {
        if (!parsed)
            return false;
        target = static_cast<std::remove_reference_t<decltype(target)>>(*parsed);
        return true;
    };
    switch (option) {
    // ParseCommandLine returns on these before it calls Apply; the case keeps the switch complete.
    case Option::Help:
    case Option::Version:
        return std::nullopt;
    // The path is stored before the empty test; the error still ends parsing.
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
        // The 24-bit ID is split big-endian into three bytes: "031439" gives 03, 14, 39.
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
        // Only the count is checked here. Whether the devices fit at or below poll address 15 is
        // checked in ParseCommandLine, after --poll-address may also have been given.
        if (set(o.multidrop, ReadNumber<std::size_t>(value, 10, 1, MostLoopDevices)))
            return std::nullopt;
        return "a number of devices from 1 to 15";
    case Option::Tag:
        if (!IsTagText(value))
            return "1 to 8 packed-ASCII characters (blank to underscore; a-z are taken as A-Z)";
        // PackText<8> only gets text that IsTagText has accepted.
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
        // Any finite decimal is taken; the held pressure has no range check here.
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
        // --flood and --flood-after share one byte count, so when both are given the last one sets
        // both the count and floodMode.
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
        // all is stored as -1; a number is bounded to 0 through 10^9.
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
        // The address is checked with inet_pton before the port is read, and it is stored only
        // after both pass, so a refused value leaves hartipAddress unchanged.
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
    case Option::DelayedResponse:
        if (set(d.delayedResponses, ReadNumber<int>(value, 10, 0, 1'000'000'000)))
            return std::nullopt;
        return "a number of requests";
    case Option::Burst:
        return ApplyBurst(d.burst, value);
    case Option::OtherMaster:
        // Unlike --burst, a period of 0 is refused, because the range starts at 1 ms.
        if (const auto ms = ReadNumber<int>(value, 10, 1, MostPeriodMs)) {
            o.bus.otherMasterPeriod = std::chrono::milliseconds(*ms);
            return std::nullopt;
        }
        return "a number of milliseconds from 1 to 3600000";
    case Option::Echo:
        o.bus.echo = true;
        return std::nullopt;
    case Option::Revision:
        if (const auto revisions = ReadRevisions(value)) {
            // The first revision is the device's own. A list of two or more is kept as
            // memberRevisions and checked against --multidrop in ParseCommandLine, while a single
            // revision clears memberRevisions.
            d.revision = revisions->front();
            d.memberRevisions = revisions->size() > 1 ? *revisions : std::vector<Byte>();
            return std::nullopt;
        }
        return "5, 6 or 7, or one of them for every device, such as 5,7,7";
    case Option::ExpandedDeviceType:
        // The length test demands exactly four characters, so "7C" must be written "007C".
        if (value.size() == 4 && set(d.expandedDeviceType, ReadNumber<unsigned>(value, 16, 0, 0xFFFF)))
            return std::nullopt;
        return "4 hexadecimal digits";
    case Option::Status:
        if (set(d.heldStatus, ReadNumber<unsigned>(value, 16, 0, 0xFF)))
            return std::nullopt;
        return "one byte in hexadecimal";
    case Option::MoreStatus:
        if (set(d.moreStatus, ReadHexBytes(value, MostMoreStatusBytes)))
            return std::nullopt;
        return "1 to 25 bytes in hexadecimal";
    case Option::VarStatus: {
        const auto colon = value.find(':');
        // The code must be below Variable::Count. Without a colon, status is nullopt and the value
        // fails, so "0" alone is refused and "0:30" sets variable 0 to 0x30.
        const auto code = ReadNumber<unsigned>(value.substr(0, colon), 10, 0, Variable::Count - 1);
        const auto status = colon == std::string_view::npos
                              ? std::nullopt
                              : ReadNumber<unsigned>(value.substr(colon + 1), 16, 0, 0xFF);
        if (!code || !status)
            return "CODE:HEX, a device variable 0-3 and a status byte in hexadecimal";
        d.variableStatus[*code] = Byte(*status);
        return std::nullopt;
    }
    case Option::PvProfile:
        if (set(d.pvProfile, ParsePvProfile(value)))
            return std::nullopt;
        return "sine, ramp, step or noise, with :PERIOD_S (seconds above 0) if wanted";
    case Option::PvFile: {
        std::string text;
        std::string error;
        // A file that cannot be opened or read gives a general error; a parse failure passes on
        // the parser's own message with its line number.
        if (!ReadFile(std::string(value), text))
            return "a readable file";
        if (set(d.pvRecording, ParsePvRecording(text, error)))
            return std::nullopt;
        return "a CSV of seconds,kPa (" + error + ")";
    }
    case Option::State:
        o.statePath = std::string(value);
        return value.empty() ? std::optional<std::string>("an empty path") : std::nullopt;
    case Option::DacError:
        // Checking the absolute value bounds both signs: 5.0 and -5.0 pass, while 5.1 fails.
        if (const auto error = ReadDecimal(value); error && std::abs(*error) <= LargestDacError) {
            d.dacErrorMa = *error;
            return std::nullopt;
        }
        return "a decimal number of mA from -5 to 5";
    case Option::Meter:
        o.meterPath = std::string(value);
        return value.empty() ? std::optional<std::string>("an empty path") : std::nullopt;
    }
    // Every Option has a case above, so this line is reached only for a value outside the
    // enumeration.
    return std::nullopt;
}

} // namespace

// Arguments are handled left to right and a repeated option is applied again. Its last value
// therefore stands, except where fields are keyed, as with --var-status for each variable code.
CommandLine ParseCommandLine(std::span<const std::string_view> args)
{
    CommandLine result;
    Options &options = result.options;
    // Recorded so that the 50 ms chunk gap default applies only when --chunk-gap was never given,
    // even if it came before --chunk-size.
    bool chunkGapGiven = false;
    // Counts occurrences, not distinct options: "--pv 5 --pv 6" counts 2 and is refused like
    // mixing sources.
    int pressureSources = 0; // --pv, --pv-profile, --pv-file
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::optional<std::string_view> inlineValue;
        // Only arguments that start with -- are split, at the first '='. "--tag=AB=C" gives name
        // --tag and value "AB=C", while "-h=x" stays whole and is an unknown option.
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            inlineValue = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        const OptionName *found = nullptr;
        // Names holds each spelling once, so at most one entry matches.
        for (const OptionName &name : Names)
            if (name.name == arg)
                found = &name;
        if (!found) {
            result.outcome = Outcome::Error;
            result.error = "unknown option " + std::string(args[i]);
            return result;
        }
        // Help and version end parsing at once, so later arguments are not checked, even bad ones,
        // while earlier ones already were.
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
        // The error gives the option as typed without its inline value, then the expected form and
        // the value, as in: --preambles wants a number from 5 to 20, not "3".
        if (const auto error = Apply(options, found->option, value)) {
            result.outcome = Outcome::Error;
            result.error = std::string(arg) + " wants " + *error + ", not \"" + std::string(value) + "\"";
            return result;
        }
        chunkGapGiven = chunkGapGiven || found->option == Option::ChunkGap;
        if (found->option == Option::Pv || found->option == Option::PvProfile
            || found->option == Option::PvFile)
            ++pressureSources;
    }
    if (pressureSources > 1) {
        result.outcome = Outcome::Error;
        result.error = "--pv, --pv-profile and --pv-file exclude each other";
        return result;
    }
    const std::size_t revisions = options.device.memberRevisions.size();
    // A single revision leaves memberRevisions empty, so only a list has to match: --revision
    // 5,7,7 needs --multidrop 3.
    if (revisions > 1 && revisions != options.multidrop) {
        result.outcome = Outcome::Error;
        result.error = "--revision gives " + std::to_string(revisions) + " revisions for "
                     + std::to_string(options.multidrop) + " devices";
        return result;
    }
    // Poll address 14 with --multidrop 3 would reach address 16 and is refused. multidrop is at
    // least 1, so the last address is never below the poll address.
    if (options.device.pollAddress + options.multidrop - 1 > 15) {
        result.outcome = Outcome::Error;
        result.error = "--multidrop " + std::to_string(options.multidrop) + " from poll address "
                     + std::to_string(options.device.pollAddress)
                     + " needs poll addresses above 15";
        return result;
    }
    // The default gap is filled in only when chunking is on and no gap was given.
    if (options.transmit.chunkSize > 0 && !chunkGapGiven)
        options.transmit.chunkGapMs = 50;
    return result;
}

// The view refers to a constexpr literal with static storage, so it stays valid for the whole run.
std::string_view HelpText()
{
    return Help;
}

} // namespace hartsim
