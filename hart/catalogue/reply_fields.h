// Reading a reply's data bytes by the catalogue, by what the device's last identity reply said.
#pragma once

#include "hart/catalogue/catalogue.h"

#include <optional>
#include <span>
#include <vector>

namespace hart::catalogue {

// What is known of the device from its last identity reply (command 0, 11 or 21).
struct DeviceMemory {
    std::optional<int> revision;
    std::optional<DeviceKey> device;
    std::optional<int> changeCounter; // HART 6/7: data bytes 14-15

    // The revision replies are read by: the identity's, else the one given, else HART 7's
    // (whose layouts hold the earlier ones' as their first bytes).
    int Revision(std::optional<int> given) const { return revision.value_or(given.value_or(kNewestRevision)); }
    // Takes what a successful identity reply's data bytes say.
    void Learn(int number, std::span<const Byte> data);
};

// Whether `number` is a command whose reply is the device's identity (0, 11, 21).
constexpr bool IsIdentityCommand(int number) { return number == 0 || number == 11 || number == 21; }

// The data bytes of a located reply after its two status bytes, as far as they were received;
// `reply` starts at the delimiter and holds the received bytes from there. Nothing when the
// header is not whole.
std::optional<std::vector<Byte>> ReplyData(std::span<const Byte> reply);

// The fields of the reply to command `number` (a number above 255 came back in command 31: its
// two leading bytes show as "extended_command"). `described` null: no fields, only the data.
std::vector<Decoded> ReplyFields(const Command *described, int number, std::span<const Byte> data, int revision);

} // namespace hart::catalogue
