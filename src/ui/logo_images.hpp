#pragma once
// The club logos as pixmaps to paint: each one fetched through the logo cache and decoded off the
// UI thread, then announced with `logo_ready`. A painter (a widget or a list delegate) asks for
// the pixmap of an address, draws the initials while it gets a null one, and repaints on the
// signal for that address. UI thread only, apart from the decoding inside.

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QThreadPool>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "async/ui_clock.hpp"
#include "logos/logo_cache.hpp"

namespace zbl::ui {

class LogoImages : public QObject {
    Q_OBJECT
public:
    // `cache` and `clock` must outlive this object.
    LogoImages(LogoCache& cache, UiClock& clock, QObject* parent = nullptr);
    // Waits for the decoders that run.
    ~LogoImages() override;

    // The logo of the address when it is ready to paint (a pixmap-cache lookup and one file
    // check). Otherwise a null pixmap, and the logo is fetched and decoded in the background;
    // `logo_ready(url)` follows when it can be painted. An address whose logo could not be had
    // stays null, without a new try, until `prefetch` names it again.
    QPixmap pixmap(const QString& url);

    // The list was (re)loaded: every address is fetched or decoded ahead of painting, those that
    // failed before included.
    void prefetch(const std::vector<std::string>& urls);

    // Decodes the image at the path into the pixmap cache: on the calling thread when that is not
    // the UI thread, else on a decoder. Any thread.
    void preload(const std::filesystem::path& path);

    // No more decoding; waits for the decoders that run. Idempotent.
    void shutdown();

    // The decoded pixmap of a cached file, or a null one when it is not decoded yet.
    static QPixmap ready(const std::filesystem::path& path);

signals:
    void logo_ready(const QString& url);

private:
    void request(const std::string& url);
    void fetched(const std::string& url, const LogoPath& path);
    void decode_later(const std::string& url, const std::filesystem::path& path);
    void decoded(const std::string& url, const std::filesystem::path& path, const QImage& image);

    LogoCache& cache_;
    UiClock& clock_;
    QThreadPool decoders_;
    bool stopped_ = false;
    std::set<std::string> pending_;  // fetched or decoded now
    std::set<std::string> failed_;   // no logo to be had this time
};

// The key of a logo file in QPixmapCache.
QString logo_pixmap_key(const std::filesystem::path& path);

// The image at the path, decoded now (any thread); a null image when it cannot be decoded.
QImage decode_logo(const std::filesystem::path& path);

}  // namespace zbl::ui
