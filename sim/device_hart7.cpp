// The simulated transmitter as a HART 6 or 7 device: the commands and the state that HART 5
// does not have (device variables, long tag, configuration change counter, command 48, lock,
// real-time clock, communication counters, burst messages).
#include "sim/device.h"
#include "sim/device_limits.h"

#include <cmath>

namespace hartsim {

using namespace limits;

namespace {

constexpr std::uint64_t TicksPerMs = 32; // HART times count 1/32 ms
constexpr std::uint64_t TicksPerDay = 86'400'000ull * TicksPerMs;

// The highest device variable code (command 0 byte 13). Unsure: the public texts call this byte
// "maximum number of device variables"; this device puts its last device variable code.
constexpr Byte LastDeviceVariable = Variable::Count - 1;
constexpr Byte HighestPollAddress = 63; // HART 6/7
// Command 0 byte 21, device profile: 1, a HART process automation device (as far as we know
// the table).
constexpr Byte DeviceProfile = 1;
constexpr std::size_t MostSlots9Hart7 = 8;
constexpr std::size_t MostSlots9Hart6 = 4;
constexpr std::size_t MostSlots33 = 4;
constexpr std::size_t SmallestMoreStatus = 14; // command 48 bytes 0-13
constexpr std::size_t MostMoreStatus = 25;
constexpr std::array<Byte, 4> NotANumber{0x7F, 0xA0, 0x00, 0x00};

// Device variable status: process data status (bits 7-6) and limit status (bits 5-4).
namespace VarStatus {
constexpr Byte Good = 0xC0;
constexpr Byte Poor = 0x40;
constexpr Byte Fixed = 0x80;
constexpr Byte Bad = 0x00;
constexpr Byte LowLimited = 0x10;
constexpr Byte HighLimited = 0x20;
constexpr Byte Constant = 0x30;
} // namespace VarStatus

// Device variable classifications. Unsure beyond temperature (64) and pressure (65): the
// voltage, percent and current variables are left "not classified" (0).
constexpr Byte ClassNone = 0;
constexpr Byte ClassTemperature = 64;
constexpr Byte ClassPressure = 65;

constexpr Byte UnitCelsius = 32;
constexpr Byte UnitFahrenheit = 33;
constexpr Byte UnitRankine = 34;
constexpr Byte UnitKelvin = 35;
constexpr Byte UnitVolt = 58;
constexpr Byte UnitPercent = 57;
constexpr Byte UnitMilliampere = 39;

constexpr double SensorTemperatureC = 23.5;
constexpr double ElectronicsTemperatureC = 31.25;
constexpr double LowestTemperatureC = -40.0;
constexpr double HighestTemperatureC = 85.0;
// The terminal voltage: a 24 V supply less the drop over a 250 ohm loop resistor.
constexpr double SupplyVolts = 24.0;
constexpr double VoltsPerMilliampere = 0.25;
constexpr double HighestVolts = 42.0;
constexpr std::uint32_t AcquisitionPeriod = 100 * TicksPerMs; // 100 ms

// Burst: messages this device holds, the commands it can burst, and its update periods (a
// requested period is raised to the next of these, the largest when beyond).
constexpr Byte BurstMessageCount = 3;
constexpr std::uint16_t BurstCommands[] = {1, 2, 3, 9, 33, 48};
constexpr std::uint32_t BurstPeriodsS[] = {1, 2, 4, 8, 16, 32, 60, 120, 300, 600, 1800, 3600};
constexpr std::uint32_t HalfSecond = 500 * TicksPerMs;
constexpr Byte MostTriggerMode = 4; // 0 continuous, 1 window, 2 rising, 3 falling, 4 on change

// Command 76, lock state bits (as far as we know the table): locked, permanent, by the primary
// master, locked for every master.
constexpr Byte LockedBit = 0x01;
constexpr Byte PermanentBit = 0x02;
constexpr Byte PrimaryBit = 0x04;
constexpr Byte AllBit = 0x08;
// Command 90, real-time clock flags: unsure; this device sets 0x02 while its clock has not been
// set since power-up (the clock is volatile, so 0x01, non-volatile, stays clear).
constexpr Byte ClockNotSetFlag = 0x02;

// Commands that a lock (command 71) keeps from the master that did not lock: every write, and
// the commands that move the output or the clock.
constexpr Byte LockedCommands[] = {38, 40, 42, 79, 89};

std::uint32_t U32At(std::span<const Byte> data, std::size_t at)
{
    return (std::uint32_t(data[at]) << 24) | (std::uint32_t(data[at + 1]) << 16)
         | (std::uint32_t(data[at + 2]) << 8) | data[at + 3];
}

template <typename Payload>
void PutU16(Payload &p, std::uint32_t value)
{
    p.Put(Byte(value >> 8));
    p.Put(Byte(value));
}

template <typename Payload>
void PutU32(Payload &p, std::uint32_t value)
{
    PutU16(p, value >> 16);
    PutU16(p, value);
}

// Days from 1 January 1900 to a date, and back (proleptic Gregorian calendar; the algorithm
// counts from 1 March of year 0).
constexpr std::int64_t DaysFrom0000To1900 = 693901;

std::int64_t DaysSince1900(int year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - DaysFrom0000To1900;
}

// A HART date (day, month, year - 1900).
std::array<Byte, 3> DateOf(std::int64_t daysSince1900)
{
    const std::int64_t z = daysSince1900 + DaysFrom0000To1900;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return {Byte(day), Byte(month), Byte(std::clamp<std::int64_t>(year - 1900, 0, 255))};
}

std::optional<double> FromCelsius(Byte unit, double celsius)
{
    switch (unit) {
    case UnitCelsius:
        return celsius;
    case UnitFahrenheit:
        return celsius * 1.8 + 32.0;
    case UnitRankine:
        return (celsius + 273.15) * 1.8;
    case UnitKelvin:
        return celsius + 273.15;
    default:
        return std::nullopt;
    }
}

bool IsTemperature(Byte variable)
{
    return variable == Variable::SensorTemperature || variable == Variable::ElectronicsTemperature;
}

} // namespace

bool Device::UnitFits(Byte variable, Byte unit)
{
    if (variable == Variable::Pressure)
        return KilopascalPerUnit(unit).has_value();
    if (IsTemperature(variable))
        return FromCelsius(unit, 0.0).has_value();
    return unit == UnitVolt;
}

namespace {

// A device variable code the burst slots and commands 9 and 33 accept.
bool KnownCode(Byte code)
{
    return code < Variable::Count || (code >= Variable::PercentOfRange && code <= Variable::Primary + 3);
}

} // namespace

bool Device::IsError(Byte code) const
{
    // HART 6/7 commands also warn with 8 (update times adjusted, set to nearest value).
    if (m_settings.revision >= 6 && code == Code::UpdateTimesAdjusted)
        return false;
    return code != Code::Success && code != Code::SpanTooSmall;
}

std::uint64_t Device::ClockEpoch()
{
    // Until command 89 sets it, the clock starts at midnight, 1 January 2024.
    return std::uint64_t(DaysSince1900(2024, 1, 1)) * TicksPerDay;
}

std::uint32_t Device::ClockTicks(std::chrono::milliseconds now) const
{
    const std::uint64_t ticks = m_clockAtSet + std::uint64_t((now - m_clockSetAt).count()) * TicksPerMs;
    return std::uint32_t(ticks % TicksPerDay);
}

void Device::PutIdentityRevision6(Payload &p) const
{
    p.Put(m_preambles);
    p.Put(LastDeviceVariable);
    PutU16(p, m_configCounter);
    p.Put(ExtendedStatus());
    if (m_settings.revision < 7)
        return;
    // 16-bit manufacturer ID and private label distributor: the 8-bit ones, as HART 7 carries
    // the identifiers that were assigned before it.
    PutU16(p, m_settings.manufacturer);
    PutU16(p, m_distributor);
    p.Put(DeviceProfile);
}

void Device::PutSecondaryVariables(Payload &p, std::chrono::milliseconds now) const
{
    for (std::size_t slot = 1; slot < m_assignments.size(); ++slot) {
        const auto reading = ReadVariable(m_assignments[slot], now);
        if (!reading)
            break; // command 3 stops at the first dynamic variable that is not assigned
        p.Put(reading->unit);
        p.PutFloat(reading->value);
    }
}

void Device::NoteConfigurationChange()
{
    ++m_generation;
    if (m_settings.revision < 6)
        return;
    ++m_configCounter; // counts up with every change and wraps from 65535 to 0; never reset
    m_configChanged = {true, true};
}

bool Device::IsWriteCommand(Byte command) const
{
    return std::find(std::begin(ConfigurationWrites), std::end(ConfigurationWrites), command)
            != std::end(ConfigurationWrites)
        || std::find(std::begin(LockedCommands), std::end(LockedCommands), command)
               != std::end(LockedCommands);
}

bool Device::LockedOut(const RequestFrame &request) const
{
    if (m_lockCode == 0)
        return false;
    // "Lock all" keeps every master out (the one that locked may still unlock with 71).
    return m_lockCode == 3 || request.FromPrimaryMaster() != m_lockedByPrimary;
}

Byte Device::ExtendedStatus() const
{
    const auto &more = m_settings.moreStatus;
    Byte status = more.size() > 6 ? more[6] : 0;
    for (const auto &held : m_settings.variableStatus)
        if (held && (*held & VarStatus::Good) != VarStatus::Good)
            status |= Extended::VariableAlert;
    return status;
}

std::vector<Byte> Device::MoreStatusBytes(std::chrono::milliseconds now) const
{
    std::vector<Byte> bytes = m_settings.moreStatus;
    if (m_settings.revision < 6)
        return bytes;
    // Bytes 0-5 device-specific, 6 extended status, 7 operating mode, 8 standardized status 0,
    // 9 standardized status 1, 10 analog channel saturated, 11-12 standardized status 2 and 3,
    // 13 analog channel fixed, 14-24 device-specific.
    bytes.resize(std::max(bytes.size(), SmallestMoreStatus));
    bytes[6] = ExtendedStatus();
    if (m_lockCode != 0)
        bytes[8] |= 0x80; // device configuration locked
    if (std::any_of(m_simulated.begin(), m_simulated.end(), [](const auto &v) { return v.has_value(); }))
        bytes[8] |= 0x01; // simulation active
    if (Saturated(now))
        bytes[10] |= 0x01; // the PV's analog channel
    if (m_fixedCurrent)
        bytes[13] |= 0x01;
    return bytes;
}

std::optional<Device::Reading> Device::ReadVariable(Byte code, std::chrono::milliseconds now) const
{
    if (code >= Variable::Primary && code <= Variable::Primary + 3)
        code = m_assignments[code - Variable::Primary];
    Reading r;
    r.status = VarStatus::Good;
    const double pressure = PressureKpa(now);
    const Byte pvStatus = pressure > UpperSensorLimit   ? VarStatus::Poor | VarStatus::HighLimited
                        : pressure < LowerSensorLimit   ? VarStatus::Poor | VarStatus::LowLimited
                                                        : VarStatus::Good;
    switch (code) {
    case Variable::Pressure:
        r.classification = ClassPressure;
        r.unit = m_unit;
        r.value = float(PrimaryVariable(now));
        r.status = pvStatus;
        break;
    case Variable::SensorTemperature:
    case Variable::ElectronicsTemperature:
        r.classification = ClassTemperature;
        r.unit = m_variableUnits[code];
        r.value = float(FromCelsius(r.unit, code == Variable::SensorTemperature ? SensorTemperatureC
                                                                                 : ElectronicsTemperatureC)
                            .value_or(0.0));
        break;
    case Variable::TerminalVoltage:
        r.classification = ClassNone;
        r.unit = UnitVolt;
        r.value = float(SupplyVolts - VoltsPerMilliampere * LoopCurrent(now));
        break;
    case Variable::PercentOfRange:
        r.unit = UnitPercent;
        r.value = float(PercentOfRange(now));
        r.status = pvStatus;
        return r;
    case Variable::LoopCurrent: {
        r.unit = UnitMilliampere;
        r.value = float(LoopCurrent(now));
        const double wanted = WantedCurrent(PercentOfRange(now), m_transferFunction);
        if (m_fixedCurrent || InMultidrop())
            r.status = VarStatus::Fixed | VarStatus::Constant;
        else if (Saturated(now))
            r.status = VarStatus::Good | (wanted < LowestCurrent ? VarStatus::LowLimited : VarStatus::HighLimited);
        return r;
    }
    default:
        return std::nullopt;
    }
    if (m_simulated[code]) {
        r.value = *m_simulated[code];
        r.status = m_simulatedStatus[code];
    }
    if (m_settings.variableStatus[code])
        r.status = *m_settings.variableStatus[code];
    return r;
}

Device::Payload Device::ReadVariables(std::span<const Byte> codes, bool withStatus,
                                      std::chrono::milliseconds now)
{
    Payload p;
    if (codes.empty()) {
        p.code = Code::TooFewDataBytes;
        return p;
    }
    if (withStatus)
        p.Put(ExtendedStatus());
    for (Byte code : codes) {
        const auto reading = ReadVariable(code, now);
        if (!reading && !withStatus) {
            p.code = Code::InvalidSelection;
            return p;
        }
        p.Put(code);
        if (!reading) {
            // Command 9 answers a code it does not know with a slot that says so (as far as we
            // know the rule): not classified, unit "not used", NaN, status bad and constant.
            p.Put(ClassNone);
            p.Put(Variable::NotUsed);
            p.Put(NotANumber);
            p.Put(VarStatus::Bad | VarStatus::Constant);
            continue;
        }
        if (withStatus)
            p.Put(reading->classification);
        p.Put(reading->unit);
        p.PutFloat(reading->value);
        if (withStatus)
            p.Put(reading->status);
    }
    // HART 7 ends command 9 with the time the values were read, as time of day.
    if (withStatus && m_settings.revision >= 7)
        PutU32(p, ClockTicks(now));
    return p;
}

std::optional<Device::Payload> Device::ExecuteRevision6(const RequestFrame &request,
                                                        std::chrono::milliseconds now)
{
    const auto data = request.Data();
    const bool hart7 = m_settings.revision >= 7;
    Payload p;
    auto refuse = [&p](Byte code) {
        p.code = code;
        return p;
    };

    switch (request.command) {
    case 0:
    case 11:
    case 21:
        return Identity();
    case 6: {
        if (auto code = CannotWrite(data, 1))
            return refuse(*code);
        // A master of HART 5 sends the poll address alone: the loop current then follows
        // the old rule (on at poll address 0, parked otherwise).
        const Byte mode = data.size() >= 2 ? data[1] : Byte(data[0] == 0 ? 1 : 0);
        if (data[0] > HighestPollAddress || mode > 1)
            return refuse(Code::InvalidSelection);
        m_pollAddress = data[0];
        m_loopCurrentEnabled = mode == 1;
        p.Put(m_pollAddress);
        p.Put(mode);
        return p;
    }
    case 7:
        p.Put(m_pollAddress);
        p.Put(m_loopCurrentEnabled ? 1 : 0);
        return p;
    case 8:
        for (Byte assigned : m_assignments) {
            const auto reading = ReadVariable(assigned, now);
            p.Put(reading ? reading->classification : ClassNone);
        }
        return p;
    case 9:
        return ReadVariables(data.first(std::min(data.size(), hart7 ? MostSlots9Hart7 : MostSlots9Hart6)),
                             true, now);
    case 20:
        p.Put(m_longTag);
        return p;
    case 22:
        if (auto code = CannotWrite(data, m_longTag.size()))
            return refuse(*code);
        CopyTo(m_longTag, data);
        p.Put(m_longTag);
        return p;
    case 31:
        // The 16-bit command number rides in the first two data bytes. This device has no
        // commands beyond 255, so every one is "not implemented" (the reply keeps the number).
        if (data.size() < 2)
            return refuse(Code::TooFewDataBytes);
        p.Put(data.first(2));
        p.code = Code::NotImplemented;
        return p;
    case 33:
        return ReadVariables(data.first(std::min(data.size(), MostSlots33)), false, now);
    case 36:
    case 37:
        return PushRange(request.command == 36, now);
    case 38: {
        // HART 7: the master sends the configuration change counter it saw, and the flag is
        // reset only when that is still the device's count (code 9 otherwise). With no data
        // (a HART 5 or 6 master) the flag is reset as before. The counter itself only counts.
        if (hart7 && data.size() == 1)
            return refuse(Code::TooFewDataBytes);
        if (hart7 && data.size() >= 2 && ((data[0] << 8) | data[1]) != m_configCounter)
            return refuse(Code::CounterMismatch);
        m_configChanged[request.FromPrimaryMaster() ? 1 : 0] = false;
        if (hart7)
            PutU16(p, m_configCounter);
        return p;
    }
    case 48:
        // HART 7 lets the master send the bytes it last read; this device answers alike.
        p.Put(MoreStatusBytes(now));
        return p;
    case 50:
        p.Put(m_assignments);
        return p;
    case 51: {
        if (auto code = CannotWrite(data, 1))
            return refuse(*code);
        const auto given = data.first(std::min<std::size_t>(data.size(), 4));
        // The PV stays the pressure (its range and unit belong to it); the others may be any
        // device variable, or not used.
        if (given[0] != Variable::Pressure)
            return refuse(Code::InvalidSelection);
        for (Byte code : given)
            if (code >= Variable::Count && code != Variable::NotUsed)
                return refuse(Code::InvalidSelection);
        std::copy(given.begin(), given.end(), m_assignments.begin());
        p.Put(given);
        return p;
    }
    case 53:
        return WriteVariableUnit(data);
    case 54:
        return VariableInformation(data);
    case 71:
        return Lock(request);
    case 72:
        // Squawk: this device has no display to flash; it accepts and echoes the control.
        p.Put(data.first(std::min<std::size_t>(data.size(), 1)));
        return p;
    case 76:
        p.Put(Byte((m_lockCode != 0 ? LockedBit : 0) | (m_lockCode == 2 ? PermanentBit : 0)
                   | (m_lockCode != 0 && m_lockedByPrimary ? PrimaryBit : 0)
                   | (m_lockCode == 3 ? AllBit : 0)));
        return p;
    case 79:
        return SimulateVariable(data);
    case 89:
        if (!hart7)
            return std::nullopt;
        return SetClock(data, now);
    case 90:
        if (!hart7)
            return std::nullopt;
        return ReadClock(now);
    case 95:
        PutU16(p, m_stxCount);
        PutU16(p, m_ackCount);
        PutU16(p, m_backCount);
        return p;
    case 106:
        return p; // no delayed responses to flush
    default:
        return ExecuteBurst(request);
    }
}

Device::Payload Device::PushRange(bool upper, std::chrono::milliseconds now)
{
    Payload p;
    if (m_settings.writeProtect) {
        p.code = Code::WriteProtected;
        return p;
    }
    const double pressure = PressureKpa(now);
    if (pressure > UpperSensorLimit) {
        p.code = Code::AppliedProcessTooHigh;
        return p;
    }
    if (pressure < LowerSensorLimit) {
        p.code = Code::AppliedProcessTooLow;
        return p;
    }
    const double value = pressure / UnitFactor();
    if (upper) {
        // Command 36: the applied pressure becomes the upper range value.
        m_upperRange = float(value);
        if (std::abs(value - m_lowerRange) * UnitFactor() < MinimumSpan)
            p.code = Code::SpanTooSmall; // taken all the same, as with command 35
        return p;
    }
    // Command 37: it becomes the lower range value and the upper one moves along, keeping the
    // span; where that would pass the sensor limit, the upper range value stops at the limit
    // (code 14, a warning: as far as we know the rule).
    double newUpper = m_upperRange + (value - m_lowerRange);
    if (newUpper * UnitFactor() > UpperSensorLimit) {
        newUpper = UpperSensorLimit / UnitFactor();
        p.code = Code::SpanTooSmall;
    }
    m_lowerRange = float(value);
    m_upperRange = float(newUpper);
    return p;
}

Device::Payload Device::WriteVariableUnit(std::span<const Byte> data)
{
    Payload p;
    if (auto code = CannotWrite(data, 2)) {
        p.code = *code;
        return p;
    }
    const Byte variable = data[0];
    const Byte unit = data[1];
    if (variable >= Variable::Count)
        p.code = Code::InvalidSelection;
    else if (!UnitFits(variable, unit))
        p.code = Code::InvalidUnits;
    if (p.code != Code::Success)
        return p;
    if (variable == Variable::Pressure)
        ChangeUnit(unit);
    else
        m_variableUnits[variable] = unit;
    p.Put(data.first(2));
    return p;
}

Device::Payload Device::VariableInformation(std::span<const Byte> data)
{
    Payload p;
    if (data.empty()) {
        p.code = Code::TooFewDataBytes;
        return p;
    }
    Byte variable = data[0];
    if (variable >= Variable::Primary && variable <= Variable::Primary + 3)
        variable = m_assignments[variable - Variable::Primary];
    if (variable >= Variable::Count) {
        p.code = Code::InvalidSelection;
        return p;
    }
    // Limits, damping and minimum span in the variable's unit.
    Byte unit = UnitVolt;
    double upper = HighestVolts, lower = 0.0, damping = 0.0, span = 1.0;
    Byte classification = ClassNone;
    if (variable == Variable::Pressure) {
        unit = m_unit;
        upper = UpperSensorLimit / UnitFactor();
        lower = LowerSensorLimit / UnitFactor();
        damping = m_damping;
        span = MinimumSpan / UnitFactor();
        classification = ClassPressure;
    } else if (IsTemperature(variable)) {
        unit = m_variableUnits[variable];
        upper = FromCelsius(unit, HighestTemperatureC).value_or(0.0);
        lower = FromCelsius(unit, LowestTemperatureC).value_or(0.0);
        span = FromCelsius(unit, 1.0).value_or(0.0) - FromCelsius(unit, 0.0).value_or(0.0);
        classification = ClassTemperature;
    }
    p.Put(data[0]);
    p.Put(variable == Variable::Pressure ? m_sensorSerial : std::array<Byte, 3>{});
    p.Put(unit);
    p.PutFloat(upper);
    p.PutFloat(lower);
    p.PutFloat(damping);
    p.PutFloat(span);
    p.Put(classification);
    p.Put(Variable::NotUsed); // device family: none
    PutU32(p, AcquisitionPeriod);
    p.Put(0); // properties
    return p;
}

Device::Payload Device::SimulateVariable(std::span<const Byte> data)
{
    // Command 79: variable, 0 normal / 1 fixed, unit, value, status.
    Payload p;
    if (auto code = CannotWrite(data, 8)) {
        p.code = *code;
        return p;
    }
    const Byte variable = data[0];
    const float value = FloatAt(data, 3);
    if (variable >= Variable::Count || data[1] > 1 || (data[1] == 1 && std::isnan(value))) {
        p.code = Code::InvalidSelection;
        return p;
    }
    const auto current = ReadVariable(variable, std::chrono::milliseconds(0));
    if (data[1] == 1 && (!current || data[2] != current->unit)) {
        p.code = Code::InvalidUnits; // a fixed value is taken in the variable's own unit only
        return p;
    }
    if (data[1] == 0) {
        m_simulated[variable].reset();
    } else {
        m_simulated[variable] = value;
        m_simulatedStatus[variable] = data[7];
    }
    p.Put(data.first(8));
    return p;
}

Device::Payload Device::Lock(const RequestFrame &request)
{
    const auto data = request.Data();
    Payload p;
    if (data.empty())
        p.code = Code::TooFewDataBytes;
    else if (data[0] > 3)
        p.code = Code::InvalidSelection;
    else if (m_lockCode != 0 && request.FromPrimaryMaster() != m_lockedByPrimary)
        p.code = Code::AccessRestricted; // only the master that locked may unlock or relock
    if (p.code != Code::Success)
        return p;
    m_lockCode = data[0];
    m_lockedByPrimary = request.FromPrimaryMaster();
    p.Put(data[0]);
    return p;
}

Device::Payload Device::SetClock(std::span<const Byte> data, std::chrono::milliseconds now)
{
    // Command 89: time-set code, date (3), time of day (4, 1/32 ms). Code 1 sets the clock;
    // code 0 changes nothing. Unsure: other codes (and the two bytes a request may add after
    // the time) are not known here; the other codes are refused with 2 and the bytes echoed.
    Payload p;
    if (data.size() < 8) {
        p.code = Code::TooFewDataBytes;
        return p;
    }
    const Byte day = data[1], month = data[2];
    const std::uint32_t time = U32At(data, 4);
    if (data[0] > 1 || day < 1 || day > 31 || month < 1 || month > 12 || time >= TicksPerDay) {
        p.code = Code::InvalidSelection;
        return p;
    }
    if (data[0] == 1) {
        const std::int64_t days = DaysSince1900(1900 + data[3], month, day);
        m_clockAtSet = std::uint64_t(days) * TicksPerDay + time;
        m_clockSetAt = now;
        std::copy_n(data.begin() + 1, m_lastClockSet.size(), m_lastClockSet.begin());
        m_clockSet = true;
    }
    p.Put(data.first(std::min<std::size_t>(data.size(), 10)));
    return p;
}

Device::Payload Device::ReadClock(std::chrono::milliseconds now) const
{
    // Command 90: date and time now, date and time of the last command 89, clock flags.
    Payload p;
    const std::uint64_t ticks = m_clockAtSet + std::uint64_t((now - m_clockSetAt).count()) * TicksPerMs;
    p.Put(DateOf(std::int64_t(ticks / TicksPerDay)));
    PutU32(p, std::uint32_t(ticks % TicksPerDay));
    p.Put(m_lastClockSet);
    p.Put(m_clockSet ? 0 : ClockNotSetFlag);
    return p;
}

std::optional<Device::Payload> Device::ExecuteBurst(const RequestFrame &request)
{
    const auto data = request.Data();
    const bool hart7 = m_settings.revision >= 7;
    const Byte command = request.command;
    // 103-105 are HART 7's; 107-109 are HART 6's too, without a message number.
    if (command < 103 || command > 109 || command == 106 || (!hart7 && command < 106))
        return std::nullopt;
    Payload p;
    auto refuse = [&p](Byte code) {
        p.code = code;
        return p;
    };
    // The burst message a request is for: its byte at `at`, message 0 when it is not there.
    auto message = [&](std::size_t at) -> BurstMessage * {
        const Byte index = hart7 && data.size() > at ? data[at] : 0;
        return index < BurstMessageCount ? &m_burst[index] : nullptr;
    };
    if (command == 105) {
        const BurstMessage *m = message(0);
        if (!m)
            return refuse(Code::InvalidBurstMessage);
        // Byte 1 is the command number of HART 6, or 31 when it needs 16 bits (bytes 12-13).
        p.Put(m->control);
        p.Put(m->command > 255 ? Byte(31) : Byte(m->command));
        p.Put(m->variables);
        p.Put(Byte(m - m_burst.data()));
        p.Put(BurstMessageCount);
        PutU16(p, m->command);
        PutU32(p, m->period);
        PutU32(p, m->maxPeriod);
        p.Put(m->triggerMode);
        p.Put(m->triggerClass);
        p.Put(m->triggerUnit);
        p.PutFloat(m->triggerLevel);
        return p;
    }
    constexpr std::size_t Needed[] = {9, 8, 0, 0, 1, 1, 1}; // commands 103-109
    if (auto code = CannotWrite(data, Needed[command - 103]))
        return refuse(*code);
    switch (command) {
    case 103: {
        BurstMessage *m = message(0);
        if (!m)
            return refuse(Code::InvalidBurstMessage);
        std::uint32_t period = U32At(data, 1);
        std::uint32_t maxPeriod = U32At(data, 5);
        const std::uint32_t asked = period, askedMax = maxPeriod;
        period = std::max(period, HalfSecond);
        if (period > HalfSecond) {
            std::uint32_t supported = BurstPeriodsS[std::size(BurstPeriodsS) - 1] * 32000u;
            for (std::uint32_t s : BurstPeriodsS)
                if (s * 32000u >= period) {
                    supported = s * 32000u;
                    break;
                }
            period = supported;
        }
        maxPeriod = std::max(maxPeriod, period);
        m->period = period;
        m->maxPeriod = maxPeriod;
        p.Put(data[0]);
        PutU32(p, period);
        PutU32(p, maxPeriod);
        if (period != asked || maxPeriod != askedMax)
            p.code = Code::UpdateTimesAdjusted;
        return p;
    }
    case 104: {
        BurstMessage *m = message(0);
        if (!m)
            return refuse(Code::InvalidBurstMessage);
        if (data[1] > MostTriggerMode)
            return refuse(Code::InvalidSelection);
        m->triggerMode = data[1];
        m->triggerClass = data[2];
        m->triggerUnit = data[3];
        m->triggerLevel = FloatAt(data, 4);
        p.Put(data.first(8));
        return p;
    }
    case 107: {
        const std::size_t slots = std::min(data.size(), hart7 ? std::size_t(8) : std::size_t(4));
        BurstMessage *m = message(8);
        if (!m)
            return refuse(Code::InvalidBurstMessage);
        for (Byte code : data.first(slots))
            if (!KnownCode(code) && code != Variable::NotUsed)
                return refuse(Code::InvalidSelection);
        m->variables.fill(Variable::NotUsed);
        std::copy_n(data.begin(), slots, m->variables.begin());
        p.Put(data.first(hart7 && data.size() >= 9 ? 9 : slots));
        return p;
    }
    case 108: {
        // HART 7: a 16-bit command number and the message; one byte from an older master.
        const bool wide = hart7 && data.size() >= 2;
        const std::uint16_t number = wide ? std::uint16_t((data[0] << 8) | data[1]) : data[0];
        BurstMessage *m = message(2);
        if (!wide)
            m = &m_burst[0];
        if (!m)
            return refuse(Code::InvalidBurstMessage);
        if (std::find(std::begin(BurstCommands), std::end(BurstCommands), number) == std::end(BurstCommands))
            return refuse(Code::InvalidSelection);
        m->command = number;
        p.Put(data.first(wide ? std::min<std::size_t>(data.size(), 3) : 1));
        return p;
    }
    default: { // 109
        BurstMessage *m = message(1);
        if (!m)
            return refuse(Code::InvalidBurstMessage);
        if (data[0] > 1)
            return refuse(Code::InvalidSelection);
        m->control = data[0];
        p.Put(data.first(hart7 ? std::min<std::size_t>(data.size(), 2) : 1));
        return p;
    }
    }
}

std::vector<Byte> Device::BurstMessageFrame(std::size_t message, bool toPrimary, std::chrono::milliseconds now)
{
    const BurstMessage &m = m_burst.at(message);
    RequestFrame request;
    request.form = AddressForm::Long;
    const auto address = LongAddress();
    std::copy(address.begin(), address.end(), request.address.begin());
    request.address[0] |= toPrimary ? MasterBit : 0;
    std::size_t size = 0;
    if (m.command > 255) {
        request.command = 31;
        request.data[size++] = Byte(m.command >> 8);
        request.data[size++] = Byte(m.command);
    } else {
        request.command = Byte(m.command);
    }
    const std::size_t slots = m.command == 33 ? MostSlots33 : m.variables.size();
    if (m.command == 9 || m.command == 33)
        for (std::size_t i = 0; i < slots && m.variables[i] != Variable::NotUsed; ++i)
            request.data[size++] = m.variables[i];
    request.byteCount = Byte(size);
    request.checksumOk = true;
    Payload payload = Execute(request, now);
    if (IsError(payload.code))
        payload.size = 0;
    ++m_backCount;
    std::array<Byte, 5> burstAddress = request.address;
    burstAddress[0] |= BurstBit;
    Byte status = DeviceStatus(now);
    if (m_configChanged[toPrimary ? 1 : 0])
        status |= Status::ConfigurationChanged;
    return Frame(LongBurstDelimiter, burstAddress, request.command, payload, status);
}

} // namespace hartsim
