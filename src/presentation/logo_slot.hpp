#pragma once
// What one team-logo box shows: the team's initials until the logo is available, then the
// image. Lives on the UI thread; the answers of the cache's workers come back through `post`
// (the UI clock's), and one that arrives after the address changed (or the slot is gone) is
// dropped.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "async/lifetime.hpp"
#include "logos/logo_cache.hpp"

namespace zbl {

// "?" with no word; one word: its first two characters; else the first characters of the first
// and the last word; in capitals. Words are split at white space.
std::string team_initials(std::string_view team_name);

class LogoSlot {
public:
    // Shows the image at the path, or the initials for nullopt. Returns whether an image is now
    // shown (false when the image cannot be decoded and the initials are shown instead).
    using Show = std::function<bool(const LogoPath& image)>;

    // Runs a function on the UI thread later; called from worker threads.
    using Post = std::function<void(std::function<void()> fn)>;

    LogoSlot(LogoCache& cache, Post post, Show show);
    LogoSlot(const LogoSlot&) = delete;
    LogoSlot& operator=(const LogoSlot&) = delete;

    // A given team name replaces the stored one; the address (trimmed) becomes the current one.
    // Shows the cached image at once, else the initials while the cache fetches the logo.
    void set_logo(std::optional<std::string_view> logo_url = std::nullopt,
                  std::optional<std::string_view> team_name = std::nullopt);

    const std::string& url() const { return url_; }
    const std::string& team_name() const { return team_name_; }
    std::string initials() const { return team_initials(team_name_); }
    // The image shown, or nullopt while the initials are shown.
    const LogoPath& shown_path() const { return shown_; }

private:
    void show_image(const LogoPath& path);
    void show_initials();
    void answer(const std::string& url, const LogoPath& path);

    LogoCache& cache_;
    Post post_;
    Show show_;
    std::string url_;
    std::string team_name_;
    LogoPath shown_;
    // Late answers hold its token: a slot that is gone is never touched.
    LifetimeGuard alive_;
};

}  // namespace zbl
