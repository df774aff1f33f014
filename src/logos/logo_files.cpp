/*
 * Stores logo bodies on disk and finds them again by address. Bytes go to a part file first and
 * reach the final name by a rename, so a half-written logo is not found under it. A lookup asks
 * the in-memory map, then probes the disk. Storing does not update the map; that takes a call to
 * remember or a later lookup.
 */
#include "logos/logo_files.hpp"

#include <fstream>
#include <stdexcept>

#include "base/utf8_path.hpp"
#include "logos/logo_type.hpp"

namespace zbl {

// A missing file is reported through ec instead of an exception; the size is then meaningless, so
// ec is tested first.
bool is_nonempty_file(const std::filesystem::path& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    return !ec && size > 0;
}

// Appending keeps the extension, "x.png" becoming "x.png.part", so the files of one address do not
// share a part file.
std::filesystem::path part_path(const std::filesystem::path& file) {
    std::filesystem::path part = file;
    part += ".part";
    return part;
}

bool commit_part(const std::filesystem::path& target) {
    const auto part = part_path(target);
    std::error_code ec;
    if (!is_nonempty_file(part)) {
        std::filesystem::remove(part, ec);
        return false;
    }
    // Removed first: on Windows a rename does not replace an existing file.
    std::filesystem::remove(target, ec);
    // The rename overwrites ec, so only its own outcome counts, not that of the removal above.
    std::filesystem::rename(part, target, ec);
    if (ec) {
        std::filesystem::remove(part, ec);
        return false;
    }
    return true;
}

// Empty `bytes` end in the second exception, because commit_part refuses an empty part.
void write_through_part(const std::filesystem::path& target, std::string_view bytes) {
    const auto part = part_path(target);
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Buffered bytes may reach the disk only on closing, so a full disk can show up here; the
        // stream is tested afterwards.
        out.close();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(part, ec);
            throw std::runtime_error("cannot write " + path_to_utf8(part));
        }
    }
    if (!commit_part(target)) throw std::runtime_error("cannot store " + path_to_utf8(target));
}

LogoFiles::LogoFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path LogoFiles::file_for(std::string_view url, std::string_view extension) const {
    return folder_ / path_from_utf8(sha1_hex(url) + std::string(extension));
}

std::optional<std::filesystem::path> LogoFiles::lookup(std::string_view url) {
    if (url.empty()) return std::nullopt;
    std::optional<std::filesystem::path> remembered;
    {
        // The path is copied out so that the file check runs without the lock. forget and remember
        // lock the same non-recursive mutex and must not be called while it is held.
        std::lock_guard lock(mutex_);
        auto it = remembered_.find(url);
        if (it != remembered_.end()) remembered = it->second;
    }
    if (remembered) {
        if (is_nonempty_file(*remembered)) return remembered;
        forget(url);
    }
    for (auto extension : RASTER_EXTENSIONS) {
        auto file = file_for(url, extension);
        if (is_nonempty_file(file)) {
            remember(url, file);
            return file;
        }
    }
    return std::nullopt;
}

// A ".svg" file counts by name alone, while an ".img" file is opened and sniffed.
std::optional<std::filesystem::path> LogoFiles::svg_source(std::string_view url) const {
    for (auto extension : SOURCE_EXTENSIONS) {
        auto file = file_for(url, extension);
        if (is_nonempty_file(file) && is_svg_file(file)) return file;
    }
    return std::nullopt;
}

void LogoFiles::remember(std::string_view url, const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    remembered_.insert_or_assign(std::string(url), path);
}

void LogoFiles::forget(std::string_view url) {
    std::lock_guard lock(mutex_);
    auto it = remembered_.find(url);
    if (it != remembered_.end()) remembered_.erase(it);
}

std::filesystem::path LogoFiles::store(std::string_view url, std::string_view extension, std::string_view body) {
    auto target = file_for(url, extension);
    write_through_part(target, body);
    return target;
}

// Leftovers matter because lookup takes the first extension that exists: an old ".png" would win
// over a newer ".jpg". `keep` should come from file_for, as paths are compared by their spelling.
void LogoFiles::remove_others(std::string_view url, const std::filesystem::path& keep) const {
    for (auto extension : ALL_LOGO_EXTENSIONS) {
        auto file = file_for(url, extension);
        if (file == keep) continue;
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
}

}  // namespace zbl
