/*
 * Turns a stored SVG into a PNG, checking the document before any converter sees it. The external
 * program goes first, then the in-process renderer, both writing to the same part file. A refusal
 * ends the chain, while an ordinary failure is logged or passed over and leaves the next converter
 * its turn.
 */
#include "logos/logo_raster.hpp"

#include <fstream>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "base/console_log.hpp"
#include "base/utf8_path.hpp"
#include "platform/process.hpp"
#include "logos/logo_download.hpp"
#include "logos/logo_files.hpp"
#include "logos/svg_entities.hpp"

namespace zbl {

std::optional<std::filesystem::path> find_rsvg_convert() {
    std::vector<std::filesystem::path> folders;
#if defined(__APPLE__)
    // An app started from the Finder does not inherit the shell's PATH, so these folders are
    // searched without relying on it.
    folders = {"/opt/homebrew/bin", "/usr/local/bin"};
#endif
    for (auto& folder : split_search_path(read_process_env("PATH").value_or(""))) folders.push_back(std::move(folder));
    return find_executable(RSVG_CONVERT_NAME, folders);
}

namespace {

// Whether it wrote the part file; `refused` says why when the document broke a bound.
bool run_rsvg_convert(const std::filesystem::path& command, const std::filesystem::path& source,
                      const std::filesystem::path& part, std::string& refused) {
    // Given for both width and height with the aspect kept, the size bounds the larger side: a
    // 400x200 logo becomes 128x64.
    const std::string size = std::to_string(LOGO_RASTER_SIZE);
    // --keep-aspect-ratio: with -w and -h alone rsvg-convert stretches a non-square logo.
    ProcessOutcome outcome = run_program(
        command, {"-w", size, "-h", size, "--keep-aspect-ratio", path_to_utf8(source), "-o", path_to_utf8(part)},
        RSVG_TIME_LIMIT, RSVG_MEMORY_LIMIT);
    if (outcome.succeeded()) return true;
    // Setting `refused` makes convert_svg_to_png stop; any other failure leaves it empty and the
    // in-process step still runs.
    if (outcome.timed_out || outcome.crashed) {
        refused = "rsvg-convert: " + outcome.error;
    } else {
        zbl_log("rsvg-convert fail: {0}", outcome.error);
    }
    return false;
}

// The document's text, at most `cap` bytes; nullopt when it cannot be read whole.
std::optional<std::string> read_document(const std::filesystem::path& path, size_t cap) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    char buffer[64 * 1024];
    // The last read usually falls short and fails, yet its bytes count. A file of 70000 bytes
    // arrives as 65536, then 4464, then nothing, which ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(in.gcount()));
        // Tested after each block, so memory use exceeds the cap by at most one buffer; a text of
        // exactly `cap` bytes passes.
        if (text.size() > cap) return std::nullopt;
    }
    return text;
}

}  // namespace

Conversion convert_svg_to_png(const std::filesystem::path& source, const std::filesystem::path& target,
                              const ConversionChain& chain) {
    Conversion result;
    // A missing or empty source gives neither a png nor a reason in `refused`.
    if (!is_nonempty_file(source)) return result;
    const auto document = read_document(source, MAX_LOGO_BYTES);
    if (!document) {
        result.refused = "larger than " + std::to_string(MAX_LOGO_BYTES) + " bytes or unreadable";
        return result;
    }
    if (auto refusal = svg_entity_refusal(*document)) {
        result.refused = *refusal;
        return result;
    }
    const auto part = part_path(target);
    std::error_code ec;

    if (chain.find_external) {
        if (auto command = chain.find_external()) {
            // A part left by an earlier run would otherwise pass commit_part as the output of this
            // one.
            std::filesystem::remove(part, ec);
            const bool wrote = run_rsvg_convert(*command, source, part, result.refused);
            // Success reported by the program is not enough: with an empty part file commit_part
            // fails and the next converter is tried.
            if (wrote && commit_part(target)) {
                result.png = target;
                return result;
            }
            std::filesystem::remove(part, ec);
            if (!result.refused.empty()) return result;
        }
    }
    if (chain.in_process) {
        std::filesystem::remove(part, ec);
        bool wrote = false;
        // An exception derived from std::exception counts as an ordinary failure: `wrote` stays
        // false and the part is removed.
        try {
            wrote = chain.in_process(source, part, LOGO_RASTER_SIZE);
        } catch (const std::exception& e) {
            zbl_log("SVG rasteriser fail: {0}", e.what());
        }
        if (wrote && commit_part(target)) {
            result.png = target;
            return result;
        }
        std::filesystem::remove(part, ec);
    }
    return result;
}

}  // namespace zbl
