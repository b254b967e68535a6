/*
 * Pulls a reply's data bytes out of a received frame, decodes them into catalogue fields, and
 * remembers what an identity reply says so that later replies can be read by that device's
 * revision. ReplyData finds the data after the header and status bytes. ReplyFields decodes that
 * data, first taking off the two-byte extended number when the command is above 255.
 */
#include "hart/catalogue/reply_fields.h"

#include <algorithm>

namespace hart::catalogue {

void DeviceMemory::Learn(int number, std::span<const Byte> data)
{
    // Data from any other command, or fewer than 12 data bytes, leaves all three fields as they
    // were.
    if (!IsIdentityCommand(number) || data.size() < 12)
        return;
    revision = RevisionOfIdentity(data);
    device = DeviceOfIdentity(data);
    // Cleared first so that a HART 5 identity, or a short HART 6/7 one, does not keep an earlier
    // counter.
    changeCounter.reset();
    // Data bytes 14 and 15 hold the counter high byte first: 0x01, 0x2C give 300.
    if (*revision >= 6 && data.size() >= 16)
        changeCounter = data[14] << 8 | data[15];
}

std::optional<std::vector<Byte>> ReplyData(std::span<const Byte> reply)
{
    if (reply.empty())
        return std::nullopt;
    // Bit 7 of the delimiter means a five-byte address, which moves the byte count from index 3 to
    // index 7.
    const std::size_t countAt = reply[0] & 0x80 ? 7 : 3;
    if (reply.size() <= countAt + 2)
        return std::nullopt;
    const std::size_t count = reply[countAt];
    const std::size_t from = countAt + 3;
    // A count below 2 covers no more than the two status bytes, so the data is empty.
    if (count < 2)
        return std::vector<Byte>();
    // Clipped to what arrived: a long frame with count 10 gives data from index 10 up to index 18,
    // or less if the reply was cut short.
    const std::size_t end = std::min(reply.size(), countAt + 1 + count);
    return std::vector<Byte>(reply.begin() + std::ptrdiff_t(from), reply.begin() + std::ptrdiff_t(std::max(from, end)));
}

std::vector<Decoded> ReplyFields(const Command *described, int number, std::span<const Byte> data, int revision)
{
    std::vector<Decoded> fields;
    if (number > 0xFF && data.size() >= 2) {
        static constexpr Field kExtended = U16("extended_command", "扩展命令号");
        static constexpr Command kCarrier{31, "extended command", "扩展命令", {}, {&kExtended, 1}};
        fields = DecodeReply(kCarrier, data.first(2), revision);
        data = data.subspan(2);
    }
    if (!described)
        return fields;
    auto own = DecodeReply(*described, data, revision);
    fields.insert(fields.end(), own.begin(), own.end());
    return fields;
}

} // namespace hart::catalogue
