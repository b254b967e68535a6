// The command catalogue: every description encodes its request and decodes a reply field by
// field, the revision rule of the identity, the entry messages, and user description files.
#include "fakes.h"

#include "fields_text.h"
#include "hart/catalogue/catalogue.h"
#include "hart/catalogue/description_file.h"
#include "hart/protocol/format.h"
#include "hart/protocol/frame.h"

#include <QtTest>

#include <set>

using hart::Byte;
using testing::ParseHex;
namespace cat = hart::catalogue;

namespace {

// Turns a UTF-8 std::string into a QString, so that text such as "°C" or "Ä" compares correctly
// with the expected literals.
QString Q(const std::string &text) { return QString::fromStdString(text); }

QString Fields(const std::vector<cat::Decoded> &fields) { return testing::FieldsText(fields); }

// "slot0=246 slot1=247" into named texts.
std::vector<std::pair<std::string, std::string>> Named(const QString &texts)
{
    // Splits "name=text|name=text" at each '|' and cuts each part at its first '=', so "a=b=c"
    // gives name "a" with text "b=c". Empty parts are dropped, so "" gives no entries at all.
    std::vector<std::pair<std::string, std::string>> out;
    for (const QString &word : texts.split('|', Qt::SkipEmptyParts)) {
        const auto equals = word.indexOf('=');
        out.emplace_back(word.left(equals).toStdString(), word.mid(equals + 1).toStdString());
    }
    return out;
}

// Runs EncodeRequest at the given revision (7 unless the caller says otherwise). EncodeRequest
// throws cat::FieldError when an entry is refused, which is what refusedEntries catches.
std::vector<Byte> Encode(const cat::Command &command, const QString &texts, int revision = 7)
{
    const auto named = Named(texts);
    std::vector<cat::Given> given;
    for (const auto &[name, text] : named)
        given.push_back({name, text});
    return cat::EncodeRequest(command, given, revision);
}

// The expected texts show the format: upper-case hex pairs separated by single spaces, for example
// "03 E8 01 02". No bytes give "".
QString Hex(const std::vector<Byte> &bytes) { return Q(hart::HexBytes(bytes)); }

} // namespace

// Tests the command catalogue. It checks request encoding and reply decoding for each command at
// HART 7, identity decoding across revisions, older request forms, the messages for refused
// entries, the soundness of the built-in tables, command 31 carrying, and user description files.
class TestCatalogue : public QObject {
    Q_OBJECT
private slots:
    void everyCommand_data();
    void everyCommand();
    void identityByRevision_data();
    void identityByRevision();
    void requestByRevision();
    void refusedEntries_data();
    void refusedEntries();
    void tablesAreSound();
    void extendedCommands();
    void descriptionFile();
    void badDescriptionFiles_data();
    void badDescriptionFiles();
};

// Each row gives a command, the entries passed to Encode, the request data bytes expected, the
// reply data bytes (without the two status bytes) and the decoded fields expected. Everything runs
// at revision 7.
void TestCatalogue::everyCommand_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("given");   // name=text|name=text
    QTest::addColumn<QString>("request"); // the request data bytes
    QTest::addColumn<QString>("reply");   // reply data bytes after the two status bytes
    QTest::addColumn<QString>("fields");

    // Reading the reply: unit 0C is 12, and the four bytes 41 AE 28 F6 are an IEEE-754 single that
    // prints as 21.77. The unit code read before the value supplies the value's unit, kPa.
    QTest::addRow("1") << 1 << "" << "" << "0C 41 AE 28 F6" << "pv_unit=12 (kPa); pv=21.77 kPa";
    // 41 80 00 00 is the float 16.0 and 42 C8 00 00 is 100.0.
    QTest::addRow("2") << 2 << "" << "" << "41 80 00 00 42 C8 00 00"
                       << "loop_current=16 mA; percent_of_range=100 %";
    // Command 3 repeats the unit-and-value pair per variable after the loop current. Here 20 (unit
    // 32, °C) and 41 C8 00 00 (25.0) make the second pair.
    QTest::addRow("3 two variables") << 3 << "" << "" << "41 80 00 00 0C 41 AE 28 F6 20 41 C8 00 00"
        << "loop_current=16 mA; pv_unit=12 (kPa); pv=21.77 kPa; sv_unit=32 (°C); sv=25 °C";
    // The request is the poll address byte followed by the loop current mode byte. The reply
    // echoes both.
    QTest::addRow("6") << 6 << "poll_address=3|loop_current_mode=1" << "03 01" << "03 01"
                       << "poll_address=3; loop_current_mode=1 (enabled)";
    // When only the poll address is given, the request is that single byte, and decoding a
    // one-byte reply shows just the address.
    QTest::addRow("6 without mode") << 6 << "poll_address=0" << "00" << "00"
                                    << "poll_address=0";
    QTest::addRow("7") << 7 << "" << "" << "00 01" << "poll_address=0; loop_current_mode=1 (enabled)";
    QTest::addRow("8") << 8 << "" << "" << "41 40 FA FA"
        << "pv_classification=65 (pressure); sv_classification=64 (temperature); tv_classification=250 (not used); "
           "qv_classification=250 (not used)";
    // With no entries, the four default slots give the request F6 F7 F8 F9. The reply opens with
    // extended status 0x10, then 8 bytes per slot: code, class, unit, a 4-byte float and status.
    // The second slot's 7F A0 00 00 is a NaN, which is decoded as "no valid value". The reply
    // holds only two slots, so only two are listed.
    QTest::addRow("9 defaults") << 9 << "" << "F6 F7 F8 F9"
        << "10 F6 41 0C 41 AE 28 F6 C0 00 00 FA 7F A0 00 00 30"
        << "extended_status=16 (outside its limits); slot0_code=246 (primary variable); slot0_class=65 (pressure); "
           "slot0_unit=12 (kPa); slot0_value=21.77 kPa; slot0_status=192 (good, not limited); "
           "slot1_code=0 (device-specific variable 0); slot1_class=0 (not classified); slot1_unit=250 (not used); "
           "slot1_value=NaN (not a number: the device has no valid value); slot1_status=48 (bad, constant)";
    // Giving two slots yields a two-byte request, where the defaults of the row above give four.
    // The 4 bytes after the slots, 44 AA 20 00, are 1152000000 units of 1/32 ms. That is 36000000
    // ms, which prints as 10:00:00.000.
    QTest::addRow("9 HART 7 time stamp") << 9 << "slot0=246|slot1=247" << "F6 F7"
        << "00 F6 41 0C 41 AE 28 F6 C0 F7 40 20 41 C8 00 00 58 44 AA 20 00"
        << "extended_status=0 (none); slot0_code=246 (primary variable); slot0_class=65 (pressure); slot0_unit=12 (kPa); "
           "slot0_value=21.77 kPa; slot0_status=192 (good, not limited); slot1_code=247 (secondary variable); "
           "slot1_class=64 (temperature); slot1_unit=32 (°C); slot1_value=25 °C; "
           "slot1_status=88 (poor accuracy, low limited, more device variable status available); "
           "time_stamp=10:00:00.000 (1152000000 x 1/32 ms since midnight)";
    // The 7-character tag packs into 6 bytes, since packed ASCII holds 4 characters in every 3
    // bytes. In the reply, 7C gives device type 124, 05 gives HART 5, and 03 14 39 gives device id
    // 201785.
    QTest::addRow("11") << 11 << "tag=PT-101A" << "41 4B 71 C3 10 60" << "FE 66 7C 05 05 01 01 08 00 03 14 39"
        << "expansion_code=254; manufacturer_id=102; device_type=124; request_preambles=5; universal_revision=5 (HART 5); "
           "device_revision=1; software_revision=1; hardware_revision=8 (hardware revision 1, Bell 202 current); "
           "flags=0 (none); device_id=201785";
    // 24 bytes of packed ASCII carry 32 characters. Trailing spaces are kept in the value and
    // counted in the note.
    QTest::addRow("12") << 12 << "" << "" << "20 14 94 80 10 83 12 03 CB 82 08 20 82 08 20 82 08 20 82 08 20 82 08 20"
        << "message=HART ABCD OK                     (20 trailing spaces are padding)";
    // The date bytes 0D 0C 7E are day 13, month 12 and year 126, counted from 1900, which gives
    // 2026-12-13. The 8-character tag field holds 7 characters and one padding space.
    QTest::addRow("13") << 13 << "" << "" << "41 4B 71 C3 10 60 10 13 50 14 48 20 82 08 20 82 08 20 0D 0C 7E"
        << "tag=PT-101A  (1 trailing spaces are padding); descriptor=DAMPED           (10 trailing spaces are padding); "
           "date=2026-12-13";
    // 43 C8 00 00 is 400.0, C3 C8 00 00 is -400.0 and 40 A0 00 00 is 5.0. All three take kPa from
    // limits_unit.
    QTest::addRow("14") << 14 << "" << "" << "03 14 39 0C 43 C8 00 00 C3 C8 00 00 40 A0 00 00"
        << "transducer_serial=201785; limits_unit=12 (kPa); upper_limit=400 kPa; lower_limit=-400 kPa; "
           "minimum_span=5 kPa";
    // 42 20 00 00 is 40.0 and 40 46 66 66 prints as 3.1. The last byte, 01, is a flag bit the
    // table does not name, so it is shown as a raw bit mask.
    QTest::addRow("15 HART 7") << 15 << "" << "" << "00 00 0C 42 20 00 00 00 00 00 00 40 46 66 66 00 FA 01"
        << "alarm_selection=0 (high); transfer_function=0 (linear); range_unit=12 (kPa); upper_range=40 kPa; "
           "lower_range=0 kPa; damping=3.1 s; write_protect=0 (not write protected); private_label_distributor=250; "
           "analog_channel_flags=1 (bits 0x01 set (not named here))";
    QTest::addRow("16") << 16 << "" << "" << "03 14 39" << "final_assembly=201785";
    // Lower-case "ok" is accepted, and the encoded bytes decode back as "OK", since packed ASCII
    // has no lower-case letters. The rest of the 32 characters are padding spaces.
    QTest::addRow("17") << 17 << "message=ok" << "3C B8 20 82 08 20 82 08 20 82 08 20 82 08 20 82 08 20 82 08 20 82 08 20"
        << "3C B8 20 82 08 20 82 08 20 82 08 20 82 08 20 82 08 20 82 08 20 82 08 20"
        << "message=OK                               (30 trailing spaces are padding)";
    // Command 18 writes the same tag, descriptor and date layout that command 13 reads, so the
    // request bytes are the row-13 reply bytes.
    QTest::addRow("18") << 18 << "tag=PT-101A|descriptor=DAMPED|date=2026-12-13"
        << "41 4B 71 C3 10 60 10 13 50 14 48 20 82 08 20 82 08 20 0D 0C 7E"
        << "41 4B 71 C3 10 60 10 13 50 14 48 20 82 08 20 82 08 20 0D 0C 7E"
        << "tag=PT-101A  (1 trailing spaces are padding); descriptor=DAMPED           (10 trailing spaces are padding); "
           "date=2026-12-13";
    // final_assembly takes 3 bytes, so 7 is written as 00 00 07.
    QTest::addRow("19") << 19 << "final_assembly=7" << "00 00 07" << "00 00 07" << "final_assembly=7";
    // long_tag is 32 Latin-1 bytes. C4 decodes as Ä, and the 18 NUL bytes after it are reported as
    // padding.
    QTest::addRow("20") << 20 << "" << ""
        << "46 54 2D 31 30 31 20 49 4E 4C 45 54 20 C4 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
        << "long_tag=FT-101 INLET Ä (18 trailing NUL bytes and spaces are padding)";
    // The request pads the 12-character tag with 20 NUL bytes up to 32. In the HART 7 identity, E1
    // 7C is read as expanded device type 57724, and bytes 17 and 18 (60 26) give manufacturer
    // 24614.
    QTest::addRow("21") << 21 << "long_tag=FT-101 INLET"
        << "46 54 2D 31 30 31 20 49 4E 4C 45 54 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
        << "FE E1 7C 05 07 01 02 08 00 03 14 39 05 04 00 03 10 60 26 00 26 01"
        << "expansion_code=254; expanded_device_type=57724; request_preambles=5; universal_revision=7 (HART 7); "
           "device_revision=1; software_revision=2; hardware_revision=8 (hardware revision 1, Bell 202 current); "
           "flags=0 (none); device_id=201785; response_preambles=5; max_device_variables=4; config_change_counter=3; "
           "extended_status=16 (outside its limits); manufacturer_id=24614; private_label_distributor=38; "
           "device_profile=1 (process automation device)";
    // The request pads a one-character tag with NUL bytes. A reply padded with spaces instead
    // decodes to the same tag.
    QTest::addRow("22") << 22 << "long_tag=Ä"
        << "C4 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
        << "C4 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20"
        << "long_tag=Ä (31 trailing spaces are padding)";
    // At revision 7, command 38 takes the two-byte change counter. The revision 5 forms in
    // requestByRevision and refusedEntries show it empty.
    QTest::addRow("38") << 38 << "config_change_counter=3" << "00 03" << "00 03" << "config_change_counter=3";
    // Standardized status 0x81 decodes as two bits, 0x80 and 0x01, each with its own meaning.
    QTest::addRow("48 HART 7") << 48 << "" << ""
        << "00 00 00 00 00 00 10 00 81 00 00 00 00 00"
        << "device_specific_status=00 00 00 00 00 00; extended_status=16 (outside its limits); operating_mode=0; "
           "standardized_status_0=129 (simulation active, device configuration locked); standardized_status_1=0 (none); "
           "analog_channel_saturated=0 (none); standardized_status_2=0 (none); standardized_status_3=0 (none); "
           "analog_channel_fixed=0 (none)";
    // 1025 is sent big-endian as 04 01. The reply's third byte, 05, matches no field and is listed
    // as extra bytes.
    QTest::addRow("31") << 31 << "extended_command=1025" << "04 01" << "04 01 05" << "extended_command=1025; extra_bytes=05 (bytes past the described fields)";
    // With no entries, the defaults request slots 00 01 02 03. The reply's two code-unit-value
    // triples are both decoded.
    QTest::addRow("33 defaults") << 33 << "" << "00 01 02 03" << "00 20 41 C8 00 00 01 0C 41 AE 28 F6"
        << "slot0_code=0 (device-specific variable 0); slot0_unit=32 (°C); slot0_value=25 °C; "
           "slot1_code=1 (device-specific variable 1); slot1_unit=12 (kPa); slot1_value=21.77 kPa";
    // 0.5 is the float 3F 00 00 00.
    QTest::addRow("34") << 34 << "damping=0.5" << "3F 00 00 00" << "3F 00 00 00" << "damping=0.5 s";
    // 100 becomes 42 C8 00 00 and -20 becomes C1 A0 00 00, in the order of the fields.
    QTest::addRow("35") << 35 << "range_unit=12|upper_range=100|lower_range=-20" << "0C 42 C8 00 00 C1 A0 00 00"
        << "0C 42 C8 00 00 C1 A0 00 00" << "range_unit=12 (kPa); upper_range=100 kPa; lower_range=-20 kPa";
    // Command 36 has no request data and no reply data, so all three texts are empty.
    QTest::addRow("36") << 36 << "" << "" << "" << "";
    QTest::addRow("40") << 40 << "loop_current=4" << "40 80 00 00" << "40 80 00 00" << "loop_current=4 mA";
    // A value given in 0x hexadecimal is accepted: 0x20 is unit 32.
    QTest::addRow("44 unit in hexadecimal") << 44 << "pv_unit=0x20" << "20" << "20" << "pv_unit=32 (°C)";
    // 4.012 rounds to the float 40 80 62 4E, and that float prints back as 4.012.
    QTest::addRow("45") << 45 << "measured_current=4.012" << "40 80 62 4E" << "40 80 62 4E" << "measured_current=4.012 mA";
    QTest::addRow("47") << 47 << "transfer_function=1" << "01" << "01" << "transfer_function=1 (square root)";
    // 16777215 is the largest value three bytes can hold, so it encodes as FF FF FF.
    QTest::addRow("49") << 49 << "transducer_serial=16777215" << "FF FF FF" << "FF FF FF" << "transducer_serial=16777215";
    // Codes 245 and 244 name the loop current and percent of range rather than a device variable.
    QTest::addRow("50") << 50 << "" << "" << "00 01 F5 F4"
        << "pv_variable=0 (device-specific variable 0); sv_variable=1 (device-specific variable 1); "
           "tv_variable=245 (loop current); qv_variable=244 (percent range)";
    QTest::addRow("51 PV only") << 51 << "pv_variable=1" << "01" << "01" << "pv_variable=1 (device-specific variable 1)";
    QTest::addRow("53") << 53 << "variable=1|unit=33" << "01 21" << "01 21"
                        << "variable=1 (device-specific variable 1); unit=33 (°F)";
    // The reply is laid out as: 00 variable; 03 14 39 serial; 20 unit; 200, -100, 1 and 10 as
    // floats; 40 classification; 00 family; 00 00 3E 80 (16000 units of 1/32 ms = 500 ms) as the
    // period; 01 properties.
    QTest::addRow("54 HART 7") << 54 << "variable=0" << "00"
        << "00 03 14 39 20 43 48 00 00 C2 C8 00 00 3F 80 00 00 41 20 00 00 40 00 00 00 3E 80 01"
        << "variable=0 (device-specific variable 0); transducer_serial=201785; limits_unit=32 (°C); upper_limit=200 °C; "
           "lower_limit=-100 °C; damping=1 s; minimum_span=10 °C; classification=64 (temperature); family=0; "
           "acquisition_period=00:00:00.500 (16000 x 1/32 ms since midnight); properties=1 (bits 0x01 set (not named here))";
    QTest::addRow("59") << 59 << "response_preambles=20" << "14" << "14" << "response_preambles=20";
    QTest::addRow("71") << 71 << "lock_code=1" << "01" << "01" << "lock_code=1 (lock temporary)";
    QTest::addRow("76") << 76 << "" << "" << "05" << "lock_status=5 (device locked, locked by primary master)";
    // status is given in hexadecimal (0xC0 = 192). 55.5 is 42 5E 00 00.
    QTest::addRow("79") << 79 << "variable=0|command_code=1|unit=32|value=55.5|status=0xC0" << "00 01 20 42 5E 00 00 C0"
        << "00 01 20 42 5E 00 00 C0"
        << "variable=0 (device-specific variable 0); command_code=1; unit=32 (°C); value=55.5 °C; "
           "status=192 (good, not limited)";
    // 1D 02 7C is 2024-02-29, a leap day. 23:59:59.999 is 86399999 ms, and times 32 that is
    // 2764799968 = A4 CB 7F E0.
    QTest::addRow("89") << 89 << "time_set_code=1|date=2024-02-29|time=23:59:59.999" << "01 1D 02 7C A4 CB 7F E0"
        << "01 1D 02 7C A4 CB 7F E0" << "time_set_code=1; date=2024-02-29; time=23:59:59.999 (2764799968 x 1/32 ms since midnight)";
    // The reply carries two date-and-time pairs. 01 01 7E is 2026-01-01, and the all-zero time is
    // midnight.
    QTest::addRow("90") << 90 << "" << "" << "0D 0C 7E 44 AA 20 00 01 01 7E 00 00 00 00 00"
        << "date=2026-12-13; time=10:00:00.000 (1152000000 x 1/32 ms since midnight); set_date=2026-01-01; "
           "set_time=00:00:00.000 (0 x 1/32 ms since midnight); clock_flags=0 (none)";
    // Each counter is two bytes big-endian: 01 00 is 256 and 00 FF is 255.
    QTest::addRow("95") << 95 << "" << "" << "01 00 00 FF 00 00" << "stx_count=256; ack_count=255; back_count=0";
    // One second is 32000 units (00 00 7D 00) and one minute is 1920000 (00 1D 4C 00). With the
    // burst message byte first, that makes the 9-byte request.
    QTest::addRow("103") << 103 << "burst_message=0|update_period=00:00:01|max_update_period=00:01:00"
        << "00 00 00 7D 00 00 1D 4C 00" << "00 00 00 7D 00 00 1D 4C 00"
        << "burst_message=0; update_period=00:00:01.000 (32000 x 1/32 ms since midnight); "
           "max_update_period=00:01:00.000 (1920000 x 1/32 ms since midnight)";
    QTest::addRow("104") << 104 << "burst_message=1|trigger_mode=4|classification=65|unit=12|trigger_level=0.5"
        << "01 04 41 0C 3F 00 00 00" << "01 04 41 0C 3F 00 00 00"
        << "burst_message=1; trigger_mode=4 (on change); classification=65 (pressure); unit=12 (kPa); trigger_level=0.5 kPa";
    // With nothing given, the request is a single burst message byte of 0. The reply lists eight
    // slots, then the periods, the trigger and its unit.
    QTest::addRow("105 HART 7") << 105 << "" << "00"
        << "01 1F F6 F7 FA FA FA FA FA FA 00 03 00 09 00 00 7D 00 00 1D 4C 00 00 41 0C 00 00 00 00"
        << "burst_mode=1 (enabled on token-passing link); burst_command_8=31; slot0=246 (primary variable); "
           "slot1=247 (secondary variable); slot2=250 (not used); slot3=250 (not used); slot4=250 (not used); "
           "slot5=250 (not used); slot6=250 (not used); slot7=250 (not used); burst_message=0; max_burst_messages=3; "
           "burst_command=9; update_period=00:00:01.000 (32000 x 1/32 ms since midnight); "
           "max_update_period=00:01:00.000 (1920000 x 1/32 ms since midnight); trigger_mode=0 (continuous); "
           "classification=65 (pressure); unit=12 (kPa); trigger_level=0 kPa";
    // Only slot0 is given. The other slots take their defaults, F7 to F9 and then FA, and
    // burst_message defaults to 0.
    QTest::addRow("107") << 107 << "slot0=1" << "01 F7 F8 F9 FA FA FA FA 00" << "01 F7 F8 F9 FA FA FA FA 00"
        << "slot0=1 (device-specific variable 1); slot1=247 (secondary variable); slot2=248 (tertiary variable); "
           "slot3=249 (quaternary variable); slot4=250 (not used); slot5=250 (not used); slot6=250 (not used); "
           "slot7=250 (not used); burst_message=0";
    // At revision 7 the burst command takes two bytes (00 09), followed by the burst message byte.
    QTest::addRow("108") << 108 << "burst_command=9" << "00 09 00" << "00 09 00" << "burst_command=9; burst_message=0";
    QTest::addRow("109") << 109 << "burst_mode=0|burst_message=2" << "00 02" << "00 02" << "burst_mode=0 (off); burst_message=2";
}

void TestCatalogue::everyCommand()
{
    // A refused entry would make Encode throw. Every row's entries are meant to be accepted.
    QFETCH(int, number);
    QFETCH(QString, given);
    QFETCH(QString, request);
    QFETCH(QString, reply);
    QFETCH(QString, fields);
    const cat::Command *command = cat::FindCommand(number);
    QVERIFY(command);
    QCOMPARE(Hex(Encode(*command, given)), request);
    const QString actual = Fields(cat::DecodeReply(*command, ParseHex(reply.toStdString()), 7));
    // The full decoded text is printed before the comparison so that a mismatch deep inside a long
    // line can be found.
    if (actual != fields) // QCOMPARE shows only the start of a long text
        qInfo().noquote() << actual;
    QCOMPARE(actual, fields);
}

// The assumed revision in each row differs from the revision byte in the data (data[4]), to show
// that decoding follows the data.
void TestCatalogue::identityByRevision_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("assumed"); // the revision the caller believes; the data's own wins
    QTest::addColumn<QString>("fields");
    const QString hart5 = "expansion_code=254; manufacturer_id=102; device_type=124; request_preambles=5; "
                          "universal_revision=5 (HART 5); device_revision=1; software_revision=1; "
                          "hardware_revision=8 (hardware revision 1, Bell 202 current); flags=0 (none); device_id=201785";
    QTest::addRow("HART 5") << "FE 66 7C 05 05 01 01 08 00 03 14 39" << 7 << hart5;
    // One byte past the HART 5 layout is reported as extra rather than read as a HART 6 field.
    QTest::addRow("HART 5 with trailing bytes") << "FE 66 7C 05 05 01 01 08 00 03 14 39 00" << 7
                                                << hart5 + "; extra_bytes=00 (bytes past the described fields)";
    // 01 02 is change counter 258. With an assumed revision of 5, the data's 06 still brings in
    // the HART 6 fields.
    QTest::addRow("HART 6") << "FE 66 7C 05 06 01 01 08 00 03 14 39 05 04 01 02 01" << 5
        << "expansion_code=254; manufacturer_id=102; device_type=124; request_preambles=5; universal_revision=6 (HART 6); "
           "device_revision=1; software_revision=1; hardware_revision=8 (hardware revision 1, Bell 202 current); "
           "flags=0 (none); device_id=201785; response_preambles=5; max_device_variables=4; config_change_counter=258; "
           "extended_status=1 (maintenance required)";
    // Hardware revision byte 09 splits into 1 (the top five bits) and 1 (the low three bits,
    // voltage). The 08 used in other rows ends in 0, which means current.
    QTest::addRow("HART 7") << "FE E1 7C 05 07 01 02 09 01 03 14 39 05 04 00 03 10 60 26 00 26 01" << 5
        << "expansion_code=254; expanded_device_type=57724; request_preambles=5; universal_revision=7 (HART 7); "
           "device_revision=1; software_revision=2; hardware_revision=9 (hardware revision 1, Bell 202 voltage); "
           "flags=1 (multi-sensor field device); device_id=201785; response_preambles=5; max_device_variables=4; "
           "config_change_counter=3; extended_status=16 (outside its limits); manufacturer_id=24614; "
           "private_label_distributor=38; device_profile=1 (process automation device)";
    // The data stops one byte into the two-byte change counter. That field shows the byte it has,
    // and no later field is listed.
    QTest::addRow("HART 7 cut short") << "FE E1 7C 05 07 01 02 08 00 03 14 39 05 04 00" << 5
        << "expansion_code=254; expanded_device_type=57724; request_preambles=5; universal_revision=7 (HART 7); "
           "device_revision=1; software_revision=2; hardware_revision=8 (hardware revision 1, Bell 202 current); "
           "flags=0 (none); device_id=201785; response_preambles=5; max_device_variables=4; "
           "config_change_counter=00 (cut short: 1 of 2 bytes)";
    // Three bytes hold no revision byte. They are read with the HART 5 layout, so E1 is
    // manufacturer 225.
    QTest::addRow("too short to say") << "FE E1 7C" << 5 << "expansion_code=254; manufacturer_id=225; device_type=124";
}

void TestCatalogue::identityByRevision()
{
    QFETCH(QString, reply);
    QFETCH(int, assumed);
    QFETCH(QString, fields);
    const auto data = ParseHex(reply.toStdString());
    QCOMPARE(Fields(cat::DecodeReply(*cat::FindCommand(0), data, assumed)), fields);

    // The device a description file is matched against.
    const auto device = cat::DeviceOfIdentity(data);
    // Only rows long enough to be sure are checked. At revision 7 the key comes from bytes 17-18
    // and the expanded type. Below 7 it comes from the manufacturer byte and the device type. The
    // cut-short HART 7 row is checked for neither.
    if (data.size() >= 19 && data[4] >= 7)
        QCOMPARE(device, std::optional(cat::DeviceKey{0x6026, 0xE17C}));
    else if (data.size() >= 5 && data[4] < 7)
        QCOMPARE(device, std::optional(cat::DeviceKey{0x66, 0x7C}));
}

// Revisions 5 and 6 encode shorter requests. Commands 108 and 109 take one byte each. Command 107
// takes only the four default slots, with no slots 4-7 and no message byte. Commands 38 and 105
// take nothing. Command 6 takes just the poll address.
void TestCatalogue::requestByRevision()
{
    // HART 5/6 forms of the requests HART 7 extended.
    QCOMPARE(Hex(Encode(*cat::FindCommand(108), "burst_command=9", 5)), QString("09"));
    QCOMPARE(Hex(Encode(*cat::FindCommand(109), "burst_mode=1", 6)), QString("01"));
    QCOMPARE(Hex(Encode(*cat::FindCommand(107), "", 6)), QString("F6 F7 F8 F9"));
    QCOMPARE(Hex(Encode(*cat::FindCommand(38), "", 5)), QString(""));
    QCOMPARE(Hex(Encode(*cat::FindCommand(105), "", 5)), QString(""));
    QCOMPARE(Hex(Encode(*cat::FindCommand(6), "poll_address=2", 5)), QString("02"));
}

void TestCatalogue::refusedEntries_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");
    QTest::addRow("out of range") << 9 << "slot0=256" << "slot0" << "'256' is out of range 0-255.";
    QTest::addRow("negative") << 9 << "slot0=-1" << "slot0" << "'-1' is out of range 0-255.";
    QTest::addRow("not an integer") << 9 << "slot0=PV" << "slot0" << "'PV' is not a valid integer value.";
    // "$40" is read as hexadecimal 64, so it is refused as out of range rather than as a
    // non-integer.
    QTest::addRow("hexadecimal") << 6 << "poll_address=$40" << "poll_address" << "'$40' is out of range 0-63.";
    QTest::addRow("float") << 34 << "damping=fast" << "damping" << "'fast' is not a valid floating point value.";
    QTest::addRow("range") << 59 << "response_preambles=21" << "response_preambles" << "'21' is out of range 5-20.";
    // 24:00:00 is one step past the last time of day. max_update_period is given so that only
    // update_period can be the field refused.
    QTest::addRow("time") << 103 << "burst_message=0|update_period=24:00:00|max_update_period=0" << "update_period"
        << "'24:00:00' is not a time of day: write HH:MM:SS or HH:MM:SS.mmm, 00:00:00 to 23:59:59.999.";
    // The text is 33 characters against the 32 the field holds.
    QTest::addRow("text too long") << 22 << "long_tag=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456" << "long_tag"
                                   << "'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456' is too long: at most 32 characters.";
    QTest::addRow("not Latin-1") << 22 << "long_tag=温度" << "long_tag" << "'温度' holds a character outside ISO Latin-1.";
    QTest::addRow("packed too long") << 11 << "tag=PT-101-AB" << "tag" << "'PT-101-AB' is too long: at most 8 characters.";
    QTest::addRow("not packable") << 11 << "tag=PT~1" << "tag"
                                  << "'PT~1' holds '~': packed ASCII carries only space to '_', digits and upper-case letters.";
    // 2026 is not a leap year, so February 29 is refused with the month's length.
    QTest::addRow("no such day") << 18 << "tag=A|descriptor=B|date=2026-02-29" << "date"
                                 << "'2026-02-29' is not a date: February 2026 has 28 days.";
    QTest::addRow("no such month") << 18 << "tag=A|descriptor=B|date=2026-13-01" << "date"
                                   << "'2026-13-01' is not a date: the month is 1-12.";
    QTest::addRow("year out of reach") << 18 << "tag=A|descriptor=B|date=1899-12-31" << "date"
                                       << "'1899-12-31' is not a date: the year is 1900-2155.";
    QTest::addRow("date form") << 18 << "tag=A|descriptor=B|date=13.12.2026" << "date"
                               << "'13.12.2026' is not a date: write YYYY-MM-DD.";
    // A field with no default needs a value, and the error names that field.
    QTest::addRow("missing value") << 22 << "" << "long_tag" << "needs a value: the field has no default.";
    // An unknown name is an error of the whole request, so field() is empty and the message lists
    // the command's field names.
    QTest::addRow("unknown field") << 9 << "speed=1" << ""
        << "has no field 'speed' (fields: slot0, slot1, slot2, slot3, slot4, slot5, slot6, slot7)";
    QTest::addRow("field of another revision") << 38 << "config_change_counter=1" << "" << "has no field 'config_change_counter' (it takes none)";
}

void TestCatalogue::refusedEntries()
{
    QFETCH(int, number);
    QFETCH(QString, given);
    QFETCH(QString, field);
    QFETCH(QString, message);
    // This one row runs at revision 5, where command 38 takes no fields. Every other row uses 7.
    const int revision = QString(QTest::currentDataTag()) == "field of another revision" ? 5 : 7;
    // Each row must throw. Returning normally reaches QFAIL, and an exception other than
    // FieldError is not caught here.
    try {
        Encode(*cat::FindCommand(number), given, revision);
        QFAIL("accepted");
    } catch (const cat::FieldError &error) {
        QCOMPARE(Q(error.field()), field);
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
}

void TestCatalogue::tablesAreSound()
{
    // Every command the catalogue covers, once, in order; names unique within each layout of each
    // revision; a unit taken from a field names an earlier unit code; requests fit a frame.
    const std::set<int> covered{0,  1,  2,  3,  6,  7,  8,  9,  11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                21, 22, 31, 33, 34, 35, 36, 37, 38, 40, 41, 42, 43, 44, 45, 46, 47, 48,
                                49, 50, 51, 53, 54, 59, 71, 72, 76, 79, 89, 90, 95, 103, 104, 105, 106,
                                107, 108, 109};
    // The covered list only has to be contained in what the catalogue holds. Extra commands in the
    // catalogue pass.
    std::set<int> found;
    for (const cat::Command &command : cat::Commands()) {
        found.insert(command.number);
        QVERIFY2(cat::Title(command).known(), qPrintable(QString::number(command.number)));
        // Each layout is checked separately at every revision, using only the fields that exist at
        // that revision, so a name may repeat across revisions.
        for (int revision = cat::kOldestRevision; revision <= cat::kNewestRevision; ++revision) {
            for (const auto layout : {command.request, command.reply}) {
                std::set<std::string_view> names;
                int size = 0;
                for (const cat::Field &field : layout) {
                    if (!field.inRevision(revision))
                        continue;
                    QVERIFY2(names.insert(field.name).second, qPrintable(QString("%1 %2").arg(command.number).arg(Q(std::string(field.name)))));
                    QVERIFY(!field.label.empty());
                    // names holds only the fields before this one, so unitFrom has to name an
                    // earlier field in the same layout.
                    if (!field.unitFrom.empty())
                        QVERIFY2(names.count(field.unitFrom), qPrintable(Q(std::string(field.unitFrom))));
                    size += field.size;
                }
                // Comparing data pointers tells the request apart from the reply, because layout
                // is a copy taken from the initializer list. Only requests are held to the frame
                // limit.
                if (layout.data() == command.request.data())
                    QVERIFY(size <= int(hart::kMaxRequestData));
            }
        }
    }
    for (const int number : covered)
        QVERIFY2(found.count(number), qPrintable(QString::number(number)));
}

void TestCatalogue::extendedCommands()
{
    const std::vector<Byte> data{0x01, 0x02};
    // 1000 is above 255, so it travels as command 31 with 03 E8 (1000 big-endian) put before the
    // data.
    const auto carried = cat::Carry(1000, data);
    QCOMPARE(int(carried.command), 31);
    QCOMPARE(Hex(carried.data), QString("03 E8 01 02"));
    // 255 still fits in one byte, so it goes out as itself with the data unchanged.
    const auto plain = cat::Carry(255, data);
    QCOMPARE(int(plain.command), 255);
    QCOMPARE(Hex(plain.data), QString("01 02"));
    // ShortestFloat gives the shortest decimal that reads back as the same float. 16777217 has no
    // float of its own and rounds to 16777216.
    QCOMPARE(Q(cat::ShortestFloat(21.77f)), QString("21.77"));
    QCOMPARE(Q(cat::ShortestFloat(0.1f)), QString("0.1"));
    QCOMPARE(Q(cat::ShortestFloat(1e20f)), QString("1e+20"));
    QCOMPARE(Q(cat::ShortestFloat(16777217.0f)), QString("16777216"));
}

void TestCatalogue::descriptionFile()
{
    // The manufacturer is written as a 0x text and the device type as a decimal number (57724 =
    // 0xE17C). Both name the device key used below.
    const std::string json = R"json({
      "manufacturer": "0x6026", "device_type": 57724,
      "commands": [
        {"number": 130, "title": "read sensor trim points", "title_zh": "读传感器微调点",
         "request": [{"name": "sensor", "label": "传感器", "type": "u8", "min": 1, "max": 2, "default": 1}],
         "reply": [{"name": "sensor", "label": "传感器", "type": "u8"},
                   {"name": "trim_unit", "label": "微调单位", "type": "enum", "table": "unit"},
                   {"name": "lower_trim", "label": "下微调点", "type": "float", "unit_from": "trim_unit"},
                   {"name": "trimmed", "label": "微调日期", "type": "date"},
                   {"name": "state", "label": "状态", "type": "bits", "table": "extended_device_status", "dynamic": true}]},
        {"number": 1, "title": "read primary variable (own)",
         "reply": [{"name": "raw", "label": "原始", "type": "bytes", "size": 5}]},
        {"number": 1025, "writes": true,
         "request": [{"name": "name", "label": "名称", "type": "packed", "chars": 8}]}
      ]})json";
    cat::UserCatalogue user;
    // An empty optional means the file was taken. Otherwise the optional holds the message.
    QCOMPARE(cat::ReadDescriptions(json, "own.json", user), std::nullopt);
    const cat::DeviceKey device{0x6026, 0xE17C};
    const cat::Command *own = cat::FindCommand(130, device, &user);
    QVERIFY(own);
    QCOMPARE(Q(std::string(own->title)), QString("read sensor trim points"));
    // With nothing given, the field's default of 1 is encoded.
    QCOMPARE(Hex(Encode(*own, "")), QString("01"));
    QCOMPARE(Hex(Encode(*own, "sensor=2")), QString("02"));
    try {
        Encode(*own, "sensor=3");
        QFAIL("accepted");
    } catch (const cat::FieldError &error) {
        QCOMPARE(QString(error.what()), QString("'3' is out of range 1-2."));
    }
    // The reply is read as: 02 sensor; 20 unit 32 (°C); C1 20 00 00 (-10.0), taking °C from
    // trim_unit; 0D 0C 7E date; 01 a status bit.
    QCOMPARE(Fields(cat::DecodeReply(*own, ParseHex("02 20 C1 20 00 00 0D 0C 7E 01"))),
             QString("sensor=2; trim_unit=32 (°C); lower_trim=-10 °C; trimmed=2026-12-13; state=1 (maintenance required)"));
    // It overrides a built-in command for this device only.
    QCOMPARE(Q(std::string(cat::FindCommand(1, device, &user)->title)), QString("read primary variable (own)"));
    // A different device key, or no key at all, gets the built-in command 1, the same object
    // FindCommand(1) returns.
    QVERIFY(cat::FindCommand(1, cat::DeviceKey{0x66, 0x7C}, &user) == cat::FindCommand(1));
    QVERIFY(cat::FindCommand(1, std::nullopt, &user) == cat::FindCommand(1));
    // Command 130 exists only for the device the file names.
    QVERIFY(!cat::FindCommand(130, cat::DeviceKey{0x66, 0x7C}, &user));
    // Above 255 the request travels in command 31.
    const cat::Command *extended = cat::FindCommand(1025, device, &user);
    QVERIFY(extended && extended->writes);
    // "AB" packs into 6 bytes padded with spaces, and 04 01 (1025) goes in front of it.
    const auto carried = cat::Carry(1025, Encode(*extended, "name=AB"));
    QCOMPARE(Hex(carried.data), QString("04 01 04 28 20 82 08 20"));

    // A second file replaces what the first said of the same command.
    QCOMPARE(cat::ReadDescriptions(R"json({"manufacturer": 24614, "device_type": "0xE17C",
        "commands": [{"number": 130, "title": "again"}]})json", "second.json", user), std::nullopt);
    QCOMPARE(Q(std::string(cat::FindCommand(130, device, &user)->title)), QString("again"));
    // Three entries remain: 130, 1 and 1025.
    QCOMPARE(user.Entries().size(), std::size_t(3));
}

void TestCatalogue::badDescriptionFiles_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("message");
    // Each message starts with the name passed to ReadDescriptions and, where it applies, the path
    // to the offending member.
    QTest::addRow("not JSON") << "{" << "f.json: not JSON: unterminated object at byte 1";
    QTest::addRow("no device") << R"json({"commands": []})json" << "f.json: needs \"manufacturer\" and \"device_type\"";
    QTest::addRow("unknown key") << R"json({"manufacturer": 1, "device_type": 2, "commands": [], "vendor": "x"})json"
                                 << "f.json: unknown key 'vendor' (keys: manufacturer, device_type, commands)";
    // 65536 is one past the largest 16-bit command number.
    QTest::addRow("number out of range") << R"json({"manufacturer": 1, "device_type": 2, "commands": [{"number": 65536}]})json"
        << "f.json: commands[0].number: is not a whole number 0-65535 (a number, or a text in decimal or 0x hexadecimal)";
    QTest::addRow("command 31") << R"json({"manufacturer": 1, "device_type": 2, "commands": [{"number": 31}]})json"
        << "f.json: commands[0].number: 31 carries the commands above 255: describe those by their own number";
    QTest::addRow("bad type") << R"json({"manufacturer": 1, "device_type": 2, "commands": [{"number": 130,
        "reply": [{"name": "x", "type": "flot"}]}]})json"
        << "f.json: commands[0].reply[0].type: 'flot' is not one of u8, u16, u24, u32, float, packed, latin1, date, time, bits, enum, bytes";
    QTest::addRow("bad name") << R"json({"manufacturer": 1, "device_type": 2, "commands": [{"number": 130,
        "reply": [{"name": "Trim Unit", "type": "u8"}]}]})json"
        << "f.json: commands[0].reply[0].name: 'Trim Unit' is not a name of a-z, 0-9 and _ (up to 64, not starting with a digit)";
    QTest::addRow("enum without table") << R"json({"manufacturer": 1, "device_type": 2, "commands": [{"number": 130,
        "reply": [{"name": "x", "type": "enum"}]}]})json" << "f.json: commands[0].reply[0]: an enum field needs \"table\"";
    QTest::addRow("bit table on enum") << R"json({"manufacturer": 1, "device_type": 2, "commands": [{"number": 130,
        "reply": [{"name": "x", "type": "enum", "table": "device_status"}]}]})json"
        << "f.json: commands[0].reply[0].table: 'device_status' is a table of bits, for bits fields";
    // unit_from may only point back to an enum field over the unit table. Here "u" comes later, so
    // it is refused.
    QTest::addRow("unit from a later field") << R"json({"manufacturer": 1, "device_type": 2, "commands": [{"number": 130,
        "reply": [{"name": "v", "type": "float", "unit_from": "u"}, {"name": "u", "type": "enum", "table": "unit"}]}]})json"
        << "f.json: commands[0].reply[0].unit_from: 'u' is not an earlier enum field over the unit table";
    QTest::addRow("bytes without size") << R"json({"manufacturer": 1, "device_type": 2, "commands": [{"number": 130,
        "reply": [{"name": "b", "type": "bytes"}]}]})json"
        << "f.json: commands[0].reply[0].size: is not a whole number 1-253 (a number, or a text in decimal or 0x hexadecimal)";
    QTest::addRow("default refused") << R"json({"manufacturer": 1, "device_type": 2, "commands": [{"number": 130,
        "request": [{"name": "n", "type": "u8", "max": 9, "default": "10"}]}]})json"
        << "f.json: commands[0].request[0].default: '10' is out of range 0-9.";
    // The request holds 35 bytes, one more than the 34 a request frame carries.
    QTest::addRow("request too long") << R"json({"manufacturer": 1, "device_type": 2, "commands": [{"number": 300,
        "request": [{"name": "b", "type": "bytes", "size": 35}]}]})json"
        << "f.json: commands[0].request: holds 35 bytes; a request frame carries at most 34";
}

void TestCatalogue::badDescriptionFiles()
{
    QFETCH(QString, json);
    QFETCH(QString, message);
    cat::UserCatalogue user;
    const QByteArray bytes = json.toUtf8();
    const auto problem = cat::ReadDescriptions(std::string_view(bytes.constData(), std::size_t(bytes.size())), "f.json", user);
    QVERIFY(problem);
    QCOMPARE(Q(*problem), message);
    // A refused file leaves the catalogue empty. Nothing read before the error is kept.
    QVERIFY(user.empty()); // nothing of a refused file is taken
}

QTEST_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
