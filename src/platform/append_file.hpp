#pragma once
// Appending one record line to a log-like file, so that a crash at any moment cuts at most that line.

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace zbl {

// Appends `line` (ending with a line feed) to `path` with one write on a handle opened for
// appending (POSIX O_APPEND, Windows FILE_APPEND_DATA), creating the file and its folders when
// missing. When the file does not end with a line feed (a line cut by a crash), a line feed goes
// first in the same write, so the new line never glues onto the cut one. With `flush` the bytes are
// on the disk (fdatasync / FlushFileBuffers) before the call returns. Throws std::system_error
// naming the path; a short write counts as a failure.
void append_line(const std::filesystem::path& path, std::string_view line, bool flush);

// Test seam: the steps of append_line, in the order in which they run (flush only when asked for).
enum class AppendStep { open, write, flush };
// Called before each step with the file; a non-zero result fails the step as if the system had.
// An empty hook (the default) removes it.
using AppendHook = std::function<std::error_code(AppendStep, const std::filesystem::path&)>;
void set_append_hook(AppendHook hook);

namespace detail {
// The installed hook's verdict on a step; no error without a hook.
std::error_code append_hook(AppendStep step, const std::filesystem::path& path);
}  // namespace detail

}  // namespace zbl
