#pragma once
// Standard Base64 (RFC 4648 alphabet, with padding).

#include <optional>
#include <string>
#include <string_view>

namespace zbl {

std::string base64_encode(std::string_view bytes);

// Decodes padded Base64; ASCII white space is skipped. nullopt for any other character outside
// the alphabet, a wrong length or misplaced padding.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace zbl
