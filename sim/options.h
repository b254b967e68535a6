// The command line of hart-sim: what it accepts and what it means.
#pragma once

#include "sim/bus.h"
#include "sim/device.h"
#include "sim/transmit.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace hartsim {

// Everything the command line chooses.
struct Options
{
    DeviceSettings device;
    TransmitSettings transmit;
    std::string linkPath;   // a symlink to the pty slave, when not empty
    std::string devicePath; // an existing serial device to serve instead of a pty
    bool log = false;
    std::size_t multidrop = 1; // devices on the line, at poll addresses from device.pollAddress on
    std::optional<unsigned> vanishAfter; // close the line after that many answered requests
    // HART-IP over UDP and TCP on this address and port (0: any free port), when set.
    std::optional<std::uint16_t> hartipPort;
    std::string hartipAddress = "127.0.0.1";
    std::size_t hartipSessions = 4;
    BusSettings bus; // what shares the line with the devices: another master, a modem's echo
    std::string statePath; // the writable configuration, loaded at start and saved on change
    std::string meterPath; // the loop current an ammeter reads, rewritten when it changes
};

enum class Outcome { Run, Help, Version, Error };

// The result of reading the command line: options to run with, a help or version request or an
// error.
struct CommandLine
{
    Outcome outcome = Outcome::Run;
    Options options;
    std::string error;
};

// Reads the arguments that follow the program name.
CommandLine ParseCommandLine(std::span<const std::string_view> args);

// The text printed for --help.
std::string_view HelpText();

} // namespace hartsim
