#pragma once
// Whole-file reads and atomic whole-file replacement.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zbl {

enum class FileAccess {
    standard,    // the usual permissions of new files
    owner_only,  // POSIX: file 0600 and its folder 0700 (files holding accounts or keys)
};

// The whole file, or nullopt when it is missing, unreadable, not a regular file or larger than
// `max_bytes`.
std::optional<std::string> read_whole_file(const std::filesystem::path& path, size_t max_bytes);

// Replaces `path` with `bytes` so that a crash at any moment leaves the old or the new content:
// a temporary file in the same folder is written, flushed to disk and renamed over the target in
// one step. Missing folders are created. Throws std::system_error naming the path on failure.
void write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                       FileAccess access = FileAccess::standard);

}  // namespace zbl
