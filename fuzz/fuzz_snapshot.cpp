// Fuzz target: a configuration snapshot file as compare and restore read it.
//
// Input: the file's text. A document read as a snapshot compares equal to itself, and the
// writes a restore would plan from it are either all encoded or refused naming a field.
#include "support.h"

#include "cli/restore.h"
#include "records/compare.h"
#include "records/snapshot.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    std::string error;
    const auto snapshot = records::ReadSnapshot(document.object(), error);
    FUZZ_CHECK(snapshot.has_value() == error.empty());
    if (!snapshot)
        return 0;
    FUZZ_CHECK(records::Differences(records::Compare(*snapshot, *snapshot, true)) == 0);
    for (const int revision : {5, 6, 7}) {
        try {
            for (const cli::PlannedWrite &write : cli::PlanWrites(*snapshot, revision, true))
                FUZZ_CHECK(!write.fields.empty() && write.fields.size() == write.sources.size());
        } catch (const hart::catalogue::FieldError &refused) {
            FUZZ_CHECK(!refused.field().empty());
        }
    }
    return 0;
}
