#include <windows.h>

#include <algorithm>
#include <system_error>

#include "platform/files.hpp"
#include "platform/files_detail.hpp"
#include "base/crypto.hpp"
#include "base/win_text.hpp"
#include "platform/unique_handle_win.hpp"

namespace zbl {

namespace {

// UTF-8 for messages: path::string() would throw on names outside the ANSI code page.
std::string display(const std::filesystem::path& path) { return win::narrow(path.wstring()); }

[[noreturn]] void fail(DWORD err, const std::string& what, const std::filesystem::path& path) {
    throw std::system_error(static_cast<int>(err), std::system_category(), what + " " + display(path));
}

// The hook's error for this step, else 0: lets tests fail a step as the system would.
DWORD injected(AtomicWriteStep step, const std::filesystem::path& path) {
    auto ec = detail::atomic_write_hook(step, path);
    return ec ? (ec.value() != 0 ? static_cast<DWORD>(ec.value()) : ERROR_WRITE_FAULT) : 0;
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

}  // namespace

FileReadOutcome read_regular_file_into(const std::filesystem::path& path, size_t max_bytes, std::string& bytes) {
    bytes.clear();
    FileReadOutcome result;
    auto failed = [&](FileReadStatus status, DWORD err) {
        result.status = status;
        result.error = std::error_code(static_cast<int>(err), std::system_category());
        return result;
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

void write_file_atomic(const std::filesystem::path& path, std::string_view bytes, FileAccess) {
    // The user's profile folders are private already; FileAccess::owner_only needs nothing more here.
    auto folder = path.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw std::system_error(ec, "cannot create folder " + display(folder));

    auto temp = detail::temp_file_for(path);
    if (DWORD err = injected(AtomicWriteStep::create, temp)) fail(err, "cannot create", temp);
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) fail(GetLastError(), "cannot create", temp);
    try {
        if (DWORD err = injected(AtomicWriteStep::write, temp)) fail(err, "cannot write", temp);
        while (!bytes.empty()) {
            DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
            DWORD written = 0;
            if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) fail(GetLastError(), "cannot write", temp);
            bytes.remove_prefix(written);
        }
        // On disk before the replace makes it the file.
        if (DWORD err = injected(AtomicWriteStep::flush, temp)) fail(err, "cannot flush", temp);
        if (!FlushFileBuffers(file)) fail(GetLastError(), "cannot flush", temp);
        DWORD close_err = injected(AtomicWriteStep::close, temp);
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
        if (close_err) fail(close_err, "cannot close", temp);
        if (DWORD err = injected(AtomicWriteStep::replace, path)) fail(err, "cannot replace", path);
        bool replaced = false;
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            replaced = ReplaceFileW(path.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                                    nullptr) != 0;
        if (!replaced && !MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            fail(GetLastError(), "cannot replace", path);
    } catch (...) {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        DeleteFileW(temp.c_str());
        throw;
    }
}

}  // namespace zbl
