// The built-in command descriptions: HART 7's universal commands (0-3, 6-9, 11-22, 38, 48)
// and the common-practice commands (33-37, 40-47, 49-51, 53, 54, 59, 71, 72, 76, 79, 89, 90,
// 95, 103-109), with the layouts of HART 5 and 6 where they differ (Field::in).
//
// Layouts are those of the public command summaries. Where a byte's meaning is not certain from
// public sources, the table says so in a comment and in the command's note.
#include "hart/catalogue/catalogue.h"

#include <algorithm>

namespace hart::catalogue {

namespace {

using CT = CodeTable;

// ---------------------------------------------------------------------------------------------
// Shared field runs

// The identity of commands 0, 11 and 21. HART 5: bytes 0-11; HART 6 adds 12-16; HART 7 adds
// 17-21 and reads bytes 1-2 as the expanded device type.
constexpr Field kIdentity[] = {
    U8("expansion_code", "固定值254"),
    U8("manufacturer_id", "制造商识别码").in(5, 6),
    U8("device_type", "设备类型").in(5, 6),
    U16("expanded_device_type", "扩展设备类型").in(7),
    U8("request_preambles", "请求前导符个数"),
    Code("universal_revision", "通用命令版本", CT::UniversalRevision),
    U8("device_revision", "设备版本"),
    U8("software_revision", "软件版本"),
    Code("hardware_revision", "硬件版本/物理信号", CT::HardwareRevision),
    BitField("flags", "设备标志", CT::Flags),
    U24("device_id", "设备ID"),
    U8("response_preambles", "应答前导符个数").in(6),
    U8("max_device_variables", "最大设备变量数").in(6),
    U16("config_change_counter", "组态更改计数").dyn().in(6),
    BitField("extended_status", "扩展设备状态", CT::ExtendedDeviceStatus).dyn().in(6),
    U16("manufacturer_id", "制造商识别码").in(7),
    U16("private_label_distributor", "私有标签分销商").in(7),
    Code("device_profile", "设备行规", CT::DeviceProfile).in(7),
};

constexpr Field kPvUnitAndValue[] = {
    Code("pv_unit", "PV单位代码", CT::Unit),
    Float("pv", "PV值", "pv_unit").dyn(),
};

constexpr Field kLoopCurrentAndPercent[] = {
    Float("loop_current", "环路电流", {}, "mA").dyn(),
    Float("percent_of_range", "量程百分比", {}, "%").dyn(),
};

constexpr Field kDynamicVariables[] = {
    Float("loop_current", "环路电流", {}, "mA").dyn(),
    Code("pv_unit", "PV单位代码", CT::Unit),
    Float("pv", "PV值", "pv_unit").dyn(),
    Code("sv_unit", "SV单位代码", CT::Unit).opt(),
    Float("sv", "SV值", "sv_unit").dyn().opt(),
    Code("tv_unit", "TV单位代码", CT::Unit).opt(),
    Float("tv", "TV值", "tv_unit").dyn().opt(),
    Code("qv_unit", "QV单位代码", CT::Unit).opt(),
    Float("qv", "QV值", "qv_unit").dyn().opt(),
};

// Command 6: HART 6 and 7 add the loop current mode (optional in the request: a device takes
// the HART 5 request of one byte).
constexpr Field kPollAddress[] = {
    U8("poll_address", "轮询地址").range(0, 63),
    Code("loop_current_mode", "环路电流模式", CT::LoopCurrentMode).in(6).opt(),
};
constexpr Field kLoopConfiguration[] = {
    U8("poll_address", "轮询地址"),
    Code("loop_current_mode", "环路电流模式", CT::LoopCurrentMode),
};

constexpr Field kClassifications[] = {
    Code("pv_classification", "PV分类", CT::Classification),
    Code("sv_classification", "SV分类", CT::Classification),
    Code("tv_classification", "TV分类", CT::Classification),
    Code("qv_classification", "QV分类", CT::Classification),
};

// Command 9: up to eight device variable codes; no field given asks for PV, SV, TV and QV.
constexpr Field kCommand9Request[] = {
    Code("slot0", "槽0设备变量代码", CT::DeviceVariableCode).opt().byDefault("246"),
    Code("slot1", "槽1设备变量代码", CT::DeviceVariableCode).opt().byDefault("247"),
    Code("slot2", "槽2设备变量代码", CT::DeviceVariableCode).opt().byDefault("248"),
    Code("slot3", "槽3设备变量代码", CT::DeviceVariableCode).opt().byDefault("249"),
    Code("slot4", "槽4设备变量代码", CT::DeviceVariableCode).opt(),
    Code("slot5", "槽5设备变量代码", CT::DeviceVariableCode).opt(),
    Code("slot6", "槽6设备变量代码", CT::DeviceVariableCode).opt(),
    Code("slot7", "槽7设备变量代码", CT::DeviceVariableCode).opt(),
};

#define HART_SLOT9(n)                                                                              \
    Code("slot" #n "_code", "槽" #n "设备变量代码", CT::DeviceVariableCode).opt(),                \
        Code("slot" #n "_class", "槽" #n "设备变量分类", CT::Classification).opt(),               \
        Code("slot" #n "_unit", "槽" #n "单位代码", CT::Unit).opt(),                              \
        Float("slot" #n "_value", "槽" #n "数值", "slot" #n "_unit").dyn().opt(),                 \
        BitField("slot" #n "_status", "槽" #n "设备变量状态", CT::DeviceVariableStatus).dyn().opt()

// The reply: extended status, one group of 8 bytes per slot asked for, and (HART 7) the time
// stamp of the values after the last group.
constexpr Field kCommand9Reply[] = {
    BitField("extended_status", "扩展设备状态", CT::ExtendedDeviceStatus).dyn(),
    HART_SLOT9(0), HART_SLOT9(1), HART_SLOT9(2), HART_SLOT9(3),
    HART_SLOT9(4), HART_SLOT9(5), HART_SLOT9(6), HART_SLOT9(7),
    Time("time_stamp", "时间戳").dyn().in(7).last(),
};
#undef HART_SLOT9

constexpr Field kTag[] = {Packed("tag", "位号", 8)};
constexpr Field kMessage[] = {Packed("message", "消息", 32)};
constexpr Field kTagDescriptorDate[] = {
    Packed("tag", "位号", 8),
    Packed("descriptor", "描述符", 16),
    Date("date", "日期"),
};

constexpr Field kTransducerInformation[] = {
    U24("transducer_serial", "传感器序列号"),
    Code("limits_unit", "极限和最小量程单位", CT::Unit),
    Float("upper_limit", "传感器上限", "limits_unit"),
    Float("lower_limit", "传感器下限", "limits_unit"),
    Float("minimum_span", "最小量程", "limits_unit"),
};

constexpr Field kOutputInformation[] = {
    Code("alarm_selection", "报警选择", CT::AlarmSelection),
    Code("transfer_function", "输出特性", CT::TransferFunction),
    Code("range_unit", "量程单位", CT::Unit),
    Float("upper_range", "量程上限", "range_unit"),
    Float("lower_range", "量程下限", "range_unit"),
    Float("damping", "阻尼", {}, "s"),
    Code("write_protect", "写保护", CT::WriteProtect),
    U8("private_label_distributor", "私有标签分销商"),
    // Which bits of the analog channel flags mean what is not certain from public sources.
    BitField("analog_channel_flags", "模拟通道标志").in(6),
};

constexpr Field kFinalAssembly[] = {U24("final_assembly", "最终装配号")};
constexpr Field kLongTag[] = {Latin1("long_tag", "长位号", 32)};

// Command 31 carries a command number above 255 in the first two data bytes of the request and
// of the reply; the described command's own fields follow (see Carry()).
constexpr Field kExtendedCommand[] = {U16("extended_command", "扩展命令号").range(256, 65535)};

// Command 38: HART 7 carries the configuration change counter of the device's last command 0
// reply; the device resets the "configuration changed" flag only when it matches (response code
// 9 otherwise) and echoes it. The counter itself is never reset: it counts every change.
constexpr Field kChangeCounter[] = {U16("config_change_counter", "组态更改计数").in(7)};

// Command 48. HART 6/7 define bytes 6-13; HART 5 leaves all 25 bytes device-specific.
constexpr Field kAdditionalStatus[] = {
    Raw("device_specific_status", "设备特定状态 (0-5)", 6).dyn(),
    Raw("device_specific_status_6_24", "设备特定状态 (6-24)", 19).dyn().in(5, 5),
    BitField("extended_status", "扩展设备状态", CT::ExtendedDeviceStatus).dyn().in(6),
    U8("operating_mode", "设备运行模式").dyn().in(6),
    BitField("standardized_status_0", "标准状态0", CT::StandardizedStatus0).dyn().in(6),
    // Standardized status 1-3 and the analog channel bytes are bit fields whose bit names are
    // not certain from public sources: shown as numbers.
    BitField("standardized_status_1", "标准状态1").dyn().in(6),
    BitField("analog_channel_saturated", "模拟通道饱和").dyn().in(6),
    BitField("standardized_status_2", "标准状态2").dyn().in(6),
    BitField("standardized_status_3", "标准状态3").dyn().in(6),
    BitField("analog_channel_fixed", "模拟通道固定").dyn().in(6),
    // Bytes 14-24 are the device's own and optional: a reply may end after byte 13.
    Raw("device_specific_status_14_24", "设备特定状态 (14-24)", 11).dyn().in(6).opt(),
};

// ---------------------------------------------------------------------------------------------
// Common-practice commands

// Command 33: up to four device variable codes; no field given asks for 0-3.
constexpr Field kCommand33Request[] = {
    Code("slot0", "槽0设备变量代码", CT::DeviceVariableCode).opt().byDefault("0"),
    Code("slot1", "槽1设备变量代码", CT::DeviceVariableCode).opt().byDefault("1"),
    Code("slot2", "槽2设备变量代码", CT::DeviceVariableCode).opt().byDefault("2"),
    Code("slot3", "槽3设备变量代码", CT::DeviceVariableCode).opt().byDefault("3"),
};
#define HART_SLOT33(n)                                                                             \
    Code("slot" #n "_code", "槽" #n "设备变量代码", CT::DeviceVariableCode).opt(),                \
        Code("slot" #n "_unit", "槽" #n "单位代码", CT::Unit).opt(),                              \
        Float("slot" #n "_value", "槽" #n "数值", "slot" #n "_unit").dyn().opt()
constexpr Field kCommand33Reply[] = {HART_SLOT33(0), HART_SLOT33(1), HART_SLOT33(2), HART_SLOT33(3)};
#undef HART_SLOT33

constexpr Field kDamping[] = {Float("damping", "阻尼值", {}, "s")};
constexpr Field kRangeValues[] = {
    Code("range_unit", "量程单位", CT::Unit),
    Float("upper_range", "量程上限", "range_unit"),
    Float("lower_range", "量程下限", "range_unit"),
};
constexpr Field kFixedCurrent[] = {Float("loop_current", "固定电流值", {}, "mA")};
constexpr Field kPvUnit[] = {Code("pv_unit", "PV单位代码", CT::Unit)};
constexpr Field kMeasuredCurrent[] = {Float("measured_current", "实测环路电流", {}, "mA")};
constexpr Field kTransferFunction[] = {Code("transfer_function", "输出特性", CT::TransferFunction)};
constexpr Field kTransducerSerial[] = {U24("transducer_serial", "传感器序列号")};

constexpr Field kVariableAssignments[] = {
    Code("pv_variable", "PV对应设备变量", CT::DeviceVariableCode),
    Code("sv_variable", "SV对应设备变量", CT::DeviceVariableCode).opt(),
    Code("tv_variable", "TV对应设备变量", CT::DeviceVariableCode).opt(),
    Code("qv_variable", "QV对应设备变量", CT::DeviceVariableCode).opt(),
};

constexpr Field kVariableUnit[] = {
    Code("variable", "设备变量代码", CT::DeviceVariableCode),
    Code("unit", "单位代码", CT::Unit),
};

constexpr Field kVariableCode[] = {Code("variable", "设备变量代码", CT::DeviceVariableCode)};
// Command 54: HART 7 appends the acquisition period and the properties; the family codes are
// not in this catalogue's tables and show as numbers.
constexpr Field kVariableInformation[] = {
    Code("variable", "设备变量代码", CT::DeviceVariableCode),
    U24("transducer_serial", "传感器序列号"),
    Code("limits_unit", "极限和最小量程单位", CT::Unit),
    Float("upper_limit", "传感器上限", "limits_unit"),
    Float("lower_limit", "传感器下限", "limits_unit"),
    Float("damping", "阻尼值", {}, "s"),
    Float("minimum_span", "最小量程", "limits_unit"),
    Code("classification", "设备变量分类", CT::Classification).in(6),
    U8("family", "设备变量族").in(6),
    Time("acquisition_period", "采集周期").in(7),
    BitField("properties", "设备变量属性").in(7),
};

constexpr Field kResponsePreambles[] = {U8("response_preambles", "应答前导符个数").range(5, 20)};
constexpr Field kLockCode[] = {Code("lock_code", "锁定代码", CT::LockCode)};
constexpr Field kLockStatus[] = {BitField("lock_status", "锁定状态", CT::LockStatus).dyn()};

// Command 79: write (simulate) a device variable; command code 0 normal, 1 fixed value.
constexpr Field kWriteVariable[] = {
    Code("variable", "设备变量代码", CT::DeviceVariableCode),
    U8("command_code", "命令代码（0正常，1固定）").range(0, 1),
    Code("unit", "单位代码", CT::Unit),
    Float("value", "数值", "unit"),
    BitField("status", "设备变量状态", CT::DeviceVariableStatus),
};

// Command 89: the time-set code's values (0 read receive time, 1 write date and time, ...)
// are unsure; the date and the time follow it.
constexpr Field kSetClock[] = {
    U8("time_set_code", "时间设置代码"),
    Date("date", "日期"),
    Time("time", "时间"),
};
constexpr Field kReadClock[] = {
    Date("date", "当前日期").dyn(),
    Time("time", "当前时间").dyn(),
    Date("set_date", "上次设置日期"),
    Time("set_time", "上次设置时间"),
    BitField("clock_flags", "实时时钟标志").dyn(),
};

constexpr Field kCommunicationCounts[] = {
    U16("stx_count", "收到的STX帧数").dyn(),
    U16("ack_count", "发出的ACK帧数").dyn(),
    U16("back_count", "发出的BACK帧数").dyn(),
};

// Burst mode (103-109). HART 7 numbers the burst messages; HART 5/6 have one.
constexpr Field kBurstMessage[] = {U8("burst_message", "突发消息号").in(7).opt().byDefault("0")};
constexpr Field kBurstPeriod[] = {
    U8("burst_message", "突发消息号"),
    Time("update_period", "更新周期"),
    Time("max_update_period", "最大更新周期"),
};
constexpr Field kBurstTrigger[] = {
    U8("burst_message", "突发消息号"),
    Code("trigger_mode", "触发模式", CT::BurstTrigger),
    Code("classification", "设备变量分类", CT::Classification),
    Code("unit", "单位代码", CT::Unit),
    Float("trigger_level", "触发值", "unit"),
};
// Command 105 as HART 7 lays it out; HART 5/6 replies end after byte 1 (the burst command)
// or carry older bytes this table does not name (unsure): they show as extra bytes.
constexpr Field kBurstConfiguration[] = {
    Code("burst_mode", "突发模式", CT::BurstModeControl),
    U8("burst_command_8", "突发命令号（8位，31为扩展）"),
    Code("slot0", "槽0设备变量代码", CT::DeviceVariableCode).in(7),
    Code("slot1", "槽1设备变量代码", CT::DeviceVariableCode).in(7),
    Code("slot2", "槽2设备变量代码", CT::DeviceVariableCode).in(7),
    Code("slot3", "槽3设备变量代码", CT::DeviceVariableCode).in(7),
    Code("slot4", "槽4设备变量代码", CT::DeviceVariableCode).in(7),
    Code("slot5", "槽5设备变量代码", CT::DeviceVariableCode).in(7),
    Code("slot6", "槽6设备变量代码", CT::DeviceVariableCode).in(7),
    Code("slot7", "槽7设备变量代码", CT::DeviceVariableCode).in(7),
    U8("burst_message", "突发消息号").in(7),
    U8("max_burst_messages", "最大突发消息数").in(7),
    U16("burst_command", "突发命令号").in(7),
    Time("update_period", "更新周期").in(7),
    Time("max_update_period", "最大更新周期").in(7),
    Code("trigger_mode", "触发模式", CT::BurstTrigger).in(7),
    Code("classification", "设备变量分类", CT::Classification).in(7),
    Code("unit", "单位代码", CT::Unit).in(7),
    Float("trigger_level", "触发值", "unit").in(7),
};
// Command 107: HART 6 takes four slots, HART 7 eight and the burst message; slots not given
// are 250 (not used).
constexpr Field kBurstVariables[] = {
    Code("slot0", "槽0设备变量代码", CT::DeviceVariableCode).byDefault("246"),
    Code("slot1", "槽1设备变量代码", CT::DeviceVariableCode).byDefault("247"),
    Code("slot2", "槽2设备变量代码", CT::DeviceVariableCode).byDefault("248"),
    Code("slot3", "槽3设备变量代码", CT::DeviceVariableCode).byDefault("249"),
    Code("slot4", "槽4设备变量代码", CT::DeviceVariableCode).in(7).byDefault("250"),
    Code("slot5", "槽5设备变量代码", CT::DeviceVariableCode).in(7).byDefault("250"),
    Code("slot6", "槽6设备变量代码", CT::DeviceVariableCode).in(7).byDefault("250"),
    Code("slot7", "槽7设备变量代码", CT::DeviceVariableCode).in(7).byDefault("250"),
    U8("burst_message", "突发消息号").in(7).byDefault("0"),
};
constexpr Field kBurstCommand[] = {
    U8("burst_command", "突发命令号").in(5, 6),
    U16("burst_command", "突发命令号").in(7),
    U8("burst_message", "突发消息号").in(7).byDefault("0"),
};
constexpr Field kBurstMode[] = {
    Code("burst_mode", "突发模式", CT::BurstModeControl),
    U8("burst_message", "突发消息号").in(7).byDefault("0"),
};

// ---------------------------------------------------------------------------------------------

constexpr Command kCommands[] = {
    {0, {}, {}, {}, kIdentity, false, Layout::Identity},
    {1, {}, {}, {}, kPvUnitAndValue},
    {2, {}, {}, {}, kLoopCurrentAndPercent},
    {3, {}, {}, {}, kDynamicVariables},
    {6, {}, {}, kPollAddress, kPollAddress, true},
    {7, "read loop configuration", "读环路组态", {}, kLoopConfiguration},
    {8, "read dynamic variable classifications", "读动态变量分类", {}, kClassifications},
    {9, "read device variables with status", "读带状态的设备变量", kCommand9Request, kCommand9Reply},
    {11, {}, {}, kTag, kIdentity, false, Layout::Identity},
    {12, {}, {}, {}, kMessage},
    {13, {}, {}, {}, kTagDescriptorDate},
    {14, {}, {}, {}, kTransducerInformation},
    {15, {}, {}, {}, kOutputInformation},
    {16, {}, {}, {}, kFinalAssembly},
    {17, {}, {}, kMessage, kMessage, true},
    {18, {}, {}, kTagDescriptorDate, kTagDescriptorDate, true},
    {19, {}, {}, kFinalAssembly, kFinalAssembly, true},
    {20, "read long tag", "读长位号", {}, kLongTag},
    {21, "read unique identifier by long tag", "按长位号读唯一标识", kLongTag, kIdentity, false, Layout::Identity},
    {22, "write long tag", "写长位号", kLongTag, kLongTag, true},
    {31, "extended command", "扩展命令（16位命令号）", kExtendedCommand, kExtendedCommand},
    {33, "read device variables", "读设备变量", kCommand33Request, kCommand33Reply},
    {34, {}, {}, kDamping, kDamping, true},
    {35, {}, {}, kRangeValues, kRangeValues, true},
    {36, "set primary variable upper range value", "设置PV量程上限", {}, {}, true},
    {37, "set primary variable lower range value", "设置PV量程下限", {}, {}, true},
    {38, "reset configuration changed flag", "复位组态已更改标志", kChangeCounter, kChangeCounter, false, Layout::Plain,
     "hart-cli sends the counter of the device's last command 0 reply when none is given"},
    {40, {}, {}, kFixedCurrent, kFixedCurrent},
    {41, {}, {}, {}, {}},
    {42, {}, {}, {}, {}},
    {43, {}, {}, {}, {}, true},
    {44, {}, {}, kPvUnit, kPvUnit, true},
    {45, {}, {}, kMeasuredCurrent, kMeasuredCurrent, true},
    {46, {}, {}, kMeasuredCurrent, kMeasuredCurrent, true},
    {47, {}, {}, kTransferFunction, kTransferFunction, true},
    {48, "read additional device status", "读附加设备状态", {}, kAdditionalStatus},
    {49, {}, {}, kTransducerSerial, kTransducerSerial, true},
    {50, "read dynamic variable assignments", "读动态变量分配", {}, kVariableAssignments},
    {51, "write dynamic variable assignments", "写动态变量分配", kVariableAssignments, kVariableAssignments, true},
    {53, "write device variable units", "写设备变量单位", kVariableUnit, kVariableUnit, true},
    {54, "read device variable information", "读设备变量信息", kVariableCode, kVariableInformation},
    {59, {}, {}, kResponsePreambles, kResponsePreambles, true},
    {71, "lock device", "锁定设备", kLockCode, kLockCode},
    // HART 7 lets the request of 72 carry a squawk control byte; its codes are unsure, so the
    // request here is the plain one.
    {72, "squawk", "鸣叫（识别设备）", {}, {}, false, Layout::Plain, "the HART 7 squawk control byte is not described"},
    {76, "read lock device state", "读设备锁定状态", {}, kLockStatus},
    {79, "write device variable", "写设备变量（仿真）", kWriteVariable, kWriteVariable},
    {89, "set real-time clock", "设置实时时钟", kSetClock, kSetClock, false, Layout::Plain,
     "the time-set codes are unsure"},
    {90, "read real-time clock", "读实时时钟", {}, kReadClock},
    {95, "read device communications statistics", "读设备通信统计", {}, kCommunicationCounts},
    {103, "write burst period", "写突发周期", kBurstPeriod, kBurstPeriod, true},
    {104, "write burst trigger", "写突发触发", kBurstTrigger, kBurstTrigger, true},
    {105, "read burst mode configuration", "读突发模式组态", kBurstMessage, kBurstConfiguration, false, Layout::Plain,
     "the HART 5/6 reply past byte 1 is not described"},
    {106, "flush delayed responses", "清除延迟响应", {}, {}},
    {107, "write burst device variables", "写突发设备变量", kBurstVariables, kBurstVariables, true},
    {108, "write burst mode command number", "写突发命令号", kBurstCommand, kBurstCommand, true},
    {109, "burst mode control", "突发模式控制", kBurstMode, kBurstMode, true},
};

constexpr bool Sorted()
{
    for (std::size_t i = 1; i < std::size(kCommands); ++i)
        if (kCommands[i - 1].number >= kCommands[i].number)
            return false;
    return true;
}
static_assert(Sorted(), "the descriptions are in command number order, each number once");

} // namespace

std::span<const Command> Commands() { return kCommands; }

} // namespace hart::catalogue
