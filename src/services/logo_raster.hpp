#pragma once
// SVG logos to PNG: the external `rsvg-convert` when it is on the PATH, then the in-process
// renderer the UI layer registers.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace zbl {

inline constexpr int LOGO_RASTER_SIZE = 128;  // pixels of the larger side
// A converter that takes longer is killed: a hostile SVG must not hold a worker for ever.
inline constexpr std::chrono::seconds RSVG_TIME_LIMIT{30};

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

// Tries each converter in turn with `target`'s part file as output; the first that leaves a
// non-empty part file wins and the part replaces `target`. Returns `target`, or nullopt when the
// source is missing or nothing succeeded (the source is left alone).
std::optional<std::filesystem::path> convert_svg_to_png(const std::filesystem::path& source,
                                                        const std::filesystem::path& target,
                                                        const ConversionChain& chain);

}  // namespace zbl
