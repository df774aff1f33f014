#pragma once
// Qt plugged into the logo cache: the Qt Svg renderer as its in-process converter, a preloader
// that decodes images off the UI thread and files them in QPixmapCache on the UI thread, and the
// cache, clock and pixmaps every TeamLogo (and any list that paints logos) uses.

#include <QPixmap>
#include <QString>
#include <filesystem>
#include <string>
#include <vector>

#include "async/ui_clock.hpp"
#include "logos/logo_cache.hpp"
#include "ui/logo_images.hpp"

namespace zbl::ui {

class LogoSupport {
public:
    // UI thread, once the QApplication exists. `clock` must outlive this object.
    explicit LogoSupport(UiClock& clock, LogoCache& cache = logo_cache());
    // Shuts the cache down (its workers stop, waiting callers get no logo) and unplugs Qt, so no
    // worker posts to the clock afterwards. Destroy it before the clock and after every TeamLogo.
    ~LogoSupport();
    LogoSupport(const LogoSupport&) = delete;
    LogoSupport& operator=(const LogoSupport&) = delete;

    LogoCache& cache() const { return cache_; }
    UiClock& clock() const { return clock_; }
    LogoImages& images() { return images_; }

    // The one installed now, or null.
    static LogoSupport* current();

private:
    UiClock& clock_;
    LogoCache& cache_;
    LogoImages images_;
    LogoSupport* previous_;
};

// Warms the logos of a list about to be shown: through the installed support's pixmaps, else
// the process-wide cache.
void prefetch_team_logos(const std::vector<std::string>& urls);

}  // namespace zbl::ui
