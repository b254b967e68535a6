// Requests made at run time from data bytes: hart-cli's names for the engine's built commands.
#pragma once

#include "hart/engine/built_command.h"

namespace cli {

using hart::BuiltCommand;
using hart::kMaxDataBytes;
using hart::ParseHexWords;

} // namespace cli
