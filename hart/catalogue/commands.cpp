// The built-in command descriptions: HART 7's universal commands and the common-practice
// commands, with the layouts of HART 5 and 6 where they differ (Field::in).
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

// Command 38: HART 7 carries the configuration change counter of the device's last command 0
// reply; the device resets the flag only when it matches, and echoes it.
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
    Raw("device_specific_status_14_24", "设备特定状态 (14-24)", 11).dyn().in(6),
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
    {38, "reset configuration changed flag", "复位组态已更改标志", kChangeCounter, kChangeCounter},
    {48, "read additional device status", "读附加设备状态", {}, kAdditionalStatus},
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
