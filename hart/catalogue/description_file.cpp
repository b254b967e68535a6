/*
 * Turns JSON command description text into entries of a UserCatalogue, checking every key, type,
 * size and range on the way. ReadDescriptions parses the document and hands each device object to
 * ReadDevice. ReadDevice reads each command with ReadCommand, which reads the request and reply
 * lists with ReadFields. A failed check throws a Problem whose text begins with the path of the
 * value, such as "[0].commands[1].reply[0].size", and the throw unwinds straight to
 * ReadDescriptions. ReadDescriptions fills a scratch catalogue and copies its entries into the
 * caller's only when the whole text passed. ReadUserDescriptions does this for each JSON file of
 * the user folder, in name order.
 */
#include "hart/catalogue/description_file.h"

#include "hart/protocol/frame.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <deque>

namespace hart::catalogue {

namespace {

// A problem at a place in the file.
struct Problem {
    // The path of the offending value, a colon, then what is wrong; only the message when the path
    // is empty.
    std::string text;
};

// Ties a type word of a description file to its Type and its fixed byte count.
struct TypeName {
    std::string_view name;
    Type type;
    int size; // 0: the file gives it
};

// Searched by exact name in ReadFields. A size of 0 (packed, latin1, bytes) means the field's own
// "chars" or "size" key decides the byte count.
constexpr TypeName kTypes[] = {
    {"u8", Type::U8, 1},      {"u16", Type::U16, 2},     {"u24", Type::U24, 3},  {"u32", Type::U32, 4},
    {"float", Type::Float, 4}, {"packed", Type::Packed, 0}, {"latin1", Type::Latin1, 0}, {"date", Type::Date, 3},
    {"time", Type::Time, 4},  {"bits", Type::Bits, 1},   {"enum", Type::Enum, 1}, {"bytes", Type::Bytes, 0},
};

// OnlyKeys rejects any key not listed here, so a misspelled key in a field object fails instead of
// being ignored.
constexpr std::string_view kFieldKeys[] = {"name", "label", "type", "size", "chars", "table", "unit_from", "unit",
                                          "dynamic", "optional", "since", "until", "default", "min", "max", "at_end"};
// The keys a command object may hold; any other key fails through OnlyKeys.
constexpr std::string_view kCommandKeys[] = {"number", "title", "title_zh", "writes", "request", "reply", "note"};
// The keys a device object may hold; "commands" is listed but still checked separately for being a
// list.
constexpr std::string_view kDeviceKeys[] = {"manufacturer", "device_type", "commands"};

// Converts a Qt text with QString::toStdString, which gives UTF-8.
std::string S(const QString &text) { return text.toStdString(); }

// Every check in this file reports through here. Only ReadDescriptions catches the Problem, so no
// partial result of a file reaches the caller's catalogue.
[[noreturn]] void Fail(const std::string &where, const std::string &what)
{
    throw Problem{where.empty() ? what : where + ": " + what};
}

// Fails on the first key not in `keys`. The message quotes all allowed keys joined by ", ", so the
// user sees what would be accepted.
void OnlyKeys(const QJsonObject &object, std::span<const std::string_view> keys, const std::string &where)
{
    for (const QString &key : object.keys()) {
        const std::string k = S(key);
        if (std::find(keys.begin(), keys.end(), k) == keys.end()) {
            std::string known;
            for (const auto name : keys)
                known += (known.empty() ? "" : ", ") + std::string(name);
            Fail(where, "unknown key '" + k + "' (keys: " + known + ")");
        }
    }
}

// A whole number in a JSON number or in a text ("0x6026", "38").
std::int64_t Whole(const QJsonValue &value, std::int64_t low, std::int64_t high, const std::string &where)
{
    // Stays empty unless the value is an integral number or a parsable text; an empty result fails
    // with the same message as an out-of-range one.
    std::optional<std::int64_t> number;
    if (value.isDouble()) {
        const double d = value.toDouble();
        // A double is taken only if it has no fraction and lies within ±9e15, below 2^53, where
        // every whole number is exact. So 38.5 and 1e20 both fail.
        if (d == double(std::int64_t(d)) && d >= -9.0e15 && d <= 9.0e15)
            number = std::int64_t(d);
    } else if (value.isString()) {
        QString text = value.toString().trimmed();
        bool ok = false;
        // A text with a 0x or 0X prefix is read in base 16, any other in base 10. "0x6026" gives
        // 24614, and " 38 " gives 38 after trimming.
        const qlonglong parsed = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                                     ? text.mid(2).toLongLong(&ok, 16)
                                     : text.toLongLong(&ok, 10);
        if (ok)
            number = parsed;
    }
    // Both bounds are inclusive: with 0 and 65535, both ends pass and 65536 fails.
    if (!number || *number < low || *number > high)
        Fail(where, "is not a whole number " + std::to_string(low) + "-" + std::to_string(high)
                        + " (a number, or a text in decimal or 0x hexadecimal)");
    return *number;
}

// A missing optional key gives an empty string, so callers cannot tell it from "". A present value
// that is not a JSON string fails even when the key is optional, so "title": 5 is an error.
std::string Text(const QJsonObject &object, const char *key, const std::string &where, bool required)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined()) {
        if (required)
            Fail(where, std::string("needs \"") + key + "\"");
        return {};
    }
    if (!value.isString())
        Fail(where + "." + key, "is not a text");
    return S(value.toString());
}

// False when the key is absent. Any non-boolean value, including 0 or "true", fails.
bool Flag(const QJsonObject &object, const char *key, const std::string &where)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return false;
    if (!value.isBool())
        Fail(where + "." + key, "is not true or false");
    return value.toBool();
}

// Accepts 1 to 64 characters of lowercase a-z, digits and underscore, not starting with a digit:
// "flow_2" passes, "Flow" and "2nd" fail.
bool IsIdentifier(std::string_view name)
{
    if (name.empty() || name.size() > 64 || (name[0] >= '0' && name[0] <= '9'))
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

// Reads one field list into `fields`, keeping its texts in `texts`.
void ReadFields(const QJsonValue &value, const std::string &where, std::vector<Field> &fields,
                std::deque<std::string> &texts)
{
    // An absent key means an empty list, so a command may leave out "request" or "reply".
    if (value.isUndefined())
        return;
    if (!value.isArray())
        Fail(where, "is not a list of fields");
    const QJsonArray list = value.toArray();
    // Stores each non-empty text in the deque and returns a view of it. A deque's emplace_back
    // keeps earlier elements in place, so views taken for earlier fields stay valid. An empty text
    // gives an empty view and uses no storage.
    const auto keep = [&texts](std::string text) -> std::string_view {
        return text.empty() ? std::string_view() : std::string_view(texts.emplace_back(std::move(text)));
    };
    for (qsizetype i = 0; i < list.size(); ++i) {
        // The path of this element, e.g. "commands[0].request[2]", which prefixes every message
        // about it.
        const std::string at = where + "[" + std::to_string(i) + "]";
        if (!list[i].isObject())
            Fail(at, "is not an object");
        const QJsonObject object = list[i].toObject();
        OnlyKeys(object, kFieldKeys, at);
        Field field{};
        const std::string name = Text(object, "name", at, true);
        if (!IsIdentifier(name))
            Fail(at + ".name", "'" + name + "' is not a name of a-z, 0-9 and _ (up to 64, not starting with a digit)");
        // Names are unique within one list only. A command's request and reply are separate lists,
        // so one name may appear in both.
        for (const Field &earlier : fields)
            if (earlier.name == name)
                Fail(at + ".name", "'" + name + "' is already a field of this list");
        field.name = keep(name);
        field.label = keep(Text(object, "label", at, false));
        const std::string type = Text(object, "type", at, true);
        const auto named = std::find_if(std::begin(kTypes), std::end(kTypes), [&](const TypeName &t) { return t.name == type; });
        if (named == std::end(kTypes))
            Fail(at + ".type", "'" + type + "' is not one of u8, u16, u24, u32, float, packed, latin1, date, time, bits, enum, bytes");
        field.type = named->type;
        // Starts from the type's fixed size; the branches below replace it for packed, latin1 and
        // bytes fields, and for enum fields that give "size".
        field.size = named->size;
        if (field.type == Type::Packed) {
            // A packed field must give "chars" from 4 to 252 in steps of 4; PackedBytes turns that
            // character count into the byte size.
            const auto chars = Whole(object.value(QLatin1String("chars")), 4, 252, at + ".chars");
            if (chars % 4 != 0)
                Fail(at + ".chars", "packed texts have a multiple of 4 characters");
            field.size = PackedBytes(int(chars));
        } else if (object.contains(QLatin1String("chars"))) {
            Fail(at + ".chars", "only packed fields count characters");
        }
        // Latin1 and bytes fields (size still 0) must give "size" 1-253, because Whole fails on an
        // absent value. An enum keeps 1 byte unless it gives "size" 1 or 2. Every other type
        // rejects "size". For example {"type":"enum","size":2} is 2 bytes, and a latin1 field
        // without "size" fails.
        if (field.size == 0 || field.type == Type::Enum) {
            if (object.contains(QLatin1String("size")) || field.type != Type::Enum)
                field.size = int(Whole(object.value(QLatin1String("size")), 1, field.type == Type::Enum ? 2 : 253, at + ".size"));
        } else if (object.contains(QLatin1String("size"))) {
            Fail(at + ".size", "a " + type + " field has " + std::to_string(field.size) + " bytes");
        }
        // The table name must exist and must belong to an enum or bits field. A bits field needs a
        // bit table (IsBitTable) and an enum field a code table; an enum without any table fails
        // below.
        if (object.contains(QLatin1String("table"))) {
            const std::string table = Text(object, "table", at, true);
            const auto code = CodeTableNamed(table);
            if (!code)
                Fail(at + ".table", "'" + table + "' is not a code table (README lists them)");
            if (field.type != Type::Enum && field.type != Type::Bits)
                Fail(at + ".table", "only enum and bits fields have a code table");
            if ((field.type == Type::Bits) != IsBitTable(*code))
                Fail(at + ".table", "'" + table + "' is a table of " + (IsBitTable(*code) ? "bits" : "codes")
                                        + ", for " + (IsBitTable(*code) ? "bits" : "enum") + " fields");
            field.table = *code;
        } else if (field.type == Type::Enum) {
            Fail(at, "an enum field needs \"table\"");
        }
        // unit_from must name a field earlier in the same list that is a 1-byte enum over the unit
        // table. The field giving the unit must therefore be listed before the field using it.
        const std::string unitFrom = Text(object, "unit_from", at, false);
        if (!unitFrom.empty()) {
            const bool earlier = std::any_of(fields.begin(), fields.end(), [&](const Field &f) {
                return f.name == unitFrom && f.type == Type::Enum && f.table == CodeTable::Unit && f.size == 1;
            });
            if (!earlier)
                Fail(at + ".unit_from", "'" + unitFrom + "' is not an earlier enum field over the unit table");
        }
        field.unitFrom = keep(unitFrom);
        field.unit = keep(Text(object, "unit", at, false));
        field.dynamic = Flag(object, "dynamic", at);
        field.optional = Flag(object, "optional", at);
        field.atEnd = Flag(object, "at_end", at);
        // since lies in kOldestRevision..kNewestRevision. until is read after it and may not be
        // below field.since, so "since": 7 with "until": 6 fails.
        if (object.contains(QLatin1String("since")))
            field.since = int(Whole(object.value(QLatin1String("since")), kOldestRevision, kNewestRevision, at + ".since"));
        if (object.contains(QLatin1String("until")))
            field.until = int(Whole(object.value(QLatin1String("until")), field.since, kNewestRevision, at + ".until"));
        const bool ranged = object.contains(QLatin1String("min")) || object.contains(QLatin1String("max"));
        // min and max are allowed on integer types only, and both are bounded by what the field's
        // bytes can hold.
        if (ranged) {
            const bool integer = field.type == Type::U8 || field.type == Type::U16 || field.type == Type::U24
                              || field.type == Type::U32 || field.type == Type::Enum || field.type == Type::Bits;
            if (!integer)
                Fail(at, "only integer fields have \"min\" and \"max\"");
            // The largest value of the field's size: 255 for one byte, 65535 for two, 16777215 for
            // three, 4294967295 for four.
            const std::int64_t top = (std::int64_t(1) << (8 * field.size)) - 1;
            // An absent min means 0 and an absent max means top; max may not be below min.
            field.minimum = object.contains(QLatin1String("min")) ? Whole(object.value(QLatin1String("min")), 0, top, at + ".min") : 0;
            field.maximum = object.contains(QLatin1String("max"))
                                ? Whole(object.value(QLatin1String("max")), field.minimum, top, at + ".max")
                                : top;
        }
        // A number default becomes text with 17 significant digits, so a double keeps its value.
        // The text then goes through EncodeField, and any FieldError it throws is reported at
        // ".default".
        const QJsonValue fallback = object.value(QLatin1String("default"));
        if (!fallback.isUndefined()) {
            if (!fallback.isString() && !fallback.isDouble())
                Fail(at + ".default", "is not a text or a number");
            const std::string text = fallback.isString() ? S(fallback.toString())
                                                         : S(QString::number(fallback.toDouble(), 'g', 17));
            field.fallback = keep(text);
            try {
                EncodeField(field, field.fallback);
            } catch (const FieldError &error) {
                Fail(at + ".default", error.what());
            }
        }
        // Only a field that passed every check is appended, so the duplicate-name and unit_from
        // checks of later fields see only valid earlier ones.
        fields.push_back(field);
    }
}

// Reads one command object and adds it to `into` under `device`, tagged with `source`.
void ReadCommand(const QJsonValue &value, const std::string &where, DeviceKey device, const std::string &source,
                 UserCatalogue &into)
{
    if (!value.isObject())
        Fail(where, "is not an object");
    const QJsonObject object = value.toObject();
    OnlyKeys(object, kCommandKeys, where);
    std::deque<std::string> texts;
    Command command{};
    // "number" is required, because Whole fails on an absent value, and it lies in 0-65535.
    command.number = int(Whole(object.value(QLatin1String("number")), 0, 65535, where + ".number"));
    // Refused so that a command above 255 is described under its own number rather than as 31.
    if (command.number == 31)
        Fail(where + ".number", "31 carries the commands above 255: describe those by their own number");
    const std::string title = Text(object, "title", where, false);
    const std::string titleZh = Text(object, "title_zh", where, false);
    const std::string note = Text(object, "note", where, false);
    // A missing title falls back to fixed English and Chinese texts.
    command.title = title.empty() ? std::string_view("device-specific command") : std::string_view(title);
    command.titleZh = titleZh.empty() ? std::string_view("设备特定命令") : std::string_view(titleZh);
    command.note = note;
    command.writes = Flag(object, "writes", where);
    std::vector<Field> request, reply;
    ReadFields(object.value(QLatin1String("request")), where + ".request", request, texts);
    ReadFields(object.value(QLatin1String("reply")), where + ".reply", reply, texts);
    // Adds up the request field sizes to compare them with the data room of a request frame.
    int size = 0;
    for (const Field &f : request)
        size += f.size;
    // The room shrinks by 2 bytes for numbers above 255, so such a command's fields get
    // kMaxRequestData - 2 bytes.
    const int room = int(kMaxRequestData) - (command.number > 255 ? 2 : 0);
    if (size > room)
        Fail(where + ".request", "holds " + std::to_string(size) + " bytes; a request frame carries at most "
                                     + std::to_string(room));
    command.request = request;
    command.reply = reply;
    // Reached only when both field lists passed. How a command that is already present is treated
    // is left to UserCatalogue::Add.
    into.Add(device, command, source);
}

// Reads one device object, made of its key pair and its list of commands.
void ReadDevice(const QJsonValue &value, const std::string &where, const std::string &source, UserCatalogue &into)
{
    if (!value.isObject())
        Fail(where, "is not an object");
    const QJsonObject object = value.toObject();
    OnlyKeys(object, kDeviceKeys, where);
    // Both keys must be present; this is checked before either is parsed, so a missing key gets
    // this message and not a range message.
    if (!object.contains(QLatin1String("manufacturer")) || !object.contains(QLatin1String("device_type")))
        Fail(where, "needs \"manufacturer\" and \"device_type\"");
    // Manufacturer and device type each lie in 0-0xFFFF, given as numbers or as texts such as
    // "0x6026".
    const DeviceKey device{std::uint32_t(Whole(object.value(QLatin1String("manufacturer")), 0, 0xFFFF, where + ".manufacturer")),
                           std::uint32_t(Whole(object.value(QLatin1String("device_type")), 0, 0xFFFF, where + ".device_type"))};
    const QJsonValue commands = object.value(QLatin1String("commands"));
    // "commands" is required and must be a list; an empty list passes and adds nothing.
    if (!commands.isArray())
        Fail(where + ".commands", "is not a list of commands");
    const QJsonArray list = commands.toArray();
    for (qsizetype i = 0; i < list.size(); ++i)
        ReadCommand(list[i], where + "commands[" + std::to_string(i) + "]", device, source, into);
}

} // namespace

// Returns nullopt on success, or one message that starts with `source`.
std::optional<std::string> ReadDescriptions(std::string_view json, const std::string &source, UserCatalogue &into)
{
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(json.data(), qsizetype(json.size())), &error);
    // A parse failure reports Qt's error text and the byte offset where parsing stopped.
    if (document.isNull())
        return source + ": not JSON: " + S(error.errorString()) + " at byte " + std::to_string(error.offset);
    // Read into a scratch catalogue first: a file is taken whole or not at all.
    UserCatalogue read;
    try {
        // The top level is either a list of device objects or a single device object.
        if (document.isArray()) {
            const QJsonArray devices = document.array();
            for (qsizetype i = 0; i < devices.size(); ++i)
                ReadDevice(devices[i], "[" + std::to_string(i) + "].", source, read);
        } else {
            ReadDevice(document.object(), {}, source, read);
        }
    } catch (const Problem &problem) {
        return source + ": " + problem.text;
    }
    // Reached only when the whole text passed, so every entry of the file is added here.
    for (const auto &entry : read.Entries())
        into.Add(entry.device, entry.command, entry.source);
    return std::nullopt;
}

// A file that cannot be opened yields one message. Its bytes go to ReadDescriptions with the path
// as the source name.
std::optional<std::string> ReadDescriptionFile(const std::string &path, UserCatalogue &into)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return path + ": cannot be read: " + S(file.errorString());
    const QByteArray bytes = file.readAll();
    return ReadDescriptions(std::string_view(bytes.constData(), std::size_t(bytes.size())), path, into);
}

std::string UserDescriptionFolder()
{
    // Qt's generic configuration location with "/hart-tool/commands" appended.
    return S(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
             + QStringLiteral("/hart-tool/commands"));
}

std::vector<std::string> ReadUserDescriptions(UserCatalogue &into)
{
    std::vector<std::string> problems;
    const QDir folder(QString::fromStdString(UserDescriptionFolder()));
    // Takes only files matching *.json, sorted by name. Each file is taken or refused on its own,
    // so one bad file does not stop the others.
    for (const QString &name : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
        if (auto problem = ReadDescriptionFile(S(folder.filePath(name)), into))
            problems.push_back(std::move(*problem));
    return problems;
}

} // namespace hart::catalogue
