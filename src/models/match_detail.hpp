#pragma once
// The records of an assembled match detail: the match, one side result per team with its players,
// their lanes and throws, editability and the version of the stored results.

#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "models/browse_records.hpp"

namespace zbl {

struct PlayerThrowSummary {
    std::optional<long long> throw_number{};
    std::optional<long long> pins{};
    std::optional<std::string> throw_type{};
    bool foul = false;

    static PlayerThrowSummary from_dict(const Json& data);
};

// One lane of one player: full-set pins, clearing pins ("dorážka"), throws without a pin, total.
struct LaneResultSummary {
    std::optional<long long> lane_number{};
    std::optional<long long> full{};
    std::optional<long long> spare{};
    std::optional<long long> errors{};
    std::optional<long long> total{};
    std::vector<PlayerThrowSummary> throws{};

    static LaneResultSummary from_dict(const Json& data);
};

struct PlayerResultSummary {
    std::optional<long long> position{};  // none for a substitute nominated without position
    std::string name{};
    std::optional<long long> total_full{};
    std::optional<long long> total_spare{};
    std::optional<long long> total_errors{};
    std::optional<long long> total_performance{};
    std::optional<double> set_points{};  // halves occur on drawn sets
    std::optional<double> team_points{};
    std::vector<LaneResultSummary> lane_results{};
    std::optional<long long> player_id{};
    std::optional<long long> substitute_id{};
    std::optional<std::string> substitute_name{};
    std::optional<long long> substitute_at_throw{};
    bool on_lineup = false;

    bool is_starter() const { return position.has_value(); }
};

struct TeamSideResult {
    bool is_home = false;
    std::string team_name{};
    std::optional<double> team_points{};
    std::optional<double> table_points{};
    std::optional<long long> total_full{};
    std::optional<long long> total_spare{};
    std::optional<long long> total_errors{};
    std::optional<long long> total_performance{};
    std::optional<double> total_set_points{};
    std::vector<PlayerResultSummary> players{};
    std::optional<long long> team_id{};

    // Players with a position, in list order.
    std::vector<PlayerResultSummary> starters() const;
    // Players of the match's lineup that have a position, in list order.
    std::vector<PlayerResultSummary> lineup_starters() const;
};

struct MatchDetail {
    Match match{};
    std::optional<TeamSideResult> home{};
    std::optional<TeamSideResult> away{};
    bool has_results = false;
    std::optional<bool> editable{};  // none: the API did not say
    std::optional<std::string> editable_until{};
    std::optional<std::string> results_etag{};
};

}  // namespace zbl
