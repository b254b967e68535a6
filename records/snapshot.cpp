/*
 * Records a device's configuration as one JSON document and reads such documents back as flat
 * fields. TakeSnapshot asks command 0 first, because the revision it reports decides how every
 * later reply is decoded. It then runs the fixed list of read commands and wraps each answer with
 * Entry. ReadSnapshot turns the command entries into SnapshotField records, which Find and
 * DeviceName search. LoadSnapshot and SaveSnapshot move the document to and from a file.
 */
#include "records/snapshot.h"

#include "hart/catalogue/catalogue.h"
#include "hart/protocol/format.h"
#include "hart/version.h"
#include "records/fields_json.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <cmath>
#include <stdexcept>

namespace records {

namespace cat = hart::catalogue;

namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

constexpr int kNotImplemented = 64;

// One command's answer as the document keeps it.
QJsonObject Entry(int number, std::optional<int> variable, const std::optional<Answer> &answer, int revision)
{
    // Every entry carries the command number and, for command 54, the variable. The status text
    // tells which shape follows: "no reply" with nothing more, "refused" or "not supported" with
    // the two codes only, or "ok" with raw bytes and decoded fields.
    QJsonObject entry{{"command", number}};
    if (variable)
        entry.insert("variable", *variable);
    if (!answer) {
        entry.insert("status", "no reply");
        return entry;
    }
    entry.insert("response_code", int(answer->code));
    entry.insert("device_status", int(answer->status));
    if (answer->Refused()) {
        entry.insert("status", answer->code == kNotImplemented ? "not supported" : "refused");
        return entry;
    }
    entry.insert("status", "ok");
    entry.insert("data", Q(hart::HexBytes(answer->data)));
    // Decoding follows the revision read from command 0, which TakeSnapshot passes to every entry.
    const auto decoded = cat::DecodeReply(*cat::FindCommand(number), answer->data, revision);
    QJsonObject fields = FieldsJson(decoded);
    // value() hands back a copy, so each dynamic field's object is taken out, marked and inserted
    // again under its name. ReadSnapshot reads this flag into SnapshotField::dynamic.
    for (const cat::Decoded &field : decoded)
        if (field.dynamic) {
            QJsonObject one = fields.value(Q(field.name)).toObject();
            one.insert("dynamic", true);
            fields.insert(Q(field.name), one);
        }
    entry.insert("fields", fields);
    return entry;
}

} // namespace

QJsonObject TakeSnapshot(Channel &channel, const QString &port)
{
    QJsonArray commands;
    // Without command 0 there is no revision to decode with and no identity, so the snapshot is
    // abandoned with an exception.
    const auto identity = channel.Ask(0, {}, 2);
    if (!identity || identity->Refused())
        throw std::runtime_error("command 0: the device does not answer, nothing to record");
    // A reply whose revision cannot be read is decoded as the newest revision the catalogue knows.
    const int revision = cat::RevisionOfIdentity(identity->data).value_or(cat::kNewestRevision);
    const QJsonObject zero = Entry(0, {}, identity, revision);
    commands.append(zero);
    for (const int number : {13, 12, 15, 14, 16, 7, 20, 50})
        commands.append(Entry(number, {}, channel.Ask(number, {}, 2), revision));
    // Command 54 for each device variable: 0 up to the last code command 0 gives (HART 6/7),
    // else the four dynamic variables'.
    std::vector<int> variables;
    const QJsonObject zeroFields = zero.value("fields").toObject();
    // The bound is inclusive: a value of 4 asks for variables 0 to 4, five in all. Without the
    // field, variables 0 to 3 are read.
    if (zeroFields.contains("max_device_variables"))
        for (int v = 0; v <= zeroFields.value("max_device_variables").toObject().value("value").toInt(); ++v)
            variables.push_back(v);
    else
        variables = {0, 1, 2, 3};
    for (const int v : variables) {
        // The variable number goes out as the request's single data byte.
        const hart::Byte code = hart::Byte(v);
        commands.append(Entry(54, v, channel.Ask(54, std::span(&code, 1), 2), revision));
    }
    // Command 9 is the only request here whose bytes come from the catalogue's encoder, given no
    // arguments.
    const auto nine = cat::EncodeRequest(*cat::FindCommand(9), {}, revision);
    commands.append(Entry(9, {}, channel.Ask(9, nine, 2), revision));
    commands.append(Entry(48, {}, channel.Ask(48, {}, 2), revision));

    // hart_revision keeps the revision used for decoding so ReadSnapshot can use it again;
    // identity repeats command 0's decoded fields.
    return QJsonObject{{"format", kSnapshotFormat},
                       {"kind", kSnapshotKind},
                       {"tool", QStringLiteral("hart-cli %1").arg(QLatin1String(hart::kVersion))},
                       {"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                       {"port", port},
                       {"hart_revision", revision},
                       {"identity", zeroFields},
                       {"commands", commands}};
}

std::string SnapshotField::Text() const
{
    // Whole numbers below 2^53 in magnitude print without a fraction, because a double holds every
    // integer in that range exactly: 4.0 gives "4". Other numbers go through float for the
    // shortest form, so double precision is lost.
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9007199254740992.0)
            return std::to_string(std::int64_t(d));
        return cat::ShortestFloat(float(d));
    }
    if (value.isString())
        return value.toString().toStdString();
    if (value.isBool())
        return value.toBool() ? "true" : "false";
    return {};
}

const SnapshotField *Snapshot::Find(std::string_view key) const
{
    for (const SnapshotField &field : fields)
        if (field.key == key)
            return &field;
    return nullptr;
}

std::string Snapshot::DeviceName() const
{
    std::string name;
    // Each field found adds its name and value text in this order, separated by blanks. Missing
    // fields are skipped, so a document without any of them gives an empty name.
    for (const char *key : {"0.manufacturer_id", "0.expanded_device_type", "0.device_type", "0.device_id"})
        if (const SnapshotField *field = Find(key))
            name += (name.empty() ? "" : " ") + field->name + " " + field->Text();
    return name;
}

std::optional<Snapshot> ReadSnapshot(const QJsonObject &document, std::string &error)
{
    if (document.value("kind").toString() != QLatin1String(kSnapshotKind)) {
        error = "not a hart-cli configuration snapshot (no \"kind\": \"" + std::string(kSnapshotKind) + "\")";
        return std::nullopt;
    }
    if (document.value("format").toInt() != kSnapshotFormat) {
        error = "snapshot format " + std::to_string(document.value("format").toInt()) + " is not known (this tool reads format "
              + std::to_string(kSnapshotFormat) + ")";
        return std::nullopt;
    }
    Snapshot snapshot;
    snapshot.document = document;
    snapshot.revision = document.value("hart_revision").toInt(cat::kNewestRevision);
    for (const QJsonValue &item : document.value("commands").toArray()) {
        const QJsonObject entry = item.toObject();
        const int number = entry.value("command").toInt(-1);
        // One entry without a command number rejects the whole document, not just that entry.
        if (number < 0) {
            error = "a command entry without a command number";
            return std::nullopt;
        }
        std::optional<int> variable;
        std::string prefix = std::to_string(number);
        if (entry.contains("variable")) {
            variable = entry.value("variable").toInt();
            prefix += "[" + std::to_string(*variable) + "]";
        }
        SnapshotField response;
        response.key = prefix + ".response";
        response.command = number;
        response.variable = variable;
        response.name = "response";
        response.label = "应答";
        // Every entry, answered or not, gives one "response" field holding its status text, so an
        // unanswered or refused command still appears among the fields.
        response.value = entry.value("status");
        response.identity = number == 0;
        snapshot.fields.push_back(response);
        const QJsonObject fields = entry.value("fields").toObject();
        // QJsonObject walks its keys in sorted order, so an entry's fields follow alphabetically,
        // not in reply order.
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            const QJsonObject f = it.value().toObject();
            SnapshotField field;
            field.command = number;
            field.variable = variable;
            field.name = it.key().toStdString();
            field.key = prefix + "." + field.name;
            field.label = f.value("label").toString().toStdString();
            field.value = f.value("value");
            field.unit = f.value("unit").toString().toStdString();
            field.raw = f.value("raw").toString().toStdString();
            field.dynamic = f.value("dynamic").toBool();
            field.identity = number == 0;
            snapshot.fields.push_back(field);
        }
    }
    return snapshot;
}

std::optional<Snapshot> LoadSnapshot(const QString &file, std::string &error)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        error = file.toStdString() + ": " + in.errorString().toStdString();
        return std::nullopt;
    }
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(in.readAll(), &parse);
    if (!document.isObject()) {
        error = file.toStdString() + ": not JSON (" + parse.errorString().toStdString() + ")";
        return std::nullopt;
    }
    auto snapshot = ReadSnapshot(document.object(), error);
    if (!snapshot)
        error = file.toStdString() + ": " + error;
    return snapshot;
}

bool SaveSnapshot(const QJsonObject &document, const QString &file, std::string &error)
{
    QSaveFile out(file);
    // QSaveFile replaces the target only on commit, so a failed save leaves any earlier file as it
    // was.
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(document).toJson()) < 0 || !out.commit()) {
        error = file.toStdString() + ": " + out.errorString().toStdString();
        return false;
    }
    return true;
}

} // namespace records
