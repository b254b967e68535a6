// The simulated transmitter's writable configuration as JSON, for the state file.
#include "sim/device.h"
#include "sim/device_limits.h"
#include "sim/json.h"

#include <charconv>
#include <cmath>
#include <functional>

namespace hartsim {

using namespace limits;

namespace {

std::string FloatText(float value)
{
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string Packed(std::span<const Byte> bytes)
{
    std::string text = hart::UnpackAsciiRun(bytes);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return json::Quote(text);
}

template <typename Range>
std::string NumberList(const Range &values)
{
    std::string text = "[";
    for (const auto &v : values)
        text += (text.size() > 1 ? ", " : "") + std::to_string(unsigned(v));
    return text + "]";
}

// Builds "name": value lines of one JSON object.
class ObjectText
{
public:
    void Add(std::string_view name, const std::string &value)
    {
        m_text += m_text.empty() ? "{\n" : ",\n";
        m_text += "  " + json::Quote(name) + ": " + value;
    }
    std::string Done() const { return m_text + "\n}"; }

private:
    std::string m_text;
};

// Reads members of a JSON object into a device, checking each; the first error stops it.
class ObjectReader
{
public:
    explicit ObjectReader(const json::Value &object)
        : m_object(object)
    {
    }

    const std::string &Error() const { return m_error; }

    // A whole number from lowest to highest, handed to apply.
    void Whole(std::string_view name, double lowest, double highest, const std::function<void(double)> &apply)
    {
        const json::Value *v = Member(name);
        if (!v)
            return;
        if (v->kind != json::Value::Kind::Number || v->number != std::floor(v->number) || v->number < lowest
            || v->number > highest)
            return Fail(name, "a whole number from " + json::Number(lowest) + " to " + json::Number(highest));
        apply(v->number);
    }

    // A number from lowest to highest.
    void Real(std::string_view name, double lowest, double highest, const std::function<void(double)> &apply)
    {
        const json::Value *v = Member(name);
        if (!v)
            return;
        if (v->kind != json::Value::Kind::Number || v->number < lowest || v->number > highest)
            return Fail(name, "a number from " + json::Number(lowest) + " to " + json::Number(highest));
        apply(v->number);
    }

    // A text of packed ASCII of at most `chars` characters.
    template <std::size_t N>
    void PackedText(std::string_view name, std::array<Byte, N> &to)
    {
        const json::Value *v = Member(name);
        if (!v)
            return;
        constexpr std::size_t Chars = N / 3 * 4;
        bool ok = v->kind == json::Value::Kind::String && v->text.size() <= Chars;
        for (char c : ok ? v->text : std::string()) {
            const auto u = static_cast<unsigned char>(c);
            ok = ok && ((u >= 0x20 && u <= 0x5F) || (u >= 'a' && u <= 'z'));
        }
        if (!ok)
            return Fail(name, "a text of up to " + std::to_string(Chars) + " packed-ASCII characters");
        to = PackText<Chars>(v->text);
    }

    // A list of exactly `count` whole numbers, each accepted by valid.
    void List(std::string_view name, std::size_t count, const std::function<bool(double)> &valid,
              const std::function<void(std::size_t, double)> &apply)
    {
        const json::Value *v = Member(name);
        if (!v)
            return;
        bool ok = v->kind == json::Value::Kind::Array && v->items.size() == count;
        for (std::size_t i = 0; ok && i < count; ++i)
            ok = v->items[i].kind == json::Value::Kind::Number && v->items[i].number == std::floor(v->items[i].number)
              && valid(v->items[i].number);
        if (!ok)
            return Fail(name, "a list of " + std::to_string(count) + " valid codes");
        for (std::size_t i = 0; i < count; ++i)
            apply(i, v->items[i].number);
    }

    const json::Value *Member(std::string_view name) const
    {
        return m_error.empty() ? m_object.Find(name) : nullptr;
    }

    void Fail(std::string_view name, const std::string &wanted)
    {
        if (m_error.empty())
            m_error = "\"" + std::string(name) + "\" wants " + wanted;
    }

private:
    const json::Value &m_object;
    std::string m_error;
};

} // namespace

std::string Device::ConfigurationJson() const
{
    ObjectText o;
    o.Add("tag", Packed(m_tag));
    o.Add("descriptor", Packed(m_descriptor));
    o.Add("message", Packed(m_message));
    o.Add("date", NumberList(std::array<unsigned, 3>{m_date[0], m_date[1], 1900u + m_date[2]}));
    o.Add("final_assembly_number", std::to_string(hart::Read24(m_finalAssembly)));
    o.Add("sensor_serial_number", std::to_string(hart::Read24(m_sensorSerial)));
    o.Add("poll_address", std::to_string(m_pollAddress));
    o.Add("loop_current_mode", std::to_string(m_loopCurrentEnabled ? 1 : 0));
    o.Add("response_preambles", std::to_string(m_nextPreambles.value_or(m_preambles)));
    o.Add("pv_unit", std::to_string(m_unit));
    o.Add("upper_range_value", FloatText(m_upperRange));
    o.Add("lower_range_value", FloatText(m_lowerRange));
    o.Add("damping", FloatText(m_damping));
    o.Add("transfer_function", std::to_string(m_transferFunction));
    o.Add("zero_offset_kpa", json::Number(m_zeroOffsetKpa));
    o.Add("dac_at_4ma", json::Number(m_dac4));
    o.Add("dac_at_20ma", json::Number(m_dac20));
    std::string longTag(m_longTag.begin(), m_longTag.end());
    while (!longTag.empty() && longTag.back() == '\0')
        longTag.pop_back();
    o.Add("long_tag", json::Quote(hart::Latin1ToUtf8(longTag)));
    o.Add("variable_units", NumberList(std::array<Byte, 4>{m_unit, m_variableUnits[1], m_variableUnits[2],
                                                           m_variableUnits[3]}));
    o.Add("dynamic_variables", NumberList(m_assignments));
    o.Add("configuration_change_counter", std::to_string(m_configCounter));
    std::string bursts = "[";
    for (const BurstMessage &m : m_burst) {
        bursts += bursts.size() > 1 ? ",\n    " : "\n    ";
        bursts += "{\"control\": " + std::to_string(m.control) + ", \"command\": " + std::to_string(m.command)
                + ", \"variables\": " + NumberList(m.variables) + ", \"period\": " + std::to_string(m.period)
                + ", \"max_period\": " + std::to_string(m.maxPeriod)
                + ", \"trigger_mode\": " + std::to_string(m.triggerMode)
                + ", \"trigger_class\": " + std::to_string(m.triggerClass)
                + ", \"trigger_unit\": " + std::to_string(m.triggerUnit)
                + ", \"trigger_level\": " + FloatText(m.triggerLevel) + "}";
    }
    o.Add("burst", bursts + "\n  ]");
    return o.Done();
}

bool Device::LoadConfiguration(const json::Value &object, std::string &error)
{
    if (object.kind != json::Value::Kind::Object) {
        error = "a device's configuration is not a JSON object";
        return false;
    }
    Device d = *this; // changed as a whole, or not at all
    ObjectReader r(object);
    r.PackedText("tag", d.m_tag);
    r.PackedText("descriptor", d.m_descriptor);
    r.PackedText("message", d.m_message);
    r.List("date", 3, [](double) { return true; }, [&](std::size_t i, double v) {
        d.m_date[i] = i == 2 ? hart::YearByte(std::int32_t(v)) : Byte(v);
    });
    if (const json::Value *date = r.Member("date")) {
        const double day = date->items[0].number, month = date->items[1].number, year = date->items[2].number;
        if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1900 || year > 2155)
            r.Fail("date", "[day, month, year] with a year from 1900 to 2155");
    }
    r.Whole("final_assembly_number", 0, 0xFFFFFF, [&](double v) { d.m_finalAssembly = hart::Write24(std::int32_t(v)); });
    r.Whole("sensor_serial_number", 0, 0xFFFFFF, [&](double v) { d.m_sensorSerial = hart::Write24(std::int32_t(v)); });
    r.Whole("poll_address", 0, m_settings.revision >= 6 ? 63 : 15, [&](double v) { d.m_pollAddress = Byte(v); });
    r.Whole("loop_current_mode", 0, 1, [&](double v) { d.m_loopCurrentEnabled = v == 1; });
    if (m_settings.revision < 6)
        d.m_loopCurrentEnabled = d.m_pollAddress == 0;
    r.Whole("response_preambles", FewestPreambles, MostPreambles, [&](double v) {
        d.m_preambles = Byte(v);
        d.m_nextPreambles.reset();
    });
    r.Whole("pv_unit", 0, 255, [&](double v) { d.m_unit = Byte(v); });
    if (!KilopascalPerUnit(d.m_unit))
        r.Fail("pv_unit", "a pressure unit code");
    const double sensorSpan = UpperSensorLimit - LowerSensorLimit;
    r.Real("upper_range_value", -1e9, 1e9, [&](double v) { d.m_upperRange = float(v); });
    r.Real("lower_range_value", -1e9, 1e9, [&](double v) { d.m_lowerRange = float(v); });
    r.Real("damping", 0, 32, [&](double v) { d.m_damping = float(v); });
    r.Whole("transfer_function", 0, 1, [&](double v) { d.m_transferFunction = Byte(v); });
    r.Real("zero_offset_kpa", -sensorSpan, sensorSpan, [&](double v) { d.m_zeroOffsetKpa = v; });
    r.Real("dac_at_4ma", 0, 8, [&](double v) { d.m_dac4 = v; });
    r.Real("dac_at_20ma", 16, 24, [&](double v) { d.m_dac20 = v; });
    if (const json::Value *v = r.Member("long_tag")) {
        const std::string latin1 = v->kind == json::Value::Kind::String ? hart::ToLatin1(v->text) : std::string();
        if (v->kind != json::Value::Kind::String || latin1.size() > d.m_longTag.size())
            r.Fail("long_tag", "a text of up to 32 Latin-1 characters");
        else {
            d.m_longTag.fill(0);
            std::copy(latin1.begin(), latin1.end(), d.m_longTag.begin());
        }
    }
    r.List("variable_units", 4, [](double v) { return v >= 0 && v <= 255; }, [&](std::size_t i, double v) {
        d.m_variableUnits[i] = Byte(v);
    });
    if (r.Member("variable_units")) {
        for (Byte i = 0; i < Variable::Count; ++i)
            if (!UnitFits(i, i == 0 ? d.m_unit : d.m_variableUnits[i]))
                r.Fail("variable_units", "a unit each device variable can show");
        if (d.m_variableUnits[0] != d.m_unit)
            r.Fail("variable_units", "the PV unit first");
    }
    r.List("dynamic_variables", 4, [](double v) { return v < Variable::Count || v == Variable::NotUsed; },
           [&](std::size_t i, double v) { d.m_assignments[i] = Byte(v); });
    if (d.m_assignments[0] != Variable::Pressure)
        r.Fail("dynamic_variables", "the pressure (0) as PV");
    r.Whole("configuration_change_counter", 0, 0xFFFF, [&](double v) { d.m_configCounter = std::uint16_t(v); });
    if (const json::Value *bursts = r.Member("burst")) {
        if (bursts->kind != json::Value::Kind::Array || bursts->items.size() != d.m_burst.size())
            r.Fail("burst", "a list of " + std::to_string(d.m_burst.size()) + " burst messages");
        for (std::size_t i = 0; r.Error().empty() && i < d.m_burst.size(); ++i) {
            BurstMessage &m = d.m_burst[i];
            ObjectReader b(bursts->items[i]);
            if (bursts->items[i].kind != json::Value::Kind::Object)
                b.Fail("burst", "objects");
            b.Whole("control", 0, 1, [&](double v) { m.control = Byte(v); });
            b.Whole("command", 0, 0xFFFF, [&](double v) { m.command = std::uint16_t(v); });
            b.List("variables", 8, [](double v) { return v >= 0 && v <= 255; },
                   [&](std::size_t k, double v) { m.variables[k] = Byte(v); });
            b.Whole("period", 0, 0xFFFFFFFF, [&](double v) { m.period = std::uint32_t(v); });
            b.Whole("max_period", 0, 0xFFFFFFFF, [&](double v) { m.maxPeriod = std::uint32_t(v); });
            b.Whole("trigger_mode", 0, 4, [&](double v) { m.triggerMode = Byte(v); });
            b.Whole("trigger_class", 0, 255, [&](double v) { m.triggerClass = Byte(v); });
            b.Whole("trigger_unit", 0, 255, [&](double v) { m.triggerUnit = Byte(v); });
            b.Real("trigger_level", -3.4e38, 3.4e38, [&](double v) { m.triggerLevel = float(v); });
            if (!b.Error().empty())
                r.Fail("burst", "messages where " + b.Error());
        }
    }
    if (!r.Error().empty()) {
        error = r.Error();
        return false;
    }
    *this = std::move(d);
    return true;
}

} // namespace hartsim
