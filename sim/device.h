// The simulated field device: identity, configuration, measurement and the answers to requests.
#pragma once

#include "sim/frame_parser.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace hartsim {

namespace Status {
inline constexpr Byte Malfunction = 0x80;
inline constexpr Byte ConfigurationChanged = 0x40;
inline constexpr Byte ColdStart = 0x20;
inline constexpr Byte MoreStatus = 0x10;
inline constexpr Byte LoopCurrentFixed = 0x08;
inline constexpr Byte LoopCurrentSaturated = 0x04;
inline constexpr Byte NonPrimaryOutOfLimits = 0x02;
inline constexpr Byte PrimaryOutOfLimits = 0x01;
} // namespace Status

namespace Code {
inline constexpr Byte Success = 0;
inline constexpr Byte InvalidSelection = 2;
inline constexpr Byte TooLarge = 3;
inline constexpr Byte TooSmall = 4;
inline constexpr Byte TooFewDataBytes = 5;
inline constexpr Byte WriteProtected = 7;
inline constexpr Byte LowerRangeTooHigh = 9;
inline constexpr Byte LowerRangeTooLow = 10;
inline constexpr Byte UpperRangeTooHigh = 11;
inline constexpr Byte UpperRangeTooLow = 12;
inline constexpr Byte BothRangeValuesOutOfLimits = 13;
inline constexpr Byte SpanTooSmall = 14;
inline constexpr Byte InMultidropMode = 11;
inline constexpr Byte Busy = 32;
inline constexpr Byte DelayedResponseInitiated = 33;
inline constexpr Byte NotImplemented = 64;
} // namespace Code

inline constexpr Byte UnitKilopascal = 0x0C;

// Packs a text of up to Chars characters, padded with blanks, into packed ASCII (3 bytes for
// every 4 characters); lower case is folded to upper case.
template <std::size_t Chars>
std::array<Byte, Chars / 4 * 3> PackText(std::string_view text)
{
    static_assert(Chars % 4 == 0);
    std::array<Byte, Chars / 4 * 3> packed{};
    for (std::size_t group = 0; group < Chars / 4; ++group) {
        char chars[4] = {' ', ' ', ' ', ' '};
        for (std::size_t i = 0; i < 4 && group * 4 + i < text.size(); ++i)
            chars[i] = text[group * 4 + i];
        const auto three = hart::PackAscii(std::string_view(chars, 4));
        std::copy(three.begin(), three.end(), packed.begin() + std::ptrdiff_t(group * 3));
    }
    return packed;
}

// kPa per unit for the pressure units the device can show its measurement in, or nothing.
std::optional<double> KilopascalPerUnit(Byte unitCode);

// Burst mode as the line reads it: whether the device bursts, the command whose reply it sends
// unasked, and how often. HART 5 commands 108 (burst command) and 109 (burst mode on or off)
// change it; the period is the device's own (a HART 5 device has no command for it).
struct BurstMode
{
    bool enabled = false;
    Byte command = 1;
    std::chrono::milliseconds period{0}; // 0: as often as the line allows
};

// Commands whose reply the device can burst: its reads that need no request data.
inline constexpr std::array<Byte, 3> BurstCommands{1, 2, 3};

// What the device is at power-up: its identity and the choices made on the command line.
struct DeviceSettings
{
    Byte manufacturer = 0x66;
    Byte deviceType = 0x7C;
    std::array<Byte, 3> deviceId{0x03, 0x14, 0x39};
    Byte pollAddress = 0;
    std::array<Byte, 6> tag = PackText<8>("ABCD1234");
    Byte responsePreambles = 5;
    bool writeProtect = false;
    bool reportColdStart = false;
    // Requests answered "busy" before the device gets to work; a negative count means always.
    int busyRequests = 0;
    // Requests answered "delayed response initiated" (33) after the busy ones, before the real reply.
    int delayedResponses = 0;
    // Burst mode at power-up.
    BurstMode burst;
    // The applied pressure in kPa; without it the pressure moves slowly around mid-range.
    std::optional<double> heldPressure;
};

// The simulated transmitter. Pure: time comes in as an argument, bytes go out as return values.
class Device
{
public:
    explicit Device(const DeviceSettings &settings);

    // Whether the request is meant for this device (address, and for command 11 the tag).
    bool IsAddressed(const RequestFrame &request) const;

    // Carries out a request received at time now (since power-up) and returns the complete
    // reply frame, preambles included; nothing when the request is not for this device or its
    // checksum is wrong.
    std::optional<std::vector<Byte>> Answer(const RequestFrame &request,
                                            std::chrono::milliseconds now);

    // Current values, in the units the device reports them in.
    double PrimaryVariable(std::chrono::milliseconds now) const;
    double PercentOfRange(std::chrono::milliseconds now) const;
    double LoopCurrent(std::chrono::milliseconds now) const;
    Byte DeviceStatus(std::chrono::milliseconds now) const;
    Byte ResponsePreambles() const { return m_preambles; }
    Byte PollAddress() const { return m_pollAddress; }
    const BurstMode &Burst() const { return m_burst; }

    // The burst frame the device sends now: the reply to its burst command, delimiter 81, the
    // burst bit set and the master bit of `primaryMaster`, preambles included. Carries nothing
    // out and leaves the busy and delayed-response counts and the cold start flags alone.
    std::vector<Byte> BurstFrame(bool primaryMaster, std::chrono::milliseconds now);
    const DeviceSettings &Settings() const { return m_settings; }

private:
    // Data bytes of a reply after its two status bytes.
    struct Payload
    {
        Byte code = Code::Success;
        std::array<Byte, 32> bytes{};
        std::size_t size = 0;

        void Put(Byte b) { bytes[size++] = b; }
        void Put(std::span<const Byte> run);
        void PutFloat(double value);
    };

    Payload Execute(const RequestFrame &request, std::chrono::milliseconds now);
    Payload Identity() const;
    Payload Range(const RequestFrame &request);
    Payload FixCurrent(float value);
    Payload Trim(const RequestFrame &request, float nominal);
    Payload ChangeUnit(Byte unit);
    double PressureKpa(std::chrono::milliseconds now) const;
    double UnitFactor() const;
    bool InMultidrop() const { return m_pollAddress != 0; }
    std::vector<Byte> Frame(const RequestFrame &request, const Payload &payload, Byte status) const;
    void Reset();

    DeviceSettings m_settings;
    std::array<Byte, 6> m_tag;
    Byte m_pollAddress;
    Byte m_preambles;
    std::array<Byte, 24> m_message;
    std::array<Byte, 12> m_descriptor;
    std::array<Byte, 3> m_date;
    std::array<Byte, 3> m_finalAssembly;
    std::array<Byte, 3> m_sensorSerial;
    Byte m_unit = UnitKilopascal;
    float m_upperRange = 40.0f; // in m_unit
    float m_lowerRange = 0.0f;  // in m_unit
    float m_damping = 0.5f;
    Byte m_transferFunction = 0;
    Byte m_alarmSelection = 0;
    Byte m_distributor;
    double m_zeroOffsetKpa = 0.0;
    float m_trim4 = 4.0f;
    float m_trim20 = 20.0f;
    std::optional<float> m_fixedCurrent;
    int m_busyLeft;
    int m_delayedLeft;
    BurstMode m_burst;
    std::optional<Byte> m_nextPreambles; // command 59 takes effect after its own reply
    bool m_resetPending = false;         // command 42 takes effect after its own reply
    // Cold start still to be reported to the primary [1] and secondary [0] master.
    std::array<bool, 2> m_coldStartPending;
};

} // namespace hartsim
