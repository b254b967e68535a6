/*
 * Builds bilingual explanations, Chinese with English in parentheses, for the bytes of HART
 * frames: response codes, status bits, unit codes, other code tables, delimiters, addresses, byte
 * counts, floats and packed texts. Constant tables in anonymous namespaces hold the rows, and
 * small linear searches find a row. The public functions format either a long bilingual text or,
 * in the *Short functions, plain English. CodeTable values tie a catalogue field to one table:
 * CodeTableNamed maps the names used in description files, IsBitTable tells bit sets from code
 * lists, and CodeShort, CodeTableText and CodeChoices dispatch on the table. No function keeps
 * state; each reads only the constant tables and its arguments.
 */
#include "hart/catalogue/explain.h"

#include "hart/protocol/format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace hart {

namespace {

// ---------------------------------------------------------------------------------------------
// Response codes

struct CodeRow {
    // The response code value; FindCode searches rows by it.
    int code;
    // Success, warning (the command was executed) or error (it was not), worded by SeverityText.
    Severity severity;
    // Chinese wording; ResponseCodeText shows it followed by the English one in parentheses.
    std::string_view zh;
    std::string_view en;
};

// Short aliases that keep the code rows below readable.
constexpr auto S = Severity::Success;
constexpr auto W = Severity::Warning;
constexpr auto E = Severity::Error;

// Codes with one meaning for every command.
constexpr CodeRow kCommonCodes[] = {
    {0, S, "成功", "success"},
    {2, E, "无效选择", "invalid selection"},
    {3, E, "传入参数过大", "passed parameter too large"},
    {4, E, "传入参数过小", "passed parameter too small"},
    {5, E, "接收到的数据字节太少", "too few data bytes received"},
    {6, E, "设备特定的命令错误", "device-specific command error"},
    {7, E, "写保护模式", "in write-protect mode"},
    {16, E, "访问受限", "access restricted"},
    {17, E, "无效的设备变量索引", "invalid device variable index"},
    {18, E, "无效的单位代码", "invalid units code"},
    {19, E, "不允许的设备变量索引", "device variable index not allowed"},
    {20, E, "无效的扩展命令号", "invalid extended command number"},
    {30, W, "应答被截断", "response truncated"},
    {32, E, "设备忙", "busy"},
    {33, E, "已启动延迟响应", "delayed response initiated"},
    {34, E, "延迟响应运行中", "delayed response running"},
    {35, E, "延迟响应已失效", "delayed response dead"},
    {36, E, "延迟响应冲突", "delayed response conflict"},
    {64, E, "命令未实现", "command not implemented"},
};

// Codes 8-15 (and a few others) mean something different for each command.
constexpr CodeRow kUpdateFailure[] = {
    {8, W, "更新失败：数值可能不是最新的", "update failure"},
};
// Command-specific rows are searched before kCommonCodes. A row here overrides the common meaning
// of the same code for this command only, as code 2 does for command 6.
constexpr CodeRow kCommand6Codes[] = {
    {2, E, "无效的轮询地址选择", "invalid poll address selection"},
    {12, E, "无效的环路电流模式选择", "invalid mode selection"},
};
// Code 9 of command 18 is from the later revisions' table (date check).
constexpr CodeRow kCommand18Codes[] = {
    {9, E, "检测到无效的日期", "invalid date code detected"},
};
// Code 8 here is a warning with its own wording, unlike the update-failure 8 of commands 1 to 3.
constexpr CodeRow kCommand34Codes[] = {
    {3, E, "阻尼值过大", "passed parameter too large"},
    {4, E, "阻尼值过小", "passed parameter too small"},
    {8, W, "已设为最接近的可行值", "set to nearest possible value"},
};
// Codes 9-14 and 29 only mean these range errors for command 35; the same codes of another command
// fall back to the common table or RangeSeverity.
constexpr CodeRow kCommand35Codes[] = {
    {2, E, "无效选择：不支持的量程单位代码", "invalid selection"},
    {9, E, "下限值过高", "lower range value too high"},
    {10, E, "下限值过低", "lower range value too low"},
    {11, E, "上限值过高", "upper range value too high"},
    {12, E, "上限值过低", "upper range value too low"},
    {13, E, "上限值和下限值都超出极限", "upper and lower range values out of limits"},
    {14, W, "量程过小，精度可能下降（量程值已写入）", "span too small"},
    {29, E, "无效的量程", "invalid span"},
};
// Code 11 here means multidrop mode; for command 35 the same 11 means an upper range value that is
// too high.
constexpr CodeRow kCommand40Codes[] = {
    {3, E, "电流值过大", "passed parameter too large"},
    {4, E, "电流值过小", "passed parameter too small"},
    {11, E, "多点模式，不能固定电流", "in multidrop mode"},
};
// The applied process value limits of command 43.
constexpr CodeRow kCommand43Codes[] = {
    {9, E, "施加的过程值过高", "applied process too high"},
    {10, E, "施加的过程值过低", "applied process too low"},
};
// Code 12 here is an invalid units code; for other commands 12 has other meanings or none.
constexpr CodeRow kCommand44Codes[] = {
    {2, E, "无效选择：不支持的单位代码", "invalid selection"},
    {12, E, "无效的单位代码", "invalid units code"},
};
// Shared by commands 45 and 46 (loop current zero and gain trim).
constexpr CodeRow kTrimCodes[] = {
    {3, E, "测得的电流值过大", "passed parameter too large"},
    {4, E, "测得的电流值过小", "passed parameter too small"},
    {9, E, "不在正确的电流模式（须先固定电流）", "not in proper current mode"},
    {11, E, "多点模式", "in multidrop mode"},
};
// Only code 2 is command-specific; other codes of command 47 use the common table.
constexpr CodeRow kCommand47Codes[] = {
    {2, E, "无效选择：不支持的输出特性代码", "invalid selection"},
};
// The codes of command 59; its 8 is the same warning as command 34's.
constexpr CodeRow kCommand59Codes[] = {
    {3, E, "前导符个数过大", "passed parameter too large"},
    {4, E, "前导符个数过小", "passed parameter too small"},
    {8, W, "已设为最接近的可行值", "set to nearest possible value"},
};

// One known command: its names, the reply byte counts it may have and its own response codes.
struct CommandRow {
    int number;
    std::string_view zh;
    std::string_view en;
    // Expected byte counts as first, last and step. ByteCountText lists first, first + step and so
    // on up to last, so {11, 26, 5} gives 11, 16, 21 and 26.
    ReplyCounts counts;
    // An empty span means only kCommonCodes and RangeSeverity apply to this command.
    std::span<const CodeRow> codes;
};

// Searched linearly by number. A command not listed has no name, meaning or expected counts here.
constexpr CommandRow kCommands[] = {
    {0, "读唯一标识", "read unique identifier", {14, 24, 10}, {}},
    {1, "读主变量", "read primary variable", {7, 7, 1}, kUpdateFailure},
    {2, "读环路电流和量程百分比", "read loop current and percent of range", {10, 10, 1}, kUpdateFailure},
    {3, "读动态变量和环路电流", "read dynamic variables and loop current", {11, 26, 5}, kUpdateFailure},
    {6, "写轮询地址", "write polling address", {3, 4, 1}, kCommand6Codes},
    {11, "按位号读唯一标识", "read unique identifier by tag", {14, 24, 10}, {}},
    {12, "读消息", "read message", {26, 26, 1}, {}},
    {13, "读位号、描述符和日期", "read tag, descriptor, date", {23, 23, 1}, {}},
    {14, "读主变量传感器信息", "read primary variable transducer information", {18, 18, 1}, {}},
    {15, "读输出信息", "read output information", {19, 20, 1}, {}},
    {16, "读最终装配号", "read final assembly number", {5, 5, 1}, {}},
    {17, "写消息", "write message", {26, 26, 1}, {}},
    {18, "写位号、描述符和日期", "write tag, descriptor, date", {23, 23, 1}, kCommand18Codes},
    {19, "写最终装配号", "write final assembly number", {5, 5, 1}, {}},
    {34, "写阻尼值", "write damping value", {6, 6, 1}, kCommand34Codes},
    {35, "写量程值", "write range values", {11, 11, 1}, kCommand35Codes},
    {40, "进入/退出固定电流模式", "enter/exit fixed current mode", {6, 6, 1}, kCommand40Codes},
    {41, "执行自检", "perform self test", {2, 2, 1}, {}},
    {42, "执行设备复位", "perform device reset", {2, 2, 1}, {}},
    {43, "设置主变量零点", "set primary variable zero", {2, 2, 1}, kCommand43Codes},
    {44, "写主变量单位", "write primary variable units", {3, 3, 1}, kCommand44Codes},
    {45, "微调环路电流零点", "trim loop current zero", {6, 6, 1}, kTrimCodes},
    {46, "微调环路电流增益", "trim loop current gain", {6, 6, 1}, kTrimCodes},
    {47, "写输出特性", "write transfer function", {3, 3, 1}, kCommand47Codes},
    {49, "写传感器序列号", "write transducer serial number", {5, 5, 1}, {}},
    {59, "写应答前导符个数", "write number of response preambles", {3, 3, 1}, kCommand59Codes},
};

// Returns nullptr for an unlisted number. Callers then fall back to "unknown command", an empty
// Meaning or no expected counts.
const CommandRow *FindCommandRow(int number)
{
    for (const CommandRow &row : kCommands)
        if (row.number == number)
            return &row;
    return nullptr;
}

// The first row with `code`, or nullptr; an empty span always gives nullptr.
const CodeRow *FindCode(std::span<const CodeRow> rows, int code)
{
    for (const CodeRow &row : rows)
        if (row.code == code)
            return &row;
    return nullptr;
}

// The class a code's range has when no table defines the code: warnings are 8, 14, 24-27,
// 30-31 and 96-127, every other code from 1 up is an error (the ranges of the response code
// tables).
Severity RangeSeverity(int code)
{
    // 0 is success whatever the command.
    if (code == 0)
        return S;
    // For example 8, 30 and 100 give a warning, while 9 and 64 give an error.
    if (code == 8 || code == 14 || (code >= 24 && code <= 27) || code == 30 || code == 31 || code >= 96)
        return W;
    return E;
}

// The wording appended after a response code; a warning means executed, an error means not
// executed.
std::string_view SeverityText(Severity severity)
{
    switch (severity) {
    case Severity::Success: return "成功 (success)";
    case Severity::Warning: return "警告 (warning)：命令已执行";
    case Severity::Error: return "错误 (error)：命令未执行";
    }
    // Reached only for a value outside the three enumerators, giving an empty text.
    return {};
}

// ---------------------------------------------------------------------------------------------
// Status bits

struct BitRow {
    // A single-bit mask of the status byte.
    Byte bit;
    std::string_view zh;
    std::string_view en;
};

// Bits of the first status byte when its bit 0x80 marks a communication error. 0x80 has no row,
// and callers mask it off before naming the bits.
constexpr BitRow kCommErrors[] = {
    {0x40, "奇偶校验错", "vertical parity error"},
    {0x20, "溢出错", "overrun error"},
    {0x10, "帧格式错", "framing error"},
    {0x08, "纵向奇偶校验错", "longitudinal parity error"},
    {0x04, "保留位", "reserved"},
    {0x02, "缓冲区溢出", "buffer overflow"},
    {0x01, "保留位", "reserved"},
};

// The second status byte; DeviceStatusText and DeviceStatusShort name its set bits from here.
constexpr BitRow kDeviceStatus[] = {
    {0x80, "设备故障", "field device malfunction"},
    {0x40, "组态已更改", "configuration changed"},
    {0x20, "冷启动", "cold start"},
    {0x10, "有更多状态可读（命令48）", "more status available"},
    {0x08, "环路电流已固定", "loop current fixed"},
    {0x04, "环路电流饱和", "loop current saturated"},
    {0x02, "非主变量超限", "non-primary variable out of limits"},
    {0x01, "主变量超限", "primary variable out of limits"},
};

// Named by FlagsText and by the flags code table.
constexpr BitRow kFlags[] = {
    {0x80, "仅在多点模式下支持C8PSK", "C8PSK in multi-drop only"},
    {0x40, "支持C8PSK", "C8PSK capable"},
    {0x20, "保留位", "reserved"},
    {0x10, "保留位", "reserved"},
    {0x08, "IEEE 802.15.4 无线", "IEEE 802.15.4 DSSS O-QPSK"},
    {0x04, "协议桥设备", "protocol bridge device"},
    {0x02, "需用命令39控制EEPROM", "EEPROM control"},
    {0x01, "多传感器设备", "multi-sensor field device"},
};

// Names each set bit in table order as its hex mask, the Chinese and the English text, joined by
// "；". Bits without a row are skipped, and no named bit gives an empty text. For example 0x50 with
// kDeviceStatus gives the 0x40 row, then the 0x10 row.
std::string NameBits(Byte value, std::span<const BitRow> bits)
{
    std::string text;
    for (const BitRow &row : bits) {
        if (!(value & row.bit))
            continue;
        if (!text.empty())
            text += "；";
        text += Hex2(row.bit) + " " + std::string(row.zh) + " (" + std::string(row.en) + ")";
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// Engineering units (the common units table)

struct UnitRow {
    // The unit code; several rows differ only in reference temperature, such as inH2O at 1, 145
    // and 238.
    int code;
    // Preferred by CodeShort and shown before the meaning in UnitText.
    std::string_view symbol;
    std::string_view zh;
    std::string_view en;
};

// Codes 220-234 that are missing here were added in later table revisions and are not listed;
// such a code reads as "not in this table". Codes 170-219 are the expanded codes, whose meaning
// depends on the device variable's classification (see ExpandedUnit()): the rows 170-179 are
// their meaning for a pressure variable.
constexpr UnitRow kUnits[] = {
    // Pressure
    {1, "inH2O", "英寸水柱 (68°F)", "inches of water at 68 °F"},
    {2, "inHg", "英寸汞柱 (0°C)", "inches of mercury at 0 °C"},
    {3, "ftH2O", "英尺水柱 (68°F)", "feet of water at 68 °F"},
    {4, "mmH2O", "毫米水柱 (68°F)", "millimetres of water at 68 °F"},
    {5, "mmHg", "毫米汞柱 (0°C)", "millimetres of mercury at 0 °C"},
    {6, "psi", "磅/平方英寸", "pounds per square inch"},
    {7, "bar", "巴", "bar"},
    {8, "mbar", "毫巴", "millibar"},
    {9, "g/cm²", "克/平方厘米", "grams per square centimetre"},
    {10, "kg/cm²", "千克/平方厘米", "kilograms per square centimetre"},
    {11, "Pa", "帕", "pascal"},
    {12, "kPa", "千帕", "kilopascal"},
    {13, "torr", "托", "torr"},
    {14, "atm", "标准大气压", "atmospheres"},
    // Volumetric flow
    {15, "ft³/min", "立方英尺/分", "cubic feet per minute"},
    {16, "gal/min", "美加仑/分", "US gallons per minute"},
    {17, "L/min", "升/分", "litres per minute"},
    {18, "ImpGal/min", "英加仑/分", "imperial gallons per minute"},
    {19, "m³/h", "立方米/时", "cubic metres per hour"},
    // Velocity
    {20, "ft/s", "英尺/秒", "feet per second"},
    {21, "m/s", "米/秒", "metres per second"},
    // Volumetric flow
    {22, "gal/s", "美加仑/秒", "US gallons per second"},
    {23, "Mgal/d", "百万美加仑/天", "million US gallons per day"},
    {24, "L/s", "升/秒", "litres per second"},
    {25, "ML/d", "百万升/天", "million litres per day"},
    {26, "ft³/s", "立方英尺/秒", "cubic feet per second"},
    {27, "ft³/d", "立方英尺/天", "cubic feet per day"},
    {28, "m³/s", "立方米/秒", "cubic metres per second"},
    {29, "m³/d", "立方米/天", "cubic metres per day"},
    {30, "ImpGal/h", "英加仑/时", "imperial gallons per hour"},
    {31, "ImpGal/d", "英加仑/天", "imperial gallons per day"},
    // Temperature
    {32, "°C", "摄氏度", "degrees Celsius"},
    {33, "°F", "华氏度", "degrees Fahrenheit"},
    {34, "°R", "兰氏度", "degrees Rankine"},
    {35, "K", "开尔文", "kelvin"},
    // Electrical
    {36, "mV", "毫伏", "millivolts"},
    {37, "Ω", "欧姆", "ohms"},
    {38, "Hz", "赫兹", "hertz"},
    {39, "mA", "毫安", "milliamperes"},
    // Volume
    {40, "gal", "美加仑", "US gallons"},
    {41, "L", "升", "litres"},
    {42, "ImpGal", "英加仑", "imperial gallons"},
    {43, "m³", "立方米", "cubic metres"},
    // Length (level)
    {44, "ft", "英尺", "feet"},
    {45, "m", "米", "metres"},
    // Volume
    {46, "bbl", "桶", "barrels"},
    // Length
    {47, "in", "英寸", "inches"},
    {48, "cm", "厘米", "centimetres"},
    {49, "mm", "毫米", "millimetres"},
    // Time
    {50, "min", "分", "minutes"},
    {51, "s", "秒", "seconds"},
    {52, "h", "时", "hours"},
    {53, "d", "天", "days"},
    // Viscosity
    {54, "cSt", "厘斯", "centistokes"},
    {55, "cP", "厘泊", "centipoise"},
    // Analytical and miscellaneous
    {56, "µmho", "微姆欧", "micromhos"},
    {57, "%", "百分比", "percent"},
    {58, "V", "伏", "volts"},
    {59, "pH", "pH值", "pH"},
    // Mass
    {60, "g", "克", "grams"},
    {61, "kg", "千克", "kilograms"},
    {62, "t", "公吨", "metric tons"},
    {63, "lb", "磅", "pounds"},
    {64, "STon", "短吨", "short tons"},
    {65, "LTon", "长吨", "long tons"},
    // Analytical (conductivity), force and torque
    {66, "mS/cm", "毫西门子/厘米", "millisiemens per centimetre"},
    {67, "µS/cm", "微西门子/厘米", "microsiemens per centimetre"},
    {68, "N", "牛顿", "newtons"},
    {69, "N·m", "牛·米", "newton metres"},
    // Mass flow
    {70, "g/s", "克/秒", "grams per second"},
    {71, "g/min", "克/分", "grams per minute"},
    {72, "g/h", "克/时", "grams per hour"},
    {73, "kg/s", "千克/秒", "kilograms per second"},
    {74, "kg/min", "千克/分", "kilograms per minute"},
    {75, "kg/h", "千克/时", "kilograms per hour"},
    {76, "kg/d", "千克/天", "kilograms per day"},
    {77, "t/min", "公吨/分", "metric tons per minute"},
    {78, "t/h", "公吨/时", "metric tons per hour"},
    {79, "t/d", "公吨/天", "metric tons per day"},
    {80, "lb/s", "磅/秒", "pounds per second"},
    {81, "lb/min", "磅/分", "pounds per minute"},
    {82, "lb/h", "磅/时", "pounds per hour"},
    {83, "lb/d", "磅/天", "pounds per day"},
    {84, "STon/min", "短吨/分", "short tons per minute"},
    {85, "STon/h", "短吨/时", "short tons per hour"},
    {86, "STon/d", "短吨/天", "short tons per day"},
    {87, "LTon/h", "长吨/时", "long tons per hour"},
    {88, "LTon/d", "长吨/天", "long tons per day"},
    // Energy
    {89, "Dth", "十撒姆", "dekatherms"},
    // Density and concentration
    {90, "SGU", "比重单位", "specific gravity units"},
    {91, "g/cm³", "克/立方厘米", "grams per cubic centimetre"},
    {92, "kg/m³", "千克/立方米", "kilograms per cubic metre"},
    {93, "lb/gal", "磅/美加仑", "pounds per US gallon"},
    {94, "lb/ft³", "磅/立方英尺", "pounds per cubic foot"},
    {95, "g/mL", "克/毫升", "grams per millilitre"},
    {96, "kg/L", "千克/升", "kilograms per litre"},
    {97, "g/L", "克/升", "grams per litre"},
    {98, "lb/in³", "磅/立方英寸", "pounds per cubic inch"},
    {99, "STon/yd³", "短吨/立方码", "short tons per cubic yard"},
    {100, "°Tw", "特瓦德尔度", "degrees Twaddell"},
    {101, "°Bx", "白利度", "degrees Brix"},
    {102, "°Bé heavy", "波美度（重液）", "degrees Baumé heavy"},
    {103, "°Bé light", "波美度（轻液）", "degrees Baumé light"},
    {104, "°API", "API度", "degrees API"},
    {105, "% sol/wt", "固体重量百分比", "percent solids per weight"},
    {106, "% sol/vol", "固体体积百分比", "percent solids per volume"},
    {107, "°Balling", "巴林度", "degrees Balling"},
    {108, "proof/vol", "体积酒度", "proof per volume"},
    {109, "proof/mass", "质量酒度", "proof per mass"},
    // Volume
    {110, "bu", "蒲式耳", "bushels"},
    {111, "yd³", "立方码", "cubic yards"},
    {112, "ft³", "立方英尺", "cubic feet"},
    {113, "in³", "立方英寸", "cubic inches"},
    // Velocity and angular velocity
    {114, "in/s", "英寸/秒", "inches per second"},
    {115, "in/min", "英寸/分", "inches per minute"},
    {116, "ft/min", "英尺/分", "feet per minute"},
    {117, "°/s", "度/秒", "degrees per second"},
    {118, "rev/s", "转/秒", "revolutions per second"},
    {119, "rpm", "转/分", "revolutions per minute"},
    {120, "m/h", "米/时", "metres per hour"},
    // Volumetric flow at reference conditions, volume
    {121, "Nm³/h", "标准立方米/时", "normal cubic metres per hour"},
    {122, "NL/h", "标准升/时", "normal litres per hour"},
    {123, "SCFM", "标准立方英尺/分", "standard cubic feet per minute"},
    {124, "bbl liq", "液桶", "liquid barrels"},
    // Mass, energy, power
    {125, "oz", "盎司", "ounces"},
    {126, "ft·lbf", "英尺·磅力", "foot pound force"},
    {127, "kW", "千瓦", "kilowatts"},
    {128, "kWh", "千瓦时", "kilowatt hours"},
    {129, "hp", "马力", "horsepower"},
    // Volumetric flow
    {130, "ft³/h", "立方英尺/时", "cubic feet per hour"},
    {131, "m³/min", "立方米/分", "cubic metres per minute"},
    {132, "bbl/s", "桶/秒", "barrels per second"},
    {133, "bbl/min", "桶/分", "barrels per minute"},
    {134, "bbl/h", "桶/时", "barrels per hour"},
    {135, "bbl/d", "桶/天", "barrels per day"},
    {136, "gal/h", "美加仑/时", "US gallons per hour"},
    {137, "ImpGal/s", "英加仑/秒", "imperial gallons per second"},
    {138, "L/h", "升/时", "litres per hour"},
    // Concentration, energy flow, angle
    {139, "ppm", "百万分之一", "parts per million"},
    {140, "Mcal/h", "兆卡/时", "megacalories per hour"},
    {141, "MJ/h", "兆焦/时", "megajoules per hour"},
    {142, "Btu/h", "英热单位/时", "British thermal units per hour"},
    {143, "°", "度", "degrees"},
    {144, "rad", "弧度", "radians"},
    {145, "inH2O", "英寸水柱 (60°F)", "inches of water at 60 °F"},
    {146, "µg/L", "微克/升", "micrograms per litre"},
    {147, "µg/m³", "微克/立方米", "micrograms per cubic metre"},
    {148, "% Cs", "稠度百分比", "percent consistency"},
    {149, "vol%", "体积百分比", "volume percent"},
    {150, "% StmQual", "蒸汽干度百分比", "percent steam quality"},
    {151, "ftin16", "英尺-英寸-1/16英寸", "feet in sixteenths"},
    {152, "ft³/lb", "立方英尺/磅", "cubic feet per pound"},
    {153, "pF", "皮法", "picofarads"},
    {154, "mL/L", "毫升/升", "millilitres per litre"},
    {155, "µL/L", "微升/升", "microlitres per litre"},
    {160, "% Plato", "柏拉图度百分比", "percent Plato"},
    {161, "% LEL", "爆炸下限百分比", "percent lower explosion level"},
    {162, "Mcal", "兆卡", "megacalories"},
    {163, "kΩ", "千欧", "kilohms"},
    {164, "MJ", "兆焦", "megajoules"},
    {165, "Btu", "英热单位", "British thermal units"},
    {166, "Nm³", "标准立方米", "normal cubic metres"},
    {167, "NL", "标准升", "normal litres"},
    {168, "SCF", "标准立方英尺", "standard cubic feet"},
    {169, "ppb", "十亿分之一", "parts per billion"},
    // Pressure (expanded codes: for a pressure variable)
    {170, "cmH2O", "厘米水柱 (4°C)", "centimetres of water at 4 °C"},
    {171, "mH2O", "米水柱 (4°C)", "metres of water at 4 °C"},
    {172, "cmHg", "厘米汞柱 (0°C)", "centimetres of mercury at 0 °C"},
    {173, "lb/ft²", "磅/平方英尺", "pounds per square foot"},
    {174, "hPa", "百帕", "hectopascal"},
    {175, "psia", "磅/平方英寸（绝压）", "pounds per square inch absolute"},
    {176, "kg/m²", "千克/平方米", "kilograms per square metre"},
    {177, "ftH2O", "英尺水柱 (4°C)", "feet of water at 4 °C"},
    {178, "ftH2O", "英尺水柱 (60°F)", "feet of water at 60 °F"},
    {179, "mHg", "米汞柱 (0°C)", "metres of mercury at 0 °C"},
    // Volumetric flow, volume, pressure
    {235, "gal/d", "美加仑/天", "US gallons per day"},
    {236, "hL", "百升", "hectolitres"},
    {237, "MPa", "兆帕", "megapascal"},
    {238, "inH2O", "英寸水柱 (4°C)", "inches of water at 4 °C"},
    {239, "mmH2O", "毫米水柱 (4°C)", "millimetres of water at 4 °C"},
};

// ---------------------------------------------------------------------------------------------
// Small code tables

struct SmallRow {
    // A code of a small table with its Chinese and English names.
    int code;
    std::string_view zh;
    std::string_view en;
};

// The codes 250-253 every code table reserves alike.
constexpr SmallRow kReservedCodes[] = {
    {250, "未使用", "not used"},
    {251, "无", "none"},
    {252, "未知", "unknown"},
    {253, "特殊", "special"},
};

// Transfer functions 5 and up are from the later revisions of the table. The hyperbolic curves
// carry their shape factor; the tank shapes (100-107) give the volume from the level. The
// English names of 100-107 are the common table's as we know them (not checked against its
// latest revision); the Chinese ones are this tool's.
constexpr SmallRow kTransferFunctions[] = {
    {0, "线性", "linear"},
    {1, "开方", "square root"},
    {2, "开方后三次方", "square root third power"},
    {3, "开方后五次方", "square root fifth power"},
    {4, "特殊曲线", "special curve"},
    {5, "平方", "square"},
    {6, "带小信号切除的开方", "square root with cut-off"},
    {10, "等百分比 1:25", "equal percentage 1:25"},
    {11, "等百分比 1:33", "equal percentage 1:33"},
    {12, "等百分比 1:50", "equal percentage 1:50"},
    {15, "快开 1:25", "quick open 1:25"},
    {16, "快开 1:33", "quick open 1:33"},
    {17, "快开 1:50", "quick open 1:50"},
    {30, "双曲线，形状因子 0.10", "hyperbolic, shape factor 0.10"},
    {31, "双曲线，形状因子 0.20", "hyperbolic, shape factor 0.20"},
    {32, "双曲线，形状因子 0.30", "hyperbolic, shape factor 0.30"},
    {34, "双曲线，形状因子 0.50", "hyperbolic, shape factor 0.50"},
    {37, "双曲线，形状因子 0.70", "hyperbolic, shape factor 0.70"},
    {40, "双曲线，形状因子 1.00", "hyperbolic, shape factor 1.00"},
    {41, "双曲线，形状因子 1.50", "hyperbolic, shape factor 1.50"},
    {42, "双曲线，形状因子 2.00", "hyperbolic, shape factor 2.00"},
    {43, "双曲线，形状因子 3.00", "hyperbolic, shape factor 3.00"},
    {44, "双曲线，形状因子 4.00", "hyperbolic, shape factor 4.00"},
    {45, "双曲线，形状因子 5.00", "hyperbolic, shape factor 5.00"},
    {100, "平底罐", "flat bottom tank"},
    {101, "锥形或棱锥形底罐", "conical or pyramidal bottom tank"},
    {102, "抛物线形底罐", "parabolic bottom tank"},
    {103, "球形底罐", "spherical bottom tank"},
    {104, "斜底罐", "angled bottom tank"},
    {105, "平端卧式圆柱罐", "flat end cylinder tank"},
    {106, "抛物线端卧式圆柱罐", "parabolic end cylinder tank"},
    {107, "球罐", "spherical tank"},
    {230, "开关量", "discrete (switch)"},
    {231, "开方加特殊曲线", "square root plus special curve"},
    {232, "开方后三次方加特殊曲线", "square root third power plus special curve"},
    {233, "开方后五次方加特殊曲线", "square root fifth power plus special curve"},
};

// 240-249 have no row; AlarmSelectionText handles them as manufacturer specific before the lookup.
constexpr SmallRow kAlarmSelections[] = {
    {0, "高报警", "high"},
    {1, "低报警", "low"},
    {239, "保持最后输出值", "hold last output value"},
};

// Any code but 0, 1 and the reserved 250-253 reads as undefined.
constexpr SmallRow kWriteProtect[] = {
    {0, "未写保护", "not write protected"},
    {1, "写保护", "write protected"},
};

// Physical signalling codes, taken from the low 3 bits of the hardware revision byte; 5 and 7 have
// no row and read as undefined.
constexpr SmallRow kSignalling[] = {
    {0, "Bell 202 电流", "Bell 202 current"},
    {1, "Bell 202 电压", "Bell 202 voltage"},
    {2, "RS-485", "RS-485"},
    {3, "RS-232", "RS-232"},
    {4, "WirelessHART 无线", "WirelessHART"},
    {6, "特殊", "special"},
};

// Frame types taken from the low 3 bits of the delimiter; any other value reads as undefined in
// DelimiterText.
constexpr SmallRow kFrameTypes[] = {
    {1, "突发帧", "burst frame (BACK)"},
    {2, "主站到从站", "master to slave (STX)"},
    {6, "从站到主站", "slave to master (ACK)"},
};

// Linear search; returns nullptr when no row has `code`.
const SmallRow *FindSmall(std::span<const SmallRow> rows, int code)
{
    for (const SmallRow &row : rows)
        if (row.code == code)
            return &row;
    return nullptr;
}

// "01 开方 (square root)"; a reserved or missing code says so.
std::string CodeText(std::span<const SmallRow> table, Byte code)
{
    // Tries the given table, then the reserved codes 250-253, then reports an undefined code. So
    // 251 reads as 无 (none) in any table without its own row for 251.
    std::string text = Hex2(code) + " ";
    if (const SmallRow *row = FindSmall(table, code))
        return text + std::string(row->zh) + " (" + std::string(row->en) + ")";
    if (const SmallRow *row = FindSmall(kReservedCodes, code))
        return text + std::string(row->zh) + " (" + std::string(row->en) + ")";
    return text + "未定义的代码 (undefined code)";
}

// Wraps the text in double quotes without escaping anything inside it.
std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Unit codes 170-219 mean one unit for a pressure variable, another for a temperature variable
// and so on (the device variable's classification decides).
bool ExpandedUnit(Byte code) { return code >= 170 && code <= 219; }
// The meaning used for 180-219, which have no row; 170-179 have rows in kUnits and are found
// first.
constexpr Meaning kExpandedUnit{"含义取决于设备变量分类", "depends on the device variable's classification"};

// Shared by the manufacturer-specific alarm selections 240-249.
constexpr Meaning kManufacturerSpecific{"制造商自定义", "manufacturer specific"};

} // namespace

// ---------------------------------------------------------------------------------------------

std::string Both(const Meaning &meaning)
{
    // An unknown meaning gives an empty text, so callers that need a fallback check known() first.
    if (!meaning.known())
        return {};
    return std::string(meaning.zh) + " (" + std::string(meaning.en) + ")";
}

// The command's own row wins over the common one. For example, code 3 of command 34 reads as a
// damping value too large, not the generic wording. A code in neither table gets an empty meaning
// and the severity of its range.
ResponseMeaning ResponseCode(int command, Byte code)
{
    if (const CommandRow *row = FindCommandRow(command))
        if (const CodeRow *own = FindCode(row->codes, code))
            return {{own->zh, own->en}, own->severity};
    if (const CodeRow *common = FindCode(kCommonCodes, code))
        return {{common->zh, common->en}, common->severity};
    return {{}, RangeSeverity(code)};
}

// A first byte with bit 0x80 set is a communication error, not a response code, and is explained
// by CommErrorText instead.
std::string ResponseCodeText(int command, Byte code)
{
    if (code & 0x80)
        return CommErrorText(code);
    const ResponseMeaning r = ResponseCode(command, code);
    std::string text = Hex2(code) + " = " + Decimal(code) + " ";
    if (r.meaning.known())
        text += Both(r.meaning);
    else
        text += "本命令未定义的响应码 (undefined for command " + Decimal(command) + ")";
    // A known success such as "00 = 0 成功 (success)" gets no severity wording. Every other result,
    // including an unknown code 0, has SeverityText appended.
    if (r.severity == Severity::Success && r.meaning.known())
        return text;
    return text + "，" + std::string(SeverityText(r.severity));
}

namespace {
// Like NameBits but English only, joined by ", ".
std::string EnglishBits(Byte value, std::span<const BitRow> bits)
{
    std::string text;
    for (const BitRow &row : bits) {
        if (!(value & row.bit))
            continue;
        if (!text.empty())
            text += ", ";
        text += row.en;
    }
    return text;
}
} // namespace

// The plain English form for summaries: communication error bits from the low 7 bits, otherwise
// the code's English meaning or "unknown".
std::string ResponseCodeShort(int command, Byte firstStatus)
{
    if (firstStatus & 0x80) {
        // Masks off 0x80 so that only the error bits are looked up.
        const std::string bits = EnglishBits(Byte(firstStatus & 0x7F), kCommErrors);
        return "communication error" + (bits.empty() ? std::string() : ": " + bits);
    }
    const ResponseMeaning code = ResponseCode(command, firstStatus);
    return code.meaning.known() ? std::string(code.meaning.en) : std::string("unknown");
}

// "none" for 0; otherwise only the bits named in kDeviceStatus.
std::string DeviceStatusShort(Byte status)
{
    return status == 0 ? std::string("none") : EnglishBits(status, kDeviceStatus);
}

// Gives an empty text when bit 0x80 is clear, so it can be called on any first status byte.
std::string CommErrorText(Byte firstStatus)
{
    if (!(firstStatus & 0x80))
        return {};
    std::string text = Hex2(firstStatus) + " 通信错误 (communication error)：设备收到的请求有误，命令未执行";
    // An error byte of exactly 0x80 names no bits and gets only the general sentence.
    const std::string bits = NameBits(Byte(firstStatus & 0x7F), kCommErrors);
    return text + (bits.empty() ? std::string() : "；" + bits);
}

// Status 0 gets a fixed sentence instead of an empty list of bits.
std::string DeviceStatusText(Byte status)
{
    if (status == 0)
        return "00 设备状态正常，无状态位置位 (no status bits set)";
    return Hex2(status) + " 设备状态 (device status)：" + NameBits(status, kDeviceStatus);
}

// The order of checks matters. kUnits rows come first, so 170-179 give their pressure meaning;
// 180-219 give the classification note; 240-249 are manufacturer specific; 250-253 are reserved.
// Anything else, such as 156 or 220, gives an empty Meaning.
Meaning Unit(Byte code)
{
    for (const UnitRow &row : kUnits)
        if (row.code == code)
            return {row.zh, row.en};
    if (ExpandedUnit(code))
        return kExpandedUnit;
    if (code >= 240 && code <= 249)
        return {"制造商自定义单位", "manufacturer specific"};
    if (const SmallRow *row = FindSmall(kReservedCodes, code))
        return {row->zh, row->en};
    return {};
}

// Empty for any code without a kUnits row, including 180-219 and 240-255.
std::string_view UnitSymbol(Byte code)
{
    for (const UnitRow &row : kUnits)
        if (row.code == code)
            return row.symbol;
    return {};
}

std::string UnitText(Byte code)
{
    std::string text = Hex2(code) + " = " + Decimal(code) + " ";
    const Meaning meaning = Unit(code);
    // Expanded codes always open with the classification note. 170-179 also get their pressure
    // symbol and meaning, since kUnits holds rows for them; 180-219 get only the note.
    if (ExpandedUnit(code)) {
        text += "扩展单位代码 (expanded unit code)，" + Both(kExpandedUnit);
        if (!UnitSymbol(code).empty())
            text += "；压力变量 (for a pressure variable): " + std::string(UnitSymbol(code)) + " " + Both(meaning);
        return text + "，单位代码 (units code)";
    }
    // For example 156-159, 220-234, 254 and 255 read as not in this table.
    if (!meaning.known())
        return text + "未收录的单位代码 (unit code not in this table)";
    const std::string_view symbol = UnitSymbol(code);
    if (!symbol.empty())
        text += std::string(symbol) + " ";
    return text + Both(meaning) + "，单位代码 (units code)";
}

// Any code without a row or a reserved meaning reads as undefined, such as 7 or 50.
std::string TransferFunctionText(Byte code)
{
    return CodeText(kTransferFunctions, code) + "，输出特性 (transfer function)";
}

std::string AlarmSelectionText(Byte code)
{
    // Checked before the table, so 240-249 never read as undefined.
    if (code >= 240 && code <= 249)
        return Hex2(code) + " " + Both(kManufacturerSpecific) + "，告警选择 (alarm selection)";
    return CodeText(kAlarmSelections, code) + "，告警选择 (alarm selection)";
}

// Wording for the write-protect code.
std::string WriteProtectText(Byte code)
{
    return CodeText(kWriteProtect, code) + "，写保护 (write protect)";
}

// Lists named flags from kFlags, or says none are set when no named bit is set.
std::string FlagsText(Byte flags)
{
    const std::string bits = NameBits(flags, kFlags);
    return Hex2(flags) + " 设备标志 (flags)：" + (bits.empty() ? "无标志位 (none set)" : bits);
}

std::string UniversalRevisionText(Byte revision)
{
    std::string text = Hex2(revision) + " 通用命令版本 (universal command revision) " + Decimal(revision);
    // Only revisions 5 to 7 are named as HART versions. 5 adds the 12-byte command 0 reply and 6
    // or 7 the 22-byte one; other values show just the number.
    if (revision >= 5 && revision <= 7)
        text += "：HART " + Decimal(revision) + " 设备";
    if (revision == 5)
        text += "，命令0应答12个数据字节";
    else if (revision >= 6 && revision <= 7)
        text += "，命令0应答22个数据字节";
    return text;
}

std::string HardwareRevisionText(Byte byte)
{
    // The low 3 bits give the signalling code and the high 5 bits the revision. For example 0x29 =
    // 41 gives revision 41 >> 3 = 5 and signalling 41 & 7 = 1, Bell 202 voltage.
    const int signalling = byte & 0x07;
    std::string text = Hex2(byte) + " 硬件版本 (hardware revision) " + Decimal(byte >> 3)
                     + "（高5位），物理信号 (physical signalling) " + Decimal(signalling) + " ";
    if (const SmallRow *row = FindSmall(kSignalling, signalling))
        text += std::string(row->zh) + " (" + std::string(row->en) + ")";
    else
        text += "未定义 (undefined)";
    return text + "（低3位）";
}

// Shows the preamble count a request to this device must carry.
std::string RequestPreamblesText(Byte count)
{
    return Hex2(count) + " = " + Decimal(count)
         + "：主站发给本设备的请求至少要带 " + Decimal(count) + " 个前导符 FF (number of request preambles)";
}

std::string ResponsePreamblesText(Byte count)
{
    std::string text = Hex2(count) + " = " + Decimal(count)
                     + "：设备应答带的前导符 FF 个数 (number of response preambles)，允许 5–20";
    // Counts outside 5 to 20 inclusive get the out-of-range note.
    if (count < 5 || count > 20)
        text += "，超出范围 (out of range)";
    return text;
}

std::string DelimiterText(Byte delimiter)
{
    std::string text = Hex2(delimiter) + " 定界符 (delimiter)：";
    // Bit 7 chooses a 5-byte long address or a 1-byte short one.
    text += delimiter & 0x80 ? "长地址 (long address, 5 字节)" : "短地址 (short address, 1 字节)";
    // Bits 5-6 give the number of expansion bytes and are mentioned only when non-zero.
    const int expansion = (delimiter >> 5) & 0x03;
    if (expansion)
        text += "，" + Decimal(expansion) + " 个扩展字节 (expansion bytes)";
    // Bits 3-4 give the physical layer type and are mentioned only when non-zero.
    const int physical = (delimiter >> 3) & 0x03;
    if (physical)
        text += "，物理层类型 " + Decimal(physical) + " (physical layer type)";
    text += "，";
    // Bits 0-2 select the frame type. For example 0x82 reads as long address, master to slave.
    if (const SmallRow *row = FindSmall(kFrameTypes, delimiter & 0x07))
        text += std::string(row->zh) + " (" + std::string(row->en) + ")";
    else
        text += "未定义的帧类型 (undefined frame type)";
    // 0x86 and 0x06 are slave-to-master frames with no expansion or physical layer bits, the usual
    // reply delimiters.
    if (delimiter == 0x86 || delimiter == 0x06)
        text += "，即正常的应答帧";
    return text;
}

std::string ShortAddressText(Byte address)
{
    // Bit 7 selects the primary master, bit 6 is the burst bit and the low 6 bits are the poll
    // address. So 0x80 is primary, burst 0, poll 0, and 0x05 is secondary, poll 5.
    return Hex2(address) + " 短地址 (polling address)：" + std::string(address & 0x80 ? "主要主站" : "次要主站")
         + " (" + std::string(address & 0x80 ? "primary master" : "secondary master") + ")，突发位 (burst) "
         + Decimal((address >> 6) & 1) + "，轮询地址 (poll address) " + Decimal(address & 0x3F);
}

// Appended to each long address byte's text so that every byte shows the whole layout.
std::string_view LongAddressRule()
{
    return "长帧地址 (long address) = [主站位|突发位|制造商ID低6位] [设备类型] [设备ID 3字节]";
}

// `index` is 0 to 4 within the 5-byte address and is shown counting from 1.
std::string LongAddressText(int index, Byte byte)
{
    std::string text = Hex2(byte) + " 长帧地址第" + Decimal(index + 1) + "字节：";
    switch (index) {
    case 0:
        // The first byte carries the master and burst bits over only the low 6 bits of the
        // manufacturer ID.
        text += std::string(byte & 0x80 ? "主要主站" : "次要主站") + " (" + (byte & 0x80 ? "primary" : "secondary")
              + " master)，突发位 (burst) " + Decimal((byte >> 6) & 1) + "，制造商ID低6位 (manufacturer ID & 3F) "
              + Hex2(byte & 0x3F);
        break;
    case 1: text += "设备类型 (device type)"; break;
    // Indexes 2 to 4 are the device ID bytes, shown as 第1 to 第3.
    default: text += "设备ID第" + Decimal(index - 1) + "字节 (device ID)"; break;
    }
    return text + "。" + std::string(LongAddressRule());
}

// The English name, or "unknown command" for an unlisted number.
std::string_view CommandName(int number)
{
    const CommandRow *row = FindCommandRow(number);
    return row ? row->en : std::string_view("unknown command");
}

// An empty Meaning for an unlisted number.
Meaning CommandMeaning(int number)
{
    const CommandRow *row = FindCommandRow(number);
    return row ? Meaning{row->zh, row->en} : Meaning{};
}

// Returns a value-initialized ReplyCounts for an unlisted number; ByteCountText treats a first
// count of 0 as having no expectation.
ReplyCounts ExpectedReplyCounts(int number)
{
    const CommandRow *row = FindCommandRow(number);
    return row ? row->counts : ReplyCounts{};
}

std::string ByteCountText(int command, Byte count)
{
    std::string text = Hex2(count) + " = " + Decimal(count) + " 字节随后 (byte count)，含响应码和设备状态两字节";
    const ReplyCounts expected = ExpectedReplyCounts(command);
    // Without an expectation only the byte count itself is explained.
    if (expected.first == 0)
        return text;
    std::string list;
    // Lists every allowed count. For command 0, {14, 24, 10} gives "14、24".
    for (int n = expected.first; n <= expected.last; n += expected.step)
        list += (list.empty() ? "" : "、") + Decimal(n);
    text += "；命令 " + Decimal(command) + " 的应答为 " + list + " 字节";
    // Commands with several counts, other than 3, get a note that HART 5 uses the first. So
    // command 0 says HART 5 uses 14.
    if (expected.last != expected.first && command != 3)
        text += "（HART 5 为 " + Decimal(expected.first) + "）";
    // The checks run in order: a matching count, a count of 2 (status bytes only), a count below
    // the first expected, then any other mismatch. So command 0 with 20 bytes reads as not as
    // expected.
    if (expected.contains(count))
        text += "：一致 (as expected)";
    else if (count == 2)
        text += "：只有两个状态字节，没有数据（错误应答）(status only)";
    else if (count < expected.first)
        text += "：少于预期 (fewer than expected)";
    else
        text += "：与预期不符 (not as expected)";
    return text;
}

std::string FloatText(std::span<const Byte, 4> bytes)
{
    const float value = BytesToFloat(bytes);
    const std::string pattern = HexBytes(bytes);
    // Any NaN pattern is reported as an invalid or unavailable value, with its bytes shown.
    if (std::isnan(value)) {
        std::string text = "NAN 非数 (not a number, " + pattern + ")：设备用它表示数值无效或不可用";
        // The extra note is added only when HexBytes gives exactly this pattern text.
        if (HexBytes(bytes) == "7F A0 00 00")
            text += "（7F A0 00 00 是HART设备常用的 NaN）";
        return text;
    }
    // A positive or negative infinity is reported with its sign and bytes.
    if (std::isinf(value))
        return std::string(value > 0 ? "+INF 正无穷" : "-INF 负无穷") + " (infinity, " + pattern
             + ")：超出单精度范围或设备报告的溢出值";
    char digits[40];
    // Nine significant digits are enough to tell any two floats apart, so the printed value reads
    // back as the same float.
    std::snprintf(digits, sizeof digits, "%.9g", double(value));
    return std::string(digits) + "：单精度完整值 (full single precision, " + pattern + ")";
}

std::string PackedText(std::string_view text)
{
    // Finds where the trailing spaces begin; spaces inside the text are kept as they are.
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ')
        --end;
    std::string shown(text.substr(0, end));
    // Each trailing space is shown as ␣ so that the padding stays visible inside the quotes.
    for (std::size_t i = end; i < text.size(); ++i)
        shown += "␣";
    std::string out = Quoted(shown) + "，" + Decimal(std::int64_t(text.size())) + " 个字符 (packed ASCII)";
    // For example "AB  " shows as "AB␣␣", 4 characters, 2 of them padding.
    if (end < text.size())
        out += "，末尾 " + Decimal(std::int64_t(text.size() - end)) + " 个空格为填充 (space padding, ␣)";
    // An all-space text replaces the whole result with the quoted ␣ run and an all-spaces note,
    // dropping the counts. An empty text keeps the count form with 0 characters.
    if (end == 0 && !text.empty())
        out = Quoted(shown) + "，全是空格 (all spaces)";
    // Appended in every case, including the all-spaces one.
    if (text.find('@') != std::string_view::npos)
        out += "；@ 是6位码00，多为未写入的字段 (code 0)";
    return out;
}

// ---------------------------------------------------------------------------------------------
// Code tables of the command catalogue

namespace {

// Bits 0x40 and 0x80 have no row; BitsText and BitsShort report them as other bits.
constexpr BitRow kExtendedDeviceStatus[] = {
    {0x01, "需要维护", "maintenance required"},
    {0x02, "设备变量报警", "device variable alert"},
    {0x04, "严重电源故障", "critical power failure"},
    {0x08, "故障", "failure"},
    {0x10, "超出规格", "outside its limits"},
    {0x20, "功能检查", "function check"},
};

// All eight bits are named, so no bit of this byte is reported as other.
constexpr BitRow kStandardizedStatus0[] = {
    {0x01, "仿真激活", "simulation active"},
    {0x02, "非易失存储器故障", "non-volatile memory defect"},
    {0x04, "易失存储器故障", "volatile memory defect"},
    {0x08, "看门狗复位已执行", "watchdog reset executed"},
    {0x10, "电压条件超出范围", "voltage conditions out of range"},
    {0x20, "环境条件超出范围", "environmental conditions out of range"},
    {0x40, "电子部件故障", "electronic defect"},
    {0x80, "设备组态已锁定", "device configuration locked"},
};

// Command 76's lock status bits as the public command summaries give them; the meaning of bits
// 0x08 and up is unsure, so only the first three are named.
constexpr BitRow kLockStatus[] = {
    {0x01, "设备已锁定", "device locked"},
    {0x02, "永久锁定", "lock is permanent"},
    {0x04, "由主要主站锁定", "locked by primary master"},
};

// The fixed codes 244-249. Callers treat 0-243 as device-specific variables before looking here.
constexpr SmallRow kDeviceVariableCodes[] = {
    {244, "量程百分比", "percent range"},
    {245, "环路电流", "loop current"},
    {246, "主变量", "primary variable"},
    {247, "第二变量", "secondary variable"},
    {248, "第三变量", "tertiary variable"},
    {249, "第四变量", "quaternary variable"},
};

// Device variable classifications of the common tables. Only the classes below are listed; the
// numbering is from the public tables as remembered and unsure past 0 and 64-93.
constexpr SmallRow kClassifications[] = {
    {0, "未分类", "not classified"},
    {64, "温度", "temperature"},
    {65, "压力", "pressure"},
    {66, "体积流量", "volumetric flow"},
    {67, "速度", "velocity"},
    {68, "体积", "volume"},
    {69, "长度", "length"},
    {70, "时间", "time"},
    {71, "质量", "mass"},
    {72, "质量流量", "mass flow"},
    {73, "单位体积质量", "mass per volume"},
    {74, "粘度", "viscosity"},
    {75, "角速度", "angular velocity"},
    {76, "面积", "area"},
    {77, "能量", "energy"},
    {78, "力", "force"},
    {79, "功率", "power"},
    {80, "频率", "frequency"},
    {81, "分析", "analytical"},
    {82, "电容", "capacitance"},
    {83, "电动势", "emf"},
    {84, "电流", "current"},
    {85, "电阻", "resistance"},
    {86, "角度", "angle"},
    {87, "电导", "conductance"},
    {88, "单位体积体积", "volume per volume"},
    {89, "单位质量体积", "volume per mass"},
    {90, "浓度", "concentration"},
};

// The two loop current modes; other codes read as undefined or reserved.
constexpr SmallRow kLoopCurrentModes[] = {
    {0, "环路电流禁用（固定）", "disabled"},
    {1, "环路电流启用", "enabled"},
};

// Burst mode control codes: 0 and 1 are certain; 2-4 (the wireless data link choices) are
// from memory of the public command summaries and unsure.
constexpr SmallRow kBurstModeControl[] = {
    {0, "关闭", "off"},
    {1, "在令牌传递链路上启用", "enabled on token-passing link"},
    {2, "在TDMA链路上启用", "enabled on TDMA link"},
    {3, "在TDMA和令牌传递链路上启用", "enabled on TDMA and token-passing links"},
};

// Burst trigger modes 0 to 4.
constexpr SmallRow kBurstTriggers[] = {
    {0, "连续", "continuous"},
    {1, "窗口", "window"},
    {2, "上升", "rising"},
    {3, "下降", "falling"},
    {4, "变化时", "on change"},
};

// Command 71's lock codes; 3 ("lock all") is unsure.
constexpr SmallRow kLockCodes[] = {
    {0, "解锁", "unlock"},
    {1, "临时锁定（至复位或断电）", "lock temporary"},
    {2, "永久锁定", "lock permanent"},
    {3, "全部锁定", "lock all"},
};

// Device profiles (command 0 byte 21): 1-4 and the wireless codes from 129 are from the public
// tables as remembered; unsure beyond 1.
constexpr SmallRow kDeviceProfiles[] = {
    {1, "过程自动化设备", "process automation device"},
    {2, "离散设备", "discrete device"},
    {3, "混合设备", "hybrid device"},
    {4, "I/O系统", "I/O system"},
    {129, "无线过程自动化设备", "wireless process automation device"},
    {130, "无线离散设备", "wireless discrete device"},
    {131, "无线混合设备", "wireless hybrid device"},
    {132, "无线网关", "wireless gateway"},
    {140, "无线适配器", "wireless adapter"},
};

// English only, from the table or the reserved codes; an unknown code gives an empty text, with no
// undefined wording.
std::string SmallShort(std::span<const SmallRow> table, std::uint32_t code)
{
    if (const SmallRow *row = FindSmall(table, int(code)))
        return std::string(row->en);
    if (const SmallRow *row = FindSmall(kReservedCodes, int(code)))
        return std::string(row->en);
    return {};
}

std::string BitsShort(std::span<const BitRow> bits, std::uint32_t value)
{
    // 0 gives "none" even before the table is looked at.
    if (value == 0)
        return "none";
    // Only the low byte is named; the mask below also covers higher bits of `value`.
    std::string text = EnglishBits(Byte(value), bits);
    // Bits the table does not name are listed as such.
    Byte named = 0;
    // The union of named bits; for kLockStatus it is 0x07.
    for (const BitRow &row : bits)
        named = Byte(named | row.bit);
    // Reports unnamed set bits as a hex value. For example, 0x09 in the lock status gives "device
    // locked" followed by other bits 0x08.
    if (const unsigned other = value & ~unsigned(named))
        text += (text.empty() ? "" : ", ") + std::string("other bits ") + Hex2(Byte(other));
    return text;
}

std::string VariableStatusShort(std::uint32_t status)
{
    // Bits 7-6 index kData and bits 5-4 index kLimit; bit 3 adds the more-status note.
    static constexpr std::string_view kData[] = {"bad", "poor accuracy", "manual/fixed", "good"};
    static constexpr std::string_view kLimit[] = {"not limited", "low limited", "high limited", "constant"};
    // For example 0xC0 gives "good, not limited", and 0x18 gives "bad, low limited" with the
    // more-status note.
    std::string text = std::string(kData[(status >> 6) & 3]) + ", " + std::string(kLimit[(status >> 4) & 3]);
    if (status & 0x08)
        text += ", more device variable status available";
    return text;
}

// Pairs a CodeTable with the name description files use in their "table" key.
struct TableName {
    CodeTable table;
    std::string_view name;
};

// CodeTableNamed and CodeTableName search this list. CodeTable::None has no row, so a file cannot
// name it.
constexpr TableName kTableNames[] = {
    {CodeTable::Unit, "unit"},
    {CodeTable::TransferFunction, "transfer_function"},
    {CodeTable::AlarmSelection, "alarm_selection"},
    {CodeTable::WriteProtect, "write_protect"},
    {CodeTable::Flags, "flags"},
    {CodeTable::DeviceStatus, "device_status"},
    {CodeTable::ExtendedDeviceStatus, "extended_device_status"},
    {CodeTable::StandardizedStatus0, "standardized_status_0"},
    {CodeTable::DeviceVariableCode, "device_variable"},
    {CodeTable::Classification, "classification"},
    {CodeTable::DeviceVariableStatus, "device_variable_status"},
    {CodeTable::LoopCurrentMode, "loop_current_mode"},
    {CodeTable::BurstModeControl, "burst_mode"},
    {CodeTable::BurstTrigger, "burst_trigger"},
    {CodeTable::LockCode, "lock_code"},
    {CodeTable::LockStatus, "lock_status"},
    {CodeTable::DeviceProfile, "device_profile"},
    {CodeTable::UniversalRevision, "universal_revision"},
    {CodeTable::HardwareRevision, "hardware_revision"},
};

} // namespace

// Six tables hold bit sets. ReadFields requires bits fields to use exactly these and enum fields
// any other.
bool IsBitTable(CodeTable table)
{
    switch (table) {
    case CodeTable::Flags:
    case CodeTable::DeviceStatus:
    case CodeTable::ExtendedDeviceStatus:
    case CodeTable::StandardizedStatus0:
    case CodeTable::DeviceVariableStatus:
    case CodeTable::LockStatus: return true;
    default: return false;
    }
}

// The short English form of one code, used where a single word or phrase fits.
std::string CodeShort(CodeTable table, std::uint32_t code)
{
    switch (table) {
    case CodeTable::None: return {};
    case CodeTable::Unit: {
        // Codes above one byte have no unit. Otherwise the symbol is used, or the English meaning
        // when there is no symbol: 200 gives the classification note, 245 "manufacturer specific",
        // 220 an empty text.
        if (code > 0xFF)
            return {};
        const std::string_view symbol = UnitSymbol(Byte(code));
        return symbol.empty() ? std::string(Unit(Byte(code)).en) : std::string(symbol);
    }
    case CodeTable::TransferFunction: return SmallShort(kTransferFunctions, code);
    case CodeTable::AlarmSelection: return SmallShort(kAlarmSelections, code);
    case CodeTable::WriteProtect: return SmallShort(kWriteProtect, code);
    case CodeTable::Flags: return BitsShort(kFlags, code);
    case CodeTable::DeviceStatus: return BitsShort(kDeviceStatus, code);
    case CodeTable::ExtendedDeviceStatus: return BitsShort(kExtendedDeviceStatus, code);
    case CodeTable::StandardizedStatus0: return BitsShort(kStandardizedStatus0, code);
    // 0-243 are device-specific variables; only 244-249 have names, and 250-255 fall to the
    // reserved codes or nothing.
    case CodeTable::DeviceVariableCode:
        if (code <= 243)
            return "device-specific variable " + Decimal(code);
        return SmallShort(kDeviceVariableCodes, code);
    case CodeTable::Classification: return SmallShort(kClassifications, code);
    case CodeTable::DeviceVariableStatus: return VariableStatusShort(code);
    case CodeTable::LoopCurrentMode: return SmallShort(kLoopCurrentModes, code);
    case CodeTable::BurstModeControl: return SmallShort(kBurstModeControl, code);
    case CodeTable::BurstTrigger: return SmallShort(kBurstTriggers, code);
    case CodeTable::LockCode: return SmallShort(kLockCodes, code);
    case CodeTable::LockStatus: return BitsShort(kLockStatus, code);
    case CodeTable::DeviceProfile: return SmallShort(kDeviceProfiles, code);
    // Only 5 to 7 give "HART n"; other revisions give an empty text.
    case CodeTable::UniversalRevision: return code >= 5 && code <= 7 ? "HART " + Decimal(code) : std::string();
    case CodeTable::HardwareRevision: {
        // The low 3 bits pick the signalling row; a code without a row is shown by its number.
        const SmallRow *row = FindSmall(kSignalling, int(code & 0x07));
        return "hardware revision " + Decimal((code & 0xFF) >> 3) + ", "
             + (row ? std::string(row->en) : "signalling " + Decimal(code & 0x07));
    }
    }
    return {};
}

// Returns an empty view for a table without a name, such as None.
std::string_view CodeTableName(CodeTable table)
{
    for (const TableName &row : kTableNames)
        if (row.table == table)
            return row.name;
    return {};
}

// Requires an exact, case-sensitive match; nullopt tells ReadFields the name is unknown.
std::optional<CodeTable> CodeTableNamed(std::string_view name)
{
    for (const TableName &row : kTableNames)
        if (row.name == name)
            return row.table;
    return std::nullopt;
}


namespace {

// The bilingual counterpart of BitsShort.
std::string BitsText(std::span<const BitRow> bits, std::uint32_t value)
{
    // A value of 0 gets its own sentence instead of a bare hex value.
    if (value == 0)
        return "00 无位置位 (no bit set)";
    // Only the low byte is named, as in NameBits.
    std::string text = Hex2(Byte(value)) + " " + NameBits(Byte(value), bits);
    Byte named = 0;
    for (const BitRow &row : bits)
        named = Byte(named | row.bit);
    // The "；" separator is added only when named bits follow the hex prefix, so a value with only
    // unnamed bits reads as the hex value followed by the other bits.
    if (const unsigned other = value & ~unsigned(named))
        text += std::string(text.size() > 3 ? "；" : "") + "其它位 " + Hex2(Byte(other)) + " (other bits)";
    return text;
}

// Bilingual form of VariableStatusShort, with the same bit layout: 7-6 data quality, 5-4 limit, 3
// more status.
std::string VariableStatusText(std::uint32_t status)
{
    static constexpr std::string_view kData[] = {"坏 (bad)", "精度差 (poor accuracy)", "手动/固定 (manual/fixed)",
                                                 "好 (good)"};
    static constexpr std::string_view kLimit[] = {"未限制 (not limited)", "下限受限 (low limited)",
                                                  "上限受限 (high limited)", "常量 (constant)"};
    std::string text = Hex2(Byte(status)) + " 过程数据状态 " + std::string(kData[(status >> 6) & 3]) + "，极限状态 "
                     + std::string(kLimit[(status >> 4) & 3]);
    if (status & 0x08)
        text += "，有更多设备变量状态 (more device variable status available)";
    return text;
}

// Offers each row as its decimal code followed by both names.
void AddSmall(std::vector<CodeChoice> &out, std::span<const SmallRow> rows)
{
    for (const SmallRow &row : rows)
        out.push_back({std::uint32_t(row.code), Decimal(row.code) + " " + std::string(row.zh) + " (" + std::string(row.en) + ")"});
}

} // namespace

// The long bilingual explanation of one code under one table.
std::string CodeTableText(CodeTable table, std::uint32_t code)
{
    // Byte-based tables see only the low byte. The bit tables and variable status receive the full
    // code, and BitsText reports any higher bits as other bits.
    const Byte byte = Byte(code);
    switch (table) {
    case CodeTable::None: return {};
    case CodeTable::Unit: return UnitText(byte);
    case CodeTable::TransferFunction: return TransferFunctionText(byte);
    case CodeTable::AlarmSelection: return AlarmSelectionText(byte);
    case CodeTable::WriteProtect: return WriteProtectText(byte);
    case CodeTable::Flags: return FlagsText(byte);
    case CodeTable::DeviceStatus: return DeviceStatusText(byte);
    case CodeTable::ExtendedDeviceStatus: return BitsText(kExtendedDeviceStatus, code) + "，扩展设备状态 (extended device status)";
    case CodeTable::StandardizedStatus0: return BitsText(kStandardizedStatus0, code) + "，标准状态0 (standardized status 0)";
    case CodeTable::LockStatus: return BitsText(kLockStatus, code) + "，锁定状态 (lock status)";
    case CodeTable::DeviceVariableStatus: return VariableStatusText(code);
    // Same split as CodeShort: 0-243 are device-specific, and only 244-249 are looked up.
    case CodeTable::DeviceVariableCode:
        if (code <= 243)
            return Hex2(byte) + " 设备专用变量 " + Decimal(code) + " (device-specific variable)";
        return CodeText(kDeviceVariableCodes, byte) + "，设备变量代码 (device variable code)";
    case CodeTable::Classification: return CodeText(kClassifications, byte) + "，设备变量分类 (classification)";
    case CodeTable::LoopCurrentMode: return CodeText(kLoopCurrentModes, byte) + "，环路电流模式 (loop current mode)";
    case CodeTable::BurstModeControl: return CodeText(kBurstModeControl, byte) + "，突发模式 (burst mode)";
    case CodeTable::BurstTrigger: return CodeText(kBurstTriggers, byte) + "，触发模式 (burst trigger)";
    case CodeTable::LockCode: return CodeText(kLockCodes, byte) + "，锁定代码 (lock code)";
    case CodeTable::DeviceProfile: return CodeText(kDeviceProfiles, byte) + "，设备行规 (device profile)";
    case CodeTable::UniversalRevision: return UniversalRevisionText(byte);
    case CodeTable::HardwareRevision: return HardwareRevisionText(byte);
    }
    return {};
}

// The codes a user can pick for a field of this table, each with a label.
std::vector<CodeChoice> CodeChoices(CodeTable table)
{
    std::vector<CodeChoice> out;
    switch (table) {
    // Unit labels hold the symbol and the Chinese name only, without the English one.
    case CodeTable::Unit:
        for (const UnitRow &row : kUnits)
            out.push_back({std::uint32_t(row.code), Decimal(row.code) + " " + std::string(row.symbol) + " " + std::string(row.zh)});
        break;
    case CodeTable::TransferFunction: AddSmall(out, kTransferFunctions); break;
    case CodeTable::AlarmSelection: AddSmall(out, kAlarmSelections); break;
    case CodeTable::WriteProtect: AddSmall(out, kWriteProtect); break;
    case CodeTable::DeviceVariableCode:
        // Only 0 to 7 are offered of the device-specific range, followed by 244-249.
        for (std::uint32_t code = 0; code <= 7; ++code)
            out.push_back({code, Decimal(code) + " 设备专用变量 (device-specific variable)"});
        AddSmall(out, kDeviceVariableCodes);
        break;
    case CodeTable::Classification: AddSmall(out, kClassifications); break;
    case CodeTable::LoopCurrentMode: AddSmall(out, kLoopCurrentModes); break;
    case CodeTable::BurstModeControl: AddSmall(out, kBurstModeControl); break;
    case CodeTable::BurstTrigger: AddSmall(out, kBurstTriggers); break;
    case CodeTable::LockCode: AddSmall(out, kLockCodes); break;
    case CodeTable::DeviceProfile: AddSmall(out, kDeviceProfiles); break;
    // Only revisions 5 to 7 are offered.
    case CodeTable::UniversalRevision:
        for (std::uint32_t code = 5; code <= 7; ++code)
            out.push_back({code, Decimal(code) + " HART " + Decimal(code)});
        break;
    // Bit tables, variable status, hardware revision and None give an empty list.
    default: break;
    }
    // Orders the choices by code; the sort is stable, so choices with equal codes keep the order
    // they were added in.
    std::stable_sort(out.begin(), out.end(), [](const CodeChoice &a, const CodeChoice &b) { return a.code < b.code; });
    return out;
}

} // namespace hart
