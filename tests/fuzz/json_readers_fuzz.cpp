// Arbitrary JSON into every reader of the API's loose shapes: the record constructors, the lineup
// and results readers, the match detail assembly, the candidate parsers, the role rules and the
// results body. Only the readers' own failures may come out; anything else is a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json.hpp"
#include "models/browse_records.hpp"
#include "models/match_detail.hpp"
#include "models/record_error.hpp"
#include "services/lineup_candidates.hpp"
#include "services/match_detail_assembly.hpp"
#include "services/match_results_reader.hpp"
#include "live/results_payload.hpp"
#include "services/role_rules.hpp"

namespace {

using zbl::Json;

void check(bool condition) {
    if (!condition) std::abort();
}

void records(const Json& data) {
    try {
        zbl::Season::from_dict(data);
    } catch (const zbl::RecordError&) {
    }
    try {
        zbl::Competition::from_dict(data).short_name();
    } catch (const zbl::RecordError&) {
    }
    try {
        zbl::Match match = zbl::Match::from_dict(data);
        match.teams_label();
        match.status_label_cs();
    } catch (const zbl::RecordError&) {
    }
    zbl::LaneResultSummary::from_dict(data);
    zbl::PlayerThrowSummary::from_dict(data);
}

void detail(const Json& lineup, const Json& results, const Json& editable) {
    for (bool home : {true, false}) {
        auto entries = zbl::read_lineup_entries(lineup, home);
        const Json* side = zbl::find_side_result(results, home);
        auto stored = side ? zbl::read_result_entries(*side) : std::vector<zbl::PlayerResultSummary>{};
        auto players = zbl::merge_lineup_and_results(entries, stored);
        // Every nominated player has exactly one line, marked as in the lineup.
        size_t on_lineup = 0;
        for (const auto& p : players) on_lineup += p.on_lineup;
        check(on_lineup >= entries.size());
        for (size_t i = 1; i < players.size(); ++i) check(!(players[i].position && !players[i - 1].position));
    }
    zbl::Match match{.id = 1, .home_team_name = "Domácí", .away_team_id = 2};
    zbl::MatchDetail built = zbl::assemble_match_detail(match, lineup, results, std::nullopt, editable);
    check(built.home.has_value() && built.away.has_value());
}

void candidates(const Json& answer) {
    for (const auto& list : {zbl::parse_official_candidates(answer), zbl::parse_roster_candidates(answer),
                             zbl::parse_member_candidates(answer)})
        for (const auto& c : list) check(!c.name.empty());
}

void roles(const Json& user) {
    zbl::resolve_club_role_action(user);
    zbl::role_picker_options(user);
    zbl::format_active_role(user);
    zbl::active_club_id(user);
    zbl::preferred_club_role(user);
    for (const Json& role : zbl::list_roles(user)) zbl::format_role(role);
    zbl::format_role(user);
}

void payload(const Json& home, const Json& away) {
    try {
        Json body = zbl::build_results_payload(home, away);
        check(body["home"].is_array() && body["away"].is_array());
    } catch (const zbl::LaneValueError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (data == nullptr) return 0;
    auto parsed = zbl::json_parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed) return 0;
    const Json& json = *parsed;
    // A list of three or more also feeds its first elements to the separate slots.
    const Json& a = json.is_array() && json.size() >= 3 ? json[0] : json;
    const Json& b = json.is_array() && json.size() >= 3 ? json[1] : json;
    const Json& c = json.is_array() && json.size() >= 3 ? json[2] : json;
    records(json);
    if (json.is_object())
        for (const auto& [key, member] : json.items()) records(member);
    detail(a, b, c);
    detail(json, json, json);
    candidates(json);
    roles(json);
    payload(a, b);
    payload(json, json);
    return 0;
}
