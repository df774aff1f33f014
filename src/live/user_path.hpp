#pragma once
// Folder settings as the user types them: "~" stands for the home folder.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/utf8_path.hpp"

namespace zbl {

// `text` with a leading "~" (alone or followed by a separator) replaced by the home folder.
std::filesystem::path expand_user_path(std::string_view text);

}  // namespace zbl
