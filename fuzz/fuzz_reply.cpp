// Fuzz target: reply location and display of every command group from arbitrary receptions
// over arbitrary stale buffer contents, directly and through the command engine.
//
// Input: [group] [received count] [flags] [received bytes x count] [stale bytes from position 50]
//   flags bit 0: the port is closed
//   flags bit 1: the driver holds more than 255 bytes (the count is capped, the rest stays queued)
//   flags bit 2: one input control gets a text from the input ([control] [length] [text] follow
//                the flags)
#include "display_checks.h"
#include "support.h"

#include "hart/engine/command.h"
#include "hart/protocol/entry.h"
#include "hart/protocol/format.h"
#include "hart/protocol/frame.h"
#include "hart/protocol/frames.h"
#include "hart/protocol/reply.h"
#include "hart/engine/runner.h"
#include "pages/defaults.h"
#include "pages/layout.h"

#include <set>

namespace {

using fuzz::Bytes;
using hart::Byte;

const std::vector<const pages::Group *> &CommandGroups()
{
    static const std::vector<const pages::Group *> groups = [] {
        std::vector<const pages::Group *> all;
        for (const pages::Page *page : pages::CommandPages())
            for (const pages::Group &group : page->groups)
                if (group.command)
                    all.push_back(&group);
        FUZZ_CHECK(!all.empty());
        return all;
    }();
    return groups;
}

// The first FF FF <not FF> among received bytes 1 .. count-1, all three received: the buffer
// position of the third byte.
std::optional<std::size_t> ExpectedDelimiter(std::span<const Byte> received)
{
    for (std::size_t i = 1; i + 2 < received.size(); ++i)
        if (received[i] == 0xFF && received[i + 1] == 0xFF && received[i + 2] != 0xFF)
            return hart::kReceiveStart + i + 2;
    return std::nullopt;
}

std::string CellName(int column, int row)
{
    return "cell (" + std::to_string(column) + ", " + std::to_string(row) + ")";
}

// Every write stays on the grid, each cell is written once, and each value has the shape its
// row kind gives it.
void CheckDisplay(const pages::Group &group, std::span<const Byte> reply, int received,
                  const std::vector<hart::CellWrite> &writes)
{
    const hart::Command &command = *group.command;
    std::set<std::pair<int, int>> written;
    for (const auto &w : writes) {
        FUZZ_CHECK_MSG(w.row >= 0 && w.row < group.rows,
                       "command " + std::to_string(command.number) + " writes row "
                           + std::to_string(w.row) + " of a grid of " + std::to_string(group.rows));
        FUZZ_CHECK(w.column == 0 || w.column == 1);
        FUZZ_CHECK_MSG(written.insert({w.column, w.row}).second,
                       "command " + std::to_string(command.number) + " writes "
                           + CellName(w.column, w.row) + " twice");
        if (w.column == 0)
            FUZZ_CHECK(!w.text.empty() && w.note.empty());
        // Notes are UTF-8 and a hexadecimal row past the reception always says it is stale.
        FUZZ_CHECK(fuzz::IsUtf8(w.note));
        if (w.column == 1 && w.row < command.hexRows && w.row >= received)
            FUZZ_CHECK_MSG(w.note.find("(stale)") != std::string::npos, CellName(1, w.row) + ": " + w.note);
        if (w.column == 1 && w.row < command.hexRows && w.row < received)
            FUZZ_CHECK_MSG(w.note.find("(stale)") == std::string::npos, CellName(1, w.row) + ": " + w.note);
    }

    // Column 1: the hexadecimal rows in order, then the combined rows in table order.
    std::vector<const hart::CellWrite *> values;
    for (const auto &w : writes)
        if (w.column == 1)
            values.push_back(&w);
    FUZZ_CHECK(values.size() == std::size_t(command.hexRows) + command.combined.size());
    for (int r = 0; r < command.hexRows; ++r) {
        const auto &w = *values[std::size_t(r)];
        FUZZ_CHECK(w.row == r);
        FUZZ_CHECK_MSG(fuzz::IsByteText(w.text) && w.text == fuzz::HexText(reply.subspan(std::size_t(r), 1)),
                       CellName(1, r) + " shows \"" + w.text + "\"");
    }
    for (std::size_t i = 0; i < command.combined.size(); ++i) {
        const hart::Combined &c = command.combined[i];
        const auto &w = *values[std::size_t(command.hexRows) + i];
        FUZZ_CHECK(w.row == c.row);
        const auto detail = [&] {
            return "command " + std::to_string(command.number) + " " + CellName(1, c.row)
                 + " shows \"" + w.text + "\"";
        };
        const Byte at = reply[std::size_t(c.r)];
        switch (c.value) {
        case hart::Value::Hex:
            FUZZ_CHECK_MSG(fuzz::IsByteText(w.text) && w.text == fuzz::HexText({&at, 1}), detail());
            break;
        case hart::Value::LongAddress: {
            // (byte 7 AND 3F) OR 80, byte 8, bytes 15-17.
            static constexpr std::size_t from[] = {7, 8, 15, 16, 17};
            Byte expected = reply[from[std::size_t(c.r)]];
            if (c.r == 0)
                expected = Byte((expected & 0x3F) | 0x80);
            FUZZ_CHECK_MSG(fuzz::IsByteText(w.text) && w.text == fuzz::HexText({&expected, 1}), detail());
            break;
        }
        case hart::Value::Float3:
            FUZZ_CHECK_MSG(fuzz::IsFloatDisplay(w.text, 3), detail());
            break;
        case hart::Value::Float2:
            FUZZ_CHECK_MSG(fuzz::IsFloatDisplay(w.text, 2), detail());
            break;
        case hart::Value::Packed:
            FUZZ_CHECK_MSG(fuzz::IsPackedText(w.text, std::size_t(4 * c.groups)), detail());
            break;
        case hart::Value::Unsigned24: {
            const auto v = (unsigned(reply[std::size_t(c.r)]) << 16)
                         | (unsigned(reply[std::size_t(c.r) + 1]) << 8) | reply[std::size_t(c.r) + 2];
            FUZZ_CHECK_MSG(fuzz::IsPlainDecimal(w.text) && w.text == std::to_string(v), detail());
            break;
        }
        case hart::Value::Decimal:
            FUZZ_CHECK_MSG(fuzz::IsPlainDecimal(w.text) && w.text == std::to_string(at), detail());
            break;
        case hart::Value::YearFrom1900:
            FUZZ_CHECK_MSG(w.text == std::to_string(1900 + at), detail());
            break;
        case hart::Value::ZeroOr:
            FUZZ_CHECK_MSG(w.text == (at == 0 ? c.zeroText : c.otherText), detail());
            break;
        case hart::Value::FixedText:
            FUZZ_CHECK_MSG(w.text == c.zeroText, detail());
            break;
        }
    }
}

// A long request as the engine must send it: preambles, delimiter, the fixed address, command,
// count, data and the XOR checksum of everything from the delimiter.
void CheckRequest(const hart::Command &command, const Bytes &frame)
{
    FUZZ_CHECK(frame.size() == command.frameLength());
    if (command.form == hart::FrameForm::ShortCommand0) {
        static constexpr Byte shortFrame[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                              0xFF, 0xFF, 0x02, 0x80, 0x00, 0x00, 0x82};
        FUZZ_CHECK(std::equal(frame.begin(), frame.end(), std::begin(shortFrame), std::end(shortFrame)));
        return;
    }
    for (std::size_t i = 0; i < 5; ++i)
        FUZZ_CHECK(frame[i] == 0xFF);
    FUZZ_CHECK(frame[5] == 0x82);
    FUZZ_CHECK(std::equal(hart::FixedLongAddress.begin(), hart::FixedLongAddress.end(), frame.begin() + 6));
    FUZZ_CHECK(frame[11] == Byte(command.number));
    FUZZ_CHECK(frame[12] == Byte(command.dataCount()));
    Byte x = 0;
    for (std::size_t i = 5; i + 1 < frame.size(); ++i)
        x ^= frame[i];
    FUZZ_CHECK_MSG(x == frame.back(), "request " + fuzz::HexText(frame));
}

// The conversion message names the text in quotes; what() is a C string, so a text holding a
// zero byte shows the message up to it.
bool IsConversionMessage(std::string_view message, bool textHasZero)
{
    if (message.empty() || message.front() != '\'')
        return false;
    if (textHasZero)
        return true;
    for (std::string_view tail : {std::string_view("' is not a valid integer value."),
                                  std::string_view("' is not a valid floating point value.")})
        if (message.size() >= 1 + tail.size() && message.ends_with(tail))
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Input in(data, size);
    const auto &groups = CommandGroups();
    const pages::Group &group = *groups[in.Byte() % groups.size()];
    const hart::Command &command = *group.command;
    const std::size_t wanted = in.Byte();
    const Byte flags = in.Byte();
    const bool portClosed = flags & 1;
    const bool overfull = flags & 2;

    // The window: every input control holds its default text and selection.
    pages::DefaultsView view;
    std::vector<const pages::Control *> inputs;
    for (const pages::Control &control : group.controls)
        if (pages::IsInput(control))
            inputs.push_back(&control);
    bool textHasZero = false;
    if (flags & 4) {
        const Byte pick = in.Byte();
        const std::string text = in.Text();
        textHasZero = text.find('\0') != std::string::npos;
        if (!inputs.empty()) {
            // What a user can do to the control: type any text into a box, pick any item (or
            // none) of a drop-down list.
            const pages::Control &control = *inputs[pick % inputs.size()];
            if (control.kind == pages::Kind::ComboList)
                view.SetItemIndex(control.name, int(pick % (control.items.size() + 1)) - 1);
            else
                view.SetText(control.name, text);
            textHasZero = textHasZero && control.kind != pages::Kind::ComboList;
        }
    }

    // What the driver holds after the write: the reception, and past 255 bytes more behind it.
    Bytes queue(wanted, 0);
    const auto given = in.Take(wanted);
    std::copy(given.begin(), given.end(), queue.begin());
    if (overfull)
        queue.resize(hart::kMaxReceive + 1 + wanted, 0xFF);
    const std::size_t count = std::min(queue.size(), hart::kMaxReceive);
    const std::span<const Byte> received(queue.data(), count);

    // What earlier exchanges left from position 50 on.
    hart::HartBuffer stale;
    const auto leftOver = in.Take(hart::kHartBufferSize - hart::kReceiveStart);
    std::copy(leftOver.begin(), leftOver.end(), stale.bytes.begin() + hart::kReceiveStart);

    // Direct: the scan, then the display of a reply that holds exactly the bytes it may read.
    hart::HartBuffer buffer = stale;
    std::copy(received.begin(), received.end(), buffer.reception().begin());
    const auto found = hart::FindReply(buffer, int(count));
    FUZZ_CHECK(found == ExpectedDelimiter(received));
    std::vector<hart::CellWrite> expected;
    if (found) {
        FUZZ_CHECK(*found >= hart::kReceiveStart + 3 && *found <= hart::kReceiveStart + count - 1);
        FUZZ_CHECK(*found >= 53 && *found <= 304);
        const auto reach = std::size_t(hart::DisplayReach(command));
        FUZZ_CHECK(reach <= hart::kDisplayReach);
        FUZZ_CHECK(*found + reach <= hart::kHartBufferSize);
        const Bytes reply(buffer.bytes.begin() + std::ptrdiff_t(*found),
                          buffer.bytes.begin() + std::ptrdiff_t(*found + reach));
        const int fromDelimiter = int(count) - int(*found - hart::kReceiveStart);
        // The frame check reads only received bytes and agrees with the byte count.
        const auto check = hart::CheckReply(std::span<const Byte>(buffer.bytes).subspan(*found), std::size_t(fromDelimiter));
        FUZZ_CHECK((check.state == hart::ReplyState::Cut) == (check.length == 0 || check.length > std::size_t(fromDelimiter)));
        FUZZ_CHECK(check.length == 0 || check.length >= 4);
        expected = hart::RenderReply(command, reply, fromDelimiter);
        CheckDisplay(group, reply, fromDelimiter, expected);
    }

    // Through the engine: compose, exchange over the scripted link, empty the grid, show.
    fuzz::ScriptedLink link;
    link.active = !portClosed;
    link.queue = queue;
    hart::HartBuffer engineBuffer = stale;
    hart::CommandRunner runner(link, engineBuffer, view, std::chrono::milliseconds(0));
    try {
        runner.Run(command);
    } catch (const hart::ConversionError &e) {
        FUZZ_CHECK(!portClosed);
        FUZZ_CHECK_MSG(IsConversionMessage(e.what(), textHasZero), e.what());
        // Nothing is sent, shown or emptied after a rejected entry.
        FUZZ_CHECK(link.writes.empty() && link.rtsChanges.empty() && link.read == 0);
        FUZZ_CHECK(view.HeaderWrites().empty() && view.Clears().empty() && view.CellWrites().empty());
        FUZZ_CHECK(std::equal(stale.bytes.begin() + hart::kReceiveStart, stale.bytes.end(),
                              engineBuffer.bytes.begin() + hart::kReceiveStart));
        return 0;
    }
    if (portClosed) {
        FUZZ_CHECK(link.writes.empty() && link.rtsChanges.empty() && link.read == 0);
        FUZZ_CHECK(view.HeaderWrites().empty() && view.Clears().empty() && view.CellWrites().empty());
        FUZZ_CHECK(engineBuffer.bytes == stale.bytes);
        return 0;
    }

    FUZZ_CHECK(link.writes.size() == 1);
    const Bytes &request = link.writes.front();
    CheckRequest(command, request);
    FUZZ_CHECK(std::equal(request.begin(), request.end(), engineBuffer.bytes.begin()));
    FUZZ_CHECK(link.read == count);

    // The reception lands at 50; everything behind it keeps what earlier exchanges left.
    FUZZ_CHECK(std::equal(received.begin(), received.end(),
                          engineBuffer.bytes.begin() + hart::kReceiveStart));
    FUZZ_CHECK(std::equal(stale.bytes.begin() + std::ptrdiff_t(hart::kReceiveStart + count),
                          stale.bytes.end(),
                          engineBuffer.bytes.begin() + std::ptrdiff_t(hart::kReceiveStart + count)));

    using Header = std::pair<hart::HeaderBox, std::string>;
    const std::string countText = std::to_string(count);
    switch (command.mode) {
    case hart::DisplayMode::Full:
        FUZZ_CHECK((view.HeaderWrites() == std::vector<Header>{
                        {hart::HeaderBox::Checksum, fuzz::HexText({&request.back(), 1})},
                        {hart::HeaderBox::Count, countText}}));
        FUZZ_CHECK(link.rtsChanges.empty());
        break;
    case hart::DisplayMode::ShortFrame:
        FUZZ_CHECK((view.HeaderWrites() == std::vector<Header>{{hart::HeaderBox::Count, countText}}));
        FUZZ_CHECK((link.rtsChanges == std::vector<bool>{true, false}));
        break;
    case hart::DisplayMode::Silent:
        FUZZ_CHECK(view.HeaderWrites().empty());
        FUZZ_CHECK(link.rtsChanges.empty());
        break;
    }

    if (command.policy == hart::GridPolicy::EmptyAfterReception)
        FUZZ_CHECK(view.Clears() == std::vector<std::string>{std::string(group.grid)});
    else
        FUZZ_CHECK(view.Clears().empty());

    // The engine passes over whole burst, echo and other masters' frames leading the reception
    // and shows the reply after them; with none passed over, the specified scan's reply.
    const auto located = hart::LocateReply(engineBuffer, int(count), request);
    FUZZ_CHECK(runner.lastExchange().delimiter == located.delimiter);
    if (located.passed.empty()) {
        FUZZ_CHECK(located.delimiter == found);
    } else {
        expected.clear();
        if (const auto at = located.delimiter) {
            FUZZ_CHECK(*at > hart::kReceiveStart + located.passed.back().frame.end
                       && *at < hart::kReceiveStart + count);
            const Bytes reply(engineBuffer.bytes.begin() + std::ptrdiff_t(*at),
                              engineBuffer.bytes.begin() + std::ptrdiff_t(*at + hart::kDisplayReach));
            expected = hart::RenderReply(command, reply, int(count) - int(*at - hart::kReceiveStart));
        }
    }

    // The engine shows exactly what the direct display gives, on the group's grid, and gives
    // every value cell its note (an empty one included).
    FUZZ_CHECK(view.CellWrites().size() == expected.size());
    std::size_t notes = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto &cell = view.CellWrites()[i];
        FUZZ_CHECK(cell.grid == group.grid && cell.grid == command.grid);
        FUZZ_CHECK(cell.column == expected[i].column && cell.row == expected[i].row
                   && cell.text == expected[i].text);
        if (cell.column != 1)
            continue;
        FUZZ_CHECK(notes < view.NoteWrites().size());
        const auto &note = view.NoteWrites()[notes++];
        FUZZ_CHECK(note.grid == cell.grid && note.column == 1 && note.row == cell.row
                   && note.text == expected[i].note);
    }
    FUZZ_CHECK(notes == view.NoteWrites().size());
    return 0;
}
