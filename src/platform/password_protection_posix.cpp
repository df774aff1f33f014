#include <map>
#include <mutex>

#include "platform/password_protection.hpp"
#include "platform/user_key_protection.hpp"

namespace zbl {

std::shared_ptr<const PasswordProtection> user_password_protection(const std::filesystem::path& data_dir) {
    // One instance per data directory, so the key is looked up once per run.
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::shared_ptr<const PasswordProtection>> instances;
    std::lock_guard lock(mutex);
    auto& instance = instances[data_dir];
    if (!instance) {
        UserKeyOptions options;
        options.key_file = data_dir / "password.key";
        instance = std::make_shared<UserKeyProtection>(options);
    }
    return instance;
}

}  // namespace zbl
