#pragma once
// The body of a results upload, built from the program's own player entries
// ({"player_id", "lanes": [{"lane_number", "full", "spare", "errors"}]}).

#include <stdexcept>

#include "base/json.hpp"

namespace zbl {

// Lane layout of a match that does not state its own.
inline constexpr int DEFAULT_LANE_COUNT = 4;
inline constexpr int DEFAULT_THROWS_PER_LANE = 30;

// A lane value that is neither a number, a numeric text, the empty text nor absent.
class LaneValueError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// {"home": [...], "away": [...]} of {"playerId", "lanes": [{"laneNumber", "full", "spare",
// "errors"}]}. Entries without player id or without any filled lane are left out; null lists count
// as empty. Throws LaneValueError before anything is built when a lane value is not a number.
Json build_results_payload(const Json& home_players, const Json& away_players);

}  // namespace zbl
