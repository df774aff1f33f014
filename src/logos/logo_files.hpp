#pragma once
// The logo cache folder: one file per address and extension, named by the SHA-1 of the address,
// and the paths last handed out for each address.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/crypto.hpp"  // sha1_hex, the names of the files

namespace zbl {

// Whether the file exists and holds at least one byte.
bool is_nonempty_file(const std::filesystem::path& path);

// The name a file carries while it is written: the final name plus ".part".
std::filesystem::path part_path(const std::filesystem::path& file);

// Writes `bytes` to the part file of `target`, then replaces `target` with it. On failure the
// part file is removed and std::runtime_error is thrown.
void write_through_part(const std::filesystem::path& target, std::string_view bytes);
// Replaces `target` with its part file when the part holds something; false (and the part
// removed) otherwise.
bool commit_part(const std::filesystem::path& target);

class LogoFiles {
public:
    explicit LogoFiles(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }

    // folder / sha1(url) + extension. The address is used as given (callers trim it).
    std::filesystem::path file_for(std::string_view url, std::string_view extension) const;

    // The raster file to show: the remembered path while it still exists and is not empty (a
    // gone one is forgotten), else the first non-empty raster file in extension order, which is
    // then remembered. Never an SVG source.
    std::optional<std::filesystem::path> lookup(std::string_view url);

    // The first non-empty ".svg" or ".img" file of the address that sniffs as SVG.
    std::optional<std::filesystem::path> svg_source(std::string_view url) const;

    void remember(std::string_view url, const std::filesystem::path& path);
    void forget(std::string_view url);

    // The body stored as the address's file of that extension (through its part file).
    std::filesystem::path store(std::string_view url, std::string_view extension, std::string_view body);

    // Deletes every cache file of the address except `keep`.
    void remove_others(std::string_view url, const std::filesystem::path& keep) const;

private:
    std::filesystem::path folder_;
    mutable std::mutex mutex_;  // guards remembered_; each access is one lookup, insert or removal
    std::map<std::string, std::filesystem::path, std::less<>> remembered_;
};

}  // namespace zbl
