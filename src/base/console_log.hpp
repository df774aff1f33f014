#pragma once
// The console log every layer writes to: one line per message on standard output, "[ZBL] " first.

#include <fmt/format.h>

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace zbl {

// Receives every finished line (with the "[ZBL] " prefix). Tests install one to read the log.
using LogSink = std::function<void(const std::string& line)>;

// Replaces the sink; an empty sink restores standard output. Returns the previous sink.
LogSink set_log_sink(LogSink sink);

// Writes "[ZBL] " + text through the current sink; never throws.
void log_line(std::string_view text);

namespace detail {
template <typename T>
std::string log_arg_text(const T& value) {
    try {
        return fmt::format("{}", value);
    } catch (...) {
        return "?";
    }
}
}  // namespace detail

// Formats `message` with positional arguments ({0}, {1}); when formatting fails the line is the
// message, a blank and the list of arguments.
template <typename... Args>
void zbl_log(std::string_view message, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        log_line(message);
    } else {
        std::string text;
        try {
            text = fmt::format(fmt::runtime(message), args...);
        } catch (...) {
            text = std::string(message) + " [";
            bool first = true;
            ((text += (first ? "" : ", ") + detail::log_arg_text(args), first = false), ...);
            text += "]";
        }
        log_line(text);
    }
}

// The unqualified, demangled type name of a caught exception ("AuthenticationError").
std::string exception_type_name(const std::exception& exc);

// Logs the message, then "  {type}: {message}" of the failure when one is given.
void zbl_log_exc(std::string_view message, const std::exception* exc = nullptr);
void zbl_log_exc(std::string_view message, const std::exception_ptr& exc);

// Preview of a value for the log: "" for null, compact JSON with blanks after separators,
// newlines as blanks, cut to `limit` code points plus "…".
std::string safe_json_preview(const Json& data, size_t limit = 800);
std::string safe_text_preview(std::string_view text, size_t limit = 800);

}  // namespace zbl
