/*
 * Registers --long-address and --poll-address on a QCommandLineParser and, once it has parsed,
 * reads them back into a TargetChoice. An option not given leaves the default target. The first
 * bad value stops the reading with a one-line error. Help text and address text helpers serve the
 * programs that print them.
 */
#include "hart/protocol/target_options.h"

#include "hart/protocol/format.h"

namespace hart {

namespace {
// Constant data: nothing to construct when the program loads.
constexpr QLatin1StringView kLongAddress("long-address");
constexpr QLatin1StringView kPollAddress("poll-address");
} // namespace

void AddTargetOptions(QCommandLineParser &parser)
{
    parser.addOption({kLongAddress,
                      QStringLiteral("Long address of long frames: ten hexadecimal digits (blanks "
                                     "allowed), or \"auto\" to take it from every command 0 reply. "
                                     "Default A6 7C 03 14 39."),
                      QStringLiteral("auto|HEX")});
    parser.addOption({kPollAddress,
                      QStringLiteral("Poll address command 0 is sent to, 0-%1. Default 0.")
                          .arg(kMaxPollAddress),
                      QStringLiteral("N")});
}

std::optional<int> ParsePollAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    // More than two characters fail, so "063" is refused though its value is 63; only digits reach
    // toInt, so its result is at most 99.
    if (trimmed.isEmpty() || trimmed.size() > 2)
        return std::nullopt;
    for (const QChar c : trimmed)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const int value = trimmed.toInt();
    // 64 to 99 fail here.
    if (value > kMaxPollAddress)
        return std::nullopt;
    return value;
}

std::optional<TargetChoice> ReadTargetOptions(const QCommandLineParser &parser, QString &error)
{
    TargetChoice choice;
    if (parser.isSet(kLongAddress)) {
        const QString text = parser.value(kLongAddress);
        // "auto" is matched trimmed and in any case; other text goes to ParseLongAddress, which
        // skips blanks itself.
        if (text.trimmed().compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
            choice.adoptIdentity = true;
        } else if (const auto address = ParseLongAddress(text.toStdString())) {
            choice.target.longAddress = *address;
        } else {
            // The message quotes the text as given, blanks and all.
            error = QStringLiteral("--long-address: '%1' is not ten hexadecimal digits or auto").arg(text);
            return std::nullopt;
        }
    }
    if (parser.isSet(kPollAddress)) {
        const QString text = parser.value(kPollAddress);
        const auto poll = ParsePollAddress(text);
        if (!poll) {
            error = QStringLiteral("--poll-address: '%1' is not a poll address 0-%2")
                        .arg(text).arg(kMaxPollAddress);
            return std::nullopt;
        }
        // A bad long address returns before this, so a poll address is only stored when both
        // values read.
        choice.target.pollAddress = *poll;
    }
    return choice;
}

QString HelpText(const QCommandLineParser &parser, const QString &program)
{
    QString text = parser.helpText();
    // The parser's text holds this placeholder in place of the program name.
    text.replace(QLatin1String("<executable_name>"), program);
    return text;
}

QString LongAddressText(const LongAddress &address)
{
    return QString::fromStdString(HexBytes(address));
}

} // namespace hart
