#pragma once
// The dashboard's flows, for the menu screen to display: the match list of one or all stored
// accounts (only the latest load is drawn), opening a match under its account and club and
// handing it to the live mode, the sign-out that always ends on the accounts screen, the mode and
// the 0.5 s UI tick, which refreshes the live mode while it is shown.
//
// Thread rules: every member is called on the UI thread; loads, the opening and the sign-out run
// on workers, and their answers come back on the UI thread through the context's clock.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/app_context.hpp"
#include "app/live_upload.hpp"
#include "app/ui_port.hpp"
#include "async/lifetime.hpp"
#include "async/task_stops.hpp"
#include "async/ui_clock.hpp"
#include "models/browse_records.hpp"
#include "models/match_detail.hpp"
#include "presentation/match_list.hpp"

namespace zbl {

class LiveModeFlow;

inline constexpr double DASHBOARD_TICK_SEC = 0.5;

enum class DashboardMode { list, live };

// What the menu screen does when the flow's state changes. UI thread only.
class DashboardView {
public:
    virtual ~DashboardView() = default;
    // The list was loaded, or emptied by a failed load (`load_failed()`): draw `list_view()`.
    virtual void show_matches() = 0;
    // The accounts line or the season chip changed.
    virtual void show_header() = 0;
    // A match's detail was loaded and the flow is in live mode now: the live page is shown
    // (the live mode enters right after).
    virtual void show_live() = 0;
    // The live mode was left: the list page is shown again (its new load follows).
    virtual void show_list() = 0;
    // A match's opening started or ended: "Obnovit" is offered only when `can_reload()`.
    virtual void busy_changed() = 0;
};

class DashboardFlow {
public:
    // `context`, `ui` and `upload` must outlive the flow.
    DashboardFlow(AppContext& context, UiPort& ui, LiveUpload& upload);
    ~DashboardFlow();
    DashboardFlow(const DashboardFlow&) = delete;
    DashboardFlow& operator=(const DashboardFlow&) = delete;

    // May be null (nothing is drawn); must outlive the flow or be unset first.
    void set_view(DashboardView* view) { view_ = view; }
    // The live mode an opened match is handed to, refreshed by the tick while shown; may be null.
    // Must outlive the flow or be unset first.
    void set_live_mode(LiveModeFlow* live) { live_ = live; }

    // The screen became current: in list mode the accounts line and a new load, in live mode the
    // live status area; in both a fresh 0.5 s tick.
    void enter();
    // Another screen replaced it: the tick stops; a live upload keeps running.
    void leave();
    bool ticking() const { return tick_timer_ != 0; }

    // "Obnovit", entering the screen and leaving the live mode: a new load whose generation makes
    // every older one's answer void, and which stops the older one. Ignored while a match opens.
    void load_matches();
    // A pressed row (an index into `matches()`). Ignored (false) while a match is being opened or
    // for an unknown index. Pressed during a load, the opening starts once the load has answered.
    bool open_match(size_t index);
    // The live mode was left ("Zpět"): list mode, the accounts line and a new load.
    void back_to_list();
    // "Odhlásit": stops the live upload, signs out on a worker and ends on the accounts screen.
    void sign_out();
    // "Nast." and "Účty".
    void show_settings();
    void show_accounts();

    DashboardMode mode() const { return mode_; }
    const std::vector<Match>& matches() const { return matches_; }
    bool multi_account() const { return multi_account_; }
    bool busy() const { return busy_; }
    // False while a match opens: a load then would read the account the opening leaves.
    bool can_reload() const { return !busy_ || pending_open_.has_value(); }
    bool matches_loading() const { return loading_; }
    // The latest load failed: the list is empty and shows no "no matches" card.
    bool load_failed() const { return failed_; }
    std::uint64_t load_generation() const { return generation_; }
    const std::string& accounts_line() const { return accounts_line_; }
    const std::string& season_name() const { return season_name_; }
    const std::string& status() const { return status_; }
    // The detail of the match opened last (kept after leaving the live mode); may be null.
    std::shared_ptr<const MatchDetail> detail() const { return detail_; }

    // The rows as drawn now: the session's club, the wall clock's present moment.
    MatchListView list_view() const;
    // The logo addresses to warm the cache with, in match order, absent ones left out.
    std::vector<std::string> logo_urls() const;

private:
    struct LoadResult;

    void refresh_accounts_line();
    void set_status(std::string text);
    void set_busy(bool busy);
    void loaded(LoadResult result);
    void load_failed(const std::exception_ptr& failure);
    void start_opening(const Match& match);
    void start_tick();
    void stop_tick();

    AppContext& context_;
    UiPort& ui_;
    LiveUpload& upload_;
    DashboardView* view_ = nullptr;
    LiveModeFlow* live_ = nullptr;
    TaskSlot load_;     // the latest load: a newer one stops it
    TaskSlot opening_;  // the match being opened (one at a time)
    LifetimeGuard guard_;

    DashboardMode mode_ = DashboardMode::list;
    std::vector<Match> matches_;
    bool multi_account_ = false;
    bool busy_ = false;
    bool loading_ = false;
    bool failed_ = false;
    std::uint64_t generation_ = 0;
    std::optional<Match> pending_open_;  // pressed during a load
    std::string accounts_line_;
    std::string season_name_;
    std::string status_ = "Načítám…";
    std::shared_ptr<const MatchDetail> detail_;
    UiClock::TimerId tick_timer_ = 0;
};

}  // namespace zbl
