#include "base/base64.hpp"

#include "base/base64_codec.hpp"
#include "base/text.hpp"

namespace zbl {

std::string base64_encode(std::string_view bytes) { return detail::base64_encode_block(bytes); }

std::optional<std::string> base64_decode(std::string_view text) {
    // The legacy file may hold wrapped or padded-with-blanks text; the codec wants one clean block.
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (!is_ascii_space(c)) clean += c;
    if (clean.size() % 4 != 0) return std::nullopt;
    if (clean.empty()) return std::string();
    // Padding only at the very end, at most two characters: the codec alone would take "Zm=v".
    const size_t first_pad = clean.find('=');
    size_t padding = 0;
    if (first_pad != std::string::npos) {
        padding = clean.size() - first_pad;
        if (padding > 2 || clean.find_first_not_of('=', first_pad) != std::string::npos) return std::nullopt;
    }
    return detail::base64_decode_block(clean, padding);
}

}  // namespace zbl
