#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/files.hpp"
#include "platform/errno_failure_posix.hpp"
#include "platform/unique_fd.hpp"
#include "platform/files_detail.hpp"

namespace zbl {

namespace {

// The hook's error for this step, else 0: lets tests fail a step as the system would.
int injected(AtomicWriteStep step, const std::filesystem::path& path) {
    return detail::errno_of(detail::atomic_write_hook(step, path));
}

// Names that lead to no file at all.
bool names_nothing(int err) { return err == ENOENT || err == ENOTDIR || err == ELOOP || err == ENAMETOOLONG; }

void make_folder(const std::filesystem::path& folder, FileAccess access) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) detail::throw_errno(ec.value(), "cannot create folder", folder);
    // The folder of a private file is private too; an existing one is tightened when it is ours.
    if (access == FileAccess::owner_only) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
            ::chmod(folder.c_str(), 0700);
    }
}

// Each step of the writer is one of these: the test hook and the system call together, so the
// order the hook sees is the order of the calls.
int create_temp(const std::filesystem::path& temp, mode_t mode) {
    if (int err = injected(AtomicWriteStep::create, temp)) detail::throw_errno(err, "cannot create", temp);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) detail::throw_errno(errno, "cannot create", temp);
    return fd;
}

void write_all(int fd, std::string_view bytes, const std::filesystem::path& temp) {
    if (int err = injected(AtomicWriteStep::write, temp)) detail::throw_errno(err, "cannot write", temp);
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            detail::throw_errno(errno, "cannot write", temp);
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void flush(int fd, const std::filesystem::path& temp) {
    if (int err = injected(AtomicWriteStep::flush, temp)) detail::throw_errno(err, "cannot flush", temp);
    if (::fsync(fd) != 0) detail::throw_errno(errno, "cannot flush", temp);
}

// Closes `fd` whatever happens, and sets it to -1.
void close_temp(int& fd, const std::filesystem::path& temp) {
    int err = injected(AtomicWriteStep::close, temp);
    if (::close(fd) != 0 && !err) err = errno;
    fd = -1;
    if (err) detail::throw_errno(err, "cannot close", temp);
}

void replace(const std::filesystem::path& temp, const std::filesystem::path& path) {
    if (int err = injected(AtomicWriteStep::replace, path)) detail::throw_errno(err, "cannot replace", path);
    if (::rename(temp.c_str(), path.c_str()) != 0) detail::throw_errno(errno, "cannot replace", path);
}

// Makes the rename itself durable.
void sync_folder(const std::filesystem::path& folder) {
    if (injected(AtomicWriteStep::sync_folder, folder)) return;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Opens `path` for reading and checks the opened descriptor: `result` says ok (with size and time)
// or why not; the descriptor is returned only when ok.
detail::UniqueFd open_regular(const std::filesystem::path& path, FileReadOutcome& result) {
    auto failed = [&](FileReadStatus status, int err) {
        result.status = status;
        result.error = std::error_code(err, std::generic_category());
        return detail::UniqueFd(-1);
    };
    if (path.empty()) return failed(FileReadStatus::missing, ENOENT);
    // Non-blocking: opening a FIFO without a writer returns at once instead of waiting for good.
    detail::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        int err = errno;
        return failed(names_nothing(err) ? FileReadStatus::missing : FileReadStatus::error, err);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return failed(FileReadStatus::no_info, errno);
    if (!S_ISREG(st.st_mode)) return failed(FileReadStatus::not_regular, 0);
    result.size = static_cast<std::uintmax_t>(st.st_size);
    result.mtime = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    result.status = FileReadStatus::ok;
    return fd;
}

}  // namespace

FileReadOutcome read_regular_file_into(const std::filesystem::path& path, size_t max_bytes, std::string& bytes) {
    bytes.clear();
    FileReadOutcome result;
    auto failed = [&](FileReadStatus status, int err) {
        result.status = status;
        result.error = std::error_code(err, std::generic_category());
        return result;
    };
    detail::UniqueFd fd = open_regular(path, result);
    if (!result) return result;
    if (result.size > max_bytes) return failed(FileReadStatus::too_large, 0);

    int read_error = 0;
    const auto end = detail::read_until_end(bytes, static_cast<size_t>(result.size), max_bytes,
                                            [&](char* data, size_t count) -> long long {
                                                while (true) {
                                                    const ssize_t got = ::read(fd.get(), data, count);
                                                    if (got >= 0) return got;
                                                    if (errno == EINTR) continue;
                                                    read_error = errno;
                                                    return -1;
                                                }
                                            });
    if (end == detail::ReadEnd::failed) return failed(FileReadStatus::error, read_error);
    if (end == detail::ReadEnd::too_large) return failed(FileReadStatus::too_large, 0);
    result.status = FileReadStatus::ok;
    return result;
}

bool restrict_to_owner(const std::filesystem::path& path) {
    // Changed through the descriptor, so a file swapped in after a check is never the one changed.
    detail::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & 077) == 0) return false;
    return ::fchmod(fd.get(), st.st_mode & 0700) == 0;
}

AtomicFileWriter::AtomicFileWriter(std::filesystem::path path, FileAccess access)
    : path_(std::move(path)), temp_(detail::temp_file_for(path_)) {
    auto folder = path_.parent_path();
    make_folder(folder.empty() ? "." : folder, access);
    handle_ = create_temp(temp_, access == FileAccess::owner_only ? 0600 : 0666);
}

AtomicFileWriter::~AtomicFileWriter() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    if (!committed_) ::unlink(temp_.c_str());
}

void AtomicFileWriter::write(std::string_view bytes) { write_all(static_cast<int>(handle_), bytes, temp_); }

void AtomicFileWriter::flush() { zbl::flush(static_cast<int>(handle_), temp_); }

void AtomicFileWriter::commit() {
    // On disk before the rename makes it the file: else a crash can leave the name with no content.
    flush();
    int fd = static_cast<int>(handle_);
    handle_ = -1;
    close_temp(fd, temp_);
    replace(temp_, path_);
    committed_ = true;
    auto folder = path_.parent_path();
    sync_folder(folder.empty() ? "." : folder);
}

FileChunkReader::FileChunkReader(const std::filesystem::path& path) : path_(path) {
    handle_ = open_regular(path_, outcome_).release();
}

FileChunkReader::~FileChunkReader() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

size_t FileChunkReader::read_at(std::uintmax_t offset, char* data, size_t count) {
    if (handle_ < 0) detail::throw_errno(EBADF, "cannot read", path_);
    size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(static_cast<int>(handle_), data + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            detail::throw_errno(errno, "cannot read", path_);
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

}  // namespace zbl
