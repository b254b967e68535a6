// Configuration snapshots: a device's identity and configuration, read with the catalogue's
// read commands and kept as one JSON document (format 1, described in README.md), and the
// fields such a document holds, flat, for comparing and restoring.
#pragma once

#include "records/channel.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace records {

inline constexpr int kSnapshotFormat = 1;
inline constexpr char kSnapshotKind[] = "hart-cli configuration snapshot";

// Reads the device on `channel` (command 0 first, then 13, 12, 15, 14, 16, 7, 20, 50, 54 for
// each device variable, 9 and 48) and returns the document. A command refused with 64 is kept
// as "not supported"; one without answer as "no reply". Throws std::runtime_error when command
// 0 gets no answer.
QJsonObject TakeSnapshot(Channel &channel, const QString &port);

// One field of a snapshot: "13.tag", "54[1].damping", or "13.response" for how a command was
// answered.
struct SnapshotField {
    std::string key;
    int command = 0;
    std::optional<int> variable;   // command 54's device variable
    std::string name, label;
    QJsonValue value;
    std::string unit, raw;
    bool dynamic = false;          // process values, status, counters: compare leaves them out
    bool identity = false;         // command 0's fields

    // The value as entry text: numbers in their shortest form, texts whole.
    std::string Text() const;
};

// A snapshot document read back.
struct Snapshot {
    QJsonObject document;
    int revision = 7;
    std::vector<SnapshotField> fields;

    const SnapshotField *Find(std::string_view key) const;
    // The identity fields that tell one device from another (device type, manufacturer, ID).
    std::string DeviceName() const;
};

// Reads a document (from TakeSnapshot or a file); nothing and `error` set when it is not one.
std::optional<Snapshot> ReadSnapshot(const QJsonObject &document, std::string &error);
std::optional<Snapshot> LoadSnapshot(const QString &file, std::string &error);
bool SaveSnapshot(const QJsonObject &document, const QString &file, std::string &error);

} // namespace records
