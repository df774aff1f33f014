#include <windows.h>

#include <algorithm>
#include <system_error>

#include "platform/files.hpp"
#include "platform/files_detail.hpp"
#include "base/crypto.hpp"
#include "base/win_text.hpp"
#include "platform/unique_handle_win.hpp"
#include "platform/win_failure.hpp"

namespace zbl {

namespace {

// UTF-8 for messages: path::string() would throw on names outside the ANSI code page.
std::string display(const std::filesystem::path& path) { return win::narrow(path.wstring()); }

// The hook's error for this step, else 0: lets tests fail a step as the system would.
DWORD injected(AtomicWriteStep step, const std::filesystem::path& path) {
    return detail::win_error_of(detail::atomic_write_hook(step, path));
}

// Names that lead to no file at all.
bool names_nothing(DWORD err) {
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_INVALID_NAME ||
           err == ERROR_BAD_PATHNAME || err == ERROR_FILENAME_EXCED_RANGE;
}

// 100 ns ticks since 1601 to seconds since 1970.
double unix_seconds(FILETIME time) {
    ULARGE_INTEGER ticks;
    ticks.LowPart = time.dwLowDateTime;
    ticks.HighPart = time.dwHighDateTime;
    constexpr unsigned long long EPOCH_OFFSET = 116444736000000000ULL;
    return (static_cast<double>(ticks.QuadPart) - static_cast<double>(EPOCH_OFFSET)) / 1e7;
}

// Opens `path` for reading and checks the opened handle: `result` says ok (with size and time) or
// why not; the handle is returned only when ok.
detail::UniqueHandle open_regular(const std::filesystem::path& path, FileReadOutcome& result) {
    auto failed = [&](FileReadStatus status, DWORD err) {
        result.status = status;
        result.error = std::error_code(static_cast<int>(err), std::system_category());
        return detail::UniqueHandle();
    };
    if (path.empty()) return failed(FileReadStatus::missing, ERROR_FILE_NOT_FOUND);
    // Fully shared: the scoring console may write, rename or delete the file while we read it.
    // Backup semantics let a folder open too, so that it is refused by its type like anything else.
    detail::UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        if (names_nothing(err)) return failed(FileReadStatus::missing, err);
        if (err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION) return failed(FileReadStatus::locked, err);
        return failed(FileReadStatus::error, err);
    }
    // Pipes and character devices are refused; so is anything that is not a plain file on disk.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return failed(FileReadStatus::not_regular, 0);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) return failed(FileReadStatus::no_info, GetLastError());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return failed(FileReadStatus::not_regular, 0);
    result.size = (static_cast<std::uintmax_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    result.mtime = unix_seconds(info.ftLastWriteTime);
    result.status = FileReadStatus::ok;
    return file;
}

}  // namespace

FileReadOutcome read_regular_file_into(const std::filesystem::path& path, size_t max_bytes, std::string& bytes) {
    bytes.clear();
    FileReadOutcome result;
    auto failed = [&](FileReadStatus status, DWORD err) {
        result.status = status;
        result.error = std::error_code(static_cast<int>(err), std::system_category());
        return result;
    };
    detail::UniqueHandle file = open_regular(path, result);
    if (!result) return result;
    if (result.size > max_bytes) return failed(FileReadStatus::too_large, 0);

    DWORD read_error = 0;
    const auto end = detail::read_until_end(bytes, static_cast<size_t>(result.size), max_bytes,
                                            [&](char* data, size_t count) -> long long {
                                                DWORD got = 0;
                                                const auto want = static_cast<DWORD>(std::min<size_t>(count, 1u << 30));
                                                if (ReadFile(file.get(), data, want, &got, nullptr)) return got;
                                                read_error = GetLastError();
                                                return -1;
                                            });
    if (end == detail::ReadEnd::failed)
        return failed(read_error == ERROR_LOCK_VIOLATION ? FileReadStatus::locked : FileReadStatus::error, read_error);
    if (end == detail::ReadEnd::too_large) return failed(FileReadStatus::too_large, 0);
    result.status = FileReadStatus::ok;
    return result;
}

// The user's profile folders are private already; nothing to tighten.
bool restrict_to_owner(const std::filesystem::path&) { return false; }

// The user's profile folders are private already; FileAccess::owner_only needs nothing more here.
AtomicFileWriter::AtomicFileWriter(std::filesystem::path path, FileAccess)
    : path_(std::move(path)), temp_(detail::temp_file_for(path_)) {
    auto folder = path_.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw std::system_error(ec, "cannot create folder " + display(folder));
    if (DWORD err = injected(AtomicWriteStep::create, temp_)) detail::throw_win_error(err, "cannot create", temp_);
    HANDLE file = CreateFileW(temp_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) detail::throw_win_error(GetLastError(), "cannot create", temp_);
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

AtomicFileWriter::~AtomicFileWriter() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    if (!committed_) DeleteFileW(temp_.c_str());
}

void AtomicFileWriter::write(std::string_view bytes) {
    if (DWORD err = injected(AtomicWriteStep::write, temp_)) detail::throw_win_error(err, "cannot write", temp_);
    while (!bytes.empty()) {
        DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(handle_), bytes.data(), chunk, &written, nullptr))
            detail::throw_win_error(GetLastError(), "cannot write", temp_);
        bytes.remove_prefix(written);
    }
}

void AtomicFileWriter::flush() {
    if (DWORD err = injected(AtomicWriteStep::flush, temp_)) detail::throw_win_error(err, "cannot flush", temp_);
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(handle_)))
        detail::throw_win_error(GetLastError(), "cannot flush", temp_);
}

void AtomicFileWriter::commit() {
    // On disk before the replace makes it the file.
    flush();
    DWORD close_err = injected(AtomicWriteStep::close, temp_);
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
    if (close_err) detail::throw_win_error(close_err, "cannot close", temp_);
    if (DWORD err = injected(AtomicWriteStep::replace, path_)) detail::throw_win_error(err, "cannot replace", path_);
    bool replaced = false;
    const DWORD existing = GetFileAttributesW(path_.c_str());
    // A folder in the file's place is refused as rename() refuses it (Windows' own errors for it
    // read as a denied access, and Wine's ReplaceFileW moves the folder aside instead).
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY))
        throw std::system_error(std::make_error_code(std::errc::is_a_directory),
                                "cannot replace " + win::narrow(path_.wstring()));
    if (existing != INVALID_FILE_ATTRIBUTES)
        replaced =
            ReplaceFileW(path_.c_str(), temp_.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
    if (!replaced && !MoveFileExW(temp_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        detail::throw_win_error(GetLastError(), "cannot replace", path_);
    committed_ = true;
}

FileChunkReader::FileChunkReader(const std::filesystem::path& path) : path_(path) {
    HANDLE file = open_regular(path_, outcome_).release();
    handle_ = file ? reinterpret_cast<std::intptr_t>(file) : -1;
}

FileChunkReader::~FileChunkReader() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

size_t FileChunkReader::read_at(std::uintmax_t offset, char* data, size_t count) {
    if (handle_ == -1) detail::throw_win_error(ERROR_INVALID_HANDLE, "cannot read", path_);
    size_t done = 0;
    while (done < count) {
        OVERLAPPED at{};
        const std::uintmax_t from = offset + done;
        at.Offset = static_cast<DWORD>(from & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        const auto want = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(reinterpret_cast<HANDLE>(handle_), data + done, want, &got, &at)) {
            const DWORD err = GetLastError();
            if (err == ERROR_HANDLE_EOF) break;
            detail::throw_win_error(err, "cannot read", path_);
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

}  // namespace zbl
