#pragma once
// Typed reads of loose API members: a wrong type reads as "no value", never as a failure.

#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace zbl {

// A text from a string (as is) or a number (in decimal); nothing for any other kind.
std::optional<std::string> json_text(const Json& value);
std::optional<std::string> member_text(const Json& object, std::string_view key);

// How a member reads as text where "" stands for no value. A string always counts; a missing
// member, null, a truth value, a list and an object read as "".
struct TextRules {
    bool numbers = true;         // a number reads in decimal
    bool zero_is_empty = false;  // ...except 0, which reads as "" (as a false-y value does)
    bool trimmed = false;        // ASCII blanks at both ends are dropped
};
std::string member_text_or_empty(const Json& object, std::string_view key, TextRules rules);

// A whole number from a number or numeric text (see json_to_int); a null member is no value.
std::optional<long long> member_int(const Json& object, std::string_view key);

// A number from a number or numeric text.
std::optional<double> member_double(const Json& object, std::string_view key);

// Ids compare equal as they are or as whole numbers: 21 and "21" are one id. A null is no id and
// matches nothing, not even another null.
bool same_id(const Json& a, const Json& b);

// The member when it is an object, else an empty object (the API's "absent or empty" members).
const Json& member_object(const Json& object, std::string_view key);

}  // namespace zbl
