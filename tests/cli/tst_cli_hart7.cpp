// hart-cli end to end against hart-sim --revision 7: the identity, device variables, long tag,
// the configuration change counter, additional status and commands above 255, each reply field
// named with its value and meaning.
#include "program_run.h"
#include "sim_process.h"

#include "hart/catalogue/catalogue.h"

#include <QtTest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cat = hart::catalogue;

namespace {

// One run of hart-cli: exit status (-1 when it did not end within 60 s) and its output.
struct Run : testing::ProgramRun {
    QList<QJsonObject> json() const
    {
        QList<QJsonObject> lines;
        for (const QString &line : out.split('\n', Qt::SkipEmptyParts))
            lines << QJsonDocument::fromJson(line.toUtf8()).object();
        return lines;
    }
};

Run Cli(const QString &port, const QStringList &arguments)
{
    return {testing::RunProgram(qEnvironmentVariable("HART_CLI"), QStringList{"--port", port} + arguments)};
}

QJsonObject Field(const QJsonObject &reply, const char *name)
{
    return reply["fields"].toObject()[QLatin1String(name)].toObject();
}

} // namespace

class TestCliHart7 : public QObject {
    Q_OBJECT
private slots:
    void init();
    void everyFieldNamed();
    void longTag();
    void changeCounter();
    void moreStatus();
    void extendedCommand();
};

void TestCliHart7::init()
{
    if (qEnvironmentVariableIsEmpty("HART_CLI") || qEnvironmentVariableIsEmpty("HART_SIM"))
        QSKIP("hart-cli or hart-sim is not available");
}

// hart-cli --long-address auto --json 0 9 20 48 38: every reply field named, with its value,
// and a meaning for every code and bit field.
void TestCliHart7::everyFieldNamed()
{
    testing::SimProcess sim({"--turnaround", "0", "--revision", "7", "--pv", "20"});
    QVERIFY(!sim.path().isEmpty());
    const Run run = Cli(sim.path(), {"--long-address", "auto", "--json", "0", "9", "20", "48", "38"});
    QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
    const auto replies = run.json();
    QCOMPARE(replies.size(), 5);
    for (const QJsonObject &reply : replies) {
        const int number = reply["command"].toInt();
        QCOMPARE(reply["response_code"].toObject()["code"].toInt(), 0);
        const cat::Command *command = cat::FindCommand(number);
        QVERIFY(command);
        const QJsonObject fields = reply["fields"].toObject();
        QVERIFY2(!fields.isEmpty() && !fields.contains("extra_bytes"), qPrintable(QString::number(number)));
        for (const cat::Field &field : command->reply) {
            const QJsonObject f = fields[QString::fromUtf8(field.name.data(), qsizetype(field.name.size()))].toObject();
            if (!field.inRevision(7) || (field.optional && f.isEmpty()))
                continue;
            const QString where = QString("command %1, %2").arg(number).arg(QString::fromUtf8(field.name.data()));
            QVERIFY2(f.contains("value") && !f["label"].toString().isEmpty(), qPrintable(where));
            if (field.table != hart::CodeTable::None || field.type == cat::Type::Bits)
                QVERIFY2(!f["meaning"].toString().isEmpty(), qPrintable(where));
        }
    }
    // The identity of HART 7: bytes 1-2 the expanded device type, bytes 17-18 the manufacturer.
    const QJsonObject identity = replies[0];
    QCOMPARE(Field(identity, "universal_revision")["meaning"].toString(), QString("HART 7"));
    QCOMPARE(Field(identity, "expanded_device_type")["raw"].toString(), QString("E0 7C"));
    QCOMPARE(Field(identity, "manufacturer_id")["raw"].toString(), QString("00 66"));
    QCOMPARE(Field(identity, "config_change_counter")["value"].toInt(), 0);
    QCOMPARE(Field(identity, "extended_status")["meaning"].toString(), QString("none"));
    QVERIFY(!identity["fields"].toObject().contains("device_type"));
    // Command 9 with no slots given reads PV, SV, TV and QV, and ends with the time stamp.
    const QJsonObject variables = replies[1];
    QVERIFY(variables["request"].toString().endsWith("09 04 F6 F7 F8 F9 " + variables["request"].toString().right(2)));
    QCOMPARE(Field(variables, "slot0_value")["value"].toDouble(), 20.0);
    QCOMPARE(Field(variables, "slot0_value")["unit"].toString(), QString("kPa"));
    QCOMPARE(Field(variables, "slot0_status")["meaning"].toString(), QString("good, not limited"));
    QCOMPARE(Field(variables, "slot3_code")["meaning"].toString(), QString("quaternary variable"));
    QVERIFY(!Field(variables, "time_stamp").isEmpty());
    QCOMPARE(Field(replies[2], "long_tag")["value"].toString(), QString("ABCD1234"));
    QCOMPARE(Field(replies[3], "standardized_status_0")["meaning"].toString(), QString("none"));
    // 38 carries the counter of the command 0 reply before it.
    QVERIFY(replies[4]["request"].toString().contains(" 26 02 00 00 "));
    QCOMPARE(Field(replies[4], "config_change_counter")["value"].toInt(), 0);
}

// 22 writes the long tag (NUL-padded), 20 reads it back, 21 finds the device by it.
void TestCliHart7::longTag()
{
    testing::SimProcess sim({"--turnaround", "0", "--revision", "7"});
    QVERIFY(!sim.path().isEmpty());
    const Run run = Cli(sim.path(), {"--long-address", "auto", "--json", "0", "22", "long_tag=FT-101 INLET Ä", "20", "21",
                                     "long_tag=FT-101 INLET Ä"});
    QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
    const auto replies = run.json();
    QCOMPARE(replies.size(), 4);
    QVERIFY(replies[1]["request"].toString().contains(
        "16 20 46 54 2D 31 30 31 20 49 4E 4C 45 54 20 C4 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "));
    for (int i : {1, 2}) {
        QCOMPARE(Field(replies[i], "long_tag")["value"].toString(), QString::fromUtf8("FT-101 INLET Ä"));
        QCOMPARE(Field(replies[i], "long_tag")["meaning"].toString(), QString("18 trailing NUL bytes and spaces are padding"));
    }
    QCOMPARE(Field(replies[3], "device_id")["value"].toInt(), 0x031439);
}

// A write counts the configuration change counter up and sets "configuration changed"; 38
// with the counter of the last command 0 reply resets the flag (not the counter); with a
// counter from before the write the device refuses with 9.
void TestCliHart7::changeCounter()
{
    testing::SimProcess sim({"--turnaround", "0", "--revision", "7"});
    QVERIFY(!sim.path().isEmpty());
    const Run stale = Cli(sim.path(), {"--long-address", "auto", "--json", "0", "22", "long_tag=A", "38"});
    QCOMPARE(stale.status, 1);
    auto replies = stale.json();
    QCOMPARE(replies.size(), 3);
    QVERIFY(replies[2]["request"].toString().contains(" 26 02 00 00 "));
    QCOMPARE(replies[2]["response_code"].toObject()["code"].toInt(), 9);

    const Run run = Cli(sim.path(), {"--long-address", "auto", "--json", "0", "22", "long_tag=B", "0", "38", "0"});
    QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
    replies = run.json();
    QCOMPARE(replies.size(), 5);
    QCOMPARE(Field(replies[0], "config_change_counter")["value"].toInt(), 1);
    QCOMPARE(Field(replies[2], "config_change_counter")["value"].toInt(), 2);
    QVERIFY(replies[2]["device_status"].toObject()["meaning"].toString().contains("configuration changed"));
    QVERIFY(replies[3]["request"].toString().contains(" 26 02 00 02 "));
    QCOMPARE(replies[3]["response_code"].toObject()["code"].toInt(), 0);
    QCOMPARE(Field(replies[3], "config_change_counter")["value"].toInt(), 2);
    QCOMPARE(Field(replies[4], "config_change_counter")["value"].toInt(), 2);
    QVERIFY(!replies[4]["device_status"].toObject()["meaning"].toString().contains("configuration changed"));
}

// --more-status sets "more status available"; 48 names the standardized status bits.
void TestCliHart7::moreStatus()
{
    testing::SimProcess sim({"--turnaround", "0", "--revision", "7", "--more-status", "01 00 00 00 00 00 02 00 24 00 00 00 00 00"});
    QVERIFY(!sim.path().isEmpty());
    const Run run = Cli(sim.path(), {"--long-address", "auto", "--json", "0", "48"});
    QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
    const auto replies = run.json();
    QCOMPARE(replies.size(), 2);
    QVERIFY(replies[1]["device_status"].toObject()["meaning"].toString().contains("more status available"));
    QCOMPARE(Field(replies[1], "device_specific_status")["raw"].toString(), QString("01 00 00 00 00 00"));
    QCOMPARE(Field(replies[1], "extended_status")["meaning"].toString(), QString("device variable alert"));
    QCOMPARE(Field(replies[1], "standardized_status_0")["meaning"].toString(),
             QString("volatile memory defect, environmental conditions out of range"));
    QCOMPARE(Field(replies[0], "extended_status")["value"].toInt(), 2);
}

// raw reaches any command: 1 as it is, 1025 through command 31 with its 16-bit number.
void TestCliHart7::extendedCommand()
{
    testing::SimProcess sim({"--turnaround", "0", "--revision", "7", "--pv", "20"});
    QVERIFY(!sim.path().isEmpty());
    const Run plain = Cli(sim.path(), {"--long-address", "auto", "--json", "0", "raw", "1"});
    QVERIFY2(plain.status == 0, qPrintable(plain.out + plain.err));
    auto replies = plain.json();
    QCOMPARE(replies.size(), 2);
    QCOMPARE(replies[1]["response_code"].toObject()["code"].toInt(), 0);
    QCOMPARE(replies[1]["data"].toString(), QString("0C 41 A0 00 00"));

    // The raw data bytes take the rest of the command line.
    const Run run = Cli(sim.path(), {"--long-address", "auto", "--json", "0", "raw", "1025", "AB"});
    QCOMPARE(run.status, 1); // the device has no command 1025
    replies = run.json();
    QCOMPARE(replies.size(), 2);
    QVERIFY2(replies[1]["request"].toString().startsWith("FF FF FF FF FF 82 A0 7C 03 14 39 1F 03 04 01 AB "),
             qPrintable(replies[1]["request"].toString()));
    QCOMPARE(replies[1]["response_code"].toObject()["code"].toInt(), 64);
    QCOMPARE(Field(replies[1], "extended_command")["value"].toInt(), 1025);
}

QTEST_GUILESS_MAIN(TestCliHart7)
#include "tst_cli_hart7.moc"
