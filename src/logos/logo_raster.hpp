#pragma once
// SVG logos to PNG: the external `rsvg-convert` when it is on the PATH, then the in-process
// renderer the UI layer registers.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zbl {

inline constexpr int LOGO_RASTER_SIZE = 128;  // pixels of the larger side
// A converter that takes longer is killed: a hostile SVG must not hold a worker for ever.
inline constexpr std::chrono::seconds RSVG_TIME_LIMIT{30};
// The converter's address space (its commit on Windows): a real logo needs a few tens of
// megabytes; a hostile one fails its allocations here instead of taking the machine's memory.
inline constexpr size_t RSVG_MEMORY_LIMIT = size_t{512} << 20;  // 512 MiB

// Renders the SVG at `source` as a PNG at `target` whose larger side is `size` pixels, aspect
// kept. Returns whether it wrote the file. Called on a worker thread.
using SvgRasterizer =
    std::function<bool(const std::filesystem::path& source, const std::filesystem::path& target, int size)>;

// The converter's file name: Windows programs carry their ".exe".
#ifdef _WIN32
inline constexpr const char* RSVG_CONVERT_NAME = "rsvg-convert.exe";
#else
inline constexpr const char* RSVG_CONVERT_NAME = "rsvg-convert";
#endif

// RSVG_CONVERT_NAME in the folders of PATH, in order (on macOS /opt/homebrew/bin and
// /usr/local/bin first).
std::optional<std::filesystem::path> find_rsvg_convert();

struct ConversionChain {
    // Where the external command is; empty or answering nullopt: no external step.
    std::function<std::optional<std::filesystem::path>()> find_external = find_rsvg_convert;
    SvgRasterizer in_process;  // empty: no in-process step
};

struct Conversion {
    std::optional<std::filesystem::path> png;  // `target` on success
    // Why the document broke a bound (its entities, or a converter that ran out of time or
    // crashed); empty otherwise. Such a document is handed to no further converter.
    std::string refused;
};

// Checks the source's entities (svg_entities.hpp), then tries each converter in turn with
// `target`'s part file as output; the first that leaves a non-empty part file wins and the part
// replaces `target`. No png when the source is missing, refused or nothing succeeded (the source
// is left alone).
Conversion convert_svg_to_png(const std::filesystem::path& source, const std::filesystem::path& target,
                              const ConversionChain& chain);

}  // namespace zbl
