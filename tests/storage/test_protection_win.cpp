#include "storage/test_protection.hpp"

namespace zbl::test {

std::shared_ptr<const PasswordProtection> test_protection(const std::filesystem::path& dir) {
    return user_password_protection(dir);
}

}  // namespace zbl::test
