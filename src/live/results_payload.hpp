#pragma once
// The body of a results upload in one place: built from the program's own player entries
// ({"player_id", "lanes": [{"lane_number", "full", "spare", "errors"}]}), merged, converted from
// the stored results, and fingerprinted over its canonical text.

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/crypto.hpp"  // sha256_hex, the fingerprint's digest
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

// The same body from typed entries, whose values are all whole numbers: what every live tick sends.
Json build_results_payload(const std::vector<PlayerEntry>& home_players, const std::vector<PlayerEntry>& away_players);

// The entries' snake_case JSON form, the input of the first build_results_payload.
Json player_entries_json(const std::vector<PlayerEntry>& players);

// A side of `update` that is a non-empty list wins whole; otherwise the side comes from `base`.
Json merge_results_payload(const Json& base, const Json& update);

// The GET answer of the results resource ({"items": [side results]}) as a results body.
// Throws LaneValueError when a stored lane value is not a number.
Json results_response_to_payload(const Json& data);

// The side's list, or an empty list when it is missing or not a list.
const Json& results_side(const Json& body, const char* side);

// SHA-256 (64 lower-case hex digits) of the body as canonical JSON: keys sorted by code point at
// every level, no white space, non-ASCII as is.
std::string fingerprint_payload(const Json& body);

// The canonical JSON text that fingerprint_payload hashes.
std::string canonical_json(const Json& value);

// One side of a body as a live push holds it before any JSON is built: the program's own entries,
// or a list of player items taken over from another body.
class ResultsSide {
public:
    static ResultsSide of(const std::vector<PlayerEntry>& entries) { return ResultsSide(&entries, nullptr); }
    static ResultsSide of(const Json& items) { return ResultsSide(nullptr, &items); }

    // No player item would be sent (entries without lanes are left out).
    bool empty() const;
    size_t size() const;
    const std::vector<PlayerEntry>* entries() const { return entries_; }
    const Json* items() const { return items_; }
    Json to_json() const;

private:
    ResultsSide(const std::vector<PlayerEntry>* entries, const Json* items) : entries_(entries), items_(items) {}
    const std::vector<PlayerEntry>* entries_;
    const Json* items_;
};

// Replaces `out` with the canonical text of {"home": home, "away": away}: byte for byte what
// canonical_json gives for the built body, written straight from the entries.
void write_canonical_body(const ResultsSide& home, const ResultsSide& away, std::string& out);

// The body built from two sides, its object filled without regrowing.
Json results_body(const ResultsSide& home, const ResultsSide& away);

// Replaces `out` with the body as it goes out, byte for byte json_dump(results_body(home, away)):
// entries are written as they are, a side of player items goes through the JSON writer.
void write_body_text(const ResultsSide& home, const ResultsSide& away, std::string& out);

// A results body as a push keeps it: two sides of entries or of player items. Its JSON tree is
// built only for whoever asks for it (the journal, the preview), once.
class ResultsBody {
public:
    // Entries are copied; a side of player items is shared and must outlive the body, or be held by
    // `owner`.
    ResultsBody(const ResultsSide& home, const ResultsSide& away, std::shared_ptr<const void> owner = nullptr);
    // A body that is JSON already: merged with the server's, read from it, or handed in.
    explicit ResultsBody(Json body);
    ResultsBody(const ResultsBody&) = delete;
    ResultsBody& operator=(const ResultsBody&) = delete;

    const ResultsSide& home() const { return home_; }
    const ResultsSide& away() const { return away_; }
    const Json& json() const;
    std::string text() const;

private:
    mutable std::mutex json_mutex_;  // json() is asked for from the UI and the journal alike
    mutable std::optional<Json> json_;
    std::vector<PlayerEntry> home_entries_, away_entries_;
    std::shared_ptr<const void> owner_;
    ResultsSide home_, away_;
};

}  // namespace zbl
