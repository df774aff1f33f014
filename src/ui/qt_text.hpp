#pragma once
// UTF-8 text of the core as Qt text, at the edge where the window shows it.

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace zbl::ui {

inline QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline QString qs(const std::string& text) { return qs(std::string_view(text)); }
inline QString qs(const char* text) { return qs(std::string_view(text)); }
inline QString qs(const std::optional<std::string>& text) { return text ? qs(*text) : QString(); }

}  // namespace zbl::ui
