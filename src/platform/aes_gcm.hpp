#pragma once
// AES-256-GCM sealing: nonce (12 bytes) + ciphertext + tag (16 bytes).

#include <optional>
#include <string>
#include <string_view>

namespace zbl {

inline constexpr size_t AES_GCM_KEY_BYTES = 32;

// Seals `plain` under a fresh random nonce; nullopt when the key has the wrong size or the
// cipher fails.
std::optional<std::string> aes_gcm_seal(std::string_view key, std::string_view plain, std::string_view context);

// Opens what aes_gcm_seal made with the same key and context; nullopt when anything differs.
std::optional<std::string> aes_gcm_open(std::string_view key, std::string_view sealed, std::string_view context);

}  // namespace zbl
