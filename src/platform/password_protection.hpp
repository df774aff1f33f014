#pragma once
// Protection of stored passwords for the current user: what one user seals, no other user (and,
// on Linux, no other key) can open.
//   Windows: DPAPI for the current user.
//   Elsewhere: AES-256-GCM under a random per-user key kept in the Secret Service, or in a
//   private key file in the data directory when no Secret Service answers.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zbl {

class PasswordProtection {
public:
    virtual ~PasswordProtection() = default;
    // The sealed bytes, or nullopt when the system's protection cannot be used.
    virtual std::optional<std::string> protect(std::string_view plain) const = 0;
    // The plain bytes, or nullopt for damaged data or data sealed for another user or key.
    virtual std::optional<std::string> unprotect(std::string_view sealed) const = 0;
};

// The current user's protection; `data_dir` is where a key file may live.
std::shared_ptr<const PasswordProtection> user_password_protection(const std::filesystem::path& data_dir);

}  // namespace zbl
