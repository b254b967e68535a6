// Reply rows that a read command and its write counterpart share (12/17, 13/18, 16/19).
#pragma once

#include "hart/engine/command.h"

namespace pages::rows {

// Commands 12 and 17: the 24 message bytes and the 32 characters in four rows of eight.
inline constexpr hart::Label kMessageLabels[] = {
    {10, "Message消息", 24}, {34, "校验码"}, {36, "组合->Message消息"}, {37, "(32个字符)"},
};
inline constexpr hart::Combined kMessageValues[] = {
    {36, hart::Value::Packed, 10, 2}, {37, hart::Value::Packed, 16, 2},
    {38, hart::Value::Packed, 22, 2}, {39, hart::Value::Packed, 28, 2},
};
inline constexpr int kMessageHexRows = 35;

// Commands 13 and 18: tag, descriptor and the date (day, month, year from 1900).
inline constexpr hart::Label kTagLabels[] = {
    {10, "TAG标识", 6}, {16, "描述符", 12}, {28, "日"}, {29, "月"}, {30, "年"}, {31, "校验码"},
    {33, "组合->TAG标识"}, {34, "(8个字符)"}, {35, "组合->描述符"}, {36, "(16个字符)"},
    {37, "组合->年"}, {38, "组合->月"}, {39, "组合->日"},
};
inline constexpr hart::Combined kTagValues[] = {
    {33, hart::Value::Packed, 10, 2}, {35, hart::Value::Packed, 16, 2},
    {36, hart::Value::Packed, 22, 2}, {37, hart::Value::YearFrom1900, 30},
    {38, hart::Value::Decimal, 29}, {39, hart::Value::Decimal, 28},
};
inline constexpr int kTagHexRows = 32;

// Commands 16 and 19: the final assembly number, a 24-bit number.
inline constexpr hart::Label kAssemblyLabels[] = {
    {10, "装配号", 3}, {13, "校验码"}, {15, "组合->装配号"},
};
inline constexpr hart::Combined kAssemblyValues[] = {
    {15, hart::Value::Unsigned24, 10},
};
inline constexpr int kAssemblyHexRows = 14;

} // namespace pages::rows
