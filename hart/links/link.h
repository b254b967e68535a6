// The narrow port interface the exchange uses; the serial port and the test fakes implement it.
#pragma once

#include "hart/protocol/encoding.h"

#include <chrono>
#include <span>
#include <stdexcept>
#include <string>

namespace hart {

// A failure of the port (open refused, device gone); what() is the message shown to the user.
class LinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One serial line to a HART modem.
class Link {
public:
    virtual ~Link() = default;

    // Opens port "COM<portNumber>" at 1200 baud, odd parity, 8 data bits, 1 stop bit, no flow
    // control, DTR and RTS off. Throws LinkError with the user-facing message on failure.
    virtual void Open(int portNumber) = 0;
    virtual void Close() = 0;
    virtual bool Active() const = 0;
    virtual void SetRTS(bool on) = 0;
    // Hands the bytes to the port for sending, in order, and returns without waiting for them
    // to go out: the reply wait that follows covers their transmission.
    virtual void WriteBuf(std::span<const Byte> bytes) = 0;
    // Spends `duration` on the calling thread while the port goes on taking in what arrives.
    // The plain version sleeps; a port that only receives while it is waited on overrides it.
    virtual void Wait(std::chrono::milliseconds duration);
    // Received bytes waiting to be read.
    virtual int ReadBufUsed() = 0;
    // Moves the oldest bytes.size() waiting bytes into `bytes`, in arrival order.
    virtual void ReadBuf(std::span<Byte> bytes) = 0;
    // The port's name and device for the traffic log ("COM3 (/dev/ttyUSB0)"), empty if none.
    virtual std::string Describe() const { return {}; }
};

} // namespace hart
