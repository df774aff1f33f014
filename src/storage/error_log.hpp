#pragma once
// A dated record of every failure reported, in logs/errors.log in the data directory, and the
// technical detail that goes with it.

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/wall_clock.hpp"

namespace zbl {

// The technical text of a thrown value that is not a std::exception.
inline constexpr const char* UNKNOWN_FAILURE = "unknown exception (not derived from std::exception)";

// The failure's own text, after a "[context]" line when a context is given. `error` may be null
// (no failure object: the text is empty).
std::string failure_detail(const std::exception* error, const std::optional<std::string>& context = std::nullopt);
std::string failure_detail(const std::exception_ptr& error, const std::optional<std::string>& context = std::nullopt);

// DATA_DIR / "logs" / "errors.log".
std::filesystem::path error_log_path();

// Appends one dated block (stamped with `clock`'s local time) to the error log and echoes it on the
// console; never throws. Safe to call from several threads (appends are serialised). Returns the
// log file's path. Without `technical` the detail is failure_detail(error, context).
std::filesystem::path log_error(std::string_view title, const std::exception* error = nullptr,
                                const std::optional<std::string>& technical = std::nullopt,
                                const std::optional<std::string>& context = std::nullopt,
                                const WallClock& clock = system_wall_clock());
std::filesystem::path log_error(std::string_view title, const std::exception_ptr& error,
                                const std::optional<std::string>& technical = std::nullopt,
                                const std::optional<std::string>& context = std::nullopt,
                                const WallClock& clock = system_wall_clock());

}  // namespace zbl
