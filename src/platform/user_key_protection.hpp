#pragma once
// Password protection of POSIX systems: AES-256-GCM under a random 256-bit key of the user,
// kept in the Secret Service, or in a private key file when no Secret Service answers.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/password_protection.hpp"

namespace zbl {

struct UserKeyOptions {
    std::string keyring_item = "password-key";  // item name in the Secret Service
    std::filesystem::path key_file;             // fallback key file (created 0600)
    bool use_secret_service = true;

    // The key in `key_file` only, never the desktop's Secret Service.
    static UserKeyOptions key_file_only(std::filesystem::path key_file);
};

class UserKeyProtection : public PasswordProtection {
public:
    explicit UserKeyProtection(UserKeyOptions options);

    std::optional<std::string> protect(std::string_view plain) const override;
    std::optional<std::string> unprotect(std::string_view sealed) const override;

    enum class KeySource { none, secret_service, key_file };
    // Where the sealing key comes from (after the first protect or unprotect).
    KeySource key_source() const;

private:
    // Sealing key first, then any other key of this user that may have sealed older values.
    std::vector<std::string> keys(bool create) const;

    UserKeyOptions options_;
    mutable std::mutex mutex_;
    mutable std::vector<std::string> keys_;
    mutable KeySource source_ = KeySource::none;
};

// Protection under the key in `key_file` only (tests, benchmarks, headless tools).
std::shared_ptr<const PasswordProtection> key_file_protection(const std::filesystem::path& key_file);

}  // namespace zbl
