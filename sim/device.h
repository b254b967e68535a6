// The simulated field device: identity, configuration, measurement and the answers to requests.
#pragma once

#include "sim/frame_parser.h"
#include "sim/profile.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hartsim {

namespace json {
struct Value;
}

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
// Codes of HART 6/7 commands.
inline constexpr Byte UpdateTimesAdjusted = 8;     // commands 103: a warning, the data follows
inline constexpr Byte CounterMismatch = 9;         // command 38: configuration change counter
inline constexpr Byte InvalidBurstMessage = 9;     // commands 103-109
inline constexpr Byte AppliedProcessTooHigh = 9;   // commands 36, 37
inline constexpr Byte AppliedProcessTooLow = 10;   // commands 36, 37
inline constexpr Byte InvalidUnits = 12;           // commands 53, 79
inline constexpr Byte AccessRestricted = 16;       // locked by the other master (command 71)
} // namespace Code

// Extended field device status (command 0 byte 16, command 9 byte 0, command 48 byte 6).
namespace Extended {
inline constexpr Byte MaintenanceRequired = 0x01;
inline constexpr Byte VariableAlert = 0x02;
} // namespace Extended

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
inline constexpr std::array<Byte, 3> Hart5BurstCommands{1, 2, 3};

// The device variables of this transmitter (codes 0-3) and the codes that stand for others.
namespace Variable {
inline constexpr Byte Pressure = 0;
inline constexpr Byte SensorTemperature = 1;
inline constexpr Byte ElectronicsTemperature = 2;
inline constexpr Byte TerminalVoltage = 3;
inline constexpr Byte Count = 4;
inline constexpr Byte PercentOfRange = 244;
inline constexpr Byte LoopCurrent = 245;
inline constexpr Byte Primary = 246; // 247 SV, 248 TV, 249 QV
inline constexpr Byte NotUsed = 250;
} // namespace Variable

// One burst message as commands 103-109 configure it; the line layer sends it.
struct BurstMessage
{
    Byte control = 0;              // 0 off, 1 on (token-passing data link)
    std::uint16_t command = 1;     // the command whose reply is burst
    std::array<Byte, 8> variables{0, 1, 2, 3, 250, 250, 250, 250}; // for commands 9 and 33
    std::uint32_t period = 32000;      // update period, 1/32 ms (1 s)
    std::uint32_t maxPeriod = 1920000; // maximum update period, 1/32 ms (60 s)
    Byte triggerMode = 0;              // 0 continuous
    Byte triggerClass = 0;
    Byte triggerUnit = 250;
    float triggerLevel = 0.0f;
};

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
    // Or it follows a profile over the range, or a recording (repeated after its last point).
    std::optional<PvProfile> pvProfile;
    std::vector<PvPoint> pvRecording;

    // Universal command revision: 5, 6 or 7. On a line of several devices, device i takes
    // memberRevisions[i] when there is one.
    Byte revision = 5;
    std::vector<Byte> memberRevisions;
    // HART 7 identity: the expanded device type (by default E0 and the device type) and the
    // 16-bit manufacturer ID and private label distributor (by default the manufacturer ID).
    std::optional<std::uint16_t> expandedDeviceType;

    // Faults: device status bits held set, the command 48 bytes, device variable status.
    Byte heldStatus = 0;
    std::vector<Byte> moreStatus;
    std::array<std::optional<Byte>, Variable::Count> variableStatus{};

    // The error of the output stage: the real loop current is this much above the set one.
    double dacErrorMa = 0.0;
};


// The HART 7 expanded device type: by default E0 followed by the device type.
inline std::uint16_t ExpandedDeviceType(const DeviceSettings &s)
{
    return s.expandedDeviceType.value_or(std::uint16_t(0xE000 | s.deviceType));
}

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
    // HART 5: the mode commands 108/109 set; HART 6/7: burst message 0 as 103-109 set it.
    BurstMode Burst() const;

    // The burst frame the device sends now: the reply to its burst command, delimiter 81, the
    // burst bit set and the master bit of `primaryMaster`, preambles included. Carries nothing
    // out and leaves the busy and delayed-response counts and the cold start flags alone.
    std::vector<Byte> BurstFrame(bool primaryMaster, std::chrono::milliseconds now);
    const DeviceSettings &Settings() const { return m_settings; }
    Byte Revision() const { return m_settings.revision; }

    // The long address without master and burst bits: in HART 5 and 6 the manufacturer ID's low
    // six bits, the device type and the device ID; in HART 7 the expanded device type with its
    // two most significant bits masked, then the device ID.
    std::array<Byte, 5> LongAddress() const;

    // The current an ammeter in the loop reads: the set loop current through an output stage
    // with the --dac-error offset, corrected by the trims of commands 45 and 46.
    double MeterCurrent(std::chrono::milliseconds now) const;

    // Burst messages as configured (HART 7: commands 103-109) and the burst frame of one of
    // them, sent now to the primary or secondary master: delimiter 81, the long address with the
    // burst bit, the reply to the message's command.
    std::span<const BurstMessage> BurstMessages() const { return m_burst; }
    std::vector<Byte> BurstMessageFrame(std::size_t message, bool toPrimary, std::chrono::milliseconds now);

    // Counts up whenever the configuration changes (any revision), so that it can be saved.
    std::uint64_t Generation() const { return m_generation; }
    // The writable configuration as a JSON object, and back; false with error (and nothing
    // changed) when a member holds what the device cannot take. Members missing keep their value.
    std::string ConfigurationJson() const;
    bool LoadConfiguration(const json::Value &object, std::string &error);

private:
    // Data bytes of a reply after its two status bytes.
    struct Payload
    {
        Byte code = Code::Success;
        std::array<Byte, MaxDataBytes> bytes{};
        std::size_t size = 0;

        void Put(Byte b) { bytes[size++] = b; }
        void Put(std::span<const Byte> run);
        void PutFloat(double value);
    };

    // A device variable's current reading.
    struct Reading
    {
        Byte classification = 0;
        Byte unit = Variable::NotUsed;
        float value = 0.0f;
        Byte status = 0;
    };

    Payload Execute(const RequestFrame &request, std::chrono::milliseconds now);
    std::optional<Payload> ExecuteRevision6(const RequestFrame &request, std::chrono::milliseconds now);
    std::optional<Payload> ExecuteBurst(const RequestFrame &request);
    Payload Identity() const;
    Payload ReadVariables(std::span<const Byte> codes, bool withStatus, std::chrono::milliseconds now);
    Payload VariableInformation(std::span<const Byte> data);
    Payload WriteVariableUnit(std::span<const Byte> data);
    Payload SimulateVariable(std::span<const Byte> data);
    Payload PushRange(bool upper, std::chrono::milliseconds now);
    Payload Lock(const RequestFrame &request);
    Payload SetClock(std::span<const Byte> data, std::chrono::milliseconds now);
    Payload ReadClock(std::chrono::milliseconds now) const;
    Payload AdditionalStatus(std::chrono::milliseconds now) const;
    std::optional<Reading> ReadVariable(Byte code, std::chrono::milliseconds now) const;
    Byte ExtendedStatus() const;
    void PutIdentityRevision6(Payload &p) const;
    static std::uint64_t ClockEpoch();
    // Whether a device variable (0-3) can be shown in a unit.
    static bool UnitFits(Byte variable, Byte unit);
    std::optional<Byte> CannotWrite(std::span<const Byte> data, std::size_t needed) const;
    void PutSecondaryVariables(Payload &p, std::chrono::milliseconds now) const;
    bool Saturated(std::chrono::milliseconds now) const;
    std::vector<Byte> MoreStatusBytes(std::chrono::milliseconds now) const;
    bool IsWriteCommand(Byte command) const;
    bool LockedOut(const RequestFrame &request) const;
    void NoteConfigurationChange();
    std::uint32_t ClockTicks(std::chrono::milliseconds now) const; // 1/32 ms since the clock's epoch
    Payload Range(const RequestFrame &request);
    Payload FixCurrent(float value);
    Payload Trim(const RequestFrame &request, float nominal);
    Payload ChangeUnit(Byte unit);
    double PressureKpa(std::chrono::milliseconds now) const;
    double UnitFactor() const;
    bool InMultidrop() const
    {
        return m_settings.revision >= 6 ? !m_loopCurrentEnabled : m_pollAddress != 0;
    }
    std::vector<Byte> Frame(Byte delimiter, std::span<const Byte> address, Byte command,
                            const Payload &payload, Byte status) const;
    // Whether a response code is an error, whose reply carries no data.
    bool IsError(Byte code) const;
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
    std::optional<float> m_fixedCurrent;
    int m_busyLeft;
    int m_delayedLeft;
    BurstMode m_burstMode; // HART 5
    std::optional<Byte> m_nextPreambles; // command 59 takes effect after its own reply
    bool m_resetPending = false;         // command 42 takes effect after its own reply
    // Cold start still to be reported to the primary [1] and secondary [0] master.
    std::array<bool, 2> m_coldStartPending;

    // HART 6/7 state.
    std::array<Byte, 32> m_longTag{};
    bool m_loopCurrentEnabled;
    std::uint16_t m_configCounter = 0;
    std::array<bool, 2> m_configChanged{}; // per master, as m_coldStartPending
    std::array<Byte, 4> m_assignments{0, 1, 2, 3}; // device variables as PV, SV, TV, QV
    std::array<Byte, Variable::Count> m_variableUnits{0, 32, 32, 58}; // [0] follows m_unit
    std::array<std::optional<float>, Variable::Count> m_simulated{};   // command 79
    std::array<Byte, Variable::Count> m_simulatedStatus{};
    Byte m_lockCode = 0; // command 71: 0 unlocked, 1 locked, 2 permanent, 3 all
    bool m_lockedByPrimary = false;
    // Real-time clock: its reading (1/32 ms since 1 January 1900) at device time m_clockSetAt.
    std::uint64_t m_clockAtSet;
    std::chrono::milliseconds m_clockSetAt{0};
    std::array<Byte, 7> m_lastClockSet{}; // date (3) and time of day (4) of the last command 89
    bool m_clockSet = false;
    std::uint16_t m_stxCount = 0;  // requests for this device
    std::uint16_t m_ackCount = 0;  // replies sent
    std::uint16_t m_backCount = 0; // burst frames sent
    std::array<BurstMessage, 3> m_burst{};
    // The output stage's correction at 4 and 20 mA (trims 45, 46).
    double m_dac4 = 4.0;
    double m_dac20 = 20.0;
    std::uint64_t m_generation = 0;
};

} // namespace hartsim
