// The catalogue against the simulated HART 7 transmitter: every command's request, encoded by
// the catalogue, goes to a simulator device in-process; the reply it gets decodes field by
// field, each field named with its value and meaning, and none left over or missing.
#include "fields_text.h"
#include "hart/catalogue/catalogue.h"
#include "hart/protocol/format.h"
#include "sim/device.h"

#include <QtTest>

#include <chrono>

namespace cat = hart::catalogue;
using hart::Byte;

namespace {

// A fixed clock handed to every Answer call so timestamps are repeatable: 1000 ms is 32000 units
// of 1/32 ms, which is why rows 9 and 90 expect time 00:00:01.000 (32000 x 1/32 ms).
constexpr std::chrono::milliseconds kNow{1000};

// Turns the catalogue's std::string output into a QString so it can be compared with the row's
// expected text.
QString Q(const std::string &text) { return QString::fromStdString(text); }

// Joins decoded fields into the single line the rows expect, with "name=value (meaning)" entries
// separated by "; ".
QString Fields(const std::vector<cat::Decoded> &fields) { return testing::FieldsText(fields); }

// Settings for a fresh simulated transmitter; its revision of 7 has to match the 7 that
// everyCommand passes to EncodeRequest and DecodeReply.
hartsim::DeviceSettings Hart7()
{
    hartsim::DeviceSettings s;
    s.revision = 7;
    // Worked through the 4-20 mA scale: 10 / 40 = 25 %, and 4 + 0.25 × 16 = 8 mA, which rows 1, 2
    // and 3 expect.
    s.heldPressure = 10.0; // 25 % of 0-40 kPa: 8 mA
    return s;
}

// What Exchange pulls out of a reply frame: the response code, and the data bytes after the
// response code and the device status byte.
struct Answer {
    // 0xFF until a reply is parsed; Exchange overwrites it with the frame's response code byte.
    Byte code = 0xFF;
    std::vector<Byte> data;
};

// Sends one request (command byte and data) by short frame at poll address 0; the response
// code and data bytes of the reply.
std::optional<Answer> Exchange(hartsim::Device &device, Byte command, std::span<const Byte> data)
{
    // The frame is built as a parsed request rather than as raw bytes, so the checksum result is
    // set by hand below.
    hartsim::RequestFrame r;
    r.form = hartsim::AddressForm::Short;
    r.address[0] = 0x80;
    r.command = command;
    // The data must fit in one byte of count and in r.data, since it is copied in without a length
    // check.
    r.byteCount = Byte(data.size());
    std::copy(data.begin(), data.end(), r.data.begin());
    r.checksumOk = true;
    // A missing frame means the simulator gave no reply, and Exchange passes that on as nullopt.
    const auto frame = device.Answer(r, kNow);
    if (!frame)
        return std::nullopt;
    // Skips the leading 0xFF preamble bytes; the simulator reports 5 response preambles in command
    // 0.
    std::size_t at = 0;
    while (at < frame->size() && (*frame)[at] == 0xFF)
        ++at;
    // A short frame has a one-byte address, so the byte count sits three bytes after the first
    // non-preamble byte.
    const std::size_t countAt = at + 3; // delimiter, address, command
    // The byte count, response code and status byte must all be present, or the reply is treated
    // as no answer.
    if (countAt + 3 > frame->size())
        return std::nullopt;
    const std::size_t count = (*frame)[countAt];
    Answer a;
    a.code = (*frame)[countAt + 1];
    // The count covers the response code, the status byte and the data, so the data runs from
    // countAt+3 up to countAt+1+count. For example, a count of 4 gives two data bytes at countAt+3
    // and countAt+4. The checksum after them is left out.
    a.data.assign(frame->begin() + std::ptrdiff_t(countAt + 3), frame->begin() + std::ptrdiff_t(countAt + 1 + count));
    return a;
}

} // namespace

// A Qt data-driven test: everyCommand runs once for each row that everyCommand_data adds, with
// that row's values fetched by column name.
class TestCatalogueSim : public QObject {
    Q_OBJECT
private slots:
    void everyCommand_data();
    void everyCommand();
};

// Each row gives the command number, its inputs as name=text pairs, the hex request the catalogue
// must encode, the response code the simulator must return, and the decoded reply text. A row's
// tag is the command number, plus a note when a command has more than one row.
void TestCatalogueSim::everyCommand_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("given");   // "name=text|name=text"
    QTest::addColumn<QString>("request"); // the data bytes the catalogue encodes
    QTest::addColumn<int>("code");        // the response code the simulator gives
    QTest::addColumn<QString>("fields");  // its reply, decoded

    // With no inputs, the request is empty; the identity fields here recur unchanged in rows 11
    // and 21.
    QTest::addRow("0") << 0 << "" << "" << 0
        << "expansion_code=254; expanded_device_type=57468; request_preambles=5; universal_revision=7 (HART 7); device_revision=2; software_revision=7; hardware_revision=8 (hardware revision 1, Bell 202 current); flags=0 (none); device_id=201785; response_preambles=5; max_device_variables=3; config_change_counter=0; extended_status=0 (none); manufacturer_id=102; private_label_distributor=102; device_profile=1 (process automation device)";
    QTest::addRow("1") << 1 << "" << "" << 0
        << "pv_unit=12 (kPa); pv=10 kPa";
    QTest::addRow("2") << 2 << "" << "" << 0
        << "loop_current=8 mA; percent_of_range=25 %";
    QTest::addRow("3") << 3 << "" << "" << 0
        << "loop_current=8 mA; pv_unit=12 (kPa); pv=10 kPa; sv_unit=32 (°C); sv=23.5 °C; tv_unit=32 (°C); tv=31.25 °C; qv_unit=58 (V); qv=22 V";
    // Each input becomes one request byte, in order: poll address 0, then loop current mode 1.
    QTest::addRow("6") << 6 << "poll_address=0|loop_current_mode=1" << "00 01" << 0
        << "poll_address=0; loop_current_mode=1 (enabled)";
    QTest::addRow("7") << 7 << "" << "" << 0
        << "poll_address=0; loop_current_mode=1 (enabled)";
    QTest::addRow("8") << 8 << "" << "" << 0
        << "pv_classification=65 (pressure); sv_classification=64 (temperature); tv_classification=64 (temperature); qv_classification=0 (not classified)";
    // With no inputs the catalogue still encodes four slot codes, F6 to F9, and the reply decodes
    // them as the primary to quaternary variables.
    QTest::addRow("9") << 9 << "" << "F6 F7 F8 F9" << 0
        << "extended_status=0 (none); slot0_code=246 (primary variable); slot0_class=65 (pressure); slot0_unit=12 (kPa); slot0_value=10 kPa; slot0_status=192 (good, not limited); slot1_code=247 (secondary variable); slot1_class=64 (temperature); slot1_unit=32 (°C); slot1_value=23.5 °C; slot1_status=192 (good, not limited); slot2_code=248 (tertiary variable); slot2_class=64 (temperature); slot2_unit=32 (°C); slot2_value=31.25 °C; slot2_status=192 (good, not limited); slot3_code=249 (quaternary variable); slot3_class=0 (not classified); slot3_unit=58 (V); slot3_value=22 V; slot3_status=192 (good, not limited); time_stamp=00:00:01.000 (32000 x 1/32 ms since midnight)";
    // Eight slots fill the whole request. Slot 7 asks for variable 100, for which the simulator
    // answers with unit 250, a NaN value and status 48.
    QTest::addRow("9 eight slots") << 9 << "slot0=0|slot1=1|slot2=2|slot3=3|slot4=244|slot5=245|slot6=246|slot7=100" << "00 01 02 03 F4 F5 F6 64" << 0
        << "extended_status=0 (none); slot0_code=0 (device-specific variable 0); slot0_class=65 (pressure); slot0_unit=12 (kPa); slot0_value=10 kPa; slot0_status=192 (good, not limited); slot1_code=1 (device-specific variable 1); slot1_class=64 (temperature); slot1_unit=32 (°C); slot1_value=23.5 °C; slot1_status=192 (good, not limited); slot2_code=2 (device-specific variable 2); slot2_class=64 (temperature); slot2_unit=32 (°C); slot2_value=31.25 °C; slot2_status=192 (good, not limited); slot3_code=3 (device-specific variable 3); slot3_class=0 (not classified); slot3_unit=58 (V); slot3_value=22 V; slot3_status=192 (good, not limited); slot4_code=244 (percent range); slot4_class=0 (not classified); slot4_unit=57 (%); slot4_value=25 %; slot4_status=192 (good, not limited); slot5_code=245 (loop current); slot5_class=0 (not classified); slot5_unit=39 (mA); slot5_value=8 mA; slot5_status=192 (good, not limited); slot6_code=246 (primary variable); slot6_class=65 (pressure); slot6_unit=12 (kPa); slot6_value=10 kPa; slot6_status=192 (good, not limited); slot7_code=100 (device-specific variable 100); slot7_class=0 (not classified); slot7_unit=250 (not used); slot7_value=NaN (not a number: the device has no valid value); slot7_status=48 (bad, constant); time_stamp=00:00:01.000 (32000 x 1/32 ms since midnight)";
    // The 8-character tag packs into 6 bytes at 6 bits per character. It is the same tag command
    // 13 reads back, and the reply repeats command 0's identity fields.
    QTest::addRow("11") << 11 << "tag=ABCD1234" << "04 20 C4 C7 2C F4" << 0
        << "expansion_code=254; expanded_device_type=57468; request_preambles=5; universal_revision=7 (HART 7); device_revision=2; software_revision=7; hardware_revision=8 (hardware revision 1, Bell 202 current); flags=0 (none); device_id=201785; response_preambles=5; max_device_variables=3; config_change_counter=0; extended_status=0 (none); manufacturer_id=102; private_label_distributor=102; device_profile=1 (process automation device)";
    QTest::addRow("12") << 12 << "" << "" << 0
        << "message=SIMULATED PRESSURE TRANSMITTER   (2 trailing spaces are padding)";
    QTest::addRow("13") << 13 << "" << "" << 0
        << "tag=ABCD1234; descriptor=PRESSURE XMTR    (3 trailing spaces are padding); date=2024-03-15";
    QTest::addRow("14") << 14 << "" << "" << 0
        << "transducer_serial=201785; limits_unit=12 (kPa); upper_limit=250 kPa; lower_limit=-100 kPa; minimum_span=1 kPa";
    QTest::addRow("15") << 15 << "" << "" << 0
        << "alarm_selection=0 (high); transfer_function=0 (linear); range_unit=12 (kPa); upper_range=40 kPa; lower_range=0 kPa; damping=0.5 s; write_protect=0 (not write protected); private_label_distributor=250; analog_channel_flags=0 (none)";
    QTest::addRow("16") << 16 << "" << "" << 0
        << "final_assembly=1193046";
    // The 24 request bytes hold 32 packed characters: HELLO plus 27 spaces of padding, which the
    // reply then shows.
    QTest::addRow("17") << 17 << "message=HELLO" << "20 53 0C 3E 08 20 82 08 20 82 08 20 82 08 20 82 08 20 82 08 20 82 08 20" << 0
        << "message=HELLO                            (27 trailing spaces are padding)";
    // 21 bytes in all: a 6-byte packed tag (8 characters), a 12-byte packed descriptor (16
    // characters) and a 3-byte date. The date bytes 0D 0C 7E are day 13, month 12 and year 1900 +
    // 126.
    QTest::addRow("18") << 18 << "tag=PT-101A|descriptor=DAMPED|date=2026-12-13" << "41 4B 71 C3 10 60 10 13 50 14 48 20 82 08 20 82 08 20 0D 0C 7E" << 0
        << "tag=PT-101A  (1 trailing spaces are padding); descriptor=DAMPED           (10 trailing spaces are padding); date=2026-12-13";
    // The value is encoded as a three-byte big-endian integer.
    QTest::addRow("19") << 19 << "final_assembly=7" << "00 00 07" << 0
        << "final_assembly=7";
    QTest::addRow("20") << 20 << "" << "" << 0
        << "long_tag=ABCD1234 (24 trailing NUL bytes and spaces are padding)";
    // The long tag is sent as 32 bytes: the 8 ASCII characters followed by 24 zero bytes.
    QTest::addRow("21") << 21 << "long_tag=ABCD1234" << "41 42 43 44 31 32 33 34 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00" << 0
        << "expansion_code=254; expanded_device_type=57468; request_preambles=5; universal_revision=7 (HART 7); device_revision=2; software_revision=7; hardware_revision=8 (hardware revision 1, Bell 202 current); flags=0 (none); device_id=201785; response_preambles=5; max_device_variables=3; config_change_counter=0; extended_status=0 (none); manufacturer_id=102; private_label_distributor=102; device_profile=1 (process automation device)";
    // "FT-101 INLET" is 12 characters, followed by 20 zero bytes to make up 32.
    QTest::addRow("22") << 22 << "long_tag=FT-101 INLET" << "46 54 2D 31 30 31 20 49 4E 4C 45 54 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00" << 0
        << "long_tag=FT-101 INLET (20 trailing NUL bytes and spaces are padding)";
    // 1025 is 0x0401, sent in two bytes. The expected response code is 64, and everyCommand skips
    // the required-field check for command 31.
    QTest::addRow("31") << 31 << "extended_command=1025" << "04 01" << 64
        << "extended_command=1025";
    // With no inputs the catalogue encodes the device-specific variables 0 to 3 as the four slots.
    QTest::addRow("33") << 33 << "" << "00 01 02 03" << 0
        << "slot0_code=0 (device-specific variable 0); slot0_unit=12 (kPa); slot0_value=10 kPa; slot1_code=1 (device-specific variable 1); slot1_unit=32 (°C); slot1_value=23.5 °C; slot2_code=2 (device-specific variable 2); slot2_unit=32 (°C); slot2_value=31.25 °C; slot3_code=3 (device-specific variable 3); slot3_unit=58 (V); slot3_value=22 V";
    // Floats are sent as big-endian IEEE 754 single precision: 2.5 = 1.25 × 2^1 gives 0x40200000.
    QTest::addRow("34") << 34 << "damping=2.5" << "40 20 00 00" << 0
        << "damping=2.5 s";
    // The unit takes one byte; 100 is 0x42C80000 and -20 is 0xC1A00000.
    QTest::addRow("35") << 35 << "range_unit=12|upper_range=100|lower_range=-20" << "0C 42 C8 00 00 C1 A0 00 00" << 0
        << "range_unit=12 (kPa); upper_range=100 kPa; lower_range=-20 kPa";
    // Commands with no request data and no reply data expect empty text in both.
    QTest::addRow("36") << 36 << "" << "" << 0 << "";
    QTest::addRow("37") << 37 << "" << "" << 0 << "";
    // The counter given matches the config_change_counter of 0 that command 0 reports, so the
    // simulator accepts it.
    QTest::addRow("38") << 38 << "config_change_counter=0" << "00 00" << 0
        << "config_change_counter=0";
    // HART 7: a counter that is not the device's is refused with 9 (configuration change counter mismatch).
    QTest::addRow("38 counter mismatch") << 38 << "config_change_counter=5" << "00 05" << 9
        << "";
    // 12 as a big-endian float is 0x41400000.
    QTest::addRow("40") << 40 << "loop_current=12" << "41 40 00 00" << 0
        << "loop_current=12 mA";
    QTest::addRow("41") << 41 << "" << "" << 0 << "";
    QTest::addRow("42") << 42 << "" << "" << 0 << "";
    QTest::addRow("43") << 43 << "" << "" << 0 << "";
    // The unit code is sent as a single byte, and the reply decodes it by name.
    QTest::addRow("44") << 44 << "pv_unit=7" << "07" << 0
        << "pv_unit=7 (bar)";
    // 4 as a big-endian float is 0x40800000.
    QTest::addRow("45") << 45 << "measured_current=4" << "40 80 00 00" << 0
        << "measured_current=4 mA";
    // 20 as a big-endian float is 0x41A00000.
    QTest::addRow("46") << 46 << "measured_current=20" << "41 A0 00 00" << 0
        << "measured_current=20 mA";
    QTest::addRow("47") << 47 << "transfer_function=1" << "01" << 0
        << "transfer_function=1 (square root)";
    QTest::addRow("48") << 48 << "" << "" << 0
        << "device_specific_status=00 00 00 00 00 00; extended_status=0 (none); operating_mode=0; standardized_status_0=0 (none); standardized_status_1=0 (none); analog_channel_saturated=0 (none); standardized_status_2=0 (none); standardized_status_3=0 (none); analog_channel_fixed=0 (none)";
    // 1234 is 0x0004D2, sent in three bytes.
    QTest::addRow("49") << 49 << "transducer_serial=1234" << "00 04 D2" << 0
        << "transducer_serial=1234";
    QTest::addRow("50") << 50 << "" << "" << 0
        << "pv_variable=0 (device-specific variable 0); sv_variable=1 (device-specific variable 1); tv_variable=2 (device-specific variable 2); qv_variable=3 (device-specific variable 3)";
    // The secondary and tertiary assignments are swapped here, and the reply echoes that order.
    QTest::addRow("51") << 51 << "pv_variable=0|sv_variable=2|tv_variable=1|qv_variable=3" << "00 02 01 03" << 0
        << "pv_variable=0 (device-specific variable 0); sv_variable=2 (device-specific variable 2); tv_variable=1 (device-specific variable 1); qv_variable=3 (device-specific variable 3)";
    QTest::addRow("53") << 53 << "variable=1|unit=33" << "01 21" << 0
        << "variable=1 (device-specific variable 1); unit=33 (°F)";
    // An acquisition period of 3200 units of 1/32 ms is 100 ms, shown as 00:00:00.100.
    QTest::addRow("54") << 54 << "variable=0" << "00" << 0
        << "variable=0 (device-specific variable 0); transducer_serial=201785; limits_unit=12 (kPa); upper_limit=250 kPa; lower_limit=-100 kPa; damping=0.5 s; minimum_span=1 kPa; classification=65 (pressure); family=250; acquisition_period=00:00:00.100 (3200 x 1/32 ms since midnight); properties=0 (none)";
    QTest::addRow("59") << 59 << "response_preambles=7" << "07" << 0
        << "response_preambles=7";
    QTest::addRow("71") << 71 << "lock_code=1" << "01" << 0
        << "lock_code=1 (lock temporary)";
    QTest::addRow("72") << 72 << "" << "" << 0 << "";
    QTest::addRow("76") << 76 << "" << "" << 0
        << "lock_status=0 (none)";
    // Value 50 is 0x42480000, and status 192 is the last byte, C0.
    QTest::addRow("79") << 79 << "variable=1|command_code=1|unit=32|value=50|status=192" << "01 01 20 42 48 00 00 C0" << 0
        << "variable=1 (device-specific variable 1); command_code=1; unit=32 (°C); value=50 °C; status=192 (good, not limited)";
    // 10:30:00 is 37800 s, and 37800 × 32000 = 1209600000 = 0x48190800.
    QTest::addRow("89") << 89 << "time_set_code=1|date=2026-12-13|time=10:30:00" << "01 0D 0C 7E 48 19 08 00" << 0
        << "time_set_code=1; date=2026-12-13; time=10:30:00.000 (1209600000 x 1/32 ms since midnight)";
    // The set date and time read as never set, and the current time again reflects kNow.
    QTest::addRow("90") << 90 << "" << "" << 0
        << "date=2024-01-01; time=00:00:01.000 (32000 x 1/32 ms since midnight); set_date=1900-00-00 (not a valid date); set_time=00:00:00.000 (0 x 1/32 ms since midnight); clock_flags=2 (bits 0x02 set (not named here))";
    QTest::addRow("95") << 95 << "" << "" << 0
        << "stx_count=1; ack_count=1; back_count=0";
    // Periods are counted in 1/32 ms: 2 s = 64000 = 0x0000FA00, and 60 s = 1920000 = 0x001D4C00.
    QTest::addRow("103") << 103 << "burst_message=0|update_period=00:00:02|max_update_period=00:01:00" << "00 00 00 FA 00 00 1D 4C 00" << 0
        << "burst_message=0; update_period=00:00:02.000 (64000 x 1/32 ms since midnight); max_update_period=00:01:00.000 (1920000 x 1/32 ms since midnight)";
    // A trigger level of 10 is 0x41200000.
    QTest::addRow("104") << 104 << "burst_message=0|trigger_mode=0|classification=65|unit=12|trigger_level=10" << "00 00 41 0C 41 20 00 00" << 0
        << "burst_message=0; trigger_mode=0 (continuous); classification=65 (pressure); unit=12 (kPa); trigger_level=10 kPa";
    // With no inputs the catalogue still sends one zero byte, which is burst message 0.
    QTest::addRow("105") << 105 << "" << "00" << 0
        << "burst_mode=0 (off); burst_command_8=1; slot0=0 (device-specific variable 0); slot1=1 (device-specific variable 1); slot2=2 (device-specific variable 2); slot3=3 (device-specific variable 3); slot4=250 (not used); slot5=250 (not used); slot6=250 (not used); slot7=250 (not used); burst_message=0; max_burst_messages=3; burst_command=1; update_period=00:00:01.000 (32000 x 1/32 ms since midnight); max_update_period=00:01:00.000 (1920000 x 1/32 ms since midnight); trigger_mode=0 (continuous); classification=0 (not classified); unit=250 (not used); trigger_level=0";
    QTest::addRow("106") << 106 << "" << "" << 0 << "";
    // Slots the catalogue is not given are sent as FA (250, not used), followed by burst message
    // 0.
    QTest::addRow("107") << 107 << "" << "F6 F7 F8 F9 FA FA FA FA 00" << 0
        << "slot0=246 (primary variable); slot1=247 (secondary variable); slot2=248 (tertiary variable); slot3=249 (quaternary variable); slot4=250 (not used); slot5=250 (not used); slot6=250 (not used); slot7=250 (not used); burst_message=0";
    QTest::addRow("108") << 108 << "burst_command=9" << "00 09 00" << 0
        << "burst_command=9; burst_message=0";
    QTest::addRow("109") << 109 << "burst_mode=0" << "00 00" << 0
        << "burst_mode=0 (off); burst_message=0";
}

// The catalogue encodes the row's inputs, a fresh simulator answers, and the catalogue decodes the
// reply; the encoding, the response code and the decoded text must all match the row.
void TestCatalogueSim::everyCommand()
{
    QFETCH(int, number);
    QFETCH(QString, given);
    QFETCH(QString, request);
    QFETCH(int, code);
    QFETCH(QString, fields);

    // An unknown number yields null, and QVERIFY then fails the row before anything is
    // dereferenced.
    const cat::Command *command = cat::FindCommand(number);
    QVERIFY(command);
    std::vector<std::pair<std::string, std::string>> named;
    // Empty parts are skipped, so an empty string gives no inputs. Each word splits at its first
    // '=', so a value may itself contain '='.
    for (const QString &word : given.split('|', Qt::SkipEmptyParts)) {
        const auto equals = word.indexOf('=');
        named.emplace_back(word.left(equals).toStdString(), word.mid(equals + 1).toStdString());
    }
    std::vector<cat::Given> texts;
    for (const auto &[name, text] : named)
        texts.push_back({name, text});
    // Revision 7 keeps the encoding in step with the HART 7 simulator.
    const std::vector<Byte> data = cat::EncodeRequest(*command, texts, 7);
    // The rows expect uppercase hex bytes separated by spaces, as in "00 01".
    const QString encoded = Q(hart::HexBytes(data));

    // A new device for each row, so a write in one row (such as damping 2.5) cannot change what a
    // later row reads (such as command 15 still showing 0.5 s).
    hartsim::Device device(Hart7());
    // Exchange sends the command byte and data that Carry returns, not the row's number directly.
    const cat::Carried carried = cat::Carry(number, data);
    const auto answer = Exchange(device, carried.command, carried.data);
    QVERIFY(answer);
    const auto decoded = cat::DecodeReply(*command, answer->data, 7);
    const QString actual = Fields(decoded);
    // On any mismatch this prints the row as it now behaves, in the same addRow form as the data
    // function. It runs before the QCOMPARE calls because the first failing compare ends the row.
    if (actual != fields || encoded != request || answer->code != code) // the row as it is now
        qInfo().noquote() << QStringLiteral("QTest::addRow(\"%1\") << %2 << \"%3\" << \"%4\" << %5\n        << \"%6\";")
                                 .arg(QString::fromUtf8(QTest::currentDataTag()))
                                 .arg(number)
                                 .arg(given, encoded)
                                 .arg(int(answer->code))
                                 .arg(actual);
    // The encoding is compared first, so a wrong request is reported before the reply it caused.
    QCOMPARE(encoded, request);
    QCOMPARE(int(answer->code), code);
    QCOMPARE(actual, fields);

    // Nothing past the described fields, and every field HART 7 always sends is there.
    for (const cat::Decoded &d : decoded)
        QVERIFY2(d.name != "extra_bytes", qPrintable(actual));
    // Only successful replies carry data to check. Command 31 is expected to fail with code 64, so
    // it is left out.
    if (answer->code == 0 && number != 31)
        for (const cat::Field &field : command->reply)
            if (field.inRevision(7) && !field.optional)
                QVERIFY2(std::any_of(decoded.begin(), decoded.end(), [&](const auto &d) { return d.name == field.name; }),
                         qPrintable(Q(std::string(field.name)) + " is missing: " + actual));
}

// Builds a main with a QCoreApplication and no GUI. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCatalogueSim)
#include "tst_catalogue_sim.moc"
