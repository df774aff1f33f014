#pragma once
// Reads the stored results resource: the side result of one team and its player lines.

#include <vector>

#include "base/json.hpp"
#include "models/match_detail.hpp"

namespace zbl {

// The first element of `items` whose `isHome` truth value is `home`; nullptr when none.
const Json* find_side_result(const Json& results_body, bool home);

// The side result's player lines as records (`on_lineup` false), in the order stored.
std::vector<PlayerResultSummary> read_result_entries(const Json& side_result);

}  // namespace zbl
