// Fuzz target: the simulated device fed a sequence of arbitrary requests under arbitrary
// settings; every answer is a well-formed reply and the device's state stays in its ranges.
//
// Input: [settings x4] (flags: write protect, cold start, manufacturer, revision, more status) [held pressure: flag, 8 bytes] then requests until the input ends:
//   [kind] [command] [length] [data x length] [milliseconds since the last request x2]
//   (at most 64 requests; the whole input is also given to the log's reply description)
//   kind bits 0-1: address (0 the device's long address, 1 broadcast, 2 short poll address from
//   bits 4-7, 3 a long address from the input); bit 2: checksum bad; bit 3: secondary master.
//   A command byte below C0 picks one of the commands the device knows.
#include "sim_checks.h"
#include "support.h"

#include "sim/describe.h"
#include "sim/device.h"

#include <bit>
#include <cmath>

namespace {

using hartsim::Byte;

constexpr Byte kKnownCommands[] = {0,  1,  2,  3,  6,  7,  8,  9,  11, 12, 13,  14,  15,  16,  17,
                                   18, 19, 20, 21, 22, 31, 33, 34, 35, 36, 37,  38,  40,  41,  42,
                                   43, 44, 45, 46, 47, 48, 49, 50, 51, 53, 54,  59,  71,  72,  76,
                                   79, 89, 90, 95, 103, 104, 105, 106, 107, 108, 109};

hartsim::DeviceSettings Settings(fuzz::Input &in)
{
    hartsim::DeviceSettings s;
    const Byte flags = in.Byte();
    s.writeProtect = flags & 1;
    s.reportColdStart = flags & 2;
    if (flags & 4)
        s.manufacturer = in.Byte();
    // Bits 3-4: universal revision 5, 6 or 7; bit 5: command 48 bytes held.
    s.revision = Byte(5 + ((flags >> 3) & 3) % 3);
    if (flags & 32)
        s.moreStatus = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02};
    s.pollAddress = in.Byte() % 16;
    s.responsePreambles = Byte(5 + in.Byte() % 16);
    const Byte busy = in.Byte();
    s.busyRequests = busy == 0xFF ? -1 : busy % 4;
    if (flags & 8)
        s.delayedResponses = busy % 3;
    s.burst.enabled = flags & 16;
    if (in.Flag()) {
        const double held = std::bit_cast<double>(in.U64());
        if (std::isfinite(held)) // the command line takes finite decimals only
            s.heldPressure = held;
    }
    return s;
}

hartsim::RequestFrame NextRequest(fuzz::Input &in, const hartsim::DeviceSettings &settings)
{
    hartsim::RequestFrame r;
    const Byte kind = in.Byte();
    const Byte master = (kind & 8) ? 0 : hartsim::MasterBit;
    switch (kind & 3) {
    case 0:
        r.form = hartsim::AddressForm::Long;
        r.address = hartsim::Device(settings).LongAddress();
        r.address[0] |= master;
        break;
    case 1:
        r.form = hartsim::AddressForm::Long;
        r.address = {master, 0, 0, 0, 0};
        break;
    case 2:
        r.form = hartsim::AddressForm::Short;
        r.address[0] = Byte(master | (kind >> 4));
        break;
    default:
        r.form = hartsim::AddressForm::Long;
        for (Byte &b : r.address)
            b = in.Byte();
        break;
    }
    const Byte command = in.Byte();
    r.command = command < 0xC0 ? kKnownCommands[command % std::size(kKnownCommands)] : command;
    r.byteCount = in.Byte();
    for (std::size_t i = 0; i < r.byteCount; ++i)
        r.data[i] = in.Byte();
    r.checksumOk = (kind & 4) == 0;
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Input in(data, size);
    const hartsim::DeviceSettings settings = Settings(in);
    hartsim::Device device(settings);
    std::chrono::milliseconds now(0);

    for (int requests = 0; in.Left() > 0 && requests < 64; ++requests) {
        const hartsim::RequestFrame request = NextRequest(in, settings);
        now += std::chrono::milliseconds(in.U16());

        const bool addressed = device.IsAddressed(request);
        const Byte preambles = device.ResponsePreambles();
        const auto reply = device.Answer(request, now);
        FUZZ_CHECK(reply.has_value() == (request.checksumOk && addressed));
        (void)hartsim::DescribeRequest(request, addressed);

        if (reply) {
            fuzz::CheckReply(request, *reply);
            std::size_t n = 0;
            while ((*reply)[n] == hartsim::Preamble)
                ++n;
            FUZZ_CHECK(n == preambles);
            const std::string text = hartsim::DescribeReply(*reply);
            const std::string_view right = ", checksum right";
            FUZZ_CHECK_MSG(text.size() > right.size() && text.ends_with(right), text);

            // What a successful write leaves behind.
            const std::size_t a = request.form == hartsim::AddressForm::Long ? 5 : 1;
            const Byte code = (*reply)[n + 3 + a];
            if (code == 0 && request.command == 6)
                FUZZ_CHECK(device.PollAddress() == request.data[0]);
            if (code == 0 && request.command == 59)
                FUZZ_CHECK(device.ResponsePreambles() == request.data[0]);
        }

        // A burst frame: delimiter 81, the burst bit and the asked master bit, a right checksum.
        if (device.Burst().enabled) {
            const bool primary = (now.count() & 1) != 0;
            const auto burst = device.BurstFrame(primary, now);
            const std::size_t n = device.ResponsePreambles();
            FUZZ_CHECK(burst.size() > n + 2 && burst[n] == 0x81);
            FUZZ_CHECK((burst[n + 1] & hartsim::BurstBit) && ((burst[n + 1] & hartsim::MasterBit) != 0) == primary);
            const std::string text = hartsim::DescribeBurst(burst);
            FUZZ_CHECK_MSG(text.ends_with(", checksum right"), text);
        }

        // The state stays within what the device can be set to.
        FUZZ_CHECK(device.PollAddress() <= (settings.revision >= 6 ? 63 : 15));
        FUZZ_CHECK(device.ResponsePreambles() >= 5 && device.ResponsePreambles() <= 20);
        const double current = device.LoopCurrent(now);
        FUZZ_CHECK_MSG(current >= 3.6 && current <= 21.0, "loop current " + std::to_string(current));
        (void)device.PercentOfRange(now);
        (void)device.DeviceStatus(now);
    }

    // The log's reply description takes any bytes.
    (void)hartsim::DescribeReply(std::span<const Byte>(data, size));
    return 0;
}
