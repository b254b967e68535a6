/*
 * Turns user-entered text into the bytes of HART command request fields and turns reply data back
 * into named, displayable fields, all driven by the Field and Command layouts of the catalogue.
 * EncodeRequest keeps the fields a device revision has, matches the given names to them, fills
 * gaps from fallbacks and passes each field to EncodeField. EncodeField picks the integer, float,
 * text, date, time or byte encoder by type, and every refusal is a FieldError naming the field.
 * DecodeReply splits a reply into leading fields and fields anchored at the end, and decodes each
 * one with DecodeField, which can take its unit from a field decoded before it. UserCatalogue
 * holds per-device copies of commands whose texts it stores itself, and the three-argument
 * FindCommand prefers those copies over the built-in table.
 */
#include "hart/catalogue/catalogue.h"

#include "hart/protocol/entry.h"
#include "hart/protocol/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace hart::catalogue {

namespace {

std::string Quote(std::string_view text) { return "'" + std::string(text) + "'"; }

// Reads the bytes big-endian: {0x01, 0x02} gives 0x0102. Past eight bytes the oldest bytes shift
// out.
std::uint64_t ReadUnsigned(std::span<const Byte> bytes)
{
    std::uint64_t value = 0;
    for (const Byte b : bytes)
        value = value << 8 | b;
    return value;
}

// Writes the low `size` bytes, most significant first: 0x0102 with size 3 gives 00 01 02.
void WriteUnsigned(std::uint64_t value, int size, std::vector<Byte> &out)
{
    for (int i = size - 1; i >= 0; --i)
        out.push_back(Byte(value >> (8 * i)));
}

// These types are encoded through EncodeInteger and decoded as unsigned numbers in DecodeField.
bool IsInteger(Type type)
{
    switch (type) {
    case Type::U8:
    case Type::U16:
    case Type::U24:
    case Type::U32:
    case Type::Bits:
    case Type::Enum: return true;
    default: return false;
    }
}

constexpr std::string_view kMonths[] = {"January", "February", "March", "April", "May", "June", "July",
                                        "August", "September", "October", "November", "December"};

// The month must already be 1-12. It indexes kDays unchecked. The Gregorian leap rule makes
// February 2000 have 29 days and February 1900 have 28.
int DaysIn(int month, int year)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Digits only, at least one: their value; else nothing.
std::optional<int> Digits(std::string_view text)
{
    // At most nine digits keep the value below 10^9, so the int cannot overflow. A sign or a space
    // is refused.
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Empty parts are kept: "a--b" gives "a", "", "b", and an empty text gives one empty part, so
// callers can judge the format by the count of parts.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos)
            return parts;
        from = at + 1;
    }
}

// Encodes day, month and year-1900 as three bytes: "2024-02-29" gives {29, 2, 124}. The one-byte
// year offset is why years run 1900-2155.
std::vector<Byte> EncodeDate(const Field &field, std::string_view text)
{
    const auto fail = [&](const std::string &why) -> FieldError {
        return FieldError(std::string(field.name), Quote(text) + " is not a date: " + why);
    };
    const auto parts = Split(text, '-');
    const auto year = parts.size() == 3 ? Digits(parts[0]) : std::nullopt;
    const auto month = parts.size() == 3 ? Digits(parts[1]) : std::nullopt;
    const auto day = parts.size() == 3 ? Digits(parts[2]) : std::nullopt;
    if (!year || !month || !day)
        throw fail("write YYYY-MM-DD.");
    if (*year < 1900 || *year > 2155)
        throw fail("the year is 1900-2155.");
    if (*month < 1 || *month > 12)
        throw fail("the month is 1-12.");
    const int days = DaysIn(*month, *year);
    if (*day < 1 || *day > days)
        throw fail(std::string(kMonths[*month - 1]) + " " + std::to_string(*year) + " has " + std::to_string(days)
                   + " days.");
    return {Byte(*day), Byte(*month), Byte(*year - 1900)};
}

// Encodes a count of 1/32 ms since midnight in four bytes. "01:00:00.5" reads the fraction as 500
// ms, and the count is (3600*1000 + 500)*32 = 115216000.
std::vector<Byte> EncodeTime(const Field &field, std::string_view text)
{
    const auto fail = [&] {
        return FieldError(std::string(field.name),
                          Quote(text) + " is not a time of day: write HH:MM:SS or HH:MM:SS.mmm, 00:00:00 to 23:59:59.999.");
    };
    const auto parts = Split(text, ':');
    if (parts.size() != 3)
        throw fail();
    const auto seconds = Split(parts[2], '.');
    const auto h = Digits(parts[0]), m = Digits(parts[1]), s = Digits(seconds[0]);
    std::optional<int> ms = 0;
    if (seconds.size() == 2) {
        // A fraction of up to three digits is scaled to milliseconds: "5" becomes 500, "05"
        // becomes 50, and four or more digits are refused.
        ms = seconds[1].size() <= 3 ? Digits(seconds[1]) : std::nullopt;
        if (ms)
            for (std::size_t i = seconds[1].size(); i < 3; ++i)
                *ms *= 10;
    }
    // A second dot, as in "1.2.3", leaves three parts and is refused. The largest time,
    // 23:59:59.999, gives 2764799968, which fits the four bytes.
    if (seconds.size() > 2 || !h || !m || !s || !ms || *h > 23 || *m > 59 || *s > 59)
        throw fail();
    const std::uint64_t count = ((std::uint64_t(*h) * 3600 + std::uint64_t(*m) * 60 + std::uint64_t(*s)) * 1000
                                 + std::uint64_t(*ms)) * 32;
    std::vector<Byte> out;
    WriteUnsigned(count, 4, out);
    return out;
}

// Spaces are dropped and the rest is read as hex pairs: "0A 1b" gives {0x0A, 0x1B}. An odd number
// of digits, a pair that is not two hex digits, or a byte count other than field.size is refused.
std::vector<Byte> EncodeBytes(const Field &field, std::string_view text)
{
    std::string digits;
    for (const char c : text)
        if (c != ' ')
            digits += c;
    std::vector<Byte> out;
    bool ok = digits.size() % 2 == 0;
    for (std::size_t i = 0; ok && i < digits.size(); i += 2) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(digits.data() + i, digits.data() + i + 2, value, 16);
        ok = error == std::errc() && end == digits.data() + i + 2;
        out.push_back(Byte(value));
    }
    if (!ok || int(out.size()) != field.size)
        throw FieldError(std::string(field.name), Quote(text) + " is not " + std::to_string(field.size)
                                                      + " bytes in hexadecimal.");
    return out;
}

std::vector<Byte> EncodeInteger(const Field &field, std::string_view text)
{
    std::int64_t value = 0;
    try {
        value = StrToInt(text);
    } catch (const ConversionError &error) {
        throw FieldError(std::string(field.name), error.what());
    }
    // A hexadecimal text from 80000000 up wraps into the negative range: a 32-bit field takes
    // the pattern as written.
    const bool hex = text.find_first_of("xX$") != std::string_view::npos;
    if (value < 0 && hex && field.size == 4)
        value += std::int64_t(1) << 32;
    // With no own range, a field takes the full unsigned range of its size, capped at four bytes:
    // 0-65535 for a two-byte field.
    const std::int64_t top = (std::int64_t(1) << (8 * std::min(field.size, 4))) - 1;
    // A maximum below the minimum marks a field without limits of its own. Then 0 to top applies.
    const std::int64_t low = field.maximum < field.minimum ? 0 : field.minimum;
    const std::int64_t high = field.maximum < field.minimum ? top : field.maximum;
    if (value < low || value > high)
        throw FieldError(std::string(field.name), Quote(text) + " is out of range " + std::to_string(low) + "-"
                                                      + std::to_string(high) + ".");
    std::vector<Byte> out;
    WriteUnsigned(std::uint64_t(value), field.size, out);
    return out;
}

// A text that does not come back unchanged after conversion to Latin-1 and back is refused. Packed
// fields hold four characters per three bytes, so a six-byte field takes eight characters.
std::vector<Byte> EncodeText(const Field &field, std::string_view text)
{
    const std::string latin1 = ToLatin1(text);
    if (Latin1ToUtf8(latin1) != text)
        throw FieldError(std::string(field.name), Quote(text) + " holds a character outside ISO Latin-1.");
    const bool packed = field.type == Type::Packed;
    const std::size_t length = packed ? std::size_t(field.size / 3 * 4) : std::size_t(field.size);
    if (latin1.size() > length)
        throw FieldError(std::string(field.name), Quote(text) + " is too long: at most " + std::to_string(length)
                                                      + " characters.");
    std::string padded = latin1;
    // Packed ASCII is padded with spaces. A Latin-1 field (HART 7's long tag) is padded with NUL
    // bytes, as far as we know HART 7's rule for Latin-1 strings (unsure; devices are seen to pad
    // with spaces too, and reading accepts both).
    padded.resize(length, packed ? ' ' : '\0');
    if (!packed)
        return std::vector<Byte>(padded.begin(), padded.end());
    // Lower case is folded to upper. Only codes 0x20-0x5F remain, including the padding spaces, so
    // anything else is refused.
    for (char &c : padded) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x20 || code > 0x5F)
            throw FieldError(std::string(field.name),
                             Quote(text) + " holds '" + Latin1ToUtf8(std::string(1, c))
                                 + "': packed ASCII carries only space to '_', digits and upper-case letters.");
    }
    std::vector<Byte> out;
    // Each group of four characters goes through PackAscii, and the results are appended in order.
    for (std::size_t i = 0; i < padded.size(); i += 4) {
        const auto group = PackAscii(std::string_view(padded).substr(i, 4));
        out.insert(out.end(), group.begin(), group.end());
    }
    return out;
}

// The set bits of a bit field whose bits this catalogue does not name: "none", or the bits as
// masks ("bits 0x01, 0x80 set").
std::string UnnamedBits(std::uint64_t value)
{
    // For 0x81 the text is "bits 0x01, 0x80 set (not named here)".
    if (value == 0)
        return "none";
    std::string text = "bits";
    const char *separator = " ";
    for (unsigned bit = 0; bit < 64; ++bit) {
        if (!(value >> bit & 1))
            continue;
        char mask[24];
        std::snprintf(mask, sizeof mask, "0x%02llX", static_cast<unsigned long long>(1ull << bit));
        text += separator;
        text += mask;
        separator = ", ";
    }
    return text + " set (not named here)";
}

// The count is in 1/32 ms: 115216000 gives 3600500 ms and shows "01:00:00.500". Hours do not wrap,
// so a count past a day shows 24 or more.
std::string TimeText(std::uint32_t count)
{
    const std::uint32_t ms = count / 32;
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                  ms % 1000);
    return text;
}

// The unit a field's value is in: the unit code of the field it names, or its fixed unit.
std::string UnitOf(const Field &field, const std::vector<Decoded> &earlier)
{
    // A field with unitFrom takes its unit from a one-byte field of that name decoded earlier in
    // the same reply. If that field is absent or cut short, the unit is empty.
    if (field.unitFrom.empty())
        return std::string(field.unit);
    for (const Decoded &d : earlier)
        if (d.name == field.unitFrom && d.raw.size() == 1)
            return std::string(UnitSymbol(d.raw[0]));
    return {};
}

// The span `raw` must hold the field's bytes. Float reads the first four bytes and Date reads
// three. Integer types show their decimal value and, where a code table applies, its short
// meaning.
Decoded DecodeField(const Field &field, std::span<const Byte> raw, const std::vector<Decoded> &earlier)
{
    Decoded d;
    d.name = std::string(field.name);
    d.label = field.label;
    d.raw.assign(raw.begin(), raw.end());
    d.dynamic = field.dynamic;
    d.unit = UnitOf(field, earlier);
    switch (field.type) {
    case Type::U8:
    case Type::U16:
    case Type::U24:
    case Type::U32:
    case Type::Bits:
    case Type::Enum: {
        const std::uint64_t value = ReadUnsigned(raw);
        d.value = std::to_string(value);
        d.number = true;
        if (field.table != CodeTable::None) {
            d.meaning = CodeShort(field.table, std::uint32_t(value));
            if (d.meaning.empty())
                d.meaning = "undefined code";
        } else if (field.type == Type::Bits) {
            d.meaning = UnnamedBits(value);
        }
        break;
    }
    case Type::Float: {
        const float value = BytesToFloat(raw.first<4>());
        d.value = ShortestFloat(value);
        d.number = std::isfinite(value);
        if (std::isnan(value))
            d.meaning = "not a number: the device has no valid value";
        else if (std::isinf(value))
            d.meaning = "infinity";
        break;
    }
    case Type::Packed: {
        d.value = UnpackAsciiRun(raw);
        // Counts trailing spaces as padding: "PT-101  " reports 2. A text of spaces only reports
        // all of them.
        const std::size_t end = d.value.find_last_not_of(' ');
        const std::size_t padding = end == std::string::npos ? d.value.size() : d.value.size() - end - 1;
        if (padding > 0)
            d.meaning = std::to_string(padding) + " trailing spaces are padding";
        break;
    }
    case Type::Latin1: {
        std::string text(raw.begin(), raw.end());
        // Strips trailing NULs and spaces together. For "AB\0 ", two bytes are kept and the note
        // reads "2 trailing NUL bytes and spaces are padding". A NUL before the kept end stays and
        // is shown as U+2400.
        const std::size_t end = text.find_last_not_of(std::string_view("\0 ", 2));
        const std::size_t kept = end == std::string::npos ? 0 : end + 1;
        const bool nul = text.find('\0', kept) != std::string::npos;
        if (kept < text.size())
            d.meaning = std::to_string(text.size() - kept) + " trailing " + (nul ? "NUL bytes and spaces" : "spaces")
                      + " are padding";
        // A NUL inside the text is shown as the symbol for NUL, U+2400.
        text.resize(kept);
        for (const char c : Latin1ToUtf8(text))
            d.value += c == '\0' ? std::string("\u2400") : std::string(1, c);
        break;
    }
    case Type::Date: {
        // The byte order mirrors EncodeDate. An impossible date is still shown, flagged by its
        // meaning.
        const int day = raw[0], month = raw[1], year = 1900 + raw[2];
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
        d.value = text;
        if (month < 1 || month > 12 || day < 1 || day > DaysIn(month, year))
            d.meaning = "not a valid date";
        break;
    }
    case Type::Time: {
        const auto count = std::uint32_t(ReadUnsigned(raw));
        d.value = TimeText(count);
        d.meaning = std::to_string(count) + " x 1/32 ms since midnight";
        // 86400000*32 = 2764800000 still fits in 32 bits, so the comparison does not overflow.
        if (count >= 86400000u * 32u)
            d.meaning += ", past the end of the day";
        break;
    }
    case Type::Bytes: d.value = HexBytes(raw); break;
    }
    return d;
}

// The fields of a layout that a device of `revision` has.
std::vector<const Field *> InRevision(std::span<const Field> fields, int revision)
{
    std::vector<const Field *> out;
    for (const Field &f : fields)
        if (f.inRevision(revision))
            out.push_back(&f);
    return out;
}

} // namespace

Meaning Title(const Command &command)
{
    // With no title of its own, the command takes the generic meaning for its number.
    if (command.title.empty())
        return CommandMeaning(command.number);
    return {command.titleZh, command.title};
}

// A number above 255 is carried by command 31 with the number first, big-endian: 1024 gives
// command 31 with data 04 00 followed by `data`.
Carried Carry(int number, std::span<const Byte> data)
{
    if (number <= 0xFF)
        return {Byte(number), std::vector<Byte>(data.begin(), data.end())};
    Carried carried{31, {Byte(number >> 8), Byte(number)}};
    carried.data.insert(carried.data.end(), data.begin(), data.end());
    return carried;
}

std::string ShortestFloat(float value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

const Command *FindCommand(int number)
{
    // The binary search relies on Commands() being sorted by ascending number.
    const auto all = Commands();
    const auto at = std::lower_bound(all.begin(), all.end(), number,
                                     [](const Command &c, int n) { return c.number < n; });
    return at != all.end() && at->number == number ? &*at : nullptr;
}

const Command *FindCommand(int number, const std::optional<DeviceKey> &device, const UserCatalogue *user)
{
    // A user-defined command is used only when both a user catalogue and the device are known.
    // Otherwise the built-in table answers.
    if (user && device)
        if (const Command *own = user->Find(number, *device))
            return own;
    return FindCommand(number);
}

std::optional<int> RevisionOfIdentity(std::span<const Byte> data)
{
    if (data.size() < 5)
        return std::nullopt;
    // Byte 4 of the identity data is taken as the revision, so at least five bytes are needed.
    return data[4];
}

std::optional<DeviceKey> DeviceOfIdentity(std::span<const Byte> data)
{
    const auto revision = RevisionOfIdentity(data);
    if (!revision)
        return std::nullopt;
    // From revision 7 the key is built from two 16-bit big-endian values, bytes 17-18 and 1-2,
    // which needs 19 bytes. Earlier revisions use bytes 1 and 2 alone.
    if (*revision >= 7) {
        if (data.size() < 19)
            return std::nullopt;
        return DeviceKey{std::uint32_t(data[17] << 8 | data[18]), std::uint32_t(data[1] << 8 | data[2])};
    }
    return DeviceKey{data[1], data[2]};
}

// Copies the text into m_texts and returns a view of that copy, so an added command does not refer
// to the caller's strings. An empty text gives an empty view without storing anything.
std::string_view UserCatalogue::Keep(std::string_view text)
{
    if (text.empty())
        return {};
    return m_texts.emplace_back(text);
}

// The field spans of the copy refer to vectors held in m_fields, with their texts rebound through
// Keep. An entry for the same device and number is replaced, so Find meets at most one match.
void UserCatalogue::Add(DeviceKey device, const Command &command, std::string source)
{
    const auto copy = [this](std::span<const Field> fields) {
        std::vector<Field> &kept = m_fields.emplace_back(fields.begin(), fields.end());
        for (Field &f : kept) {
            f.name = Keep(f.name);
            f.label = Keep(f.label);
            f.unitFrom = Keep(f.unitFrom);
            f.unit = Keep(f.unit);
            f.fallback = Keep(f.fallback);
        }
        return std::span<const Field>(kept);
    };
    Command own = command;
    own.title = Keep(command.title);
    own.titleZh = Keep(command.titleZh);
    own.note = Keep(command.note);
    own.request = copy(command.request);
    own.reply = copy(command.reply);
    for (Entry &entry : m_entries) {
        if (entry.device == device && entry.command.number == command.number) {
            entry = {device, own, std::move(source)};
            return;
        }
    }
    m_entries.push_back({device, own, std::move(source)});
}

const Command *UserCatalogue::Find(int number, DeviceKey device) const
{
    for (const Entry &entry : m_entries)
        if (entry.device == device && entry.command.number == number)
            return &entry.command;
    return nullptr;
}

// Float conversion errors are rewrapped with the field's name. Bytes, and any type not named here,
// go to EncodeBytes.
std::vector<Byte> EncodeField(const Field &field, std::string_view text)
{
    if (IsInteger(field.type))
        return EncodeInteger(field, text);
    switch (field.type) {
    case Type::Float:
        try {
            const auto bytes = FloatToBytes(FloatEntry(text));
            return {bytes.begin(), bytes.end()};
        } catch (const ConversionError &error) {
            throw FieldError(std::string(field.name), error.what());
        }
    case Type::Packed:
    case Type::Latin1: return EncodeText(field, text);
    case Type::Date: return EncodeDate(field, text);
    case Type::Time: return EncodeTime(field, text);
    default: return EncodeBytes(field, text);
    }
}

std::vector<Byte> EncodeRequest(const Command &command, std::span<const Given> given, int revision)
{
    const auto fields = InRevision(command.request, revision);
    const auto textOf = [&given](std::string_view name) -> const std::string_view * {
        const std::string_view *text = nullptr;
        for (const Given &g : given)
            if (g.name == name)
                text = &g.text; // the last one given counts
        return text;
    };
    // An unknown name is refused with an empty field name, and the message lists the fields this
    // revision takes.
    for (const Given &g : given) {
        const bool known = std::any_of(fields.begin(), fields.end(), [&](const Field *f) { return f->name == g.name; });
        if (known)
            continue;
        std::string names;
        for (const Field *f : fields)
            names += (names.empty() ? "" : ", ") + std::string(f->name);
        throw FieldError("", "has no field '" + std::string(g.name) + "'"
                                 + (names.empty() ? " (it takes none)" : " (fields: " + names + ")"));
    }
    std::size_t last = 0;
    bool any = false;
    // `last` becomes the index of the last field given a value. Optional fields before it must be
    // encoded to keep the later bytes in place.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (textOf(fields[i]->name)) {
            last = i;
            any = true;
        }
    }
    std::vector<Byte> data;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Field &field = *fields[i];
        const std::string_view *text = textOf(field.name);
        // An optional field without a value is skipped unless a later field was given or, when
        // nothing was given, it has a fallback. With A, optional B and optional C and only C
        // given, B is encoded from its fallback, or refused if it has none.
        if (field.optional && !text && !(any && i < last) && !(!any && !field.fallback.empty()))
            continue;
        if (!text && field.fallback.empty())
            throw FieldError(std::string(field.name), "needs a value: the field has no default.");
        const auto bytes = EncodeField(field, text ? *text : field.fallback);
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    return data;
}

std::vector<Decoded> DecodeReply(const Command &command, std::span<const Byte> data, int revision)
{
    if (command.layout == Layout::Identity)
        revision = RevisionOfIdentity(data).value_or(revision);
    const auto fields = InRevision(command.reply, revision);
    std::vector<const Field *> front, tail;
    for (const Field *f : fields)
        (f->atEnd ? tail : front).push_back(f);

    // The fields at the end are there when the bytes before them end on a field boundary.
    int tailSize = 0;
    for (const Field *f : tail)
        tailSize += f->size;
    std::size_t frontBytes = data.size();
    if (!tail.empty()) {
        bool present = false;
        if (int(data.size()) >= tailSize) {
            const int before = int(data.size()) - tailSize;
            int at = 0;
            present = before == 0;
            for (const Field *f : front) {
                at += f->size;
                present = present || at == before;
            }
        }
        if (present)
            frontBytes = data.size() - std::size_t(tailSize);
        else
            tail.clear();
    }

    std::vector<Decoded> out;
    std::size_t at = 0;
    for (const Field *f : front) {
        if (at >= frontBytes)
            break;
        const std::size_t size = std::size_t(f->size);
        // A field that runs past the available bytes is shown as hex with how many of its bytes
        // arrived, and decoding of leading fields stops there.
        if (at + size > frontBytes) {
            Decoded cut;
            cut.name = std::string(f->name);
            cut.label = f->label;
            cut.raw.assign(data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(frontBytes));
            cut.value = HexBytes(cut.raw);
            cut.meaning = "cut short: " + std::to_string(frontBytes - at) + " of " + std::to_string(size) + " bytes";
            out.push_back(std::move(cut));
            at = frontBytes;
            break;
        }
        out.push_back(DecodeField(*f, data.subspan(at, size), out));
        at += size;
    }
    // Bytes left after the last described leading field are reported as one extra_bytes entry
    // rather than dropped.
    if (at < frontBytes) {
        Decoded extra;
        extra.name = "extra_bytes";
        extra.label = "多余字节";
        extra.raw.assign(data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(frontBytes));
        extra.value = HexBytes(extra.raw);
        extra.meaning = "bytes past the described fields";
        out.push_back(std::move(extra));
    }
    at = frontBytes;
    // End fields start at frontBytes, and `out` is passed so they can take units from any field
    // decoded before them.
    for (const Field *f : tail) {
        out.push_back(DecodeField(*f, data.subspan(at, std::size_t(f->size)), out));
        at += std::size_t(f->size);
    }
    return out;
}

} // namespace hart::catalogue
