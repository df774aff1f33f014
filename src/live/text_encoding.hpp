#pragma once
// Windows-1250, the scoring console's code page, and the white space rule of its files.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zbl {

// Windows-1250 bytes as UTF-8; the five bytes the code page leaves undefined become U+FFFD.
std::string decode_windows1250(std::string_view bytes);

// UTF-8 text as Windows-1250, or nullopt when any character has no place in the code page
// (or the text is not valid UTF-8).
std::optional<std::string> encode_windows1250(std::string_view utf8);

// Strips white space from both ends: ASCII white space, the separators U+001C-U+001F, U+0085,
// U+00A0 (the no-break space Windows-1250 has at 0xA0) and the other Unicode spaces.
std::string trim_white_space(std::string_view utf8);
std::string_view trim_white_space_view(std::string_view utf8);

// The words of `utf8` between runs of that white space.
std::vector<std::string> split_white_space(std::string_view utf8);

}  // namespace zbl
