#pragma once
// What kind of image a logo is: from its first bytes, else its Content-Type, else its address.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zbl {

// Files the toolkit shows directly, in lookup order.
inline constexpr std::array<std::string_view, 6> RASTER_EXTENSIONS = {".png", ".jpg", ".jpeg", ".gif", ".webp", ".bmp"};
// Files that may need rasterising: SVG, and a body of unknown type.
inline constexpr std::array<std::string_view, 2> SOURCE_EXTENSIONS = {".svg", ".img"};
// The raster ones followed by the source ones.
inline constexpr std::array<std::string_view, 8> ALL_LOGO_EXTENSIONS = {".png",  ".jpg", ".jpeg", ".gif",
                                                                        ".webp", ".bmp", ".svg",  ".img"};
inline constexpr std::string_view UNKNOWN_LOGO_EXTENSION = ".img";

// From the first 256 bytes (leading white space skipped): ".png", ".jpg", ".gif", ".bmp",
// ".webp" or ".svg"; nullopt for anything else and for an empty body.
std::optional<std::string> extension_from_magic(std::string_view body);
// From the media type before any ";", trimmed, any letter case.
std::optional<std::string> extension_from_content_type(std::string_view content_type);
// From the last path segment of the address before the first "?".
std::optional<std::string> extension_from_url(std::string_view url);

// Magic bytes, then Content-Type, then the address; ".img" when none answers.
std::string detect_logo_extension(std::string_view body, std::string_view content_type, std::string_view url);

// Whether the first bytes look like an SVG document.
bool sniffs_as_svg(std::string_view head);
// True when the name ends in ".svg" (any case) or the first 256 bytes sniff as SVG; read errors
// give false.
bool is_svg_file(const std::filesystem::path& path);

}  // namespace zbl
