#pragma once
// The desktop's Secret Service (GNOME Keyring, KWallet) through libsecret: one text secret per
// item name of the program's own schema. POSIX builds only.

#include <optional>
#include <string>

namespace zbl {

enum class SecretLookup { found, absent, unavailable };

struct SecretLookupResult {
    SecretLookup status = SecretLookup::unavailable;
    std::string secret;  // when found
};

// Whether a Secret Service answers on the session bus now.
bool can_use_secret_service();

SecretLookupResult secret_service_lookup(const std::string& item);

// Stores (or replaces) the secret in the default collection; false when that is not possible.
bool secret_service_store(const std::string& item, const std::string& label, const std::string& secret);

// Removes the item; true when it is gone afterwards.
bool secret_service_clear(const std::string& item);

}  // namespace zbl
