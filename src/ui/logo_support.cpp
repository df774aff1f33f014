/*
 * Plugs Qt's SVG rendering and image decoding into the logo cache for the lifetime of a
 * LogoSupport, and sends list prefetches through the installed one.
 */
#include "ui/logo_support.hpp"

#include "ui/svg_raster.hpp"

namespace zbl::ui {

namespace {
LogoSupport* installed = nullptr;  // UI thread only
}  // namespace

LogoSupport::LogoSupport(UiClock& clock, LogoCache& cache)
    : clock_(clock), cache_(cache), images_(cache, clock), previous_(installed) {
    silence_svg_warnings();
    cache_.set_svg_rasterizer(rasterize_svg);
    cache_.set_preloader([this](const std::filesystem::path& path) { images_.preload(path); });
    installed = this;
}

LogoSupport::~LogoSupport() {
    cache_.shutdown();
    // The preloader captures `this`, so it is dropped before `images_` shuts down and is
    // destroyed.
    cache_.set_preloader({});
    cache_.set_svg_rasterizer({});
    images_.shutdown();
    installed = previous_;
}

LogoSupport* LogoSupport::current() { return installed; }

void prefetch_team_logos(const std::vector<std::string>& urls) {
    if (installed) {
        installed->images().prefetch(urls);
    } else {
        prefetch_logos(urls);
    }
}

}  // namespace zbl::ui
