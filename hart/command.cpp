/*
 * Builds a request frame from a command's field definitions and the values entered in a view, and
 * turns a reply into cell writes for a grid: column 0 gets the row labels, column 1 the hex bytes
 * and the values combined from them. ComposeRequest writes the long header, then each field's
 * bytes back to back, then finishes the frame. RenderReply writes the fixed header labels, the
 * command's own labels, one hex row per reply byte, and one row per combined value.
 */
#include "hart/command.h"

#include "hart/encoding.h"
#include "hart/entry.h"
#include "hart/format.h"

namespace hart {

namespace {

// A short frame has one address byte at row 1 and a long frame five at rows 1-5, so the command
// number falls on row 2 or row 6.
constexpr Label kShortHeader[] = {
    {0, "短帧定界符"}, {1, "短帧地址"}, {2, "命令号"}, {3, "数据长度"}, {4, "响应码"}, {5, "设备状态码"},
};
constexpr Label kLongHeader[] = {
    {0, "长帧定界符"}, {1, "长帧地址", 5}, {6, "命令号"}, {7, "数据长度"}, {8, "响应码"}, {9, "设备状态码"},
};

// Writes one field's bytes at `out`; returns how many.
int ComposeField(const RequestField &field, const View &view, std::span<Byte> out)
{
    // Each case writes the bytes its field takes and returns that count, which ComposeRequest adds
    // to its write position.
    switch (field.entry) {
    case Entry::HexByte:
        out[0] = HexByteEntry(view.Text(field.control));
        return 1;
    case Entry::DecimalByte:
        out[0] = Byte(DecimalEntry(view.Text(field.control)));
        return 1;
    case Entry::Year:
        out[0] = YearByte(DecimalEntry(view.Text(field.control)));
        return 1;
    case Entry::ItemIndex:
        out[0] = Byte(view.ItemIndex(field.control));
        return 1;
    case Entry::Decimal24: {
        const auto bytes = Write24(DecimalEntry(view.Text(field.control)));
        std::copy(bytes.begin(), bytes.end(), out.begin());
        return 3;
    }
    case Entry::Float: {
        const auto bytes = FloatToBytes(FloatEntry(view.Text(field.control)));
        std::copy(bytes.begin(), bytes.end(), out.begin());
        return 4;
    }
    case Entry::PackedText: {
        const std::string text = ToLatin1(view.Text(field.control));
        const std::string_view all(text);
        // Every four characters pack into three bytes: an 8-character field writes two groups, to
        // out[0..2] and out[3..5]. Text past the field is dropped, and groups beyond the text are
        // packed from an empty string.
        for (int group = 0; group < field.chars / 4; ++group) {
            const std::size_t from = std::size_t(group) * 4;
            const auto part = from < all.size() ? all.substr(from, 4) : std::string_view();
            const auto packed = PackAscii(part);
            std::copy(packed.begin(), packed.end(), out.begin() + group * 3);
        }
        // The advance is the field's declared size, whatever the text's length.
        return field.size();
    }
    case Entry::Constant:
        std::copy_n(field.constant.begin(), field.constantSize, out.begin());
        return field.constantSize;
    }
    // An entry value the switch does not name writes nothing and advances by 0.
    return 0;
}

void AddLabels(std::vector<CellWrite> &writes, std::span<const Label> labels)
{
    for (const auto &label : labels) {
        // A run of 0 labels one row. A run of n labels n rows with the suffixes -1 to -n, so the
        // long address becomes rows 1-5, labelled -1 to -5.
        if (label.run == 0) {
            writes.push_back({0, label.row, std::string(label.text)});
            continue;
        }
        for (int i = 0; i < label.run; ++i)
            writes.push_back({0, label.row + i, std::string(label.text) + "-" + std::to_string(i + 1)});
    }
}

std::string CombinedText(const Combined &c, std::span<const Byte> reply)
{
    // c.r is the reply index where the value starts; values of several bytes are read on from
    // there.
    const auto at = reply.subspan(std::size_t(c.r));
    switch (c.value) {
    case Value::Hex: return Hex2(at[0]);
    case Value::Float3: return FormatFixed(BytesToFloat(at.first<4>()), 3);
    case Value::Float2: return FormatFixed(BytesToFloat(at.first<4>()), 2);
    // Each group of three packed bytes gives four characters.
    case Value::Packed: return UnpackAsciiRun(at.first(std::size_t(3 * c.groups)));
    case Value::Unsigned24: return Decimal(Read24(at.first<3>()));
    case Value::Decimal: return Decimal(at[0]);
    case Value::YearFrom1900: return Decimal(1900 + at[0]);
    case Value::ZeroOr: return std::string(at[0] == 0 ? c.zeroText : c.otherText);
    case Value::FixedText: return std::string(c.zeroText);
    // The long address is rebuilt from the whole identity reply, and c.r picks one of its bytes.
    case Value::LongAddress: return Hex2(LongAddressFromIdentity(reply)[std::size_t(c.r)]);
    }
    return {};
}

} // namespace

std::size_t ComposeRequest(const Command &command, const View &view, HartBuffer &buffer,
                           const Target &target)
{
    // Command 0 in short form uses only the poll address and none of the view's fields.
    if (command.form == FrameForm::ShortCommand0)
        return ComposeShortFrame(buffer, target.pollAddress);

    // The header is written before the data so that the fields land from kLongHeaderLength onward.
    const auto count = Byte(command.dataCount());
    ComposeLongHeader(buffer, Byte(command.number), count, target.longAddress);
    auto data = buffer.request().subspan(kLongHeaderLength, count);
    std::size_t at = 0;
    // Each field writes to the rest of the data area, and its returned size moves the position.
    for (const auto &field : command.request)
        at += std::size_t(ComposeField(field, view, data.subspan(at)));
    return FinishLongFrame(buffer, count);
}

std::vector<CellWrite> RenderReply(const Command &command, std::span<const Byte> reply)
{
    std::vector<CellWrite> writes;
    writes.reserve(std::size_t(command.hexRows + 16 + command.combined.size() * 2));
    AddLabels(writes, command.form == FrameForm::ShortCommand0 ? std::span(kShortHeader)
                                                               : std::span(kLongHeader));
    AddLabels(writes, command.labels);
    // The reply is indexed up to hexRows - 1, so it must hold at least that many bytes.
    for (int r = 0; r < command.hexRows; ++r)
        writes.push_back({1, r, Hex2(reply[std::size_t(r)])});
    for (const auto &c : command.combined)
        writes.push_back({1, c.row, CombinedText(c, reply)});
    return writes;
}

} // namespace hart
