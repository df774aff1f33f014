#pragma once
// Paths and UTF-8 text, the same on every platform (on Windows a narrow path would mean the ANSI
// code page, which cannot hold every Czech name).

#include <filesystem>
#include <string>
#include <string_view>

namespace zbl {

std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace zbl
