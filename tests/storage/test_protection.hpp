#pragma once
// A password protection for store tests that never touches the user's real keyring: on POSIX a
// key file in the given folder, on Windows the real DPAPI.

#include <filesystem>
#include <memory>

#include "platform/password_protection.hpp"

namespace zbl::test {

std::shared_ptr<const PasswordProtection> test_protection(const std::filesystem::path& dir);

}  // namespace zbl::test
