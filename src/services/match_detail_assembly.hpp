#pragma once
// Assembles a match detail from four API answers: the match, its lineup, its stored results (with
// their version) and its editability. Each side's players merge who is nominated with what is
// stored: by id, else by starting position; stored players outside the lineup are listed too.

#include <optional>
#include <string>
#include <vector>

#include "api/api_client.hpp"
#include "base/json.hpp"
#include "models/match_detail.hpp"
#include "services/match_lineup_reader.hpp"

namespace zbl {

// One side's player lines: positions first (ascending), then the rest by player id.
std::vector<PlayerResultSummary> merge_lineup_and_results(const std::vector<LineupEntry>& lineup,
                                                          const std::vector<PlayerResultSummary>& results);

// The detail out of the answers already read (an absent results body or editability is {}).
MatchDetail assemble_match_detail(const Match& match, const Json& lineup_body, const Json& results_body,
                                  const std::optional<std::string>& results_etag, const Json& editable_body);

// Reads the match (unless given), the lineup, the results and the editability, in this order.
// Any failure of those calls passes on; no partial detail is returned.
MatchDetail build_match_detail(ApiClient& client, long long match_id, const std::optional<Match>& match = std::nullopt);

}  // namespace zbl
