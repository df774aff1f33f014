#pragma once
// Turns any failure into a short Czech sentence for the user plus the technical detail (the
// error log, storage/error_log.hpp, keeps the record of it).

#include <exception>
#include <optional>
#include <string>

namespace zbl {

struct UserError {
    std::string message;    // short, Czech, something the user can act on
    std::string technical;  // full detail: "[context]" line first when a context was given
};

// Pure: the first matching rule over the failure's type, HTTP status, transport kind (from our own
// HTTP client) and, for failures from elsewhere, the words of its text picks the message.
// `error` may be null (no failure object).
UserError format_user_error(const std::exception* error, const std::optional<std::string>& context = std::nullopt);
UserError format_user_error(const std::exception& error, const std::optional<std::string>& context = std::nullopt);
UserError format_user_error(const std::exception_ptr& error, const std::optional<std::string>& context = std::nullopt);

}  // namespace zbl
