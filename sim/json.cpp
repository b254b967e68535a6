/*
 * Parses JSON text into Value trees and writes JSON strings and numbers. A private Reader walks
 * the text left to right with one cursor, recursing through Read() into arrays and objects with a
 * depth count. It keeps only the first error, which Document() reports together with the byte
 * offset where reading stopped. Objects keep their members in text order, duplicates included, and
 * Find() returns the last one with a given name.
 */
#include "sim/json.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace hartsim::json {

namespace {

// Read() fails on a value deeper than this, counting the top value as depth 0; it bounds the
// recursion through Read, ReadArray and ReadObject on input such as thousands of '['.
constexpr int DeepestNesting = 32;

// Reads a document from the left, one value at a time.
class Reader
{
public:
    // The reader holds only a view, so the text must outlive it; Parse() keeps both within one
    // expression.
    explicit Reader(std::string_view text)
        : m_text(text)
    {
    }

    std::optional<Value> Document(std::string &error)
    {
        // A failed read stops at once, so nothing after it is checked; blanks after a complete
        // value are allowed, and anything else fails.
        auto value = Read(0);
        SkipBlanks();
        if (value && m_at != m_text.size())
            Fail("text after the document");
        // The stored message, not the value, decides failure; for "1 2" the error reads "text
        // after the document at byte 2".
        if (!m_error.empty()) {
            error = m_error + " at byte " + std::to_string(m_at);
            return std::nullopt;
        }
        return value;
    }

private:
    // Only the first message is kept; returning nullopt lets callers write "return Fail(...)".
    std::optional<Value> Fail(const char *what)
    {
        if (m_error.empty())
            m_error = what;
        return std::nullopt;
    }

    // Only JSON's four whitespace characters count as blanks.
    void SkipBlanks()
    {
        while (m_at < m_text.size()
               && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }

    // substr clamps at the end of the text, so a word that reaches past the end simply does not
    // match.
    bool Take(std::string_view word)
    {
        if (m_text.substr(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    std::optional<Value> Read(int depth)
    {
        if (depth > DeepestNesting)
            return Fail("nesting too deep");
        SkipBlanks();
        if (m_at >= m_text.size())
            return Fail("a value expected");
        Value v;
        const char c = m_text[m_at];
        if (c == '{')
            return ReadObject(depth);
        if (c == '[')
            return ReadArray(depth);
        if (c == '"') {
            auto text = ReadString();
            if (!text)
                return std::nullopt;
            v.kind = Value::Kind::String;
            v.text = std::move(*text);
            return v;
        }
        // The whole word must match before the first character tells true from false; a partial
        // word such as "tru" falls through to ReadNumber(), which reports "a value expected".
        if (Take("true") || Take("false")) {
            v.kind = Value::Kind::Bool;
            v.boolean = c == 't';
            return v;
        }
        // For null, the Value is returned as constructed, with no kind set here.
        if (Take("null"))
            return v;
        return ReadNumber();
    }

    std::optional<Value> ReadNumber()
    {
        // JSON's grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
        const std::size_t begin = m_at;
        auto digits = [&] {
            const std::size_t from = m_at;
            while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
                ++m_at;
            return m_at - from;
        };
        if (m_at < m_text.size() && m_text[m_at] == '-')
            ++m_at;
        const std::size_t intBegin = m_at;
        // A lone "-", or any character that starts no value, gives "a value expected"; "01" fails
        // on its leading zero, while "0" and "-0.5e3" pass.
        const std::size_t intDigits = digits();
        if (intDigits == 0)
            return Fail("a value expected");
        if (intDigits > 1 && m_text[intBegin] == '0')
            return Fail("a number with a leading zero");
        // "1.", "1e" and "1e+" all fail, because the point and the exponent each need digits after
        // them.
        if (m_at < m_text.size() && m_text[m_at] == '.') {
            ++m_at;
            if (digits() == 0)
                return Fail("digits expected after the point");
        }
        if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E')) {
            ++m_at;
            if (m_at < m_text.size() && (m_text[m_at] == '+' || m_text[m_at] == '-'))
                ++m_at;
            if (digits() == 0)
                return Fail("digits expected in the exponent");
        }
        Value v;
        v.kind = Value::Kind::Number;
        // The span checked above is converted as a whole; from_chars reports values beyond
        // double's range, and isfinite rejects any infinity, so "1e999" fails as out of range.
        const auto [end, error] = std::from_chars(m_text.data() + begin, m_text.data() + m_at, v.number);
        if (error != std::errc() || end != m_text.data() + m_at || !std::isfinite(v.number))
            return Fail("a number out of range");
        return v;
    }

    std::optional<unsigned> Hex4()
    {
        // Exactly four hex digits of either case are needed; fewer digits, or a sign, leave the
        // cursor unmoved and fail.
        if (m_at + 4 > m_text.size())
            return std::nullopt;
        unsigned value = 0;
        const auto [end, error] = std::from_chars(m_text.data() + m_at, m_text.data() + m_at + 4, value, 16);
        if (error != std::errc() || end != m_text.data() + m_at + 4)
            return std::nullopt;
        m_at += 4;
        return value;
    }

    // Encodes one code point in one to four bytes chosen by its size; for example, U+00E9 becomes
    // C3 A9 and U+1F600 becomes F0 9F 98 80.
    static void PutUtf8(std::string &out, std::uint32_t code)
    {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    std::optional<std::string> ReadString()
    {
        // The caller has seen the opening quote; the string ends at the next unescaped quote.
        ++m_at; // the opening quote
        std::string out;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"')
                return out;
            // Raw bytes below 0x20 are refused; bytes of 0x80 and above are copied unchanged, so
            // UTF-8 passes through unchecked.
            if (static_cast<unsigned char>(c) < 0x20) {
                Fail("a control character in a string");
                return std::nullopt;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash at the very end of the text leaves the loop and fails as an unended
            // string.
            if (m_at >= m_text.size())
                break;
            const char e = m_text[m_at++];
            // From and To pair by position, so "n" at index 5 maps to a newline.
            constexpr std::string_view From = "\"\\/bfnrt";
            constexpr std::string_view To = "\"\\/\b\f\n\r\t";
            if (const auto i = From.find(e); i != std::string_view::npos && e != 'u') {
                out += To[i];
                continue;
            }
            if (e != 'u') {
                Fail("an unknown escape");
                return std::nullopt;
            }
            auto code = Hex4();
            if (code && *code >= 0xD800 && *code < 0xDC00) {
                // A surrogate pair.
                const auto low = Take("\\u") ? Hex4() : std::nullopt;
                code = low && *low >= 0xDC00 && *low < 0xE000
                         ? std::optional<unsigned>(0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00))
                         : std::nullopt;
            } else if (code && *code >= 0xDC00 && *code < 0xE000) {
                code.reset();
            }
            if (!code) {
                Fail("a bad \\u escape");
                return std::nullopt;
            }
            PutUtf8(out, *code);
        }
        // Reached when the text ends before the closing quote.
        Fail("a string without its end");
        return std::nullopt;
    }

    std::optional<Value> ReadArray(int depth)
    {
        // Skips the "[" the caller found; "[]" and "[ ]" both give an empty array.
        ++m_at;
        Value v;
        v.kind = Value::Kind::Array;
        SkipBlanks();
        if (Take("]"))
            return v;
        for (;;) {
            auto item = Read(depth + 1);
            if (!item)
                return std::nullopt;
            v.items.push_back(std::move(*item));
            SkipBlanks();
            if (Take("]"))
                return v;
            // A trailing comma, as in "[1,]", fails in the next Read() with "a value expected".
            if (!Take(","))
                return Fail("',' or ']' expected");
        }
    }

    std::optional<Value> ReadObject(int depth)
    {
        ++m_at;
        Value v;
        v.kind = Value::Kind::Object;
        SkipBlanks();
        if (Take("}"))
            return v;
        for (;;) {
            SkipBlanks();
            // Member names must be strings, so unquoted names fail; {"a":1,} fails here as well,
            // since a name is expected after the comma.
            if (m_at >= m_text.size() || m_text[m_at] != '"')
                return Fail("a member name expected");
            auto name = ReadString();
            if (!name)
                return std::nullopt;
            SkipBlanks();
            if (!Take(":"))
                return Fail("':' expected");
            auto item = Read(depth + 1);
            if (!item)
                return std::nullopt;
            // Members are appended as read; a repeated name adds a second entry instead of
            // replacing the first.
            v.members.emplace_back(std::move(*name), std::move(*item));
            SkipBlanks();
            if (Take("}"))
                return v;
            if (!Take(","))
                return Fail("',' or '}' expected");
        }
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    std::string m_error;
};

} // namespace

const Value *Value::Find(std::string_view name) const
{
    // Scans every member without stopping, so with a repeated name the last one wins; the result
    // is nullptr when none matches.
    const Value *found = nullptr;
    for (const auto &[key, value] : members)
        if (key == name)
            found = &value;
    return found;
}

std::optional<Value> Parse(std::string_view text, std::string &error)
{
    return Reader(text).Document(error);
}

std::string Quote(std::string_view utf8)
{
    std::string out = "\"";
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            constexpr char Digits[] = "0123456789abcdef";
            out += "\\u00";
            out += Digits[u >> 4];
            out += Digits[u & 15];
        } else {
            out += c;
        }
    }
    return out + '"';
}

std::string Number(double value)
{
    char buffer[32];
    // to_chars writes the shortest text that reads back as the same double, such as "0.1"; if the
    // text does not fit the buffer, the result is "0".
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

} // namespace hartsim::json
