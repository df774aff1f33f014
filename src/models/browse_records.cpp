/*
 * Builds season, competition and match records from parsed JSON. A record without a valid id
 * throws RecordError, while other absent fields become empty text, false or an empty optional.
 * Team data is read by one helper for both sides and then copied into the match's flat fields. The
 * short competition name is derived last, from the full one.
 */
#include "models/browse_records.hpp"

#include <array>

#include "base/text.hpp"
#include "models/json_fields.hpp"
#include "models/match_status.hpp"
#include "models/record_error.hpp"

namespace zbl {
namespace {

// `record` is the Czech noun that opens the message, as in "Sezóna nemá platné id." The from_dict
// methods call this before reading anything else, so a record without an id fails at once.
long long required_id(const Json& data, const char* record) {
    if (auto id = member_int(data, "id")) return *id;
    throw RecordError(std::string(record) + " nemá platné id.");
}

// A name member that is present but blank still counts as missing (fallback rule).
std::optional<std::string> nonblank_text(const Json& object, std::string_view key) {
    auto text = member_text(object, key);
    if (text && text->empty()) return std::nullopt;
    return text;
}

struct TeamFields {
    std::optional<std::string> name;
    std::optional<long long> id;
    std::optional<std::string> logo_url;
    std::optional<long long> club_id;
};

// The name inside the team object wins over the flat one beside it. With homeTeam.name "" and
// homeTeamName "Klub A" the result is "Klub A", because nonblank_text turns the empty name into
// nullopt.
TeamFields read_team(const Json& data, std::string_view team_key, std::string_view flat_name_key) {
    const Json& team = member_object(data, team_key);
    TeamFields fields;
    fields.name = nonblank_text(team, "name");
    if (!fields.name) fields.name = nonblank_text(data, flat_name_key);
    fields.id = member_int(team, "id");
    // A club that is absent or not an object leaves both the logo and the club id unset.
    if (const Json* club = json_member(team, "club"); club && club->is_object()) {
        if (auto logo = member_text(*club, "logo")) {
            // Stray white space would make is_logo_url refuse the address and would change the
            // hash that names its cache file.
            std::string trimmed = trim(*logo);
            if (!trimmed.empty()) fields.logo_url = trimmed;
        }
        fields.club_id = member_int(*club, "id");
    }
    return fields;
}

}  // namespace

// Separators are tried in list order, not by their position in the name: "A - B – C" is cut at the
// en dash and gives "A - B". The spaces around each one keep a hyphenated word whole.
std::string shorten_competition_name(std::string_view name) {
    static constexpr std::array<std::string_view, 4> SEPARATORS{" – ", " - ", " — ", " | "};
    std::string trimmed = trim(name);
    for (auto separator : SEPARATORS) {
        size_t at = trimmed.find(separator);
        if (at != std::string::npos) return trim(std::string_view(trimmed).substr(0, at));
    }
    return trimmed;
}

Season Season::from_dict(const Json& data) {
    Season season;
    season.id = required_id(data, "Sezóna");
    season.name = member_text(data, "name").value_or("");
    const Json* active = json_member(data, "active");
    // The pointer test comes first, so a season without the member is inactive.
    season.active = active && json_truthy(*active);
    return season;
}

Competition Competition::from_dict(const Json& data) {
    Competition competition;
    competition.id = required_id(data, "Soutěž");
    competition.name = member_text(data, "name").value_or("");
    competition.slug = member_text(data, "slug").value_or("");
    // A season given as something other than an object, such as a bare number, is skipped and the
    // competition keeps its default one.
    if (const Json* season = json_truthy_member(data, "season"); season && season->is_object()) {
        try {
            competition.season = Season::from_dict(*season);
        } catch (const RecordError&) {
            // A season without id is of no use to the selection; the competition stays.
        }
    }
    return competition;
}

// The slug steps in only when the name yields nothing, as with a blank one.
std::string Competition::short_name() const {
    std::string short_form = shorten_competition_name(name);
    return short_form.empty() ? trim(slug) : short_form;
}

Match Match::from_dict(const Json& data) {
    Match match;
    match.id = required_id(data, "Zápas");
    match.date = member_text(data, "date");
    match.time = member_text(data, "time");
    match.round = member_text(data, "round");
    match.status = member_text(data, "status");
    TeamFields home = read_team(data, "homeTeam", "homeTeamName");
    TeamFields away = read_team(data, "awayTeam", "awayTeamName");
    match.home_team_name = home.name;
    match.away_team_name = away.name;
    match.home_team_id = home.id;
    match.away_team_id = away.id;
    match.home_logo_url = home.logo_url;
    match.away_logo_url = away.logo_url;
    match.home_club_id = home.club_id;
    match.away_club_id = away.club_id;
    const Json& competition = member_object(data, "competition");
    match.competition_id = member_int(competition, "id");
    match.competition_name = member_text(competition, "name");
    match.lane_count = member_int(data, "laneCount");
    match.throws_per_lane = member_int(data, "throwsPerLane");
    // Has to follow the assignment of competition_name, from which the short form is made.
    match.fill_competition_short();
    return match;
}

// A short form that is already set is kept, so calling this again changes nothing. Without a
// competition name it stays empty.
void Match::fill_competition_short() {
    if (competition_short.empty()) competition_short = shorten_competition_name(competition_name.value_or(""));
}

// A missing or empty name shows as a question mark, as in "Klub A vs ?".
std::string Match::teams_label() const {
    auto side = [](const std::optional<std::string>& name) { return name && !name->empty() ? *name : "?"; };
    return side(home_team_name) + " vs " + side(away_team_name);
}

// The zbl:: prefix is needed: unqualified, the name would find this member, which takes no
// argument.
std::string Match::status_label_cs() const { return zbl::status_label_cs(status); }

}  // namespace zbl
