#pragma once
// The calls of the API's data resources: seasons, competitions, matches (one page, or every page of
// a competition), lineup, candidates, roster, team, club members, editability and results; and the
// match ordering rules. Every call needs a signed-in client; its failures are ApiError's.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/api_client.hpp"
#include "base/wall_clock.hpp"
#include "config/config.hpp"
#include "base/json.hpp"
#include "models/browse_records.hpp"

namespace zbl {

inline const std::vector<std::string> MATCH_INCLUDES{"competition",   "homeTeam",      "awayTeam",
                                                     "homeTeam.club", "awayTeam.club", "venue"};
inline const std::vector<std::string> RESULT_INCLUDES{"team", "playerResults.player", "playerResults.substitute",
                                                      "playerResults.laneResults"};

std::vector<Season> list_seasons(ApiClient& client, const std::vector<std::string>& sort = {});

std::vector<Competition> list_competitions(ApiClient& client, std::optional<long long> season_id = std::nullopt,
                                           int limit = DEFAULT_PAGE_LIMIT, int offset = 0, bool include_season = true);

struct MatchPage {
    std::vector<Match> matches;      // ascending by date and time
    std::optional<long long> total;  // matches of the query over all pages, when the API says
    size_t item_count = 0;           // items the page held, readable or not (the paging step)
};

MatchPage list_matches(ApiClient& client, std::optional<long long> competition_id = std::nullopt,
                       const std::optional<std::string>& status = std::nullopt, int limit = DEFAULT_PAGE_LIMIT,
                       int offset = 0);

// Every page of a competition's matches: the unfinished ones, and with `include_finished` also
// those asked for by each finished status. Each match once, at its first-seen place, latest record.
std::vector<Match> list_competition_matches(ApiClient& client, long long competition_id, bool include_finished = false,
                                            std::optional<int> limit = std::nullopt);

Match get_match(ApiClient& client, long long match_id);

// Parsed bodies handed back as the API sent them.
Json get_match_lineup(ApiClient& client, long long match_id);
Json get_lineup_candidates(ApiClient& client, long long match_id, long long team_id);
Json get_team_roster(ApiClient& client, long long team_id, long long competition_id);
Json get_team(ApiClient& client, long long team_id);
Json list_club_members(ApiClient& client, long long club_id, const std::optional<std::string>& search = std::nullopt,
                       int limit = 100, int offset = 0);
Json get_match_editable(ApiClient& client, long long match_id);

// The stored results with their metadata; `etag` is the results' version.
ApiResponse get_match_results(ApiClient& client, long long match_id);

// PUT of a results body; a new Idempotency-Key unless one is given. `etag` of the answer is the new
// version.
ApiResponse save_match_results(ApiClient& client, long long match_id, const Json& payload,
                               const std::optional<std::string>& if_match = std::nullopt,
                               const std::optional<std::string>& idempotency_key = std::nullopt);
// The same with the body already written as JSON text (sent, and logged, as it is).
ApiResponse save_match_results(ApiClient& client, long long match_id, const std::string& body_text,
                               const std::optional<std::string>& if_match = std::nullopt,
                               const std::optional<std::string>& idempotency_key = std::nullopt);

// Local date ("YYYY-MM-DD") and time ("HH:MM") against which matches count as past.
struct LocalDateTime {
    std::string date;
    std::string time;
};
// The clock's local date and time.
LocalDateTime local_now(const WallClock& clock = system_wall_clock());

// Upcoming first (ascending by date and time; no date counts as upcoming), then past matches newest
// first; without `upcoming_first` simply ascending. Stable.
std::vector<Match> sort_matches(std::vector<Match> matches, bool upcoming_first,
                                const LocalDateTime& now = local_now());

std::vector<Match> filter_out_finished(const std::vector<Match>& matches);

}  // namespace zbl
