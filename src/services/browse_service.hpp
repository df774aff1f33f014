#pragma once
// The business layer over the session: sign-in, role and club switches, the remembered selection
// per stored account, the season's matches of one or all stored accounts, detail and candidates.
// Called from background tasks; the session lock keeps multi-step account and role sequences
// (and the detail fetch) from interleaving.

#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/wall_clock.hpp"
#include "models/browse_records.hpp"
#include "api/resources.hpp"
#include "models/match_detail.hpp"
#include "services/app_session.hpp"
#include "services/lineup_candidates.hpp"

namespace zbl {

class AccountStore;

struct MatchesOverview {
    std::vector<Match> matches;
    size_t count = 0;
};

struct AllAccountsOverview {
    std::vector<Match> matches;
    size_t count = 0;
    std::vector<std::string> errors;
};

class BrowseService {
public:
    using PasswordGetter = std::function<std::optional<std::string>(const Json& account)>;
    // `selection_store` may be null (nothing is remembered then). `clock`'s local time orders the
    // matches (upcoming first); it must outlive the service.
    explicit BrowseService(AppSession& session, AccountStore* selection_store = nullptr,
                           WallClock& clock = system_wall_clock());

    AppSession& session() { return session_; }
    std::recursive_mutex& session_lock() { return session_lock_; }

    Json login(const std::string& email, const std::string& password, bool restore_selection = false);
    // Always signs out locally; see zbl::logout for `server_failure`.
    void logout(std::exception_ptr* server_failure = nullptr);
    Json switch_role(const Json& role_id, bool clear_selection = true, bool restore_selection = false);
    // Switches to the club-manager role of that club when it is not active; the profile after.
    std::optional<Json> switch_to_club(const Json& club_id, bool clear_selection = false,
                                       bool restore_selection = false);

    void select_season(std::optional<Season> season);
    void select_competition(std::optional<Competition> competition);
    void select_match(std::optional<Match> match);
    void restore_selection();

    std::vector<Season> fetch_seasons();
    std::optional<Season> ensure_active_season();
    MatchesOverview fetch_matches_overview(std::optional<Season> season = std::nullopt, bool include_finished = false);

    Json login_account(const Json& account, const std::optional<std::string>& password);
    AllAccountsOverview fetch_matches_overview_all_accounts(
        const std::vector<Json>& accounts, const PasswordGetter& get_password = {}, bool include_finished = false,
        const std::optional<Json>& restore_account = std::nullopt,
        const std::optional<std::string>& restore_password = std::nullopt);

    MatchDetail fetch_match_detail(std::optional<Match> match = std::nullopt);
    std::vector<Candidate> fetch_lineup_candidates(long long team_id, std::optional<Match> match = std::nullopt);

private:
    // `remember` false: the selection changes in the session only (the all-accounts run passes
    // through other accounts, whose seasons must not land in the active account's stored one).
    std::optional<Season> ensure_active_season(bool remember);
    void remember_selection();
    void load_account_matches(const Json& account, const std::string& name, const std::string& email,
                              const std::string& password, bool include_finished, std::set<long long>& seen,
                              std::vector<Match>& out);
    LocalDateTime now() const;

    AppSession& session_;
    AccountStore* selection_store_;
    WallClock& clock_;
    std::recursive_mutex session_lock_;
};

}  // namespace zbl
