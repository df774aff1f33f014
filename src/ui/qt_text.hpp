#pragma once
// UTF-8 text of the core as Qt text, at the edge where the window shows it.

#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/utf8_path.hpp"

namespace zbl::ui {

inline QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline QString qs(const std::string& text) { return qs(std::string_view(text)); }
inline QString qs(const char* text) { return qs(std::string_view(text)); }
inline QString qs(const std::optional<std::string>& text) { return text ? qs(*text) : QString(); }
// A path as Qt's file classes take it: UTF-8 on every system.
inline QString qt_path(const std::filesystem::path& path) { return qs(path_to_utf8(path)); }

}  // namespace zbl::ui
