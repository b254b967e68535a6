#include "sim/describe.h"

#include "hart/format.h"

#include <array>

namespace hartsim {

namespace {

// A command number and its name in the log.
struct CommandText
{
    Byte command;
    std::string_view name;
};

constexpr std::array<CommandText, 26> CommandTexts{{
    {0, "read unique identifier"},
    {1, "read primary variable"},
    {2, "read loop current and percent of range"},
    {3, "read dynamic variables and loop current"},
    {6, "write polling address"},
    {11, "read unique identifier by tag"},
    {12, "read message"},
    {13, "read tag, descriptor, date"},
    {14, "read primary variable transducer information"},
    {15, "read output information"},
    {16, "read final assembly number"},
    {17, "write message"},
    {18, "write tag, descriptor, date"},
    {19, "write final assembly number"},
    {34, "write damping value"},
    {35, "write range values"},
    {40, "enter/exit fixed current mode"},
    {41, "perform self test"},
    {42, "perform device reset"},
    {43, "set primary variable zero"},
    {44, "write primary variable units"},
    {45, "trim loop current zero"},
    {46, "trim loop current gain"},
    {47, "write transfer function"},
    {49, "write transducer serial number"},
    {59, "write number of response preambles"},
}};

// A response code and its name in the log.
struct CodeText
{
    Byte code;
    std::string_view name;
};

constexpr std::array<CodeText, 16> CodeTexts{{
    {0, "success"},
    {2, "invalid selection"},
    {3, "passed parameter too large"},
    {4, "passed parameter too small"},
    {5, "too few data bytes"},
    {7, "in write protect mode"},
    {9, "lower range value too high"},
    {10, "lower range value too low"},
    {11, "upper range value too high / in multidrop mode"},
    {12, "upper range value too low"},
    {13, "both range values out of limits"},
    {14, "span too small"},
    {16, "access restricted"},
    {32, "busy"},
    {64, "command not implemented"},
    {8, "warning"},
}};

std::string_view CodeName(Byte code)
{
    for (const CodeText &c : CodeTexts)
        if (c.code == code)
            return c.name;
    return "?";
}

std::string Decimal(std::size_t n)
{
    return std::to_string(n);
}

} // namespace

std::string Hex(std::span<const Byte> bytes)
{
    return hart::HexBytes(bytes);
}

std::string_view CommandName(Byte command)
{
    for (const CommandText &c : CommandTexts)
        if (c.command == command)
            return c.name;
    return "unknown command";
}

std::string DescribeRequest(const RequestFrame &request, bool addressed)
{
    std::string text = request.form == AddressForm::Long ? "long " : "short ";
    text += Hex(request.Address());
    text += request.FromPrimaryMaster() ? " (primary)" : " (secondary)";
    text += ", command " + Decimal(request.command) + " " + std::string(CommandName(request.command));
    text += ", " + Decimal(request.byteCount) + " data bytes";
    if (!request.checksumOk)
        text += ", bad checksum: ignored";
    else if (!addressed)
        text += ", not for this device: ignored";
    return text;
}

std::string DescribeReply(std::span<const Byte> frame)
{
    std::size_t d = 0;
    while (d < frame.size() && frame[d] == Preamble)
        ++d;
    const std::size_t preambles = d;
    if (d >= frame.size() || (frame[d] != ShortReplyDelimiter && frame[d] != LongReplyDelimiter))
        return "not a reply frame";
    const std::size_t addressLength = frame[d] == LongReplyDelimiter ? 5 : 1;
    const std::size_t countAt = d + 1 + addressLength + 1;
    if (countAt + 3 >= frame.size())
        return "truncated reply";
    const Byte command = frame[countAt - 1];
    const Byte count = frame[countAt];
    const Byte code = frame[countAt + 1];
    std::string text = Decimal(preambles) + " preambles, ";
    text += addressLength == 5 ? "long " : "short ";
    text += Hex(frame.subspan(d + 1, addressLength));
    text += ", command " + Decimal(command) + ", response code " + Decimal(code) + " "
          + std::string(CodeName(code)) + ", device status " + Hex(frame.subspan(countAt + 2, 1));
    text += ", " + Decimal(count >= 2 ? count - 2u : 0u) + " data bytes";
    const std::size_t end = countAt + 1 + count + 1;
    if (end <= frame.size()
        && Checksum(frame.subspan(d, end - 1 - d)) != frame[end - 1])
        text += ", wrong checksum";
    return text;
}

} // namespace hartsim
