/*
 * Composes request frames from a command's fields and a view's entries, and renders a received
 * reply into grid cell writes, each with a note saying what its byte means. RenderReply first
 * works out the reply's shape from the received count and the byte count byte. For each hex row it
 * then picks a note: bytes not received in this exchange, bytes past the checksum, the header's
 * own meanings, the checksum check, or the command's note table. When reading by revision, the
 * catalogue decodes the data bytes, and each row's note gains what its byte is in the reply's
 * universal revision. Combined rows get the same treatment for the bytes they draw from.
 */
#include "hart/engine/command.h"

#include "hart/protocol/encoding.h"
#include "hart/protocol/entry.h"
#include "hart/catalogue/catalogue.h"
#include "hart/catalogue/explain.h"
#include "hart/protocol/format.h"

#include <algorithm>

namespace hart {

namespace {

// The long layout's five address rows push the command number from row 2 to row 6.
constexpr Label kShortHeader[] = {
    {0, "短帧定界符"}, {1, "短帧地址"}, {2, "命令号"}, {3, "数据长度"}, {4, "响应码"}, {5, "设备状态码"},
};
constexpr Label kLongHeader[] = {
    {0, "长帧定界符"}, {1, "长帧地址", 5}, {6, "命令号"}, {7, "数据长度"}, {8, "响应码"}, {9, "设备状态码"},
};

// Writes one field's bytes at `out`; returns how many.
int ComposeField(const RequestField &field, const View &view, std::span<Byte> out)
{
    // Each case returns the number of bytes it wrote, which is how ComposeRequest advances.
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
        // Four characters pack into three bytes per group. A group past the end of the text is
        // packed from an empty string.
        for (int group = 0; group < field.chars / 4; ++group) {
            const std::size_t from = std::size_t(group) * 4;
            const auto part = from < all.size() ? all.substr(from, 4) : std::string_view();
            const auto packed = PackAscii(part);
            std::copy(packed.begin(), packed.end(), out.begin() + group * 3);
        }
        return field.size();
    }
    case Entry::Constant:
        std::copy_n(field.constant.begin(), field.constantSize, out.begin());
        return field.constantSize;
    }
    // An entry outside the switch writes nothing and advances by 0.
    return 0;
}

void AddLabels(std::vector<CellWrite> &writes, std::span<const Label> labels)
{
    for (const auto &label : labels) {
        // A run labels consecutive rows with suffixes -1 to -n. A run of 0 labels only the one
        // row.
        if (label.run == 0) {
            writes.push_back({0, label.row, std::string(label.text)});
            continue;
        }
        for (int i = 0; i < label.run; ++i)
            writes.push_back({0, label.row + i, std::string(label.text) + "-" + std::to_string(i + 1)});
    }
}

// Where the parts of the shown reply lie, as far as the received bytes tell.
struct ReplyShape {
    int addressLength;  // 1 or 5
    int countAt;        // reply byte index of the byte count
    int received;       // reply bytes this exchange received
    int checksumAt;     // index of the reply's own checksum, -1 when its byte count is stale
};

ReplyShape Shape(const Command &command, std::span<const Byte> reply, int received)
{
    ReplyShape shape;
    shape.addressLength = command.form == FrameForm::ShortCommand0 ? 1 : 5;
    // The delimiter, address and command number come before the count: 1+1+1 = 3 in a short frame,
    // 1+5+1 = 7 in a long one.
    shape.countAt = 1 + shape.addressLength + 1;
    shape.received = received;
    // The checksum follows the count byte and `count` more bytes: count 0x0E at index 7 puts it at
    // 22. When the count byte was not received in this exchange, its value cannot place the
    // checksum.
    shape.checksumAt = shape.countAt < received && std::size_t(shape.countAt) < reply.size()
                           ? shape.countAt + 1 + reply[std::size_t(shape.countAt)]
                           : -1;
    return shape;
}

std::string StaleText(const ReplyShape &shape)
{
    // received - 1 is the last index this exchange filled; rows past it still hold what the buffer
    // kept from before.
    return "不是本次收到的字节 (stale)：本次只收到应答的 " + Decimal(shape.received)
         + " 个字节（第0–" + Decimal(shape.received - 1)
         + "字节），此值是缓冲区中先前的交换留下的";
}

std::string AfterReplyText(const ReplyShape &shape)
{
    return "应答校验码（第" + Decimal(shape.checksumAt) + "字节）之后的字节，不属于本应答 (after this reply)";
}

// What to do about the two status bits that another command answers.
std::string StatusFollowUp(Byte status)
{
    // Only bits 4 and 6 get a follow-up. Each line starts with a line break so that it can be
    // appended to an existing note.
    std::string text;
    if (status & 0x10)
        text += "\n第4位：用命令48读附加设备状态 (read command 48 for the additional device status)";
    if (status & 0x40)
        text += "\n第6位：命令38复位此位 (command 38 resets it; HART 7 sends the configuration change counter "
                "of command 0)";
    return text;
}

// A reply's data bytes read by the command catalogue, for saying what a byte means in the
// universal revision of the device that sent it.
struct RevisionLayout {
    int revision = 0;          // 0: the reply does not say which revision it is
    int dataAt = 0;            // reply index of data byte 0
    int dataEnd = 0;           // reply index after the last data byte received
    int oldestSize = 0;        // data bytes every HART 5 reply has
    std::vector<catalogue::Decoded> fields;
};

int OldestLayoutSize(const catalogue::Command &described)
{
    // Counts only the bytes every HART 5 reply carries, meaning fields in the oldest revision that
    // are not optional. RevisionText leaves those bytes to the grid's own notes.
    int size = 0;
    for (const catalogue::Field &field : described.reply)
        if (field.inRevision(catalogue::kOldestRevision) && !field.optional)
            size += field.size;
    return size;
}

// The layout of the reply's data: an identity reply (commands 0 and 11) states its revision in
// data byte 4; another reply is read by the newest layout, and only its bytes past the HART 5
// layout are explained by it.
RevisionLayout ReadLayout(const Command &command, const ReplyShape &shape, std::span<const Byte> reply)
{
    RevisionLayout layout;
    const catalogue::Command *described = catalogue::FindCommand(command.number);
    // With no catalogue entry, or no known checksum position, the layout stays empty and no row
    // gains a revision note.
    if (!described || shape.checksumAt < 0)
        return layout;
    // The data starts after the count and the two status bytes, at index 10 in a long reply.
    layout.dataAt = shape.countAt + 3;
    // The data ends at the first of the checksum, the received count and the buffer size, so only
    // bytes of this reply that arrived are decoded.
    layout.dataEnd = std::min({shape.checksumAt, shape.received, int(reply.size())});
    if (layout.dataEnd <= layout.dataAt)
        return layout;
    const auto data = reply.subspan(std::size_t(layout.dataAt), std::size_t(layout.dataEnd - layout.dataAt));
    if (described->layout == catalogue::Layout::Identity) {
        const auto stated = catalogue::RevisionOfIdentity(data);
        // An identity reply that states no revision, or one below 6, returns with no fields, so
        // none of its rows gets a revision note.
        if (!stated || *stated < 6)
            return layout; // HART 5: the grid's own notes say it all
        // A stated revision newer than the catalogue knows is read as the newest.
        layout.revision = std::min(*stated, catalogue::kNewestRevision);
    }
    layout.oldestSize = OldestLayoutSize(*described);
    // Other replies keep revision 0 and are decoded by the newest layout; an identity reply is
    // decoded by the revision it states.
    layout.fields = catalogue::DecodeReply(*described, data,
                                           layout.revision ? layout.revision : catalogue::kNewestRevision);
    return layout;
}

// What row r's byte is in the revision's layout; "" where the grid's own note is enough.
std::string RevisionText(const RevisionLayout &layout, int r, bool hasNote)
{
    // Only rows inside the decoded data get text.
    if (layout.fields.empty() || r < layout.dataAt || r >= layout.dataEnd)
        return {};
    const int index = r - layout.dataAt;
    // With no stated revision, bytes in the HART 5 part and rows that already have a note are left
    // to the grid. Only the later bytes are explained, labelled HART 6/7.
    if (!layout.revision && (hasNote || index < layout.oldestSize))
        return {};
    int at = 0;
    // Walks the fields by raw size to find the one holding the byte: sizes 1, 4, 4 put data byte 6
    // in the third field at offset 1, which reads as byte 2 of 4.
    for (const catalogue::Decoded &field : layout.fields) {
        const int size = int(field.raw.size());
        if (index >= at + size) {
            at += size;
            continue;
        }
        const std::string revision = layout.revision ? "HART " + Decimal(layout.revision) : std::string("HART 6/7");
        std::string text = revision + " 应答的数据字节" + Decimal(index) + " (data byte " + Decimal(index) + " in "
                         + revision + ")：";
        if (field.name == "extra_bytes") {
            text += "超出所述格式的字节 (beyond the described layout)";
            return text;
        }
        text += std::string(field.label) + " (" + field.name + ")";
        // A field of several bytes says which byte this is, high byte first. Offset 0 is the upper
        // byte and the last offset the lower one; the others are given by number.
        if (size > 1) {
            const int k = index - at;
            text += "，第" + Decimal(at) + "–" + Decimal(at + size - 1) + "字节中的第" + Decimal(k + 1) + "个，高位在前 ("
                  + (k == 0 ? std::string("upper byte") : k == size - 1 ? std::string("lower byte")
                                                                       : "byte " + Decimal(k + 1))
                  + " of " + Decimal(size) + ")";
        }
        text += " = " + field.value;
        if (!field.unit.empty())
            text += " " + field.unit;
        if (!field.meaning.empty())
            text += "（" + field.meaning + "）";
        return text;
    }
    // An index past every decoded field gets nothing.
    return {};
}

// A row's note with what its byte is in the reply's revision: first, when the reply states its
// revision (the grid's own note then reads the byte as HART 5 does), else after the note.
std::string WithRevision(std::string note, const std::string &revision, const RevisionLayout &layout)
{
    if (revision.empty())
        return note;
    if (note.empty())
        return revision;
    // With a stated revision, the revision text comes first and the grid's note is marked as the
    // HART 5 reading. Otherwise the revision text follows the note.
    if (layout.revision)
        return revision + "\n按HART 5的格式 (as HART 5 reads it)：" + note;
    return note + "\n" + revision;
}

std::string_view ByteMeaningName(RowMeaning meaning)
{
    switch (meaning) {
    case RowMeaning::ExpansionCode: return "固定值254 (expansion code)，之后是设备标识";
    case RowMeaning::ManufacturerId: return "制造商识别码 (manufacturer ID)";
    case RowMeaning::DeviceType: return "制造商设备类型 (device type)";
    case RowMeaning::DeviceRevision: return "设备版本 (device revision)";
    case RowMeaning::SoftwareRevision: return "软件版本 (software revision)";
    case RowMeaning::DeviceId: return "设备ID (device ID)，出厂唯一编号的一个字节";
    case RowMeaning::PollAddress: return "轮询地址 (polling address)：0 为点对点；多点为 1–15（HART 5，电流固定在4 mA），HART 6/7 为 1–63（环路电流模式由命令6另设）";
    default: return {};
    }
}

std::string MeaningText(RowMeaning meaning, int index, Byte byte)
{
    // Meanings backed by a table return that table's full text. Every other meaning shows hex,
    // decimal and ByteMeaningName's text, which is empty for a meaning it does not list.
    switch (meaning) {
    case RowMeaning::Unit: return UnitText(byte);
    case RowMeaning::TransferFunction: return TransferFunctionText(byte);
    case RowMeaning::AlarmSelection: return AlarmSelectionText(byte);
    case RowMeaning::WriteProtect: return WriteProtectText(byte);
    case RowMeaning::RequestPreambles: return RequestPreamblesText(byte);
    case RowMeaning::ResponsePreambles: return ResponsePreamblesText(byte);
    case RowMeaning::UniversalRevision: return UniversalRevisionText(byte);
    case RowMeaning::HardwareRevision: return HardwareRevisionText(byte);
    case RowMeaning::Flags: return FlagsText(byte);
    case RowMeaning::LongAddress: return LongAddressText(index, byte);
    default: break;
    }
    return Hex2(byte) + " = " + Decimal(byte) + " " + std::string(ByteMeaningName(meaning));
}

const Note *FindNote(const Command &command, int row)
{
    // The first note for the row wins; a row with no note gives nullptr.
    for (const Note &note : command.notes)
        if (note.row == row)
            return &note;
    return nullptr;
}

// The frame header's own meanings: delimiter, address, command, byte count and status bytes.
std::string HeaderText(const Command &command, const ReplyShape &shape, std::span<const Byte> reply, int r)
{
    const Byte byte = reply[std::size_t(r)];
    // In a long reply, rows 0, 1-5, 6, 7, 8 and 9 are the delimiter, address, command, count,
    // response code and device status. In a short reply everything from the command onward moves
    // up by four.
    if (r == 0)
        return DelimiterText(byte);
    if (r <= shape.addressLength)
        return shape.addressLength == 1 ? ShortAddressText(byte) : LongAddressText(r - 1, byte);
    if (r == shape.countAt - 1) {
        std::string text = Hex2(byte) + " = " + Decimal(byte) + " 命令号 (command number)";
        const Meaning name = CommandMeaning(byte);
        if (name.known())
            text += "：" + Both(name);
        // A command number that differs from the one requested is flagged in the text, and the
        // reply is not rejected.
        if (byte != command.number)
            text += "；本次请求的是命令 " + Decimal(command.number) + "，命令号不符 (does not match the request)";
        return text;
    }
    if (r == shape.countAt)
        return ByteCountText(command.number, byte);
    if (r == shape.countAt + 1)
        return ResponseCodeText(command.number, byte);
    if (r == shape.countAt + 2)
        return DeviceStatusText(byte);
    return {};
}

std::string HexNote(const Command &command, const ReplyShape &shape, std::span<const Byte> reply, int r)
{
    // Received bytes are checked first, so a row not received in this exchange is never read as
    // header, checksum or data.
    if (r >= shape.received)
        return StaleText(shape);
    // With a known checksum position, any later row is left over from beyond this reply.
    if (shape.checksumAt >= 0 && r > shape.checksumAt)
        return AfterReplyText(shape);
    if (r <= shape.countAt + 2)
        return HeaderText(command, shape, reply, r);
    if (r == shape.checksumAt) {
        // Recomputes the checksum over every byte before this row and compares it with the
        // received byte.
        const Byte expected = Checksum(reply.first(std::size_t(r)));
        const Byte got = reply[std::size_t(r)];
        return Hex2(got) + " 校验码 (checksum)：定界符到最后一个数据字节的异或为 " + Hex2(expected)
             + (got == expected ? "，一致 (checksum ok)" : "，不一致 (checksum mismatch)");
    }
    // Data rows fall back to the command's note table; a row with no entry gets no note.
    if (const Note *note = FindNote(command, r))
        return MeaningText(note->meaning, note->index, reply[std::size_t(r)]);
    return {};
}

std::string CombinedNote(const Command &command, const ReplyShape &shape, const Combined &c,
                         std::span<const Byte> reply)
{
    // A value that covers no reply bytes gets no note.
    const int span = ValueSpan(c);
    if (span == 0)
        return {};
    // A long address row comes from one byte of the identity: that byte decides staleness.
    const int first = c.value == Value::LongAddress ? kIdentityAddressBytes[std::size_t(c.r)] : c.r;
    const auto at = reply.subspan(std::size_t(first));
    std::string meaning;
    // A note on the combined row itself comes before the value's own explanation.
    if (const Note *note = FindNote(command, c.row)) {
        meaning = MeaningText(note->meaning, note->index, at[0]);
    } else {
        switch (c.value) {
        case Value::Float3:
        case Value::Float2: meaning = FloatText(at.first<4>()); break;
        case Value::Packed: meaning = PackedText(UnpackAsciiRun(at.first(std::size_t(3 * c.groups)))); break;
        case Value::LongAddress:
            meaning = LongAddressText(c.r, LongAddressFromIdentity(reply)[std::size_t(c.r)]);
            // Byte 0 of the long address is derived rather than copied, so the note names the
            // identity byte it came from.
            if (c.r == 0)
                meaning += "（由第" + Decimal(first) + "字节 " + Hex2(at[0]) + " 取低6位并置主站位）";
            break;
        case Value::Hex:
        case Value::ZeroOr:
            // A combined row of one byte means what that byte's own row means.
            if (const Note *own = FindNote(command, c.r))
                meaning = MeaningText(own->meaning, own->index, at[0]);
            break;
        default: break;
        }
    }
    // Without a meaning there is no note, so the stale and out-of-reply warnings appear only
    // beside a meaning.
    if (meaning.empty())
        return {};
    const int end = first + span;
    // A value running past what arrived gets the stale text first, marked 部分字节 when part of it was
    // received: a float at 20 with 22 bytes received covers 20-23.
    if (end > shape.received)
        return (first >= shape.received ? std::string() : "部分字节") + StaleText(shape) + "\n" + meaning;
    // Otherwise, a value that reaches the checksum or beyond is flagged as drawn from outside this
    // reply's data.
    if (shape.checksumAt >= 0 && end > shape.checksumAt)
        return "取自应答数据之外的字节 (not from this reply's data)，应答校验码在第" + Decimal(shape.checksumAt)
             + "字节\n" + meaning;
    return meaning;
}

std::string CombinedText(const Combined &c, std::span<const Byte> reply)
{
    // c.r is where the value begins in the reply, except for the long address, which is rebuilt
    // from the whole identity.
    const auto at = reply.subspan(std::size_t(c.r));
    switch (c.value) {
    case Value::Hex: return Hex2(at[0]);
    case Value::Float3: return FormatFixed(BytesToFloat(at.first<4>()), 3);
    case Value::Float2: return FormatFixed(BytesToFloat(at.first<4>()), 2);
    case Value::Packed: return UnpackAsciiRun(at.first(std::size_t(3 * c.groups)));
    case Value::Unsigned24: return Decimal(Read24(at.first<3>()));
    case Value::Decimal: return Decimal(at[0]);
    case Value::YearFrom1900: return Decimal(1900 + at[0]);
    case Value::ZeroOr: return std::string(at[0] == 0 ? c.zeroText : c.otherText);
    case Value::FixedText: return std::string(c.zeroText);
    case Value::LongAddress: return Hex2(LongAddressFromIdentity(reply)[std::size_t(c.r)]);
    }
    return {};
}

} // namespace

std::size_t ComposeRequest(const Command &command, const View &view, HartBuffer &buffer,
                           const Target &target)
{
    // Command 0 in short form is addressed only by the poll address.
    if (command.form == FrameForm::ShortCommand0)
        return ComposeShortFrame(buffer, target.pollAddress);

    const auto count = Byte(command.dataCount());
    ComposeLongHeader(buffer, Byte(command.number), count, target.longAddress);
    // Fields are written back to back into the data area after the long header, each advancing by
    // the size it reports.
    auto data = buffer.request().subspan(kLongHeaderLength, count);
    std::size_t at = 0;
    for (const auto &field : command.request)
        at += std::size_t(ComposeField(field, view, data.subspan(at)));
    return FinishLongFrame(buffer, count);
}

std::vector<CellWrite> RenderReply(const Command &command, std::span<const Byte> reply, int received,
                                   bool byRevision)
{
    // `received` counts only this exchange's bytes, and `reply` may be a longer buffer still
    // holding earlier bytes, which is why every note checks against it.
    const ReplyShape shape = Shape(command, reply, received);
    std::vector<CellWrite> writes;
    writes.reserve(std::size_t(command.hexRows + 16 + command.combined.size() * 2));
    AddLabels(writes, command.form == FrameForm::ShortCommand0 ? std::span(kShortHeader)
                                                               : std::span(kLongHeader));
    AddLabels(writes, command.labels);
    // The layout is decoded once per reply, and only when reading by revision.
    const RevisionLayout layout = byRevision ? ReadLayout(command, shape, reply) : RevisionLayout{};
    for (int r = 0; r < command.hexRows; ++r) {
        std::string note = HexNote(command, shape, reply, r);
        // The status follow-up is added only when reading by revision and the device status byte
        // was received and lies before the checksum.
        if (byRevision && r == shape.countAt + 2 && r < shape.received && (shape.checksumAt < 0 || r < shape.checksumAt))
            note += StatusFollowUp(reply[std::size_t(r)]);
        // hasNote tells RevisionText whether the grid already explains this row.
        const std::string revision = RevisionText(layout, r, !note.empty());
        writes.push_back({1, r, Hex2(reply[std::size_t(r)]), WithRevision(std::move(note), revision, layout)});
    }
    for (const auto &c : command.combined) {
        std::string note = CombinedNote(command, shape, c, reply);
        // A combined row drawn from one data byte says what that byte is in the revision.
        const int first = c.value == Value::LongAddress ? kIdentityAddressBytes[std::size_t(c.r)] : c.r;
        // Combined rows get revision text only when the reply stated its revision, so hasNote has
        // no effect there.
        const std::string revision = layout.revision ? RevisionText(layout, first, true) : std::string();
        writes.push_back({1, c.row, CombinedText(c, reply), WithRevision(std::move(note), revision, layout)});
    }
    return writes;
}

} // namespace hart
