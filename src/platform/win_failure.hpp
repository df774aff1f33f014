#pragma once
// How the Windows file writers of this layer report a failed step.

#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "base/win_text.hpp"

namespace zbl::detail {

// UTF-8 in the message: path::string() would throw on names outside the ANSI code page.
[[noreturn]] inline void throw_win_error(DWORD err, const std::string& what, const std::filesystem::path& path) {
    throw std::system_error(static_cast<int>(err), std::system_category(), what + " " + win::narrow(path.wstring()));
}

// A test hook's verdict as a Windows error code, 0 for none; one without a value reads as a write fault.
inline DWORD win_error_of(std::error_code hook_error) {
    return hook_error ? (hook_error.value() != 0 ? static_cast<DWORD>(hook_error.value()) : ERROR_WRITE_FAULT) : 0;
}

}  // namespace zbl::detail
