#pragma once
// From dump rows to what the results service understands: lineup players by registration number,
// throws folded into lanes (full, clearing, errors), and the rows the dashboard shows.
// Stateless; runs on background threads.

#include <cstdint>
#include <map>
#include <set>
#include <string_view>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "live/csv_reader.hpp"
#include "models/match_detail.hpp"
#include "live/results_payload.hpp"

namespace zbl {

struct LineupIndexEntry {
    long long player_id = 0;
    bool is_home = false;
    std::optional<long long> position;
    std::optional<std::string> name;
    size_t slot = 0;  // 0, 1, ... in key order: marks "already met" per player without a set
};
// Looked up by text views too, so that a dump's cell needs no string of its own.
using LineupIndex = std::map<std::string, LineupIndexEntry, std::less<>>;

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
std::vector<LaneEntry> throws_to_lanes(const ThrowCells& throws,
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

// Folds throw cells into lanes one at a time, as a dump line is scanned.
class LaneFolder {
public:
    explicit LaneFolder(std::pair<long long, long long> lane_params);
    // Starts a new row.
    void reset();
    void add(std::int8_t cell) {
        if (cell != ThrowCells::NOT_THROWN) {
            played_ = true;
            if (cell == 0)
                ++errors_;
            else if (cell <= 9)
                // The first `half` throws of the lane are full, the rest clearing.
                (offset_ < half_ ? full_ : spare_) += cell;
        }
        if (++offset_ == series_) close_lane();
    }
    // The played lanes of the row, in lane order; call after its last cell.
    const std::vector<LaneEntry>& lanes() {
        if (played_) close_lane();
        return lanes_;
    }

private:
    void close_lane();

    long long half_;
    long long series_;
    long long offset_ = 0;
    long long lane_ = 1;
    bool played_ = false;
    long long full_ = 0, spare_ = 0, errors_ = 0;
    std::vector<LaneEntry> lanes_;
};

// Both mappings at once, one dump row at a time, over lanes folded already: the entries with
// their warnings and the display rows.
class CsvRowMapper {
public:
    // `index` must outlive the mapper.
    explicit CsvRowMapper(const LineupIndex& index);
    void add(std::string_view reg, long long throw_count, const std::vector<LaneEntry>& lanes);
    // Sorts the display rows; call once after the last row.
    void finish();

    HomeAwayEntries entries;
    std::vector<CsvDisplayRow> display;

private:
    const LineupIndex& index_;
    std::vector<char> entry_seen_, display_seen_;  // by index slot
    std::set<std::string, std::less<>> unmapped_seen_;
    std::string scratch_;
};

// Polls the dump folder and maps the chosen file for display. CsvReadError passes through.
CsvDisplay read_csv_display(const std::string& directory, const MatchDetail* detail);

}  // namespace zbl
