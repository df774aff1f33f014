#include "live/csv_mapping.hpp"

#include <algorithm>
#include <set>
#include <tuple>

#include "live/text_encoding.hpp"
#include "services/results_payload.hpp"

namespace zbl {

namespace {

constexpr long long NO_POSITION_RANK = 999;

bool all_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

const Match* resolve_match(const MatchDetail* detail, const Match* match) {
    if (match) return match;
    return detail ? &detail->match : nullptr;
}

std::vector<LaneEntry> lanes_of_row(const CsvRow& row, const std::pair<long long, long long>& params) {
    return throws_to_lanes(row.throws, params.first, params.second);
}

}  // namespace

std::string normalize_reg(std::string_view text) {
    std::string value = trim_white_space(text);
    if (value.size() < 2 || value.compare(value.size() - 2, 2, ".0") != 0) return value;
    // Only "<sign><digits>.0" reads as a number here; its integer part replaces it.
    std::string_view number(value.data(), value.size() - 2);
    bool negative = false;
    if (!number.empty() && (number[0] == '+' || number[0] == '-')) {
        negative = number[0] == '-';
        number.remove_prefix(1);
    }
    if (!all_digits(number)) return value;
    while (number.size() > 1 && number[0] == '0') number.remove_prefix(1);
    if (number.empty() || number == "0") return "0";
    return (negative ? "-" : "") + std::string(number);
}

LineupIndex lineup_reg_index(const MatchDetail* detail) {
    LineupIndex index;
    if (!detail) return index;
    for (const auto* side : {&detail->home, &detail->away}) {
        if (!side->has_value()) continue;
        auto players = (*side)->lineup_starters();
        if (players.empty()) players = (*side)->starters();
        for (const auto& player : players) {
            if (!player.player_id) continue;
            const std::string key = normalize_reg(std::to_string(*player.player_id));
            if (key.empty()) continue;
            index[key] = LineupIndexEntry{*player.player_id, (*side)->is_home, player.position,
                                          player.name.empty() ? std::nullopt : std::optional(player.name)};
        }
    }
    return index;
}

std::vector<LaneEntry> throws_to_lanes(const std::vector<std::optional<int>>& throws,
                                       std::optional<long long> throws_per_lane, std::optional<long long> lane_count) {
    long long per_lane = throws_per_lane.value_or(0) ? *throws_per_lane : DEFAULT_THROWS_PER_LANE;
    per_lane = std::max(per_lane, 2LL);
    long long lanes = lane_count.value_or(0) ? *lane_count : DEFAULT_LANE_COUNT;
    const long long half = std::max(1LL, per_lane / 2);
    const long long series = 2 * half;
    const auto n = static_cast<long long>(throws.size());
    const long long inferred = n == 0 ? 0 : (n - 1) / series + 1;
    lanes = std::max({1LL, lanes, inferred});
    // Lanes past the last throw hold no position and would be left out anyway.
    const long long lanes_with_throws = std::min(lanes, inferred);

    std::vector<LaneEntry> out;
    for (long long s = 1; s <= lanes_with_throws; ++s) {
        LaneEntry lane{s, 0, 0, 0};
        bool played = false;
        const long long begin = (s - 1) * series;
        const long long end = std::min(n, begin + series);
        for (long long pos = begin; pos < end; ++pos) {
            const auto& value = throws[static_cast<size_t>(pos)];
            if (!value) continue;
            played = true;
            if (*value == 0) {
                ++lane.errors;
            } else if (*value >= 1 && *value <= 9) {
                // The first `half` throws of the lane are full, the rest clearing.
                (pos - begin < half ? lane.full : lane.spare) += *value;
            }
        }
        if (played) out.push_back(lane);
    }
    return out;
}

std::pair<long long, long long> match_lane_params(const Match* match) {
    if (!match) return {DEFAULT_THROWS_PER_LANE, DEFAULT_LANE_COUNT};
    return {match->throws_per_lane.value_or(0) ? *match->throws_per_lane : DEFAULT_THROWS_PER_LANE,
            match->lane_count.value_or(0) ? *match->lane_count : DEFAULT_LANE_COUNT};
}

HomeAwayEntries build_home_away_from_csv_rows(const std::vector<CsvRow>& rows, const MatchDetail* detail,
                                              const Match* match) {
    return build_home_away_from_csv_rows(rows, lineup_reg_index(detail), resolve_match(detail, match));
}

HomeAwayEntries build_home_away_from_csv_rows(const std::vector<CsvRow>& rows, const LineupIndex& index,
                                              const Match* match) {
    const auto params = match_lane_params(match);
    HomeAwayEntries out;
    std::set<long long> seen;
    for (const auto& row : rows) {
        const std::string reg = normalize_reg(row.reg);
        if (reg.empty()) {
            out.warnings.emplace_back("Řádek bez registračního čísla přeskočen");
            continue;
        }
        const auto found = index.find(reg);
        if (found == index.end()) {
            out.warnings.push_back("Hráč reg=" + reg + " není v soupisce");
            continue;
        }
        const LineupIndexEntry& player = found->second;
        if (!seen.insert(player.player_id).second) continue;
        auto lanes = lanes_of_row(row, params);
        if (lanes.empty()) continue;
        (player.is_home ? out.home : out.away).push_back(PlayerEntry{player.player_id, std::move(lanes)});
    }
    return out;
}

std::vector<CsvDisplayRow> build_csv_display_rows(const std::vector<CsvRow>& rows, const MatchDetail* detail,
                                                  const Match* match) {
    return build_csv_display_rows(rows, lineup_reg_index(detail), resolve_match(detail, match));
}

std::vector<CsvDisplayRow> build_csv_display_rows(const std::vector<CsvRow>& rows, const LineupIndex& index,
                                                  const Match* match) {
    const auto params = match_lane_params(match);
    std::vector<CsvDisplayRow> out;
    std::set<long long> seen_ids;
    std::set<std::string> seen_regs;
    for (const auto& row : rows) {
        const std::string reg = normalize_reg(row.reg);
        if (reg.empty()) continue;
        const auto found = index.find(reg);
        const bool mapped = found != index.end();
        if (mapped ? !seen_ids.insert(found->second.player_id).second : !seen_regs.insert(reg).second) continue;

        CsvDisplayRow display;
        display.reg = reg;
        display.mapped = mapped;
        display.throw_count = row.throw_count;
        if (mapped) {
            display.player_id = found->second.player_id;
            display.is_home = found->second.is_home;
            display.position = found->second.position;
        }
        display.name = mapped && found->second.name ? *found->second.name : "#" + reg;
        for (const auto& lane : lanes_of_row(row, params)) {
            display.full += lane.full;
            display.spare += lane.spare;
            display.errors += lane.errors;
        }
        display.total = display.full + display.spare;
        out.push_back(std::move(display));
    }
    std::stable_sort(out.begin(), out.end(), [](const CsvDisplayRow& a, const CsvDisplayRow& b) {
        const auto key = [](const CsvDisplayRow& r) {
            return std::make_tuple(!r.is_home, r.position.value_or(NO_POSITION_RANK), std::string_view(r.name));
        };
        return key(a) < key(b);
    });
    return out;
}

CsvDisplay read_csv_display(const std::string& directory, const MatchDetail* detail) {
    CsvPollResult poll = poll_csv_directory(directory);
    const LineupIndex index = lineup_reg_index(detail);
    const Match* match = detail ? &detail->match : nullptr;
    CsvDisplay out;
    out.rows = build_csv_display_rows(poll.rows, index, match);
    out.warnings = build_home_away_from_csv_rows(poll.rows, index, match).warnings;
    out.source = std::move(poll.source);
    out.mtime = poll.mtime;
    return out;
}

Json player_entries_json(const std::vector<PlayerEntry>& players) {
    // Built member by member: nlohmann's initializer lists copy every value twice, and this runs
    // on every tick.
    Json out = Json::array();
    out.get_ref<Json::array_t&>().reserve(players.size());
    for (const auto& player : players) {
        Json lanes = Json::array();
        lanes.get_ref<Json::array_t&>().reserve(player.lanes.size());
        for (const auto& lane : player.lanes) {
            Json item(Json::value_t::object);
            auto& members = item.get_ref<Json::object_t&>();
            members.reserve(4);
            members.emplace("lane_number", lane.lane_number);
            members.emplace("full", lane.full);
            members.emplace("spare", lane.spare);
            members.emplace("errors", lane.errors);
            lanes.push_back(std::move(item));
        }
        Json entry(Json::value_t::object);
        auto& members = entry.get_ref<Json::object_t&>();
        members.emplace("player_id", player.player_id);
        members.emplace("lanes", std::move(lanes));
        out.push_back(std::move(entry));
    }
    return out;
}

}  // namespace zbl
