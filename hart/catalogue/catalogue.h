// The HART command catalogue: each command's request and reply fields as typed data.
//
// One description per command, request fields then reply fields, in the order the bytes travel.
// The built-in descriptions are constexpr tables compiled in (nothing is built at start-up);
// user descriptions (description_file.h) add or override device-specific commands for one
// manufacturer and device type and live in a UserCatalogue that owns their texts.
//
// Pure functions, no Qt:
//   FindCommand(number)                     a built-in description, or nullptr
//   FindCommand(number, device, &user)      the user's description for that device first
//   EncodeRequest(command, given, revision) request data bytes from named texts (throws FieldError)
//   DecodeReply(command, data, revision)    the reply's data bytes as named fields
//   RevisionOfIdentity(data)                the universal revision a command 0/11/21 reply states
//
// Request texts follow the window's entry rules (hart/protocol/entry.h): integers as StrToInt
// reads them (decimal, or hexadecimal after "0x"/"$"), floats as FloatEntry; values out of a
// field's range, texts too long for it and dates that do not exist are refused with a message
// naming the allowed range or length.
#pragma once

#include "hart/catalogue/explain.h"
#include "hart/protocol/encoding.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hart::catalogue {

// How a field's bytes are read. Multi-byte numbers are most significant byte first.
enum class Type : std::uint8_t {
    U8,
    U16,
    U24,
    U32,
    Float,   // IEEE-754 single
    Packed,  // packed ASCII, 3 bytes per 4 characters
    Latin1,  // ISO Latin-1 string of `size` bytes
    Date,    // day, month, year - 1900
    Time,    // HART time: unsigned 32 bits in 1/32 ms since midnight
    Bits,    // bit field over a bit table (or unnamed bits)
    Enum,    // one code of a code table (1 or 2 bytes)
    Bytes,   // `size` bytes shown in hexadecimal
};

// The universal revisions a described layout spans.
inline constexpr int kOldestRevision = 5;
inline constexpr int kNewestRevision = 7;

// One request or reply field.
struct Field {
    std::string_view name;          // English identifier: "pv_unit", "long_tag"
    std::string_view label;         // Chinese label
    Type type;
    int size = 1;                   // bytes on the wire
    CodeTable table = CodeTable::None;
    std::string_view unitFrom = {}; // the field whose unit code gives this one's unit
    std::string_view unit = {};     // a fixed unit ("mA", "%", "s") when no field gives it
    bool dynamic = false;           // a process value, status or counter (compare skips it)
    bool optional = false;          // request: sent only when given (or a later field is);
                                    // reply: may be missing when the reply ends early
    int since = kOldestRevision;    // first and last universal revision that have the field
    int until = kNewestRevision;
    std::string_view fallback = {}; // request: the text used when the field is not given
    bool atEnd = false;             // reply: sits at the end of the data, after optional fields
    std::int64_t minimum = 0;       // integer request fields: the accepted range; maximum <
    std::int64_t maximum = -1;      // minimum means the whole range of the field's bytes

    constexpr bool inRevision(int revision) const { return revision >= since && revision <= until; }

    // Copies with one property changed, for writing the tables.
    constexpr Field dyn() const { Field f = *this; f.dynamic = true; return f; }
    constexpr Field opt() const { Field f = *this; f.optional = true; return f; }
    constexpr Field last() const { Field f = *this; f.atEnd = true; return f; }
    constexpr Field in(int first, int final = kNewestRevision) const
    {
        Field f = *this;
        f.since = first;
        f.until = final;
        return f;
    }
    constexpr Field byDefault(std::string_view text) const { Field f = *this; f.fallback = text; return f; }
    constexpr Field range(std::int64_t low, std::int64_t high) const
    {
        Field f = *this;
        f.minimum = low;
        f.maximum = high;
        return f;
    }
};

// Field makers: the type's usual size and properties.
constexpr Field U8(std::string_view name, std::string_view label) { return {name, label, Type::U8, 1}; }
constexpr Field U16(std::string_view name, std::string_view label) { return {name, label, Type::U16, 2}; }
constexpr Field U24(std::string_view name, std::string_view label) { return {name, label, Type::U24, 3}; }
constexpr Field U32(std::string_view name, std::string_view label) { return {name, label, Type::U32, 4}; }
// A float in the unit that the field `unitFrom` names, or in the fixed `unit` (unitFrom "").
constexpr Field Float(std::string_view name, std::string_view label, std::string_view unitFrom = {},
                      std::string_view unit = {})
{
    return {name, label, Type::Float, 4, CodeTable::None, unitFrom, unit};
}
constexpr Field Code(std::string_view name, std::string_view label, CodeTable table, int size = 1)
{
    return {name, label, Type::Enum, size, table};
}
constexpr Field BitField(std::string_view name, std::string_view label, CodeTable table = CodeTable::None)
{
    return {name, label, Type::Bits, 1, table};
}
constexpr Field Packed(std::string_view name, std::string_view label, int chars)
{
    return {name, label, Type::Packed, chars / 4 * 3};
}
constexpr Field Latin1(std::string_view name, std::string_view label, int size)
{
    return {name, label, Type::Latin1, size};
}
constexpr Field Date(std::string_view name, std::string_view label) { return {name, label, Type::Date, 3}; }
constexpr Field Time(std::string_view name, std::string_view label) { return {name, label, Type::Time, 4}; }
constexpr Field Raw(std::string_view name, std::string_view label, int size) { return {name, label, Type::Bytes, size}; }

// Command 0's identity is the one layout whose revision the data itself states.
enum class Layout : std::uint8_t { Plain, Identity };

struct Command {
    int number;                     // 0-65535; above 255 the request travels in command 31
    std::string_view title = {};    // English name; "" for the commands the window sends (the
    std::string_view titleZh = {};  // names come from explain.h then)
    std::span<const Field> request = {};
    std::span<const Field> reply = {};
    bool writes = false;            // changes the device's configuration (restore replays these)
    Layout layout = Layout::Plain;
    std::string_view note = {};     // what is unsure about the layout, for --help
};

// The English and Chinese name of a command.
Meaning Title(const Command &command);

// Every built-in description, in command number order.
std::span<const Command> Commands();

// The built-in description of `number`, or nullptr.
const Command *FindCommand(int number);

// Which device a user description is for: manufacturer ID and device type as the device's
// command 0 reply gives them (HART 7: the 16-bit manufacturer ID of bytes 17-18 and the
// expanded device type of bytes 1-2; HART 5/6: bytes 1 and 2).
struct DeviceKey {
    std::uint32_t manufacturer = 0;
    std::uint32_t deviceType = 0;
    friend bool operator==(const DeviceKey &, const DeviceKey &) = default;
};

// Descriptions read from files, owning every text and field table they refer to.
class UserCatalogue {
public:
    struct Entry {
        DeviceKey device;
        Command command;
        std::string source; // the file it came from
    };

    UserCatalogue() = default;
    UserCatalogue(const UserCatalogue &) = delete; // the views point into this object's own copies
    UserCatalogue &operator=(const UserCatalogue &) = delete;
    UserCatalogue(UserCatalogue &&) = default;
    UserCatalogue &operator=(UserCatalogue &&) = default;

    // Adds a description; a later one for the same device and number replaces the earlier.
    // `fields` and `texts` are copied in; the command's views are re-pointed at the copies.
    void Add(DeviceKey device, const Command &command, std::string source);
    const Command *Find(int number, DeviceKey device) const;
    const std::deque<Entry> &Entries() const { return m_entries; }
    bool empty() const { return m_entries.empty(); }

    // Keeps a text alive as long as the catalogue; returns a view of the kept copy.
    std::string_view Keep(std::string_view text);

private:
    std::deque<Entry> m_entries;
    std::deque<std::string> m_texts;
    std::deque<std::vector<Field>> m_fields;
};

// The user's description of `number` for `device` when there is one, else the built-in one.
const Command *FindCommand(int number, const std::optional<DeviceKey> &device, const UserCatalogue *user);

// The device a command 0 (11, 21) reply's data bytes identify; nothing when too short.
std::optional<DeviceKey> DeviceOfIdentity(std::span<const Byte> data);

// The universal revision a command 0 (11, 21) reply's data bytes state (byte 4); nothing when
// the data is too short to say.
std::optional<int> RevisionOfIdentity(std::span<const Byte> data);

// A request text a field refuses: the field's name and the message the user sees.
class FieldError : public std::runtime_error {
public:
    FieldError(std::string field, const std::string &message)
        : std::runtime_error(message), m_field(std::move(field)) {}
    const std::string &field() const { return m_field; }

private:
    std::string m_field;
};

// One field's text given by name.
struct Given {
    std::string_view name;
    std::string_view text;
};

// The request data bytes of `command` for a device of `revision`. A field not given takes its
// fallback text; an optional field is sent only when given or when a later field is (with no
// field given at all, optional fields with a fallback are sent: command 9 then asks for
// 246-249). Throws FieldError for an unknown name ("" as field), a refused text, or a required
// field with neither text nor fallback.
std::vector<Byte> EncodeRequest(const Command &command, std::span<const Given> given,
                                int revision = kNewestRevision);

// Encodes one text as `field`'s bytes (the rules of EncodeRequest); throws FieldError.
std::vector<Byte> EncodeField(const Field &field, std::string_view text);

// One field of a reply as read.
struct Decoded {
    std::string name;
    std::string_view label;
    std::vector<Byte> raw;
    std::string value;      // decimal, the shortest text of a float, the whole text, a date
    bool number = false;    // value is a number (JSON writes it bare)
    std::string unit;       // "kPa", from the field named by unitFrom or the fixed unit
    std::string meaning;    // the code's or the set bits' meaning, a NaN's or a padding's note
    bool dynamic = false;
};

// The fields of a reply's data bytes (after the response code and device status) for a device
// of `revision` (an identity reply reads its own). Fields the data ends before are left out, a
// field cut short is shown as the bytes there are, and bytes past the described ones come last
// as "extra_bytes".
std::vector<Decoded> DecodeReply(const Command &command, std::span<const Byte> data,
                                 int revision = kNewestRevision);

// The command byte and data bytes of a request or reply frame for `number`: the number itself
// up to 255; above, command 31 with the 16-bit number in front of the data.
struct Carried {
    Byte command;
    std::vector<Byte> data;
};
Carried Carry(int number, std::span<const Byte> data);

// The shortest decimal text that reads back to the same single ("21.77", "1e+20"); NaN and the
// infinities as "NaN", "inf", "-inf".
std::string ShortestFloat(float value);

// The length on the wire of a packed field of `chars` characters.
constexpr int PackedBytes(int chars) { return chars / 4 * 3; }

} // namespace hart::catalogue
