// A small JSON reader and the quoting the simulator's state file needs (plain C++, no Qt).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hartsim::json {

// One JSON value: null, true/false, a number, a string (UTF-8), an array or an object.
struct Value
{
    enum class Kind { Null, Bool, Number, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<Value> items;
    std::vector<std::pair<std::string, Value>> members; // in the order read

    // The member of an object with that name (the last one, should it repeat), or nothing.
    const Value *Find(std::string_view name) const;
};

// Reads one JSON document (RFC 8259; nesting at most 32 deep). Nothing, with error saying what
// and where, when the text is not JSON.
std::optional<Value> Parse(std::string_view text, std::string &error);

// A JSON string literal for UTF-8 text, quotes included.
std::string Quote(std::string_view utf8);

// A number as JSON: the shortest text that reads back as the same double.
std::string Number(double value);

} // namespace hartsim::json
