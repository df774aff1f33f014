#pragma once
// From dump rows to what the results service understands: lineup players by registration number,
// throws folded into lanes (full, clearing, errors), and the rows the dashboard shows.
// Stateless; runs on background threads.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "live/csv_reader.hpp"
#include "models/match_detail.hpp"
#include "services/results_payload.hpp"

namespace zbl {

struct LineupIndexEntry {
    long long player_id = 0;
    bool is_home = false;
    std::optional<long long> position;
    std::optional<std::string> name;
};
using LineupIndex = std::map<std::string, LineupIndexEntry>;

struct HomeAwayEntries {
    std::vector<PlayerEntry> home;
    std::vector<PlayerEntry> away;
    std::vector<std::string> warnings;
};

struct CsvDisplayRow {
    std::string reg;
    std::optional<long long> player_id;
    std::string name;
    bool is_home = true;
    std::optional<long long> position;
    long long throw_count = 0;
    long long full = 0;
    long long spare = 0;
    long long errors = 0;
    long long total = 0;
    bool mapped = false;

    bool operator==(const CsvDisplayRow&) const = default;
};

struct CsvDisplay {
    std::vector<CsvDisplayRow> rows;
    std::string source;
    std::vector<std::string> warnings;
    double mtime = 0;
};

// A registration number as text for matching: trimmed, "123.0" read as 123, nothing else changed
// (leading zeros stay significant).
std::string normalize_reg(std::string_view text);

// Normalised registration text -> lineup player; a player on both sides counts as away.
LineupIndex lineup_reg_index(const MatchDetail* detail);

// Folds one player's throws into lanes. Absent or 0 parameters take the match defaults.
std::vector<LaneEntry> throws_to_lanes(const std::vector<std::optional<int>>& throws,
                                       std::optional<long long> throws_per_lane = std::nullopt,
                                       std::optional<long long> lane_count = std::nullopt);

// (throws per lane, lane count) of the match, defaults for absent or zero values and for no match.
std::pair<long long, long long> match_lane_params(const Match* match);

// The player entries of both sides, in dump order, and the warnings about rows that were left out.
// `match` defaults to the detail's match.
HomeAwayEntries build_home_away_from_csv_rows(const std::vector<CsvRow>& rows, const MatchDetail* detail,
                                              const Match* match = nullptr);

// One row per distinct dump player: home first, then by position and name.
std::vector<CsvDisplayRow> build_csv_display_rows(const std::vector<CsvRow>& rows, const MatchDetail* detail,
                                                  const Match* match = nullptr);

// The same two over an index built once, for callers that need both.
HomeAwayEntries build_home_away_from_csv_rows(const std::vector<CsvRow>& rows, const LineupIndex& index,
                                              const Match* match);
std::vector<CsvDisplayRow> build_csv_display_rows(const std::vector<CsvRow>& rows, const LineupIndex& index,
                                                  const Match* match);

// Polls the dump folder and maps the chosen file for display. CsvReadError passes through.
CsvDisplay read_csv_display(const std::string& directory, const MatchDetail* detail);

// The internal snake_case form that build_results_payload reads.
Json player_entries_json(const std::vector<PlayerEntry>& players);

}  // namespace zbl
