// Texts for the frame log: bytes in hexadecimal and one-line decodings of frames.
#pragma once

#include "sim/frame_parser.h"

#include <span>
#include <string>
#include <string_view>

namespace hartsim {

// "FF 82 A6": two upper-case digits a byte, separated by blanks.
std::string Hex(std::span<const Byte> bytes);

// A short name of a command the device knows ("read primary variable"), or "unknown command".
std::string_view CommandName(Byte command);

// One line about a request: address, command, data and checksum, and what the device does.
std::string DescribeRequest(const RequestFrame &request, bool addressed);

// One line about a reply frame (preambles may lead; a broken frame is described as such).
std::string DescribeReply(std::span<const Byte> frame);

// One line about a burst frame (preambles lead): the master it names and its contents.
std::string DescribeBurst(std::span<const Byte> frame);

} // namespace hartsim
