#pragma once
// Club logos downloaded once, stored in the cache folder under a name derived from the address,
// SVG rasterised to PNG, and handed out as the local path of a raster image.
//
// One download or conversion per address at a time, on a few worker threads: every caller that
// asks while it runs waits for the same result. A logo that breaks a bound on its way to a raster
// (entities that expand too far, a converter out of time or memory) is logged once and refused
// from then on, for the rest of the run. Completion callbacks run on a worker thread; a
// caller that touches widgets moves to the UI thread itself.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "api/http_client.hpp"
#include "async/worker_pool.hpp"
#include "logos/logo_download.hpp"
#include "logos/logo_files.hpp"
#include "logos/logo_raster.hpp"

namespace zbl {

// Downloads and conversions running at once; more wait in the queue.
inline constexpr size_t LOGO_WORKERS = 3;

// DATA_DIR / "logo_cache"
std::filesystem::path logo_cache_dir();

using LogoPath = std::optional<std::filesystem::path>;
// Called exactly once with the raster path, or nullopt on failure.
using LogoCallback = std::function<void(const LogoPath& path)>;
// Loads the image at the path into the toolkit's image cache; any thread. Must not throw.
using LogoPreloader = std::function<void(const std::filesystem::path& path)>;

struct LogoCacheOptions {
    std::filesystem::path folder = logo_cache_dir();
    size_t workers = LOGO_WORKERS;
    size_t max_logo_bytes = MAX_LOGO_BYTES;
    std::function<std::optional<std::filesystem::path>()> find_external_converter = find_rsvg_convert;
};

class LogoCache {
public:
    explicit LogoCache(LogoCacheOptions options = {});
    // Same as shutdown().
    ~LogoCache();
    LogoCache(const LogoCache&) = delete;
    LogoCache& operator=(const LogoCache&) = delete;

    // The local raster image of the address (trimmed) when one is known; only looks at files.
    LogoPath cached_logo_path(std::string_view url);

    // Returns the path at once when cached (and calls `on_done` with it before returning); else
    // returns nullopt and a worker converts a stored SVG or downloads the logo, after which
    // `on_done` runs on that worker. Addresses that are empty or not http(s) get nullopt at once.
    LogoPath ensure_logo_cached(std::string_view url, LogoCallback on_done = {});

    // Warms the cache: each distinct non-empty address is preloaded when cached, else fetched.
    void prefetch_logos(const std::vector<std::string>& urls);

    // The in-process SVG renderer of the conversion chain (after `rsvg-convert`); empty removes it.
    void set_svg_rasterizer(SvgRasterizer rasterizer);
    void set_preloader(LogoPreloader preloader);

    // Stops the workers (a running download is aborted), waits for them and answers every caller
    // still waiting with nullopt. Later misses are answered with nullopt at once. Idempotent.
    void shutdown();

    const std::filesystem::path& folder() const { return files_.folder(); }
    // Addresses with a worker queued or running.
    size_t in_flight() const;

private:
    enum class Job { download, convert };

    void start(const std::string& url, Job job, const std::filesystem::path& source, LogoCallback on_done);
    void run(const std::string& url, Job job, const std::filesystem::path& source);
    LogoPath download(const std::string& url);
    LogoPath rasterise(const std::string& url, const std::filesystem::path& source);
    void finish(const std::string& url, const LogoPath& result);
    void refuse(const std::string& url, const std::filesystem::path& source, const std::string& why);
    bool is_refused(const std::string& url) const;
    void preload(const LogoPath& path);
    ConversionChain chain() const;

    LogoCacheOptions options_;
    LogoFiles files_;
    HttpClient http_;  // the cache's own: never the API client's cookies or token

    mutable std::mutex hooks_mutex_;
    SvgRasterizer rasterizer_;
    LogoPreloader preloader_;

    mutable std::mutex in_flight_mutex_;  // guards in_flight_, refused_ and stopped_; never held while working
    std::map<std::string, std::vector<LogoCallback>, std::less<>> in_flight_;
    std::set<std::string, std::less<>> refused_;
    bool stopped_ = false;

    WorkerPool pool_;  // last: its threads stop before anything they use goes away
};

// The process-wide cache in logo_cache_dir(), made on first use.
LogoCache& logo_cache();

// The process-wide cache's operations.
LogoPath cached_logo_path(std::string_view url);
LogoPath ensure_logo_cached(std::string_view url, LogoCallback on_done = {});
void prefetch_logos(const std::vector<std::string>& urls);

}  // namespace zbl
