// The narrow port interface the exchange uses; the serial port and the test fakes implement it.
#pragma once

#include "hart/protocol/encoding.h"

#include <chrono>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hart {

// A failure of the port (open refused, device gone); what() is the message shown to the user.
class LinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a link tells what its bytes alone do not show (the traffic log listens): one event and
// its text a line.
class LinkLog {
public:
    virtual ~LinkLog() = default;
    virtual void Write(std::string_view event, std::string_view text) = 0;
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

    // The exchange's wait is over: what arrives from now on is not its reply. A serial line
    // keeps every byte (bytes past the count open the next exchange); a link that matches
    // replies to requests stops awaiting one.
    virtual void EndExchange() {}
    // Whether a reply's first byte is due within the request's line time and the device's
    // turnaround (a modem on the line). A gateway hands a reply over whenever its device has
    // answered, so silence says nothing until the wait is over.
    virtual bool FollowsLineTiming() const { return true; }
    // For the traffic log: how the next WriteBuf(bytes) goes on the wire when that is not the
    // bytes themselves ("sequence 7: 01 00 03 …"), else empty.
    virtual std::string WireText(std::span<const Byte> bytes) const { (void)bytes; return {}; }
    // For the traffic log: what the last exchange's reception answered ("reply to sequence 7"),
    // when the link knows more than the bytes show, else empty.
    virtual std::string ReceptionText() const { return {}; }
    // Where the link tells its own events (nothing when null); it must outlive the link's use.
    virtual void SetLog(LinkLog *log) { (void)log; }
};

// A link laid over another (reply wait, bus arbitration): hands every call to the inner link;
// a wrapper overrides only what it changes.
class LinkWrapper : public Link {
public:
    explicit LinkWrapper(Link &inner) : m_inner(inner) {}

    void Open(int portNumber) override { m_inner.Open(portNumber); }
    void Close() override { m_inner.Close(); }
    bool Active() const override { return m_inner.Active(); }
    void SetRTS(bool on) override { m_inner.SetRTS(on); }
    void WriteBuf(std::span<const Byte> bytes) override { m_inner.WriteBuf(bytes); }
    void Wait(std::chrono::milliseconds duration) override { m_inner.Wait(duration); }
    int ReadBufUsed() override { return m_inner.ReadBufUsed(); }
    void ReadBuf(std::span<Byte> bytes) override { m_inner.ReadBuf(bytes); }
    std::string Describe() const override { return m_inner.Describe(); }
    void EndExchange() override { m_inner.EndExchange(); }
    bool FollowsLineTiming() const override { return m_inner.FollowsLineTiming(); }
    std::string WireText(std::span<const Byte> bytes) const override { return m_inner.WireText(bytes); }
    std::string ReceptionText() const override { return m_inner.ReceptionText(); }
    void SetLog(LinkLog *log) override { m_inner.SetLog(log); }

protected:
    Link &m_inner;
};

} // namespace hart
