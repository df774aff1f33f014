#pragma once
// The body of a results upload, built from the program's own player entries
// ({"player_id", "lanes": [{"lane_number", "full", "spare", "errors"}]}).

#include <stdexcept>
#include <vector>

#include "base/json.hpp"

namespace zbl {

// Lane layout of a match that does not state its own.
inline constexpr int DEFAULT_LANE_COUNT = 4;
inline constexpr int DEFAULT_THROWS_PER_LANE = 30;

// The program's own results of one lane and of one player, as the CSV mapping builds them.
struct LaneEntry {
    long long lane_number = 0;
    long long full = 0;
    long long spare = 0;
    long long errors = 0;

    bool operator==(const LaneEntry&) const = default;
};

struct PlayerEntry {
    long long player_id = 0;
    std::vector<LaneEntry> lanes;

    bool operator==(const PlayerEntry&) const = default;
};

// A lane value that is neither a number, a numeric text, the empty text nor absent.
class LaneValueError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// {"home": [...], "away": [...]} of {"playerId", "lanes": [{"laneNumber", "full", "spare",
// "errors"}]}. Entries without player id or without any filled lane are left out; null lists count
// as empty. Throws LaneValueError before anything is built when a lane value is not a number.
Json build_results_payload(const Json& home_players, const Json& away_players);

// The same body from typed entries, whose values are all whole numbers: what every live tick sends,
// built without the detour through the entries' JSON form.
Json build_results_payload(const std::vector<PlayerEntry>& home_players, const std::vector<PlayerEntry>& away_players);

}  // namespace zbl
