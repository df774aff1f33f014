#pragma once
// Cryptographically strong random bytes from the operating system.

#include <cstddef>
#include <string>

namespace zbl {

// Throws std::system_error when the system source fails.
std::string random_bytes(size_t count);

}  // namespace zbl
