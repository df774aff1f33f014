#pragma once
// A password protection for store tests that never touches the user's real keyring: on POSIX a
// key file in the given folder, on Windows the real DPAPI.

#include <filesystem>
#include <memory>

#include "platform/password_protection.hpp"

namespace zbl::test {

std::shared_ptr<const PasswordProtection> test_protection(const std::filesystem::path& dir);

// The protection of another user (another key), or nullptr where a test cannot play another user
// (Windows: DPAPI is bound to the account the tests run as).
std::shared_ptr<const PasswordProtection> other_user_protection(const std::filesystem::path& dir);

}  // namespace zbl::test
