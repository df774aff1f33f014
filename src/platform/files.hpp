#pragma once
// Whole-file reads and atomic whole-file replacement.

#include <cstddef>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace zbl {

enum class FileAccess {
    standard,    // the usual permissions of new files
    owner_only,  // POSIX: file 0600 and its folder 0700 (files holding accounts or keys)
};

enum class FileReadStatus {
    ok,
    missing,      // the path names no file (nothing there, a folder on the way missing, a name too long)
    not_regular,  // a folder, FIFO, device or socket: never read, never waited on
    too_large,    // more than the caller's limit
    locked,       // Windows: another program holds the file without sharing it
    no_info,      // the opened file's type, size or time could not be read
    error,        // any other failure to open or read; `error` says which
};

// A read's outcome without its bytes.
struct FileReadOutcome {
    FileReadStatus status = FileReadStatus::error;
    std::uintmax_t size = 0;  // from the opened file, before reading
    double mtime = 0;         // modification time of the opened file, seconds since the Unix epoch
    std::error_code error;    // the system's error for missing, locked, no_info and error

    explicit operator bool() const { return status == FileReadStatus::ok; }
};

struct FileRead : FileReadOutcome {
    std::string bytes;
};

// Reads a whole regular file safely against files swapped at the path: the path is opened first
// (POSIX: O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, so a FIFO or a terminal cannot block or
// become the controlling terminal; Windows: shared for read, write and delete, so a writer is never
// locked out), then the opened descriptor or handle is checked (fstat / GetFileType) and anything
// but a regular file is refused unread. Size and modification time come from that same descriptor.
// More than `max_bytes` gives too_large, also when the file grows while it is read. Never throws
// (except std::bad_alloc).
// The bytes go to `bytes`, whose capacity is reused (a reader polling a file allocates nothing once
// it is large enough): one open, one fstat, a read of size + 1 bytes (more only when the file grew
// meanwhile), one close. On failure the content of `bytes` is unspecified.
FileReadOutcome read_regular_file_into(const std::filesystem::path& path, size_t max_bytes, std::string& bytes);

// read_regular_file_into with bytes of their own (empty unless ok).
FileRead read_regular_file(const std::filesystem::path& path, size_t max_bytes);

// read_regular_file's bytes, or nullopt for every other outcome.
std::optional<std::string> read_whole_file(const std::filesystem::path& path, size_t max_bytes);

// Replaces `path` with `bytes` so that a crash at any moment leaves the old or the new content:
// a temporary file "." + name + ".tmp-" + 12 hex digits in the same folder is written, flushed to
// disk and renamed over the target in one step. Missing folders are created. Throws
// std::system_error naming the path on failure.
void write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                       FileAccess access = FileAccess::standard);

// Builds a file's replacement piece by piece, as write_file_atomic does it whole: a temporary file
// of the same name pattern beside it (so remove_stale_temp_files finds one a killed writer left),
// flushed to disk before the one-step replace. Missing folders are created. Destroyed before
// `commit`, the temporary file is removed and the file stays as it was. Throws std::system_error
// naming the path on any failure.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::filesystem::path path, FileAccess access = FileAccess::standard);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(std::string_view bytes);
    // What was written so far reaches the disk, so that `commit` has only the rest to flush.
    void flush();
    // Flushes, closes and puts the new content in the file's place in one step.
    void commit();
    const std::filesystem::path& temp_path() const { return temp_; }

private:
    std::filesystem::path path_;
    std::filesystem::path temp_;
    std::intptr_t handle_ = -1;  // the OS's descriptor or handle of the temporary file; -1 once closed
    bool committed_ = false;
};

// A regular file read in pieces, at any offset: opened and checked as read_regular_file does, and
// on Windows shared for reading, writing and deleting, so appends go on while it is read.
class FileChunkReader {
public:
    explicit FileChunkReader(const std::filesystem::path& path);
    ~FileChunkReader();
    FileChunkReader(const FileChunkReader&) = delete;
    FileChunkReader& operator=(const FileChunkReader&) = delete;

    // ok, or why nothing can be read; `size` and `mtime` are the opened file's at the open.
    const FileReadOutcome& outcome() const { return outcome_; }
    // Up to `count` bytes from `offset`; fewer only at the end of the file. Throws std::system_error.
    size_t read_at(std::uintmax_t offset, char* data, size_t count);

private:
    std::filesystem::path path_;
    FileReadOutcome outcome_;
    std::intptr_t handle_ = -1;
};

// Removes the temporary files write_file_atomic left beside `path` when a writer was killed: only
// names of exactly its pattern, only in `path`'s folder, only those last modified at least
// `min_age` ago (a younger one may belong to a writer that is still running). Returns how many
// were removed. Never throws.
size_t remove_stale_temp_files(const std::filesystem::path& path,
                               std::chrono::seconds min_age = std::chrono::seconds(60));

// POSIX: an existing regular file of the current user that others may read or write is set to
// 0600; true when it was changed. Other systems and other cases: false, nothing changed.
bool restrict_to_owner(const std::filesystem::path& path);

// Test seam: the steps of write_file_atomic, in the order in which they run.
enum class AtomicWriteStep { create, write, flush, close, replace, sync_folder };
// Called before each step with the file it concerns (the temporary file; the target for replace,
// the folder for sync_folder). A non-zero result fails the step as if the system had failed.
// An empty hook (the default) removes it.
using AtomicWriteHook = std::function<std::error_code(AtomicWriteStep, const std::filesystem::path&)>;
void set_atomic_write_hook(AtomicWriteHook hook);

}  // namespace zbl
