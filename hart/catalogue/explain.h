// What the codes and bytes of a HART frame mean, in Chinese with the English term beside it.
#pragma once

#include "hart/protocol/encoding.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hart {

// One meaning from a code table: the Chinese text and the short English term (the latter alone
// is what a one-line traffic log prints).
struct Meaning {
    std::string_view zh;
    std::string_view en;

    bool known() const { return !en.empty(); }
};

// "写保护模式 (in write-protect mode)"; an unknown meaning gives "".
std::string Both(const Meaning &meaning);

// How a response code reads: success, a warning (the command was carried out) or an error.
enum class Severity { Success, Warning, Error };

struct ResponseMeaning {
    Meaning meaning;
    Severity severity;
};

// The meaning of a response code (first status byte, bit 7 clear) in the reply to `command`:
// the command's own definition where it has one, else the common one. A code neither defines
// has no meaning (meaning.known() false) and the severity its range has.
ResponseMeaning ResponseCode(int command, Byte code);

// The whole explanation of the first status byte of a reply to `command`:
// "09 下限值过高 (lower range value too high)，错误 (error)"; with bit 7 set, the communication
// error summary instead.
std::string ResponseCodeText(int command, Byte code);

// The English terms alone, for one-line logs: "success", "in write-protect mode",
// "communication error: framing error, overrun error"; an unknown code gives "unknown".
std::string ResponseCodeShort(int command, Byte firstStatus);
// "configuration changed, loop current fixed"; "none" for 00.
std::string DeviceStatusShort(Byte status);

// The communication errors named by a first status byte with bit 7 set, "" when bit 7 is clear.
std::string CommErrorText(Byte firstStatus);

// The device status byte, every set bit named ("00" says all clear).
std::string DeviceStatusText(Byte status);

// The engineering unit: symbol, Chinese name and English name, e.g.
// "0C = 12 kPa 千帕 (kilopascal)"; the reserved codes say what they are reserved for. The
// expanded codes 170-219 depend on the device variable's classification: the text says so, and
// gives the unit for a pressure variable where it is known (170-179), as do Unit() and
// UnitSymbol().
std::string UnitText(Byte code);
Meaning Unit(Byte code);           // {"千帕", "kilopascal"}
std::string_view UnitSymbol(Byte code); // "kPa", "" when the code is no unit

// The other code tables of the identity and output information.
std::string TransferFunctionText(Byte code);
std::string AlarmSelectionText(Byte code);
std::string WriteProtectText(Byte code);
std::string FlagsText(Byte flags);                 // command 0's flags byte
std::string UniversalRevisionText(Byte revision);  // 5, 6, 7: HART 5, 6, 7
std::string HardwareRevisionText(Byte byte);       // hardware revision and physical signalling
std::string RequestPreamblesText(Byte count);      // command 0: preambles the master must send
std::string ResponsePreamblesText(Byte count);     // command 59: preambles the device sends

// The delimiter byte: address form, expansion bytes, physical layer and frame type.
std::string DelimiterText(Byte delimiter);
// The short address byte: master, burst and poll address.
std::string ShortAddressText(Byte address);
// Byte `index` (0-4) of a long address and how the long address is composed.
std::string LongAddressText(int index, Byte byte);
// How the five bytes of a long address are composed, one line.
std::string_view LongAddressRule();

// The name of a command this tool sends, e.g. "read primary variable"; "unknown command" else.
std::string_view CommandName(int number);
// Chinese and English name; unknown for a command this tool does not send.
Meaning CommandMeaning(int number);

// The byte counts (status bytes included) a reply to `number` has without an error: HART 5's
// first, later revisions' last, in steps of `step` (command 3: one more variable, 5 bytes).
// All 0 for an unknown command.
struct ReplyCounts {
    int first = 0;
    int last = 0;
    int step = 1;
    bool contains(int count) const
    {
        return first > 0 && count >= first && count <= last && (count - first) % step == 0;
    }
};
ReplyCounts ExpectedReplyCounts(int number);

// The byte count byte of a reply to `command`: how many bytes follow and whether that is what
// the command's reply holds.
std::string ByteCountText(int command, Byte count);

// A float field's value to full single precision, and what INF and NaN mean.
std::string FloatText(std::span<const Byte, 4> bytes);

// A packed-ASCII field: the text with its space padding shown.
std::string PackedText(std::string_view text);

// The code tables a typed field of the command catalogue can name (hart/catalogue/catalogue.h).
// Each table lives once, here; the explanations above and the catalogue read the same rows.
enum class CodeTable : std::uint8_t {
    None,
    Unit,                    // engineering units
    TransferFunction,
    AlarmSelection,
    WriteProtect,
    Flags,                   // command 0's flags (bits)
    DeviceStatus,            // the second status byte (bits)
    ExtendedDeviceStatus,    // command 0 byte 16, commands 9 and 48 (bits)
    StandardizedStatus0,     // command 48 byte 8 (bits)
    DeviceVariableCode,      // 244-249 and the device-specific range
    Classification,          // device variable classification
    DeviceVariableStatus,    // process data status, limit status, more status (bit fields)
    LoopCurrentMode,         // commands 6 and 7
    BurstModeControl,        // commands 105 and 109
    BurstTrigger,            // commands 104 and 105
    LockCode,                // command 71
    LockStatus,              // command 76 (bits)
    DeviceProfile,           // command 0 byte 21
    UniversalRevision,
    HardwareRevision,        // hardware revision and physical signalling
};

// Whether a table names bits (every set bit has its own meaning) rather than whole codes.
bool IsBitTable(CodeTable table);

// The short English meaning of `code` in `table`, as scripts read it: "kPa" (a unit's symbol,
// else its name), "square root", set bits joined by ", " ("none" for no bit set); "" for a code
// the table does not name.
std::string CodeShort(CodeTable table, std::uint32_t code);

// The table's name in description files ("unit", "transfer_function", ...); "" for None.
std::string_view CodeTableName(CodeTable table);
// The table of that name; nothing for an unknown name.
std::optional<CodeTable> CodeTableNamed(std::string_view name);

// The whole meaning of `code` in `table`, in Chinese with the English term: "0C = 12 kPa 千帕
// (kilopascal)..." for a code; for a bit table every set bit named, and "无位置位 (no bit set)"
// when none is; "" for CodeTable::None.
std::string CodeTableText(CodeTable table, std::uint32_t code);

// The codes a table names, in code order, for choosing one ("12 kPa 千帕"); empty for a bit
// table and for None.
struct CodeChoice {
    std::uint32_t code;
    std::string text;
};
std::vector<CodeChoice> CodeChoices(CodeTable table);

} // namespace hart
