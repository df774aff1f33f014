#pragma once
// Folder settings as the user types them: "~" stands for the home folder.

#include <filesystem>
#include <string>
#include <string_view>

namespace zbl {

// Paths and UTF-8 text, the same on every platform.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

// `text` with a leading "~" (alone or followed by a separator) replaced by the home folder.
std::filesystem::path expand_user_path(std::string_view text);

}  // namespace zbl
