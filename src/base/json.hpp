#pragma once
// JSON as the program uses it: ordered objects (key order is kept on the wire and in files) and the
// truth and fallback rules that the API's loose shapes call for.

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace zbl {

using Json = nlohmann::ordered_json;

// False for null, false, 0, "", [] and {}; true otherwise.
bool json_truthy(const Json& value);

// The member `key` of an object, or nullptr when `value` is not an object or lacks the member.
const Json* json_member(const Json& value, std::string_view key);

// The member when present and truthy, else nullptr ("take X, else Y" chains).
const Json* json_truthy_member(const Json& value, std::string_view key);

// Plain text of a value: a string as is, numbers in decimal, true/false as "True"/"False",
// null as the empty text, objects and lists as compact JSON with ", " and ": " separators.
std::string json_plain_text(const Json& value);

// A whole number from a number or a numeric text (integral floats included); nullopt otherwise.
std::optional<long long> json_to_int(const Json& value);

// A number from a number or a numeric text; nullopt otherwise (booleans are not numbers here).
std::optional<double> json_to_double(const Json& value);

// JSON text keeping non-ASCII as is; values that cannot be encoded are replaced, never thrown on.
std::string json_dump(const Json& value, int indent = -1);

// Deepest nesting of lists and objects that json_parse accepts. Copying, comparing and printing a
// value recurse once per level, so a hostile body nested thousands deep would exhaust the stack.
inline constexpr size_t JSON_MAX_DEPTH = 256;

// Parses text leniently: nullopt for anything that is not valid JSON or nests deeper than
// JSON_MAX_DEPTH.
std::optional<Json> json_parse(std::string_view text);

}  // namespace zbl

template <>
struct fmt::formatter<zbl::Json> : fmt::formatter<std::string> {
    template <typename Ctx>
    auto format(const zbl::Json& value, Ctx& ctx) const {
        return fmt::formatter<std::string>::format(zbl::json_plain_text(value), ctx);
    }
};
