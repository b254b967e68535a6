/*
 * Registers four loop options on a QCommandLineParser and turns a parsed command line into a
 * LoopChoice. AddLoopOptions must run before the parser processes the arguments, and
 * ReadLoopOptions after. Both use the name constants below, so renaming one changes the
 * registration and the lookup together. The two flags map straight onto BusSettings, while the two
 * valued options go through ParseCount, and the first bad value stops the whole read.
 */
#include "hart/links/bus_options.h"

namespace hart {

namespace {
constexpr QLatin1StringView kArbitrate("arbitrate");
constexpr QLatin1StringView kSecondary("secondary-master");
constexpr QLatin1StringView kPreambles("preambles");
constexpr QLatin1StringView kRetries("retries");

// A decimal number from `low` to `high`, digits only.
std::optional<int> ParseCount(const QString &text, int low, int high)
{
    // Surrounding whitespace is allowed. The three-character cap refuses long inputs before toInt
    // sees them: "0005" fails, while "005" passes as 5.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 3)
        return std::nullopt;
    // Only ASCII digits pass, so input such as "+5", "5.0" or "0x5" is refused rather than
    // interpreted by toInt.
    for (const QChar c : trimmed)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const int value = trimmed.toInt();
    // Example with the preamble bounds 5..20: "4" and "21" fail here, while " 07 " yields 7.
    if (value < low || value > high)
        return std::nullopt;
    return value;
}
} // namespace

void AddLoopOptions(QCommandLineParser &parser)
{
    parser.addOption({kArbitrate,
                      QStringLiteral("Take turns on the line before each request: send after a burst frame that "
                                     "gives this master the turn, or once the line was quiet for the master's "
                                     "link-idle time (33 character times primary, 41 secondary); at the latest "
                                     "after the reply wait.")});
    // A flag with no value name, so the parser's isSet alone tells whether it was given.
    parser.addOption({kSecondary,
                      QStringLiteral("Act as the secondary master (address master bit 0); replies to the primary "
                                     "are not ours. Default: primary master.")});
    parser.addOption({kPreambles,
                      QStringLiteral("Preambles of long-frame requests, %1-%2. Command 0 keeps its own 10. "
                                     "Default: 5, as composed.").arg(kMinPreambles).arg(kMaxPreambles),
                      QStringLiteral("N")});
    parser.addOption({kRetries,
                      QStringLiteral("Send a request again, up to N times (0-%1), when it got no reply or the "
                                     "device answered busy (32) or delayed response (33, 34). Never again after "
                                     "no reply to 41, 42, 45, 46. Default 0.").arg(kMaxRetries),
                      QStringLiteral("N")});
}

// An option that is not given keeps the default from LoopChoice or BusSettings; only a value that
// is given and malformed fails. Preambles are checked before retries, so when both are bad only
// the preambles error is reported.
std::optional<LoopChoice> ReadLoopOptions(const QCommandLineParser &parser, QString &error)
{
    LoopChoice choice;
    choice.bus.arbitrate = parser.isSet(kArbitrate);
    // Primary unless the flag is present.
    choice.bus.primaryMaster = !parser.isSet(kSecondary);
    if (parser.isSet(kPreambles)) {
        const auto n = ParseCount(parser.value(kPreambles), kMinPreambles, kMaxPreambles);
        if (!n) {
            error = QStringLiteral("--preambles: '%1' is not a number of preambles %2-%3")
                        .arg(parser.value(kPreambles)).arg(kMinPreambles).arg(kMaxPreambles);
            return std::nullopt;
        }
        // Set only after validation, so a failed read never returns a partly filled choice.
        choice.bus.preambles = *n;
    }
    if (parser.isSet(kRetries)) {
        const auto n = ParseCount(parser.value(kRetries), 0, kMaxRetries);
        if (!n) {
            error = QStringLiteral("--retries: '%1' is not a number of retries 0-%2")
                        .arg(parser.value(kRetries)).arg(kMaxRetries);
            return std::nullopt;
        }
        choice.retries = *n;
    }
    return choice;
}

} // namespace hart
