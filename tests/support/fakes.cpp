/*
 * Builds and inspects reply frames as bytes, and implements the two test doubles. FakeLink moves
 * one scripted reception per write into its input queue, either directly or through `arriving`
 * until the next Wait(), and logs every call as an Event so tests can check the order of calls.
 * FakeView reads from its maps, falls back to `inputs`, and stores its output in fields that tests
 * inspect.
 */
#include "fakes.h"

#include "hart/protocol/format.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace testing {

bool HoldsCompleteReply(std::span<const hart::Byte> bytes)
{
    const auto size = bytes.size();
    // Only the first FF FF pair followed by a non-FF byte is examined; the function returns there
    // whether or not that frame is complete.
    for (std::size_t i = 0; i + 2 < size; ++i) {
        if (bytes[i] != 0xFF || bytes[i + 1] != 0xFF || bytes[i + 2] == 0xFF)
            continue;
        const std::size_t delimiter = i + 2;
        // Index of the byte count: after the delimiter come five address bytes if its top bit is
        // set (else one), then the command. For FF FF 06 80 00 02 00 00 84 the count at index 5
        // holds 2, so 9 bytes are needed.
        const std::size_t count = delimiter + ((bytes[delimiter] & 0x80) ? 5 : 1) + 2;
        return count < size && size >= count + bytes[count] + 2;
    }
    return false;
}

Bytes ParseHex(std::string_view text)
{
    Bytes out;
    std::string digits;
    for (char c : text) {
        // Non-hex characters are skipped, even between the two digits of a pair, so "F F" gives
        // the single byte FF.
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
        if (digits.size() == 2) {
            out.push_back(hart::Byte(std::stoi(digits, nullptr, 16)));
            digits.clear();
        }
    }
    if (!digits.empty())
        throw std::invalid_argument("odd number of hex digits");
    return out;
}

std::string ToHex(std::span<const hart::Byte> bytes)
{
    return hart::HexBytes(bytes);
}

Bytes WithCountAndChecksum(Bytes frame, std::string_view data)
{
    const Bytes body = ParseHex(data);
    frame.push_back(hart::Byte(body.size()));
    frame.insert(frame.end(), body.begin(), body.end());
    hart::Byte x = 0;
    // Starting at index 5 skips the five preambles, so the checksum covers the delimiter through
    // the last data byte.
    for (std::size_t i = 5; i < frame.size(); ++i)
        x ^= frame[i];
    frame.push_back(x);
    return frame;
}

void FakeLink::WriteBuf(std::span<const hart::Byte> bytes)
{
    // The write is logged before the failure check, so a failed write shows in `events` but not in
    // `writes`.
    events.push_back(Event::Write);
    if (failWrite)
        throw hart::LinkError("Write error on COM3: Input/output error");
    writes.emplace_back(bytes.begin(), bytes.end());
    // An empty scripted reply is consumed and adds nothing.
    if (!replies.empty()) {
        const Bytes &next = replies.front();
        Bytes &into = receiveOnlyWhileWaited ? arriving : queue;
        into.insert(into.end(), next.begin(), next.end());
        replies.pop_front();
    }
}

void FakeLink::Wait(std::chrono::milliseconds duration)
{
    waits.push_back(duration);
    rtsDuringWaits.push_back(rts);
    queue.insert(queue.end(), arriving.begin(), arriving.end());
    arriving.clear();
}

int FakeLink::ReadBufUsed()
{
    events.push_back(Event::Count);
    return int(queue.size());
}

void FakeLink::ReadBuf(std::span<hart::Byte> bytes)
{
    events.push_back(Event::Read);
    // When fewer bytes are queued than asked for, the rest of `bytes` is left untouched.
    const auto n = std::min(bytes.size(), queue.size());
    std::copy_n(queue.begin(), n, bytes.begin());
    queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(n));
}

std::string FakeView::Text(std::string_view control) const
{
    const auto it = texts.find(control);
    if (it != texts.end())
        return it->second;
    return inputs ? inputs->Text(control) : std::string();
}

int FakeView::ItemIndex(std::string_view control) const
{
    const auto it = indices.find(control);
    if (it != indices.end())
        return it->second;
    return inputs ? inputs->ItemIndex(control) : -1;
}

void FakeView::SetHeader(hart::HeaderBox box, std::string_view text)
{
    (box == hart::HeaderBox::Checksum ? edit1 : edit2) = std::string(text);
}

void FakeView::ClearGrid(std::string_view grid)
{
    ++clears;
    grids[std::string(grid)].clear();
    notes[std::string(grid)].clear();
}

void FakeView::SetNote(std::string_view grid, int column, int row, std::string_view note)
{
    auto &cells = notes[std::string(grid)];
    // An empty note removes the entry, so Note() then returns "".
    if (note.empty())
        cells.erase({column, row});
    else
        cells[{column, row}] = std::string(note);
}

std::string FakeView::Note(std::string_view grid, int column, int row) const
{
    return Lookup(notes, grid, column, row);
}

std::string FakeView::Lookup(const Cells &cells, std::string_view grid, int column, int row)
{
    const auto g = cells.find(grid);
    if (g == cells.end())
        return {};
    const auto c = g->second.find({column, row});
    return c == g->second.end() ? std::string() : c->second;
}

void FakeView::SetCell(std::string_view grid, int column, int row, std::string_view text)
{
    grids[std::string(grid)][{column, row}] = std::string(text);
}

std::string FakeView::Cell(std::string_view grid, int column, int row) const
{
    return Lookup(grids, grid, column, row);
}

} // namespace testing
