#pragma once
// The players file `hraci.dtb` that the scoring console reads, and the simulated lineup used when a
// match has none yet, so that the file, the console and the live mapping share the same players.

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "models/match_detail.hpp"
#include "services/lineup_candidates.hpp"

namespace zbl {

inline constexpr int DEFAULT_PLAYER_COUNT = 6;
inline constexpr long long MOCK_ID_BASE_HOME = 9100001;
inline constexpr long long MOCK_ID_BASE_AWAY = 9200001;
inline constexpr const char* HRACI_DTB_FILENAME = "hraci.dtb";

// A failure of the players file with a Czech message for the user.
class ConsoleFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PickedPlayer {
    std::optional<long long> player_id;
    std::string name;

    bool operator==(const PickedPlayer&) const = default;
};

enum class DtbEncoding { cp1250, utf8 };

struct DtbWriteResult {
    std::filesystem::path path;
    std::string encoding;  // "cp1250" or "utf-8", the one actually written
    size_t home_count = 0;
    size_t away_count = 0;
};

struct SimLineup {
    std::vector<PickedPlayer> home;
    std::vector<PickedPlayer> away;
};

// Candidates of one team for the selected match (the browse service's fetch_lineup_candidates).
using CandidatesFetcher = std::function<std::vector<Candidate>(long long team_id)>;

// True when there is no detail or neither side has a lineup.
bool lineup_empty(const MatchDetail* detail);

// Exactly `count` players: the candidates in order, topped up with numbered mock players.
std::vector<PickedPlayer> pick_side_players(const std::vector<Candidate>& candidates, int count, bool is_home);

// Makes the picked players the detail's lineup; each side's list is replaced in one assignment.
MatchDetail& apply_picked_to_detail(MatchDetail& detail, const std::vector<PickedPlayer>& home_picked,
                                    const std::vector<PickedPlayer>& away_picked);

// Picks `count` players per side from the teams' candidates (a failing or missing fetcher gives mock
// players only) and applies them to the detail when there is one.
SimLineup build_sim_lineup(MatchDetail* detail, const CandidatesFetcher& fetch_candidates,
                           std::optional<int> count = std::nullopt);

// (club, team) of a team name: "TJ Alfa B" is club "TJ Alfa" and team "B".
std::pair<std::string, std::string> split_team_name(std::string_view team_name);

// Writes the players file whole and atomically; falls back to UTF-8 for the whole file when a
// character has no place in Windows-1250.
DtbWriteResult write_hraci_dtb(std::string_view path, std::string_view home_name, std::string_view away_name,
                               const std::vector<PickedPlayer>& home_players,
                               const std::vector<PickedPlayer>& away_players,
                               DtbEncoding encoding = DtbEncoding::cp1250);

// Writes `hraci.dtb` into `directory` from the detail's lineup. A file system failure becomes a
// ConsoleFileError with a Czech message; its technical text goes to the console log.
DtbWriteResult export_hraci_dtb_from_detail(const MatchDetail* detail, std::string_view directory,
                                            DtbEncoding encoding = DtbEncoding::cp1250);

// The same, for a task that may have lost its match meanwhile: the writes of the process take turns,
// and `still_current` is asked in that turn just before the file is written. None when it said no,
// so a task whose match was left never writes, and never after the task of the match that followed.
std::optional<DtbWriteResult> export_hraci_dtb_while_current(const std::function<bool()>& still_current,
                                                             const MatchDetail* detail, std::string_view directory,
                                                             DtbEncoding encoding = DtbEncoding::cp1250);

}  // namespace zbl
