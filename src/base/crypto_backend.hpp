#pragma once
// What each system's crypto library provides to crypto.cpp. Internal to the base library.

#include <string>
#include <string_view>

namespace zbl::detail {

enum class Digest { sha1, sha256 };

// The raw digest; throws std::runtime_error when the library fails.
std::string digest(Digest kind, std::string_view bytes);

}  // namespace zbl::detail
