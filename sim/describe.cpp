/*
 * Turns frames into one-line texts for the simulator's log. Reply and burst texts count and skip
 * the leading preambles, then hand the rest to the tool's own reply decoder.
 */
#include "sim/describe.h"

#include "hart/catalogue/explain.h"
#include "hart/protocol/format.h"
#include "hart/engine/trace.h"

namespace hartsim {

namespace {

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
    // The order is fixed: form and address, master, command number and name, data byte count, then
    // why the request is ignored. A bad checksum is reported instead of a wrong address.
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
    if (d >= frame.size() || (frame[d] != ShortReplyDelimiter && frame[d] != LongReplyDelimiter))
        return "not a reply frame";
    // The same words as the tool's traffic log gives the reply it located.
    return Decimal(d) + " preambles, " + hart::DescribeLocatedReply(frame.subspan(d), frame.size() - d);
}

std::string DescribeBurst(std::span<const Byte> frame)
{
    std::size_t d = 0;
    while (d < frame.size() && frame[d] == Preamble)
        ++d;
    // The byte after the delimiter must exist, since its master bit tells which master the burst
    // names.
    if (d + 1 >= frame.size())
        return "not a burst frame";
    const bool primary = (frame[d + 1] & MasterBit) != 0;
    return Decimal(d) + " preambles, burst frame to the " + (primary ? "primary" : "secondary")
         + " master, " + hart::DescribeLocatedReply(frame.subspan(d), frame.size() - d);
}

} // namespace hartsim
