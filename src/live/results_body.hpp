#pragma once
// Reading, merging and fingerprinting results bodies ({"home": [...], "away": [...]} of player
// items with "playerId" and "lanes").

#include <string>

#include "base/json.hpp"

namespace zbl {

// SHA-256 (64 lower-case hex digits) of the body as canonical JSON: keys sorted by code point at
// every level, no white space, non-ASCII as is.
std::string fingerprint_payload(const Json& body);

// The canonical JSON text that fingerprint_payload hashes.
std::string canonical_json(const Json& value);

// A side of `update` that is a non-empty list wins whole; otherwise the side comes from `base`.
Json merge_results_payload(const Json& base, const Json& update);

// The GET answer of the results resource ({"items": [side results]}) as a results body.
// Throws LaneValueError when a stored lane value is not a number.
Json results_response_to_payload(const Json& data);

// The side's list, or an empty list when it is missing or not a list.
const Json& results_side(const Json& body, const char* side);

}  // namespace zbl
