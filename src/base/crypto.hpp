#pragma once
// Digests and randomness from the system's crypto library: OpenSSL's digests and the kernel's
// generator on Linux, BCrypt on Windows. The implementation is picked by the build.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace zbl {

// Lower-case hexadecimal digests. Throw std::runtime_error when the library fails.
std::string sha256_hex(std::string_view bytes);
std::string sha1_hex(std::string_view bytes);

// Cryptographically strong random bytes; throws std::system_error when the system source fails.
std::string random_bytes(size_t count);

// A random UUID version 4 (RFC 4122 variant), as its 16 bytes.
std::array<unsigned char, 16> random_uuid_v4();

// Two lower-case hexadecimal digits per byte.
std::string hex_lower(std::string_view bytes);

}  // namespace zbl
