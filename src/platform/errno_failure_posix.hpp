#pragma once
// How the POSIX file writers of this layer report a failed step.

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace zbl::detail {

[[noreturn]] inline void throw_errno(int err, const std::string& what, const std::filesystem::path& path) {
    throw std::system_error(err, std::generic_category(), what + " " + path.string());
}

// A test hook's verdict as an errno value, 0 for none; a hook error without a value reads as EIO.
inline int errno_of(std::error_code hook_error) {
    return hook_error ? (hook_error.value() != 0 ? hook_error.value() : EIO) : 0;
}

}  // namespace zbl::detail
