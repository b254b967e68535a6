/*
 * Simulates a pressure transmitter answering HART requests. Answer filters a request by checksum
 * and address, then applies the configured busy and delayed counts and write locks. Execute runs
 * the command, after ExecuteRevision6 from revision 6, and Frame builds the reply with status bits
 * kept per master. PressureKpa picks the applied pressure, PrimaryVariable converts it to the
 * chosen unit, and PercentOfRange and LoopCurrent follow from range and transfer function.
 * MeterCurrent adds trim and output error. Preamble changes and resets wait until the reply that
 * caused them is built.
 */
#include "sim/device.h"
#include "sim/device_limits.h"

#include <cmath>
#include <numbers>

namespace hartsim {

using namespace limits;

namespace {

// A pressure unit code and its size in kPa.
struct PressureUnit
{
    Byte code;
    double kilopascal;
};

// Codes missing here are refused by Range and ChangeUnit, and UnitFactor treats an unknown current
// unit as kPa.
constexpr std::array<PressureUnit, 15> PressureUnits{{
    {1, 0.248843},    // inH2O at 68 °F
    {2, 3.38639},     // inHg at 0 °C
    {3, 2.98611},     // ftH2O at 68 °F
    {4, 0.00978904},  // mmH2O at 68 °F
    {5, 0.133322},    // mmHg at 0 °C
    {6, 6.894757},    // psi
    {7, 100.0},       // bar
    {8, 0.1},         // mbar
    {9, 0.0980665},   // g/cm²
    {10, 98.0665},    // kg/cm²
    {11, 0.001},      // Pa
    {12, 1.0},        // kPa
    {13, 0.133322},   // torr
    {14, 101.325},    // atm
    {237, 1000.0},    // MPa
}};


// The applied pressure without a held value: a slow sine around the middle of 0-40 kPa.
constexpr double PressureCentre = 20.0;
constexpr double PressureSwing = 5.0;
// At now = 15000 ms the sine is 1 and the pressure 25 kPa; at 45000 ms it is 15 kPa, before the
// zero offset is taken off.
constexpr double PressurePeriodMs = 60000.0;


// Bounds for command 40. A value of exactly 0 is checked first and leaves fixed current mode
// instead.
constexpr float LowestFixedCurrent = 3.6f;
constexpr float HighestFixedCurrent = 21.0f;
// Command 34 accepts 0 up to this value, both ends included.
constexpr float MaximumDamping = 32.0f;
// The 4 mA trim accepts readings from 3 to 5 mA, and the 20 mA trim from 19 to 21 mA.
constexpr float TrimTolerance = 1.0f; // mA either side of the trim point
// Command 6 refuses poll addresses above this.
constexpr Byte HighestPollAddress = 15;




} // namespace

std::optional<double> KilopascalPerUnit(Byte unitCode)
{
    for (const PressureUnit &unit : PressureUnits)
        if (unit.code == unitCode)
            return unit.kilopascal;
    return std::nullopt;
}

void Device::Payload::Put(std::span<const Byte> run)
{
    for (Byte b : run)
        Put(b);
}

// The value is narrowed to float before its bytes are written, so replies carry single precision.
void Device::Payload::PutFloat(double value)
{
    Put(hart::FloatToBytes(static_cast<float>(value)));
}

// Loop current starts enabled only at poll address 0. The cold start flag is armed once for each
// master when reportColdStart is set.
Device::Device(const DeviceSettings &settings)
    : m_settings(settings)
    , m_tag(settings.tag)
    , m_pollAddress(settings.pollAddress)
    , m_preambles(settings.responsePreambles)
    , m_message(PackText<32>("SIMULATED PRESSURE TRANSMITTER"))
    , m_descriptor(PackText<16>("PRESSURE XMTR"))
    , m_date{15, 3, 124} // 15 March 2024
    , m_finalAssembly{0x12, 0x34, 0x56}
    , m_sensorSerial{0x03, 0x14, 0x39} // 201785
    , m_distributor(settings.manufacturer)
    , m_busyLeft(settings.busyRequests)
    , m_delayedLeft(settings.delayedResponses)
    , m_burstMode(settings.burst)
    , m_coldStartPending{settings.reportColdStart, settings.reportColdStart}
    , m_loopCurrentEnabled(settings.pollAddress == 0)
    , m_clockAtSet(ClockEpoch())
{
    // The long tag starts as the tag, in Latin-1, padded with NUL.
    std::string tag = hart::UnpackAsciiRun(m_tag);
    // Trailing blanks of the unpacked tag are dropped so they do not end up in the long tag.
    while (!tag.empty() && tag.back() == ' ')
        tag.pop_back();
    std::copy(tag.begin(), tag.end(), m_longTag.begin());
    // --burst on a HART 6/7 device sets burst message 0 (period in 1/32 ms).
    if (settings.revision >= 6 && settings.burst.enabled) {
        m_burst[0].control = 1;
        m_burst[0].command = settings.burst.command;
        // Milliseconds become 1/32 ms units: a 1000 ms period is stored as 32000, and Burst
        // divides by 32 again.
        m_burst[0].period = std::uint32_t(settings.burst.period.count()) * 32u;
    }
}

std::array<Byte, 5> Device::LongAddress() const
{
    // HART 7 addresses with the expanded device type, earlier revisions with manufacturer and
    // device type. The top two bits of the first byte are masked off because frames use them for
    // the master and burst flags.
    if (m_settings.revision >= 7) {
        const std::uint16_t expanded = ExpandedDeviceType(m_settings);
        return {Byte((expanded >> 8) & 0x3F), Byte(expanded), m_settings.deviceId[0],
                m_settings.deviceId[1], m_settings.deviceId[2]};
    }
    return {Byte(m_settings.manufacturer & 0x3F), m_settings.deviceType, m_settings.deviceId[0],
            m_settings.deviceId[1], m_settings.deviceId[2]};
}

namespace {

// Two long tags are the same text when they differ only in their padding: HART 7 pads a
// Latin-1 field with NUL bytes (as far as we know the rule), and masters are seen to pad with
// spaces, so trailing NULs and spaces both end the text.
bool SameLongTag(std::span<const Byte> a, std::span<const Byte> b)
{
    auto text = [](std::span<const Byte> tag) {
        std::size_t end = tag.size();
        while (end > 0 && (tag[end - 1] == 0 || tag[end - 1] == ' '))
            --end;
        // A tag ending in NUL, space, NUL reads as just the text before them.
        return tag.first(end);
    };
    const auto x = text(a), y = text(b);
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

} // namespace

bool Device::IsAddressed(const RequestFrame &request) const
{
    const auto address = request.address;
    bool matches = false;
    if (request.form == AddressForm::Short) {
        // A short address matches on the poll address, ignoring the two top bits.
        matches = (address[0] & 0x3F) == m_pollAddress;
    } else {
        const auto own = LongAddress();
        const bool ownAddress = (address[0] & 0x3F) == own[0]
                             && std::equal(own.begin() + 1, own.end(), address.begin() + 1);
        // An all-zero long address is a broadcast. It is taken only for command 11 and, from
        // revision 6, command 21, and the tag checks below then pick the device.
        const bool broadcast = (address[0] & 0x3F) == 0 && address[1] == 0 && address[2] == 0
                            && address[3] == 0 && address[4] == 0;
        const bool byLongTag = request.command == 21 && m_settings.revision >= 6;
        matches = ownAddress || (broadcast && (request.command == 11 || byLongTag));
    }
    // Commands 11 and 21 are answered only by the device whose tag (long tag) they carry.
    const auto data = request.Data();
    if (matches && request.command == 11)
        matches = data.size() >= m_tag.size() && std::equal(m_tag.begin(), m_tag.end(), data.begin());
    if (matches && request.command == 21 && m_settings.revision >= 6)
        matches = data.size() >= m_longTag.size() && SameLongTag(m_longTag, data.first(m_longTag.size()));
    return matches;
}

std::optional<std::vector<Byte>> Device::Answer(const RequestFrame &request,
                                                std::chrono::milliseconds now)
{
    // No frame comes back at all, so the device stays silent rather than answering with an error.
    if (!request.checksumOk || !IsAddressed(request))
        return std::nullopt;

    // The counters go up for every addressed request with a good checksum, including busy and
    // refused ones.
    ++m_stxCount;
    ++m_ackCount;
    Payload payload;
    if (m_busyLeft != 0) {
        // A negative count is never decreased, so a negative busyRequests answers Busy to every
        // request. A positive count answers Busy that many times.
        if (m_busyLeft > 0)
            --m_busyLeft;
        payload.code = Code::Busy;
    } else if (m_delayedLeft > 0) {
        // A real device goes on with the work and answers a repeat with 34 until it is done;
        // this one simply answers the next request for real.
        --m_delayedLeft;
        payload.code = Code::DelayedResponseInitiated;
    } else if (m_settings.revision >= 6 && IsWriteCommand(request.command) && LockedOut(request)) {
        payload.code = Code::AccessRestricted;
    } else {
        payload = Execute(request, now);
        const bool write = std::find(std::begin(ConfigurationWrites), std::end(ConfigurationWrites),
                                     request.command)
                        != std::end(ConfigurationWrites);
        // The configuration change is noted only for listed writes whose code is not an error.
        if (write && !IsError(payload.code))
            NoteConfigurationChange();
    }
    // A HART 6/7 reply to command 31 carries the 16-bit command number even with an error.
    const bool keepData = m_settings.revision >= 6 && request.command == 31 && payload.size == 2;
    if (IsError(payload.code) && !keepData)
        payload.size = 0;

    // Index 1 is the primary master and 0 the secondary. Each master is told of a cold start once,
    // then its flag is cleared.
    const std::size_t master = request.FromPrimaryMaster() ? 1 : 0;
    Byte status = DeviceStatus(now);
    bool &coldStart = m_coldStartPending[master];
    if (coldStart) {
        status |= Status::ColdStart;
        coldStart = false;
    }
    if (m_settings.revision >= 6 && m_configChanged[master])
        status |= Status::ConfigurationChanged;
    // The reply carries the request's address and master bit; this device never bursts a reply.
    std::array<Byte, 5> address = request.address;
    // Only the burst bit is cleared, so the master bit stays and the reply goes back to the master
    // that asked. A short address keeps only its first byte.
    address[0] &= Byte(~BurstBit);
    const std::vector<Byte> reply =
        Frame(request.form == AddressForm::Long ? LongReplyDelimiter : ShortReplyDelimiter,
              std::span<const Byte>(address).first(request.Address().size()), request.command,
              payload, status);

    if (m_nextPreambles) {
        // A preamble count from command 59 takes effect only after this reply, so the reply
        // confirming it still uses the old count.
        m_preambles = *m_nextPreambles;
        m_nextPreambles.reset();
    }
    // A reset from command 42 runs after its reply is built, so that reply still reflects the
    // state before the reset.
    if (m_resetPending)
        Reset();
    return reply;
}

void Device::Reset()
{
    // A reset ends fixed current and a lock with code 1. It re-arms cold start for both masters
    // when configured.
    m_resetPending = false;
    m_fixedCurrent.reset();
    if (m_lockCode == 1) // a lock that is not permanent ends with a reset
        m_lockCode = 0;
    m_coldStartPending = {m_settings.reportColdStart, m_settings.reportColdStart};
}

std::vector<Byte> Device::Frame(Byte delimiter, std::span<const Byte> address, Byte command,
                                const Payload &payload, Byte status) const
{
    // Layout is preambles, delimiter, address, command, byte count, code, status, data, checksum.
    // The byte count includes code and status, so 4 data bytes give 6. The checksum covers
    // everything from the delimiter on.
    std::vector<Byte> frame(m_preambles, Preamble);
    const std::size_t delimiterAt = frame.size();
    frame.push_back(delimiter);
    frame.insert(frame.end(), address.begin(), address.end());
    frame.push_back(command);
    frame.push_back(Byte(2 + payload.size));
    frame.push_back(payload.code);
    frame.push_back(status);
    frame.insert(frame.end(), payload.bytes.begin(),
                 payload.bytes.begin() + std::ptrdiff_t(payload.size));
    frame.push_back(Checksum(std::span<const Byte>(frame).subspan(delimiterAt)));
    return frame;
}

BurstMode Device::Burst() const
{
    if (m_settings.revision < 6)
        return m_burstMode;
    const BurstMessage &m = m_burst[0];
    // From revision 6 the state lives in burst message 0, whose 1/32 ms period is converted back
    // to milliseconds.
    return {m.control != 0, Byte(m.command), std::chrono::milliseconds(m.period / 32)};
}

std::vector<Byte> Device::BurstFrame(bool primaryMaster, std::chrono::milliseconds now)
{
    if (m_settings.revision >= 6)
        return BurstMessageFrame(0, primaryMaster, now);
    // Below revision 6 the frame is built as the reply to a made-up long-address request for the
    // burst command. It carries the master bit of the master the frame names.
    RequestFrame own;
    own.form = AddressForm::Long;
    own.address = LongAddress();
    own.address[0] |= primaryMaster ? MasterBit : 0;
    own.command = m_burstMode.command;
    own.checksumOk = true;
    Payload payload = Execute(own, now);
    if (IsError(payload.code))
        payload.size = 0;
    std::vector<Byte> frame = Frame(LongReplyDelimiter, own.address, own.command, payload, DeviceStatus(now));
    const std::size_t delimiterAt = m_preambles;
    // Frame puts m_preambles preambles first, so the delimiter sits at that index. It is switched
    // to the burst delimiter and the burst bit is set. The checksum is then recomputed over
    // delimiter to last data byte.
    frame[delimiterAt] = LongBurstDelimiter;
    frame[delimiterAt + 1] |= BurstBit;
    frame.back() = Checksum(std::span<const Byte>(frame).subspan(delimiterAt, frame.size() - delimiterAt - 1));
    return frame;
}

Device::Payload Device::Identity() const
{
    Payload p;
    // HART 7 puts its expanded device type in the two bytes where older revisions put manufacturer
    // and device type. The rest is shared, with more bytes from revision 6.
    p.Put(254);
    if (m_settings.revision >= 7) {
        const std::uint16_t expanded = ExpandedDeviceType(m_settings);
        p.Put(Byte(expanded >> 8));
        p.Put(Byte(expanded));
    } else {
        p.Put(m_settings.manufacturer);
        p.Put(m_settings.deviceType);
    }
    p.Put(IdentityRevisions[0]);
    p.Put(m_settings.revision);
    p.Put(IdentityRevisions[2]);
    p.Put(IdentityRevisions[3]);
    p.Put(HardwareRevisionAndSignalling);
    p.Put(DeviceFlags);
    p.Put(m_settings.deviceId);
    if (m_settings.revision >= 6)
        PutIdentityRevision6(p);
    return p;
}

std::optional<Byte> Device::CannotWrite(std::span<const Byte> data, std::size_t needed) const
{
    // Length is checked before write protection, so a short request reports too few bytes even on
    // a protected device.
    if (data.size() < needed)
        return Code::TooFewDataBytes;
    if (m_settings.writeProtect)
        return Code::WriteProtected;
    return std::nullopt;
}

Device::Payload Device::Execute(const RequestFrame &request, std::chrono::milliseconds now)
{
    const auto data = request.Data();
    Payload p;
    auto refuse = [&p](Byte code) {
        p.code = code;
        return p;
    };
    auto cannotWrite = [&](std::size_t needed) { return CannotWrite(data, needed); };
    // Only a command that ExecuteRevision6 does not take falls through to the switch below.
    if (m_settings.revision >= 6)
        if (auto answered = ExecuteRevision6(request, now))
            return *answered;

    switch (request.command) {
    case 0:
    case 11:
        // Command 11 gets the same identity as 0, because IsAddressed has already required a
        // matching tag.
        return Identity();
    case 1:
        p.Put(m_unit);
        p.PutFloat(PrimaryVariable(now));
        return p;
    case 2:
        p.PutFloat(LoopCurrent(now));
        p.PutFloat(PercentOfRange(now));
        return p;
    case 3:
        p.PutFloat(LoopCurrent(now));
        p.Put(m_unit);
        p.PutFloat(PrimaryVariable(now));
        if (m_settings.revision >= 6)
            PutSecondaryVariables(p, now);
        return p;
    case 6:
        if (auto code = cannotWrite(1))
            return refuse(*code);
        if (data[0] > HighestPollAddress)
            return refuse(Code::InvalidSelection);
        m_pollAddress = data[0];
        p.Put(m_pollAddress);
        return p;
    case 12:
        p.Put(m_message);
        return p;
    case 13:
        p.Put(m_tag);
        p.Put(m_descriptor);
        p.Put(m_date);
        return p;
    case 14:
        p.Put(m_sensorSerial);
        p.Put(m_unit);
        // Sensor limits are kept in kPa and sent in the current unit: with bar, at 100 kPa per
        // unit, a limit is divided by 100.
        p.PutFloat(UpperSensorLimit / UnitFactor());
        p.PutFloat(LowerSensorLimit / UnitFactor());
        p.PutFloat(MinimumSpan / UnitFactor());
        return p;
    case 15:
        p.Put(m_alarmSelection);
        p.Put(m_transferFunction);
        p.Put(m_unit);
        p.PutFloat(m_upperRange);
        p.PutFloat(m_lowerRange);
        p.PutFloat(m_damping);
        p.Put(m_settings.writeProtect ? 1 : 0);
        // HART 7 moved the private label distributor to command 0 and reserves this byte (250).
        p.Put(m_settings.revision >= 7 ? Byte(250) : m_distributor);
        if (m_settings.revision >= 6)
            p.Put(PvAnalogChannelFlags);
        return p;
    case 16:
        p.Put(m_finalAssembly);
        return p;
    case 17:
        if (auto code = cannotWrite(m_message.size()))
            return refuse(*code);
        CopyTo(m_message, data);
        p.Put(m_message);
        return p;
    case 18:
        if (auto code = cannotWrite(21))
            return refuse(*code);
        CopyTo(m_tag, data);
        // The 21 data bytes split as tag at 0, descriptor at 6 and date at 18, and are echoed back
        // whole.
        CopyTo(m_descriptor, data.subspan(6));
        CopyTo(m_date, data.subspan(18));
        p.Put(data.first(21));
        return p;
    case 19:
        if (auto code = cannotWrite(3))
            return refuse(*code);
        CopyTo(m_finalAssembly, data);
        p.Put(m_finalAssembly);
        return p;
    case 34: {
        if (auto code = cannotWrite(4))
            return refuse(*code);
        const float damping = FloatAt(data, 0);
        // NaN is caught first, as both range comparisons below are false for it.
        if (std::isnan(damping))
            return refuse(Code::InvalidSelection);
        if (damping < 0.0f)
            return refuse(Code::TooSmall);
        if (damping > MaximumDamping)
            return refuse(Code::TooLarge);
        m_damping = damping;
        p.Put(data.first(4));
        return p;
    }
    case 35:
        return Range(request);
    case 40:
        if (auto code = cannotWrite(4))
            return refuse(*code);
        return FixCurrent(FloatAt(data, 0));
    case 41:
        return p; // the self test always passes
    case 42:
        m_resetPending = true;
        return p;
    case 43:
        if (m_settings.writeProtect)
            return refuse(Code::WriteProtected);
        // The current reading, with the offset already taken off, is added to the offset, so the
        // present pressure now reads 0. For example, applied 20.3 kPa with offset 0.2 reads 20.1;
        // the offset becomes 20.3 and the reading 0.
        m_zeroOffsetKpa += PressureKpa(now);
        return p;
    case 44:
        if (auto code = cannotWrite(1))
            return refuse(*code);
        return ChangeUnit(data[0]);
    case 45:
        return Trim(request, 4.0f);
    case 46:
        return Trim(request, 20.0f);
    case 47:
        if (auto code = cannotWrite(1))
            return refuse(*code);
        if (data[0] > 1)
            return refuse(Code::InvalidSelection);
        m_transferFunction = data[0];
        p.Put(m_transferFunction);
        return p;
    case 48:
        // HART 5 knows command 48 as common practice; this device answers it once it has
        // something to tell (--more-status).
        if (m_settings.moreStatus.empty())
            return refuse(Code::NotImplemented);
        p.Put(m_settings.moreStatus);
        return p;
    case 49:
        if (auto code = cannotWrite(3))
            return refuse(*code);
        CopyTo(m_sensorSerial, data);
        p.Put(m_sensorSerial);
        return p;
    case 108:
        if (auto code = cannotWrite(1))
            return refuse(*code);
        // Only a command listed in Hart5BurstCommands may become the burst command.
        if (std::find(Hart5BurstCommands.begin(), Hart5BurstCommands.end(), data[0]) == Hart5BurstCommands.end())
            return refuse(Code::InvalidSelection);
        m_burstMode.command = data[0];
        p.Put(data[0]);
        return p;
    case 109:
        if (auto code = cannotWrite(1))
            return refuse(*code);
        if (data[0] > 1)
            return refuse(Code::InvalidSelection);
        m_burstMode.enabled = data[0] == 1;
        p.Put(data[0]);
        return p;
    case 59:
        if (auto code = cannotWrite(1))
            return refuse(*code);
        if (data[0] < FewestPreambles)
            return refuse(Code::TooSmall);
        if (data[0] > MostPreambles)
            return refuse(Code::TooLarge);
        // Stored only; Answer applies it once this reply has been built.
        m_nextPreambles = data[0];
        p.Put(data[0]);
        return p;
    default:
        return refuse(Code::NotImplemented);
    }
}

Device::Payload Device::Range(const RequestFrame &request)
{
    const auto data = request.Data();
    Payload p;
    // The request holds the unit code at 0, the upper range value at 1 and the lower at 5: nine
    // bytes in all.
    if (data.size() < 9) {
        p.code = Code::TooFewDataBytes;
        return p;
    }
    if (m_settings.writeProtect) {
        p.code = Code::WriteProtected;
        return p;
    }
    const Byte unit = data[0];
    const auto factor = KilopascalPerUnit(unit);
    const float upper = FloatAt(data, 1);
    const float lower = FloatAt(data, 5);
    if (!factor || std::isnan(upper) || std::isnan(lower)) {
        p.code = Code::InvalidSelection;
        return p;
    }
    const double upperKpa = upper * *factor;
    const double lowerKpa = lower * *factor;
    // A millionth of the sensor span lets values on a limit pass despite rounding after unit
    // conversion.
    const double slack = 1e-6 * (UpperSensorLimit - LowerSensorLimit);
    const bool lowerTooHigh = lowerKpa > UpperSensorLimit + slack;
    const bool lowerTooLow = lowerKpa < LowerSensorLimit - slack;
    const bool upperTooHigh = upperKpa > UpperSensorLimit + slack;
    const bool upperTooLow = upperKpa < LowerSensorLimit - slack;
    // Both values out gives one combined code. Otherwise the first failure decides, in the order
    // lower too high, lower too low, upper too high, upper too low.
    if ((lowerTooHigh || lowerTooLow) && (upperTooHigh || upperTooLow))
        p.code = Code::BothRangeValuesOutOfLimits;
    else if (lowerTooHigh)
        p.code = Code::LowerRangeTooHigh;
    else if (lowerTooLow)
        p.code = Code::LowerRangeTooLow;
    else if (upperTooHigh)
        p.code = Code::UpperRangeTooHigh;
    else if (upperTooLow)
        p.code = Code::UpperRangeTooLow;
    if (p.code != Code::Success)
        return p;

    // A span below the minimum is taken all the same, with a warning.
    if (std::abs(upperKpa - lowerKpa) < MinimumSpan - slack)
        p.code = Code::SpanTooSmall;
    // The range stays in the device's own unit, and the unit itself does not change. In kPa, a
    // request of 0 to 0.4 bar is stored as 0 and 40.
    if (unit == m_unit) {
        m_upperRange = upper;
        m_lowerRange = lower;
    } else {
        m_upperRange = static_cast<float>(upperKpa / UnitFactor());
        m_lowerRange = static_cast<float>(lowerKpa / UnitFactor());
    }
    p.Put(data.first(9));
    return p;
}

Device::Payload Device::FixCurrent(float value)
{
    Payload p;
    // Multidrop is refused before the value is looked at. A value of 0 clears fixed mode, and the
    // reply then carries 0.
    if (InMultidrop())
        p.code = Code::InMultidropMode;
    else if (std::isnan(value))
        p.code = Code::InvalidSelection;
    else if (value == 0.0f)
        m_fixedCurrent.reset();
    else if (value < LowestFixedCurrent)
        p.code = Code::TooSmall;
    else if (value > HighestFixedCurrent)
        p.code = Code::TooLarge;
    else
        m_fixedCurrent = value;
    if (p.code == Code::Success)
        p.PutFloat(m_fixedCurrent.value_or(0.0f));
    return p;
}

Device::Payload Device::Trim(const RequestFrame &request, float nominal)
{
    const auto data = request.Data();
    Payload p;
    if (data.size() < 4)
        p.code = Code::TooFewDataBytes;
    else if (m_settings.writeProtect)
        p.code = Code::WriteProtected;
    else if (InMultidrop())
        p.code = Code::InMultidropMode;
    if (p.code != Code::Success)
        return p;
    const float measured = FloatAt(data, 0);
    if (std::isnan(measured))
        p.code = Code::InvalidSelection;
    else if (measured < nominal - TrimTolerance)
        p.code = Code::TooSmall;
    else if (measured > nominal + TrimTolerance)
        p.code = Code::TooLarge;
    if (p.code == Code::Success) {
        // The loop reads `measured` where it should read the nominal current: the output
        // stage is driven that much the other way from now on.
        (nominal < 10.0f ? m_dac4 : m_dac20) += double(nominal) - double(measured);
        p.Put(data.first(4));
    }
    return p;
}

Device::Payload Device::ChangeUnit(Byte unit)
{
    Payload p;
    const auto factor = KilopascalPerUnit(unit);
    if (!factor) {
        p.code = Code::InvalidSelection;
        return p;
    }
    // The ranges are rescaled to stay the same pressure: from kPa to bar the scale is 1/100, so an
    // upper range of 40 becomes 0.4. Write protection is checked by the caller.
    const double scale = UnitFactor() / *factor;
    m_upperRange = static_cast<float>(m_upperRange * scale);
    m_lowerRange = static_cast<float>(m_lowerRange * scale);
    m_unit = unit;
    p.Put(unit);
    return p;
}

double Device::UnitFactor() const
{
    // An unknown unit code counts as kPa.
    return KilopascalPerUnit(m_unit).value_or(1.0);
}

double Device::PressureKpa(std::chrono::milliseconds now) const
{
    double applied = 0.0;
    // The first source present wins: held pressure, then a recording, then a profile over the
    // range in kPa, else the sine. The zero offset from command 43 is taken off whichever applies.
    if (m_settings.heldPressure) {
        applied = *m_settings.heldPressure;
    } else if (!m_settings.pvRecording.empty()) {
        applied = RecordedPressure(m_settings.pvRecording, now);
    } else if (m_settings.pvProfile) {
        applied = ProfilePressure(*m_settings.pvProfile, m_lowerRange * UnitFactor(),
                                  m_upperRange * UnitFactor(), now);
    } else {
        applied = PressureCentre
                + PressureSwing
                      * std::sin(2.0 * std::numbers::pi * double(now.count()) / PressurePeriodMs);
    }
    return applied - m_zeroOffsetKpa;
}

double Device::PrimaryVariable(std::chrono::milliseconds now) const
{
    // A simulated value is returned as set, in the current unit, with no zero offset and no
    // conversion.
    if (m_simulated[Variable::Pressure]) // command 79
        return *m_simulated[Variable::Pressure];
    return PressureKpa(now) / UnitFactor();
}

double Device::PercentOfRange(std::chrono::milliseconds now) const
{
    const double span = double(m_upperRange) - double(m_lowerRange);
    // An empty range gives 0 % rather than dividing by zero. Otherwise lower 0, upper 40 and PV 10
    // give 25 %.
    if (span == 0.0)
        return 0.0;
    return (PrimaryVariable(now) - m_lowerRange) / span * 100.0;
}

double Device::LoopCurrent(std::chrono::milliseconds now) const
{
    // Fixed current goes first; multidrop holds 4 mA. Otherwise the percent goes through the
    // transfer function and is clamped to the current limits.
    if (m_fixedCurrent)
        return *m_fixedCurrent;
    if (InMultidrop())
        return 4.0;
    const double wanted = WantedCurrent(PercentOfRange(now), m_transferFunction);
    return std::clamp(wanted, LowestCurrent, HighestCurrent);
}

bool Device::Saturated(std::chrono::milliseconds now) const
{
    // Saturation is judged on the unclamped current, and never while the current is fixed or in
    // multidrop.
    if (m_fixedCurrent || InMultidrop())
        return false;
    const double wanted = WantedCurrent(PercentOfRange(now), m_transferFunction);
    return wanted < LowestCurrent || wanted > HighestCurrent;
}

Byte Device::DeviceStatus(std::chrono::milliseconds now) const
{
    Byte status = m_settings.heldStatus;
    // A fixed current suppresses the saturated bit, so the two never appear together.
    if (m_fixedCurrent)
        status |= Status::LoopCurrentFixed;
    else if (Saturated(now))
        status |= Status::LoopCurrentSaturated;
    // The sensor-limit check uses the pressure source, not a simulated primary variable from
    // command 79.
    const double pressure = PressureKpa(now);
    if (pressure < LowerSensorLimit || pressure > UpperSensorLimit)
        status |= Status::PrimaryOutOfLimits;
    // "More status available" while command 48 has something to tell.
    const std::vector<Byte> more = MoreStatusBytes(now);
    for (std::size_t i = 0; i < more.size(); ++i)
        if (more[i] != 0 && !(m_settings.revision >= 6 && i == 7)) // byte 7 is the operating mode
            status |= Status::MoreStatus;
    return status;
}

double Device::MeterCurrent(std::chrono::milliseconds now) const
{
    // The output stage is linear: it is driven with the set current mapped through the trim
    // correction (4 -> m_dac4, 20 -> m_dac20) and puts out that plus its error.
    const double set = LoopCurrent(now);
    // With m_dac4 3.9 and m_dac20 20, a set 12 mA drives 3.9 + 8 × 16.1 / 16 = 11.95 mA, before
    // dacErrorMa is added.
    const double driven = m_dac4 + (set - 4.0) * (m_dac20 - m_dac4) / 16.0;
    return driven + m_settings.dacErrorMa;
}

} // namespace hartsim
