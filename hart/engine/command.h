// A command group described as data: its request fields, display mode, grid policy and reply rows.
#pragma once

#include "hart/protocol/frame.h"
#include "hart/engine/transaction.h"
#include "hart/engine/view.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hart {

enum class FrameForm { ShortCommand0, Long };
enum class GridPolicy { Keep, EmptyAfterReception };

// How one request data field is made from an input control.
enum class Entry {
    HexByte,     // bare hexadecimal digits, "0x" put in front, low 8 bits
    DecimalByte, // decimal integer entry, low 8 bits
    Decimal24,   // decimal integer entry, low 24 bits, most significant first
    Float,       // float entry narrowed to a single, 4 bytes most significant first
    Year,        // decimal integer entry, (year - 1900) modulo 256
    ItemIndex,   // selected item of a drop-down list, low 8 bits
    PackedText,  // `chars` characters of the text, packed four into three bytes
    Constant,    // fixed bytes
};

struct RequestField {
    Entry entry;
    std::string_view control = {};
    int chars = 0;                          // PackedText: characters taken, a multiple of 4
    std::array<Byte, 6> constant = {};      // Constant: the bytes
    int constantSize = 0;
    std::string_view name = {};             // what the command line calls the field

    constexpr int size() const
    {
        switch (entry) {
        case Entry::Decimal24: return 3;
        case Entry::Float: return 4;
        case Entry::PackedText: return chars / 4 * 3;
        case Entry::Constant: return constantSize;
        default: return 1;
        }
    }
};

// Column-0 text of a row, or of `run` rows labelled "<text>-1" .. "<text>-<run>".
struct Label {
    int row;
    std::string_view text;
    int run = 0;
};

// How a combined row's value is made from the reply (r: reply byte index, 0 = delimiter).
enum class Value {
    Hex,              // reply byte r, two hexadecimal digits
    Float3,           // single from bytes r..r+3, "0.000"
    Float2,           // single from bytes r..r+3, "0.00"
    Packed,           // `groups` packed groups of 3 bytes from r, four characters each
    Unsigned24,       // bytes r..r+2 as an unsigned number
    Decimal,          // byte r in decimal
    YearFrom1900,     // byte r + 1900 in decimal
    ZeroOr,           // `zeroText` when byte r is 0, else `otherText`
    FixedText,        // `zeroText` whatever the reply holds
    LongAddress,      // byte r (0-4) of the long address a command 0 reply gives, two digits
};

struct Combined {
    int row;
    Value value;
    int r = 0;
    int groups = 0;
    std::string_view zeroText = {};
    std::string_view otherText = {};
};

// What a row's byte means, for the rows whose meaning is not already plain from the frame
// layout (header bytes, checksum) or from the row's decoding (floats, packed texts).
enum class RowMeaning {
    Unit,              // engineering unit code
    TransferFunction,
    AlarmSelection,
    WriteProtect,
    ExpansionCode,     // command 0's fixed 254
    ManufacturerId,
    DeviceType,
    RequestPreambles,  // preambles the device wants from a master
    ResponsePreambles, // preambles the device sends (command 59's echo)
    UniversalRevision,
    DeviceRevision,
    SoftwareRevision,
    HardwareRevision,  // hardware revision and physical signalling
    Flags,             // command 0's flags
    DeviceId,
    PollAddress,
    LongAddress,       // byte `index` of the device's long address
};

// The meaning of the byte a row shows (a hexadecimal row's own byte, a combined row's byte r).
// A combined row of one byte without a note of its own takes the note of that byte's row.
struct Note {
    int row;
    RowMeaning meaning;
    int index = 0;
};

struct Command {
    int number;
    FrameForm form;
    DisplayMode mode;
    GridPolicy policy;
    std::string_view button;
    std::string_view grid;
    std::span<const RequestField> request;
    int hexRows;                    // rows 0..hexRows-1 show reply bytes 0..hexRows-1
    std::span<const Label> labels;  // labels past the frame header rows
    std::span<const Combined> combined;
    std::span<const Note> notes = {};

    constexpr int dataCount() const
    {
        int k = 0;
        for (const auto &f : request)
            k += f.size();
        return k;
    }
    constexpr std::size_t frameLength() const
    {
        return form == FrameForm::ShortCommand0 ? kShortFrameLength
                                                : kLongHeaderLength + std::size_t(dataCount()) + 1;
    }
};

// Bytes a combined row may read past its reply byte r.
constexpr int ValueSpan(const Combined &c)
{
    switch (c.value) {
    case Value::Float3:
    case Value::Float2: return 4;
    case Value::Packed: return 3 * c.groups;
    case Value::Unsigned24: return 3;
    case Value::FixedText: return 0;
    default: return 1;
    }
}

// Highest reply byte index (exclusive) a command's display reads.
constexpr int DisplayReach(const Command &c)
{
    int reach = c.hexRows;
    for (const auto &row : c.combined)
        reach = std::max(reach, row.value == Value::LongAddress ? kIdentityAddressReach
                                                                : row.r + ValueSpan(row));
    return reach;
}

// One cell write of the reply display, with the explanation of what the value cell shows
// (empty for labels and for bytes without a meaning of their own).
struct CellWrite {
    int column;
    int row;
    std::string text;
    std::string note = {};
    friend bool operator==(const CellWrite &, const CellWrite &) = default;
};

// Composes the request for `target` in the buffer from position 0, reading the inputs through
// the view in request order; a rejected text throws ConversionError with positions 0-12 already
// written. Returns the frame length.
std::size_t ComposeRequest(const Command &command, const View &view, HartBuffer &buffer,
                           const Target &target = {});

// The cell writes that show a reply whose delimiter is reply[0]: labels in ascending rows,
// the hexadecimal rows, then the combined rows. `reply` must hold DisplayReach(command) bytes,
// of which this exchange received the first `received`; the others are what the buffer kept
// from earlier exchanges, and their rows' notes say so. With `byRevision` the notes also say
// what a byte is in the universal revision of a HART 6/7 reply, and which command answers the
// "more status available" and "configuration changed" status bits (the window's explanations;
// hart-cli keeps its rows as they were).
std::vector<CellWrite> RenderReply(const Command &command, std::span<const Byte> reply, int received,
                                   bool byRevision = true);

} // namespace hart
