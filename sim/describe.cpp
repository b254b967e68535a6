#include "sim/describe.h"

#include "hart/explain.h"
#include "hart/format.h"

namespace hartsim {

namespace {

// A response code's short name in the log: the meaning for this command, "?" for a code no
// table defines.
std::string_view CodeName(Byte command, Byte code)
{
    const auto meaning = hart::ResponseCode(command, code).meaning;
    return meaning.known() ? meaning.en : std::string_view("?");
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
    return hart::CommandName(command);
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
          + std::string(CodeName(command, code)) + ", device status " + Hex(frame.subspan(countAt + 2, 1));
    text += ", " + Decimal(count >= 2 ? count - 2u : 0u) + " data bytes";
    const std::size_t end = countAt + 1 + count + 1;
    if (end <= frame.size()
        && Checksum(frame.subspan(d, end - 1 - d)) != frame[end - 1])
        text += ", wrong checksum";
    return text;
}

} // namespace hartsim
