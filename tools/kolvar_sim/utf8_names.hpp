#pragma once
// Paths and UTF-8 text both ways, the same on every platform.

#include <filesystem>
#include <string>

namespace zbl::kolvar {

// A narrow path means the ANSI code page on Windows, which cannot hold every Czech folder name.
inline std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
inline std::filesystem::path path_of_utf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace zbl::kolvar
