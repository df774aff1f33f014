/*
 * Drives the dashboard between its match list and the live page. Loading and opening each have a
 * task slot: workers do the service calls, and their callbacks change the state here and then tell
 * the view to redraw. A load's answer counts only if its generation is still the latest. A row
 * pressed during a load is parked and opened from that load's answer, while the busy flag blocks
 * further presses. An opened match's detail goes to the upload first and then to the live mode.
 * Sign-out runs outside both slots, so a later load or opening does not replace it.
 */
#include "app/dashboard_flow.hpp"

#include <mutex>
#include <utility>

#include "async/run_in_background.hpp"
#include "app/live_mode_flow.hpp"
#include "base/console_log.hpp"
#include "base/exception_text.hpp"
#include "presentation/match_opening.hpp"
#include "services/role_rules.hpp"
#include "services/service_error.hpp"

namespace zbl {

// What a load's worker brings back to the UI thread. Both loads fill it by position, so a
// reordered or inserted field must be matched in both initialisers. The stored account count is
// read only for a multi-account result; a single-account load leaves it 0.
struct DashboardFlow::LoadResult {
    std::optional<Season> season;
    std::vector<Match> matches;
    size_t count = 0;
    bool multi_account = false;
    std::vector<std::string> errors;
    size_t stored_accounts = 0;
};

namespace {

// The opening task, on a worker: the match's account and club first, then its detail, all under
// the session lock so nothing is read half under another account.
MatchDetail open_under_account(AppContext& context, const Match& match) {
    BrowseService& browse = context.browse_service();
    AccountStore& store = context.account_store();
    std::lock_guard lock(browse.session_lock());
    const std::optional<std::string> active_id = stored_account_id(store.get_active());
    // Only a view into active_id, which must therefore stay alive and unchanged while the view is
    // used.
    const std::optional<std::string_view> active_view =
        active_id ? std::optional<std::string_view>(*active_id) : std::nullopt;
    bool switched = false;
    if (match_needs_account_switch(match, active_view)) {
        // Dereferencing account_id here relies on match_needs_account_switch answering true only
        // for a match that has one.
        std::optional<Json> account = store.get(*match.account_id);
        if (!account) throw ServiceError(std::string(MATCH_ACCOUNT_GONE_TEXT));
        // The sign-in comes before the store's write: if it throws, the store still names the
        // previous account as active.
        browse.login_account(*account, store.get_password(account));
        store.set_active(*match.account_id);
        switched = true;
    }
    if (match.account_club_id) browse.switch_to_club(Json(*match.account_club_id), false, false);
    // The season is checked again only after an account or club change; a match with neither keeps
    // the season selected before.
    if (switched || match.account_club_id) browse.ensure_active_season();
    if (auto competition = competition_to_select(match, browse.session().selected_competition()))
        browse.select_competition(std::move(*competition));
    MatchDetail detail = browse.fetch_match_detail(match);
    // Remembered once, with the detail's record, here rather than on the UI thread.
    browse.select_match(detail.match);
    // The live upload signs in as the account and club the match was opened under.
    if (!detail.match.account_id) detail.match.account_id = switched ? match.account_id : active_id;
    // Ids that came with the detail are kept; only gaps are filled. With A active and a match of
    // B, the switch makes the missing account id B; without a switch it would be A. The club is
    // taken from the user signed in by now, and stays absent if there is none.
    if (!detail.match.account_club_id)
        if (auto user = browse.session().user()) detail.match.account_club_id = active_club_id(*user);
    return detail;
}

}  // namespace

DashboardFlow::DashboardFlow(AppContext& context, UiPort& ui, LiveUpload& upload)
    : context_(context), ui_(ui), upload_(upload) {}

// The timer's callback holds a bare this, so it must be cancelled before the members go.
DashboardFlow::~DashboardFlow() { stop_tick(); }

void DashboardFlow::enter() {
    if (mode_ == DashboardMode::list) {
        refresh_accounts_line();
        load_matches();
    } else if (live_) {
        live_->refresh();
    }
    start_tick();
}

void DashboardFlow::leave() { stop_tick(); }

void DashboardFlow::start_tick() {
    // Entering twice without leaving would otherwise start a second timer and lose the id needed
    // to cancel the first.
    stop_tick();
    tick_timer_ = context_.clock().call_every(DASHBOARD_TICK_SEC, [this] {
        if (mode_ == DashboardMode::live && live_) live_->refresh();
    });
}

void DashboardFlow::stop_tick() {
    // Zero stands for no timer, which makes a repeated stop harmless.
    if (tick_timer_ == 0) return;
    context_.clock().cancel(tick_timer_);
    tick_timer_ = 0;
}

void DashboardFlow::refresh_accounts_line() {
    // The qualifier is needed: inside the class the plain name finds the accounts_line() getter,
    // which hides the free function.
    accounts_line_ = zbl::accounts_line(context_.account_store().list_accounts(), context_.session().user_label());
    if (view_) view_->show_header();
}

void DashboardFlow::set_busy(bool busy) {
    busy_ = busy;
    if (view_) view_->busy_changed();
}

void DashboardFlow::set_status(std::string text) {
    status_ = std::move(text);
    ui_.set_status(Screen::menu, status_);
}

void DashboardFlow::load_matches() {
    // An opening switches the session's account; a load now would read the one it leaves.
    if (busy_ && !pending_open_) return;
    // The older load's answer is void now; stopping it ends its requests instead of letting them
    // run on.
    load_.stop();
    AccountStore& store = context_.account_store();
    std::vector<Json> accounts = store.list_accounts();
    const bool all = should_load_all_accounts(context_.settings_store().load_all_accounts(), accounts.size());
    // Each load keeps its own number. If load 4 is overtaken by load 5, an answer from 4 finds 5
    // here and returns before touching the list, the status or loading_, which now belong to load
    // 5.
    const std::uint64_t generation = ++generation_;
    loading_ = true;
    set_status(matches_loading_status(all));

    BrowseService& browse = context_.browse_service();
    auto on_loaded = [this, generation](LoadResult result) {
        if (generation != generation_) return;  // overtaken by a newer load
        loaded(std::move(result));
    };
    auto on_failed = [this, generation](const std::exception_ptr& failure) {
        if (generation != generation_) return;
        load_failed(failure);
    };
    if (!all) {
        load_.replace(run_in_background(
            context_.runner(), context_.clock(), guard_.token(),
            [&browse] {
                // The season has to be settled first because the overview is fetched for it;
                // having none is reported as a failed load rather than as an empty list.
                std::optional<Season> season = browse.ensure_active_season();
                if (!season) throw ServiceError(std::string(NO_SEASON_TEXT));
                MatchesOverview overview = browse.fetch_matches_overview(season, true);
                return LoadResult{std::move(season), std::move(overview.matches), overview.count, false, {}, 0};
            },
            std::move(on_loaded), std::move(on_failed)));
        return;
    }
    load_.replace(run_in_background(
        context_.runner(), context_.clock(), guard_.token(),
        [&browse, &store, accounts = std::move(accounts)] {
            // Back to the active account afterwards, else the first stored one.
            std::optional<Json> restore = store.get_active();
            // front() needs at least one account, so this branch depends on
            // should_load_all_accounts refusing an empty store.
            if (!restore) restore = accounts.front();
            const std::optional<std::string> password = store.get_password(restore);
            AllAccountsOverview overview = browse.fetch_matches_overview_all_accounts(
                accounts, [&store](const Json& account) { return store.get_password(account); }, true, restore,
                password);
            // The season is read after the fetch, once the session has been through all the
            // accounts.
            return LoadResult{browse.session().selected_season(),
                              std::move(overview.matches),
                              overview.count,
                              true,
                              std::move(overview.errors),
                              accounts.size()};
        },
        std::move(on_loaded), std::move(on_failed)));
}

void DashboardFlow::loaded(LoadResult result) {
    loading_ = false;
    failed_ = false;
    matches_ = std::move(result.matches);
    multi_account_ = result.multi_account;
    // A result without a season leaves the previous name in the header.
    if (result.season) {
        season_name_ = result.season->name;
        if (view_) view_->show_header();
    }
    const MatchCounts counts = count_matches(matches_, static_cast<long long>(result.count));
    set_status(matches_loaded_status(
        counts, result.multi_account ? std::optional<size_t>(result.stored_accounts) : std::nullopt,
        result.errors.size()));
    if (view_) view_->show_matches();
    if (pending_open_) {
        // Taken out and cleared before the opening starts. From then on busy_ without a parked
        // match means that an opening is running, and load_matches refuses to start.
        Match match = std::move(*pending_open_);
        pending_open_.reset();
        start_opening(match);
    }
}

// The old matches are dropped rather than kept, so a row of an outdated list cannot be pressed.
// The text returned by show_error becomes the status line.
void DashboardFlow::load_failed(const std::exception_ptr& failure) {
    loading_ = false;
    failed_ = true;
    ErrorReport report;
    report.title = std::string(OVERVIEW_ERROR_TITLE);
    report.error = failure;
    report.context = "matches_overview";
    set_status(ui_.show_error(std::move(report)));
    matches_.clear();
    if (view_) view_->show_matches();
    // The row pressed meanwhile belonged to a list that is gone now.
    if (pending_open_) {
        // No opening will follow to release the busy flag, so it is released here; otherwise rows
        // would stay blocked.
        pending_open_.reset();
        set_busy(false);
    }
}

bool DashboardFlow::open_match(size_t index) {
    if (busy_ || index >= matches_.size()) return false;
    set_status(match_opening_status(loading_));
    set_busy(true);
    // The match is copied, not its index, because the running load is about to replace the list
    // the index refers to. The busy flag is already set in both cases, so a second press is
    // refused.
    if (loading_)
        pending_open_ = matches_[index];
    else
        start_opening(matches_[index]);
    return true;
}

void DashboardFlow::start_opening(const Match& match) {
    opening_.replace(run_in_background(
        context_.runner(), context_.clock(), guard_.token(),
        [&context = context_, match] {
            return std::make_shared<const MatchDetail>(open_under_account(context, match));
        },
        [this](std::shared_ptr<const MatchDetail> detail) {
            // Busy ends before the page changes. The upload has the detail and the mode is live
            // before the view and the live mode are told, so both find the new state in place.
            set_busy(false);
            detail_ = detail;
            upload_.set_detail(detail);
            mode_ = DashboardMode::live;
            if (view_) view_->show_live();
            if (live_) live_->enter(std::move(detail));
        },
        [this](const std::exception_ptr& failure) {
            set_busy(false);
            // Clears the opening text; the list itself is untouched and another row can be
            // pressed.
            set_status("");
            ErrorReport report;
            report.title = std::string(MATCH_ERROR_TITLE);
            report.error = failure;
            report.context = "match_select";
            ui_.show_error(std::move(report));
        }));
}

void DashboardFlow::back_to_list() {
    // Set before the view is told, so that it draws in list mode. The opened detail is not reset.
    mode_ = DashboardMode::list;
    if (view_) view_->show_list();
    refresh_accounts_line();
    load_matches();
}

void DashboardFlow::sign_out() {
    upload_.stop();
    // Shared by both outcomes, with a null pointer meaning success. The detail is cleared only
    // once the sign-out has answered, and the accounts screen follows even when a failure box is
    // shown.
    auto finish = [this](const std::exception_ptr& failure) {
        upload_.clear_detail();
        if (failure) {
            MessageBox box;
            box.title = std::string(SIGN_OUT_TITLE);
            box.message = sign_out_failed_text(exception_text(failure));
            ui_.show_message(std::move(box));
        }
        ui_.go_to(Screen::accounts);
    };
    BrowseService& browse = context_.browse_service();
    // Not stopped by anything but the quit: the service must hear that the session ended.
    let_finish(run_in_background(
        context_.runner(), context_.clock(), guard_.token(),
        [&browse] {
            // The session is cleared either way; a server that was not told is still reported.
            std::exception_ptr server_failure;
            browse.logout(&server_failure);
            // Rethrown only after logout has returned, so that the failure reaches the UI thread
            // through the same handler as any other.
            if (server_failure) std::rethrow_exception(server_failure);
        },
        [finish] { finish(nullptr); }, finish));
}

void DashboardFlow::show_settings() { ui_.go_to(Screen::settings); }

void DashboardFlow::show_accounts() { ui_.go_to(Screen::accounts); }

MatchListView DashboardFlow::list_view() const {
    // Stays empty when nobody is signed in. The rows are rebuilt on each call, so those that
    // depend on the time follow the clock without a new load.
    std::optional<long long> club;
    if (auto user = context_.session().user()) club = active_club_id(*user);
    return build_match_list(matches_, multi_account_, club, context_.wall_clock().now());
}

std::vector<std::string> DashboardFlow::logo_urls() const {
    // Only absent entries are filtered; an address that logo_prefetch_urls gives twice is passed
    // on twice.
    std::vector<std::string> urls;
    for (const auto& url : logo_prefetch_urls(matches_))
        if (url) urls.push_back(*url);
    return urls;
}

}  // namespace zbl
