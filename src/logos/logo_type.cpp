/*
 * Picks the extension a logo is stored under. Each source answers with an extension or nullopt and
 * the first answer wins, so a PNG body sent as image/jpeg still becomes ".png". Sniffing reads
 * only a bounded head, and files on disk go through the same SVG test as downloaded bodies.
 */
#include "logos/logo_type.hpp"

#include <fstream>

#include "base/text.hpp"
#include "base/utf8_path.hpp"

namespace zbl {

namespace {

constexpr size_t SNIFF_BYTES = 256;
// Counted after the leading white space is skipped inside SNIFF_BYTES: 100 spaces leave 156 bytes
// to look at.
constexpr size_t SVG_SNIFF_BYTES = 200;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view skip_leading_space(std::string_view head) {
    size_t i = 0;
    while (i < head.size() && is_space(head[i])) ++i;
    return head.substr(i);
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

// An XML prologue alone is not enough, since other XML starts the same way; "<svg" must follow
// within the window.
bool sniffs_as_svg(std::string_view head) {
    std::string start = to_lower_ascii(skip_leading_space(head.substr(0, SNIFF_BYTES)).substr(0, SVG_SNIFF_BYTES));
    if (starts_with(start, "<svg")) return true;
    return starts_with(start, "<?xml") && start.find("<svg") != std::string::npos;
}

std::optional<std::string> extension_from_magic(std::string_view body) {
    if (body.empty()) return std::nullopt;
    std::string_view head = skip_leading_space(body.substr(0, SNIFF_BYTES));
    if (starts_with(head, std::string_view("\x89PNG\r\n\x1a\n", 8))) return ".png";
    if (starts_with(head, "\xFF\xD8\xFF")) return ".jpg";
    if (starts_with(head, "GIF87a") || starts_with(head, "GIF89a")) return ".gif";
    if (starts_with(head, "BM")) return ".bmp";
    // RIFF also holds WAV and AVI, so the form name is needed. It sits at bytes 8 to 11, after the
    // tag and a four-byte size.
    if (starts_with(head, "RIFF") && body.substr(0, 16).find("WEBP") != std::string_view::npos) return ".webp";
    if (sniffs_as_svg(head)) return ".svg";
    return std::nullopt;
}

std::optional<std::string> extension_from_content_type(std::string_view content_type) {
    // Without a ";" find gives npos and substr takes the whole text. "Image/PNG; q=1" becomes
    // "image/png".
    std::string media = to_lower_ascii(trim(content_type.substr(0, content_type.find(';'))));
    if (media == "image/png") return ".png";
    if (media == "image/jpeg" || media == "image/jpg") return ".jpg";
    if (media == "image/gif") return ".gif";
    if (media == "image/webp") return ".webp";
    if (media == "image/bmp") return ".bmp";
    if (media == "image/svg+xml" || media == "image/svg") return ".svg";
    return std::nullopt;
}

// "/logos/Klub.PNG?v=2.svg" is cut to "/logos/Klub.PNG", then to "Klub.PNG", and gives ".png".
// Looking at the last segment only keeps a dot in the host or a folder from counting.
std::optional<std::string> extension_from_url(std::string_view url) {
    std::string_view path = url.substr(0, url.find('?'));
    size_t slash = path.rfind('/');
    std::string_view segment = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = segment.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string extension = to_lower_ascii(segment.substr(dot));
    // ".jpeg" is returned as it stands, while the other two sources say ".jpg"; the lookup lists
    // therefore carry both.
    for (std::string_view known : {".png", ".jpg", ".jpeg", ".gif", ".webp", ".bmp", ".svg"})
        if (extension == known) return extension;
    return std::nullopt;
}

std::string detect_logo_extension(std::string_view body, std::string_view content_type, std::string_view url) {
    if (auto ext = extension_from_magic(body)) return *ext;
    if (auto ext = extension_from_content_type(content_type)) return *ext;
    if (auto ext = extension_from_url(url)) return *ext;
    return std::string(UNKNOWN_LOGO_EXTENSION);
}

bool is_svg_file(const std::filesystem::path& path) {
    if (to_lower_ascii(path_to_utf8(path.extension())) == ".svg") return true;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    char head[SNIFF_BYTES];
    in.read(head, sizeof head);
    // A file shorter than the buffer makes the read fail, but gcount still tells how many bytes
    // are valid.
    return sniffs_as_svg(std::string_view(head, static_cast<size_t>(in.gcount())));
}

}  // namespace zbl
