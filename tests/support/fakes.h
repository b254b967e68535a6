// Test doubles for the exchange: a scripted link that records what was sent, and a view over maps.
#pragma once

#include "hart/links/link.h"
#include "hart/engine/view.h"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testing {

using Bytes = std::vector<hart::Byte>;

// Whether `bytes` hold a complete reply frame after an FF FF pair (its byte count's worth of
// data and the checksum).
bool HoldsCompleteReply(std::span<const hart::Byte> bytes);

// Parses "FF 82 a6" into bytes.
Bytes ParseHex(std::string_view text);
// "FF 82 A6".
std::string ToHex(std::span<const hart::Byte> bytes);

// A reply frame: `head` (preambles to the command byte) followed by the byte count, `data`
// (hex: response code, device status, then the data bytes) and the checksum of all after the
// five preambles.
Bytes WithCountAndChecksum(Bytes head, std::string_view data);

// A port that records writes and RTS changes and serves queued receptions: each write moves
// the next scripted reception into the input queue. With `receiveOnlyWhileWaited` the reception
// reaches the queue only inside Wait(), as on a port whose reads complete only while the caller
// waits on it (QSerialPort on Windows).
class FakeLink final : public hart::Link {
public:
    enum class Event { RtsOn, RtsOff, Write, Count, Read };

    void Open(int portNumber) override { opened = portNumber; active = true; }
    void Close() override { active = false; }
    bool Active() const override { return active; }
    void SetRTS(bool on) override { events.push_back(on ? Event::RtsOn : Event::RtsOff); rts = on; }
    void WriteBuf(std::span<const hart::Byte> bytes) override;
    void Wait(std::chrono::milliseconds duration) override;
    int ReadBufUsed() override;
    void ReadBuf(std::span<hart::Byte> bytes) override;

    // Queued as the answer to the next write (an empty one means silence).
    void Script(Bytes reception) { replies.push_back(std::move(reception)); }

    bool active = true;
    bool rts = false;
    int opened = -1;
    bool failWrite = false;              // WriteBuf throws LinkError
    bool receiveOnlyWhileWaited = false;
    std::vector<std::chrono::milliseconds> waits;
    std::vector<bool> rtsDuringWaits;    // the RTS line at each Wait()
    Bytes arriving;                      // sent by the device, not yet taken in by the port
    std::vector<Bytes> writes;
    std::vector<Event> events;
    std::deque<Bytes> replies;
    Bytes queue;                 // the driver's input queue
};

// A window made of maps: control texts and item indices in, header boxes and grid cells out.
// Inputs not in the maps come from `inputs` when set (the start-up inputs, pages::DefaultsView).
class FakeView final : public hart::View {
public:
    std::string Text(std::string_view control) const override;
    int ItemIndex(std::string_view control) const override;
    void SetHeader(hart::HeaderBox box, std::string_view text) override;
    void ClearGrid(std::string_view grid) override;
    void SetCell(std::string_view grid, int column, int row, std::string_view text) override;
    void SetNote(std::string_view grid, int column, int row, std::string_view note) override;

    // Cell text, "" when never written or emptied.
    std::string Cell(std::string_view grid, int column, int row) const;
    // Cell explanation, "" when never given or emptied.
    std::string Note(std::string_view grid, int column, int row) const;

    const hart::View *inputs = nullptr;
    std::map<std::string, std::string, std::less<>> texts;
    std::map<std::string, int, std::less<>> indices;
    std::string edit1, edit2;
    // Per grid, (column, row) to text.
    using Cells = std::map<std::string, std::map<std::pair<int, int>, std::string>, std::less<>>;
    Cells grids;
    Cells notes;
    int clears = 0;

private:
    static std::string Lookup(const Cells &cells, std::string_view grid, int column, int row);
};

} // namespace testing

namespace testing {

// Passes everything to a real link and records what was written and the RTS changes. With
// `until` set, a wait ends as soon as it holds (checked between slices of the real link's own
// waiting), and at the latest when the wait is over: tests then wait for a condition, such as a
// complete reply, with the wait as the bound.
class RecordingLink final : public hart::Link {
public:
    explicit RecordingLink(std::unique_ptr<hart::Link> inner) : m_inner(std::move(inner)) {}
    void Open(int portNumber) override { m_inner->Open(portNumber); }
    void Close() override { m_inner->Close(); }
    bool Active() const override { return m_inner->Active(); }
    void SetRTS(bool on) override { events.push_back(on ? FakeLink::Event::RtsOn : FakeLink::Event::RtsOff); m_inner->SetRTS(on); }
    void WriteBuf(std::span<const hart::Byte> bytes) override
    {
        events.push_back(FakeLink::Event::Write);
        writes.emplace_back(bytes.begin(), bytes.end());
        m_inner->WriteBuf(bytes);
    }
    void Wait(std::chrono::milliseconds duration) override
    {
        if (!until) {
            m_inner->Wait(duration);
            return;
        }
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + duration;
        while (!until()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                break;
            m_inner->Wait(std::min(left, std::chrono::milliseconds(5)));
        }
    }
    int ReadBufUsed() override { events.push_back(FakeLink::Event::Count); return m_inner->ReadBufUsed(); }
    void ReadBuf(std::span<hart::Byte> bytes) override { events.push_back(FakeLink::Event::Read); m_inner->ReadBuf(bytes); }
    std::string Describe() const override { return m_inner->Describe(); }
    void EndExchange() override { m_inner->EndExchange(); }
    bool FollowsLineTiming() const override { return m_inner->FollowsLineTiming(); }
    std::string WireText(std::span<const hart::Byte> bytes) const override { return m_inner->WireText(bytes); }
    std::string ReceptionText() const override { return m_inner->ReceptionText(); }
    void SetLog(hart::LinkLog *log) override { m_inner->SetLog(log); }

    std::vector<Bytes> writes;
    std::vector<FakeLink::Event> events;
    std::function<bool()> until;

private:
    std::unique_ptr<hart::Link> m_inner;
};

} // namespace testing
