// Every input box of every command group and tool against the texts users get wrong: each box
// either takes the text by its entry rule or refuses it with the exact conversion message, and a
// refused command sends nothing.
#include "fakes.h"

#include "app/form1.h"
#include "app/guard.h"
#include "app/reply_grid.h"
#include "hart/protocol/frame.h"
#include "pages/layout.h"

#include "error_boxes.h"

#include <QtTest>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <bit>
#include <cmath>
#include <cstdint>
#include <map>

using testing::Bytes;

namespace {

// The entry rule a box's text goes through.
enum class Rule {
    HexByte,    // "0x" put in front, integer conversion
    Decimal,    // integer conversion of the text as typed
    Float,      // float conversion
    PackedText, // never refused: a-z as A-Z, six bits a character
    CopiedText, // never refused, shown unchanged
};

// Where an accepted value shows up.
enum class Sink {
    RequestByte,    // request byte `at`: low 8 bits
    RequestYear,    // request byte `at`: (year - 1900) modulo 256
    Request24,      // request bytes `at`..`at`+2: low 24 bits
    RequestSingle,  // request bytes `at`..`at`+3: the single-precision pattern
    RequestPacked,  // request bytes from `at`: `chars` characters packed
    FloatBytes,     // Edit31-Edit34: the single-precision pattern
    FloatFromByte,  // Edit39: 41 9D 47 AE with byte `at` replaced, as "0.000"
    PackedBytes,    // Edit41-Edit43: four characters packed
    UnpackFromByte, // Edit44: 07 9D 70 with byte `at` replaced, unpacked
    Delimiter,      // Edit50: expansion count times 32, plus 06 for the default choices
    ShortAddress,   // Edit57: 80 plus the poll address
    LongAddress,    // Edit51: 80 plus the low six bits of the manufacturer ID
    CopiedText,     // Edit52+`at`: the text itself
};

// An input box: the button that reads it, its entry rule and where its value goes.
struct Box {
    const char *name;
    const char *button;
    Rule rule;
    Sink sink;
    int at = 0;
    int chars = 0;
};

constexpr Box kBoxes[] = {
    {"Edit4", "Button32", Rule::PackedText, Sink::RequestPacked, 13, 32},
    {"Edit5", "Button7", Rule::PackedText, Sink::RequestPacked, 13, 8},
    {"Edit6", "Button7", Rule::PackedText, Sink::RequestPacked, 19, 16},
    {"Edit7", "Button7", Rule::Decimal, Sink::RequestYear, 33},
    {"Edit8", "Button7", Rule::Decimal, Sink::RequestByte, 32},
    {"Edit9", "Button7", Rule::Decimal, Sink::RequestByte, 31},
    {"Edit10", "Button8", Rule::Decimal, Sink::Request24, 13},
    {"Edit19", "Button19", Rule::Float, Sink::RequestSingle, 13},
    {"Edit20", "Button20", Rule::HexByte, Sink::RequestByte, 13},
    {"Edit21", "Button20", Rule::Float, Sink::RequestSingle, 14},
    {"Edit22", "Button20", Rule::Float, Sink::RequestSingle, 18},
    {"ComboBox7", "Button23", Rule::Float, Sink::RequestSingle, 13},
    {"Edit27", "Button36", Rule::Decimal, Sink::Request24, 13},
    {"Edit28", "Button37", Rule::Decimal, Sink::RequestByte, 13},
    {"Edit29", "Button38", Rule::HexByte, Sink::RequestByte, 13},
    {"Edit30", "Button45", Rule::Float, Sink::FloatBytes},
    {"Edit35", "Button46", Rule::HexByte, Sink::FloatFromByte, 0},
    {"Edit36", "Button46", Rule::HexByte, Sink::FloatFromByte, 1},
    {"Edit37", "Button46", Rule::HexByte, Sink::FloatFromByte, 2},
    {"Edit38", "Button46", Rule::HexByte, Sink::FloatFromByte, 3},
    {"Edit40", "Button47", Rule::PackedText, Sink::PackedBytes, 0, 4},
    {"Edit45", "Button48", Rule::HexByte, Sink::UnpackFromByte, 0},
    {"Edit46", "Button48", Rule::HexByte, Sink::UnpackFromByte, 1},
    {"Edit47", "Button48", Rule::HexByte, Sink::UnpackFromByte, 2},
    {"Edit49", "Button49", Rule::Decimal, Sink::Delimiter},
    {"Edit56", "Button51", Rule::Decimal, Sink::ShortAddress},
    {"Edit58", "Button50", Rule::HexByte, Sink::LongAddress},
    {"Edit59", "Button50", Rule::CopiedText, Sink::CopiedText, 0},
    {"Edit60", "Button50", Rule::CopiedText, Sink::CopiedText, 1},
    {"Edit61", "Button50", Rule::CopiedText, Sink::CopiedText, 2},
    {"Edit62", "Button50", Rule::CopiedText, Sink::CopiedText, 3},
};

// The boxes each tool button writes.
const std::map<QString, QStringList> kToolOutputs{
    {"Button45", {"Edit31", "Edit32", "Edit33", "Edit34"}},
    {"Button46", {"Edit39"}},
    {"Button47", {"Edit41", "Edit42", "Edit43"}},
    {"Button48", {"Edit44"}},
    {"Button49", {"Edit50"}},
    {"Button50", {"Edit51", "Edit52", "Edit53", "Edit54", "Edit55"}},
    {"Button51", {"Edit57"}},
};

constexpr int kCommands[] = {0, 1, 2, 3, 6, 11, 12, 13, 14, 15, 16, 17, 18, 19, 34,
                             35, 40, 41, 42, 43, 44, 45, 46, 47, 49, 59};

const hart::Command *CommandOf(std::string_view button)
{
    for (const int n : kCommands)
        if (const hart::Command *command = pages::FindCommand(n); command && command->button == button)
            return command;
    return nullptr;
}

// The kinds of text a user gets wrong.
enum class Input { Empty, Blank, LeadingBlank, TrailingBlank, Sign, OwnHexPrefix, Overflow, Junk, Long, Cjk, Control };

// One kind of text with the name its rows carry.
struct InputClass {
    Input input;
    const char *name;
};

constexpr InputClass kInputs[] = {
    {Input::Empty, "empty"},
    {Input::Blank, "blank"},
    {Input::LeadingBlank, "leading blank"},
    {Input::TrailingBlank, "trailing blank"},
    {Input::Sign, "sign"},
    {Input::OwnHexPrefix, "own hex prefix"},
    {Input::Overflow, "overflow"},
    {Input::Junk, "junk letters"},
    {Input::Long, "1000 characters"},
    {Input::Cjk, "CJK"},
    {Input::Control, "control characters"},
};

bool IsText(Rule rule) { return rule == Rule::PackedText || rule == Rule::CopiedText; }

QString Typed(Input input, const Box &box)
{
    const bool text = IsText(box.rule);
    switch (input) {
    case Input::Empty: return {};
    case Input::Blank: return " ";
    case Input::LeadingBlank: return text ? " AB" : " 12";
    case Input::TrailingBlank: return text ? "AB " : "12 ";
    case Input::Sign: return "-12";
    case Input::OwnHexPrefix: return "0x1F";
    case Input::Overflow:
        switch (box.rule) {
        case Rule::HexByte: return "100000000";              // 33 bits
        case Rule::Decimal: return "2147483648";             // one past the signed 32-bit range
        case Rule::Float: return "1e39";                     // past the single range
        case Rule::PackedText: return QString("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").left(box.chars + 4);
        case Rule::CopiedText: return "7C0";                 // three digits where a byte has two
        }
        return {};
    case Input::Junk: return text ? "a!~z" : "12q";
    case Input::Long: return text ? QString("ABCDEFGHIJ").repeated(100) : QString(998, '0') + "12";
    case Input::Cjk: return text ? "中文标签" : "十二";
    case Input::Control: return text ? "\t\x01" "AB" : "\t12";
    }
    return {};
}

// The number an integer or float box takes from the text, or nothing when the rule refuses it.
std::optional<double> Accepted(Input input, Rule rule)
{
    switch (rule) {
    case Rule::HexByte:
        // Only bare hexadecimal digits pass; leading zeros do not count.
        return input == Input::Long ? std::optional(double(0x12)) : std::nullopt;
    case Rule::Decimal:
        switch (input) {
        case Input::LeadingBlank:
        case Input::Long: return 12;
        case Input::Sign: return -12;
        case Input::OwnHexPrefix: return 0x1F;
        default: return std::nullopt;
        }
    case Rule::Float:
        switch (input) {
        case Input::LeadingBlank:
        case Input::TrailingBlank:
        case Input::Long: return 12;
        case Input::Sign: return -12;
        default: return std::nullopt;
        }
    case Rule::PackedText:
    case Rule::CopiedText: return 0;
    }
    return std::nullopt;
}

QString Message(Rule rule, const QString &typed)
{
    if (rule == Rule::Float)
        return "'" + typed + "' is not a valid floating point value.";
    return "'" + QString(rule == Rule::HexByte ? "0x" : "") + typed + "' is not a valid integer value.";
}

QString Hex(hart::Byte b) { return QString::asprintf("%02X", unsigned(b)); }

hart::Byte Low8(double value) { return hart::Byte(std::int64_t(value) & 0xFF); }

std::array<hart::Byte, 4> Single(double value)
{
    const auto bits = std::bit_cast<std::uint32_t>(float(value));
    return {hart::Byte(bits >> 24), hart::Byte(bits >> 16), hart::Byte(bits >> 8), hart::Byte(bits)};
}

// Packed ASCII of the first `chars` characters: a-z as A-Z, characters past Latin-1 as '?', six
// bits each; positions past the end of the text are code 0.
Bytes Pack(const QString &text, int chars)
{
    Bytes out;
    for (int group = 0; group < chars / 4; ++group) {
        int c[4] = {};
        for (int i = 0; i < 4; ++i) {
            const int at = group * 4 + i;
            if (at >= text.size())
                continue;
            char16_t u = text[at].unicode();
            if (u >= 'a' && u <= 'z')
                u = char16_t(u - 0x20);
            if (u > 0xFF)
                u = '?';
            c[i] = u & 0x3F;
        }
        out.push_back(hart::Byte(c[0] << 2 | c[1] >> 4));
        out.push_back(hart::Byte((c[1] & 0x0F) << 4 | c[2] >> 2));
        out.push_back(hart::Byte((c[2] & 0x03) << 6 | c[3]));
    }
    return out;
}

QString Unpack(const std::array<hart::Byte, 3> &b)
{
    const int codes[4] = {b[0] >> 2, (b[0] & 0x03) << 4 | b[1] >> 4, (b[1] & 0x0F) << 2 | b[2] >> 6, b[2] & 0x3F};
    QString text;
    for (const int code : codes)
        text += QChar(code & 0x20 ? code : code + 0x40);
    return text;
}

QString Fixed3(float value)
{
    const QString text = QString::number(double(value), 'f', 3);
    return text == "-0.000" ? "0.000" : text;
}

using testing::ErrorBoxes;

} // namespace

// Sweeps every input box against every kind of bad text on one window over a scripted link.
class TestBadInput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void listsTakeNoTyping();
    void sweep_data();
    void sweep();

private:
    QString text(const QString &name) const;
    void setText(const QString &name, const QString &text);
    void click(const QString &button);

    std::unique_ptr<app::TForm1> m_form;
    testing::FakeLink *m_link = nullptr;
    std::unique_ptr<ErrorBoxes> m_errors;
    std::map<QString, QString> m_defaults;  // box -> default text
    std::map<QString, Bytes> m_requests;    // command button -> request with the defaults
};

QString TestBadInput::text(const QString &name) const
{
    if (auto *combo = m_form->find<QComboBox>(name))
        return combo->currentText();
    return m_form->find<QLineEdit>(name)->text();
}

void TestBadInput::setText(const QString &name, const QString &text)
{
    if (auto *combo = m_form->find<QComboBox>(name))
        combo->setEditText(text);
    else
        m_form->find<QLineEdit>(name)->setText(text);
}

void TestBadInput::click(const QString &button)
{
    m_form->find<QPushButton>(button)->click();
}

void TestBadInput::initTestCase()
{
    auto link = std::make_unique<testing::FakeLink>();
    m_link = link.get();
    m_form = std::make_unique<app::TForm1>(std::move(link));
    m_form->runner().setWait(std::chrono::milliseconds(0));
    m_errors = std::make_unique<ErrorBoxes>();
    for (const Box &box : kBoxes) {
        QVERIFY2(m_form->control(box.name), box.name);
        m_defaults[box.name] = text(box.name);
        if (!CommandOf(box.button) || m_requests.count(box.button))
            continue;
        click(box.button);
        QVERIFY2(m_errors->messages.isEmpty(), qPrintable(m_errors->messages.join('\n')));
        m_requests[box.button] = m_link->writes.back();
    }
}

void TestBadInput::cleanupTestCase()
{
    m_errors.reset();
    m_form.reset();
}

void TestBadInput::init()
{
    for (const auto &[name, text] : m_defaults)
        setText(name, text);
    m_errors->messages.clear();
}

void TestBadInput::listsTakeNoTyping()
{
    // The drop-down lists give their item only: nothing typed reaches a request.
    for (const char *name : {"ComboBox2", "ComboBox8"})
        QVERIFY2(!m_form->find<QComboBox>(name)->isEditable(), name);
}

void TestBadInput::sweep_data()
{
    QTest::addColumn<int>("box");       // index into kBoxes
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error"); // the message, or empty when the text is taken
    QTest::addColumn<double>("number"); // what a taken integer or float text stands for
    for (int b = 0; b < int(std::size(kBoxes)); ++b) {
        const Box &box = kBoxes[b];
        for (const InputClass &input : kInputs) {
            const QString typed = Typed(input.input, box);
            const auto number = Accepted(input.input, box.rule);
            QTest::addRow("%s %s", box.name, input.name)
                << b << typed << (number ? QString() : Message(box.rule, typed)) << number.value_or(0);
        }
    }
}

void TestBadInput::sweep()
{
    QFETCH(int, box);
    QFETCH(QString, typed);
    QFETCH(QString, error);
    QFETCH(double, number);
    const Box &b = kBoxes[box];
    const hart::Command *command = CommandOf(b.button);

    setText(b.name, typed);
    QCOMPARE(text(b.name), typed);
    // Marks on everything a click may change.
    const QStringList outputs = command ? QStringList{"Edit1", "Edit2"} : kToolOutputs.at(b.button);
    for (const QString &output : outputs)
        setText(output, "mark");
    if (command)
        m_form->SetCell(command->grid, 1, 0, "mark");
    const auto writes = m_link->writes.size();

    click(b.button);

    if (!error.isEmpty()) {
        QCOMPARE(m_errors->messages, QStringList{error});
        QCOMPARE(m_link->writes.size(), writes);
        for (const QString &output : outputs)
            QCOMPARE(text(output), QString("mark"));
        if (command)
            QCOMPARE(m_form->find<app::ReplyGrid>(QString::fromUtf8(command->grid))->cell(1, 0), QString("mark"));
        return;
    }
    QVERIFY2(m_errors->messages.isEmpty(), qPrintable(m_errors->messages.join('\n')));

    if (command) {
        QCOMPARE(m_link->writes.size(), writes + 1);
        Bytes expected = m_requests.at(b.button);
        auto put = [&](std::span<const hart::Byte> bytes) {
            std::copy(bytes.begin(), bytes.end(), expected.begin() + b.at);
        };
        switch (b.sink) {
        case Sink::RequestByte: expected[b.at] = Low8(number); break;
        case Sink::RequestYear: expected[b.at] = hart::Byte(((std::int64_t(number) - 1900) % 256 + 256) % 256); break;
        case Sink::Request24: {
            const auto v = std::uint32_t(std::int32_t(number));
            put(std::array{hart::Byte(v >> 16), hart::Byte(v >> 8), hart::Byte(v)});
            break;
        }
        case Sink::RequestSingle: put(Single(number)); break;
        case Sink::RequestPacked: put(Pack(typed, b.chars)); break;
        default: QFAIL("a tool sink on a command box");
        }
        expected.back() = hart::Checksum(std::span<const hart::Byte>(expected).subspan(5, expected.size() - 6));
        QCOMPARE(testing::ToHex(m_link->writes.back()), testing::ToHex(expected));
        return;
    }

    QStringList expected;
    switch (b.sink) {
    case Sink::FloatBytes:
        for (const auto byte : Single(number))
            expected << Hex(byte);
        break;
    case Sink::FloatFromByte: {
        std::array<hart::Byte, 4> bytes{0x41, 0x9D, 0x47, 0xAE};
        bytes[std::size_t(b.at)] = Low8(number);
        expected << Fixed3(std::bit_cast<float>(std::uint32_t(bytes[0] << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3])));
        break;
    }
    case Sink::PackedBytes:
        for (const auto byte : Pack(typed, 4))
            expected << Hex(byte);
        break;
    case Sink::UnpackFromByte: {
        std::array<hart::Byte, 3> bytes{0x07, 0x9D, 0x70};
        bytes[std::size_t(b.at)] = Low8(number);
        expected << Unpack(bytes);
        break;
    }
    case Sink::Delimiter: expected << Hex(hart::Byte((Low8(number * 32) + 0x06) & 0xFF)); break;
    case Sink::ShortAddress: expected << Hex(hart::Byte((0x80 + std::int64_t(number)) & 0xFF)); break;
    case Sink::LongAddress: expected << Hex(hart::Byte((std::int64_t(number) & 0x3F) | 0x80)) << "7C" << "03" << "14" << "39"; break;
    case Sink::CopiedText:
        expected << "A6" << "7C" << "03" << "14" << "39";
        expected[b.at + 1] = typed;
        break;
    default: QFAIL("a command sink on a tool box");
    }
    QStringList shown;
    for (const QString &output : outputs)
        shown << text(output);
    QCOMPARE(shown, expected);
}

QTEST_MAIN(TestBadInput)
#include "tst_bad_input.moc"
