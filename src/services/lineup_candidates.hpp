#pragma once
// The players a team can field in one match, read from whichever of three API answers has any:
// the official candidates, the team's roster in the competition, or the club's members.

#include <optional>
#include <string>
#include <vector>

#include "api/api_client.hpp"
#include "base/json.hpp"

namespace zbl {

struct Candidate {
    long long player_id = 0;
    std::string name;

    bool operator==(const Candidate&) const = default;
};

// The answers' item lists: an array as it is, else the first array among `items`, `data`,
// `candidates`, `players`, `members`; anything else is empty.
const Json& collection_items(const Json& answer);

// Valid candidates first, then by lower-cased name (code-point order); equal keys keep API order.
std::vector<Candidate> parse_official_candidates(const Json& answer);
// By lower-cased name only.
std::vector<Candidate> parse_roster_candidates(const Json& answer);
std::vector<Candidate> parse_member_candidates(const Json& answer);

// The first source that yields any candidate: official candidates, then (with a competition) the
// roster, then the first 100 members of the team's club. A failing candidates, roster or members
// call raises its ApiError; a failing team lookup ends with an empty list.
std::vector<Candidate> fetch_candidates(ApiClient& client, long long match_id, long long team_id,
                                        std::optional<long long> competition_id = std::nullopt);

}  // namespace zbl
