#pragma once
// Small text helpers over UTF-8 std::string.

#include <string>
#include <string_view>
#include <vector>

namespace zbl {

// ASCII white space: space, tab, CR, LF, VT, FF.
bool is_ascii_space(char c);

// Strips ASCII white space (space, tab, CR, LF, VT, FF) from both ends.
std::string trim(std::string_view text);

// Lower-cases ASCII letters only; other bytes are kept.
std::string to_lower_ascii(std::string_view text);

bool iequals_ascii(std::string_view a, std::string_view b);

// A truth value as the service and the log write it: "True" or "False".
const char* bool_text(bool value);

// Splits on every occurrence of `sep` (empty fields kept).
std::vector<std::string> split(std::string_view text, char sep);

// Number of Unicode code points in valid UTF-8 (invalid bytes count one each).
size_t utf8_length(std::string_view text);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The first `max_chars` code points of `text`.
std::string utf8_prefix(std::string_view text, size_t max_chars);

}  // namespace zbl
