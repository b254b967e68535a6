// Reply rows shared by the loop current groups: fixed current (40) and the 4 mA / 20 mA trims (45, 46).
#pragma once

#include "hart/engine/command.h"

namespace pages::common {

// The echoed current: four hexadecimal rows, the checksum, and the value decoded with "0.00".
inline constexpr hart::Label kLoopCurrentLabels[] = {
    {10, "新mA值", 4}, {14, "校验码"}, {16, "组合->新mA值"},
};
inline constexpr hart::Combined kLoopCurrentValues[] = {{16, hart::Value::Float2, 10}};
inline constexpr int kLoopCurrentHexRows = 15;

} // namespace pages::common
