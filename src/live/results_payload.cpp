/*
 * Builds results bodies from player entries or a server answer, and writes them as text in two
 * forms: canonical for the fingerprint, and the member order used for sending. Entries have two
 * routes to the same content, side_items through a JSON tree and write_entries straight to text,
 * so their rules for what is left out must change together. ResultsSide lets the writers take
 * either entries or ready JSON items. ResultsBody holds both sides for later use and builds the
 * tree on the first call of json().
 */
#include "live/results_payload.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "base/text.hpp"

namespace zbl {

namespace {

bool is_absent(const Json* value) { return value == nullptr || value->is_null(); }

// A fresh object filled member by member: operator[] would search and regrow it for every key, and
// a regrowing ordered object copies its members (their keys are const).
Json::object_t& new_object(Json& value, size_t members) {
    // Drops whatever the value held. The returned reference points inside it, so it is good only
    // while the value is neither reassigned nor moved. Appending to the object does not look for
    // an equal key; callers must add a key once.
    value = Json(Json::value_t::object);
    auto& object = value.get_ref<Json::object_t&>();
    object.reserve(members);
    return object;
}

// Takes both sides by value so that callers can move them in. Home before away is the order that
// write_body_text repeats by hand.
Json body_of(Json home, Json away) {
    Json body;
    auto& members = new_object(body, 2);
    members.emplace_back("home", std::move(home));
    members.emplace_back("away", std::move(away));
    return body;
}

// One lane value of an entry or of a stored result: absent or blank text is 0, a fraction is cut
// towards zero (a count never carries one), anything else that is not a number is refused.
long long lane_value(const Json* value, const char* key, const char* origin) {
    if (is_absent(value)) return 0;
    // Blank text is caught before the conversion, so two spaces count as 0 and do not reach the
    // throw.
    if (value->is_string() && trim(value->get_ref<const std::string&>()).empty()) return 0;
    if (auto whole = json_to_int(*value)) return *whole;
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // 9.0e18 is below 2^63, which keeps the cast in range; NaN and infinity are refused with
        // the error below. For example 12.8 gives 12 and -12.8 gives -12.
        if (std::isfinite(number) && std::fabs(number) < 9.0e18) return static_cast<long long>(number);
    }
    // The origin is put right behind the word before it, so it brings its own leading space, as "
    // ze serveru" does, or is empty for entries.
    throw LaneValueError("Neplatná hodnota dráhy" + std::string(origin) + " (" + key + "): " + json_plain_text(*value));
}

// The number comes as JSON because it may be text or null as well as an integer. The member order
// here is the one SENT_LAYOUT spells out, and the two must agree.
Json lane_item(Json number, long long full, long long spare, long long errors) {
    Json item;
    auto& members = new_object(item, 4);
    members.emplace_back("laneNumber", std::move(number));
    members.emplace_back("full", full);
    members.emplace_back("spare", spare);
    members.emplace_back("errors", errors);
    return item;
}

// The lane items of a lane list, entries' (`lane_number`) and stored results' (`laneNumber`) alike:
// a lane without any of the three values is left out, the lane number passes unchanged.
Json lane_items(const Json* lanes, const char* number_key, const char* origin) {
    Json items = Json::array();
    // A missing list and a list of the wrong kind both give an empty array, which the callers take
    // as a reason to drop the player.
    if (!lanes || !lanes->is_array()) return items;
    items.get_ref<Json::array_t&>().reserve(lanes->size());
    for (const Json& lane : *lanes) {
        const Json* full = json_member(lane, "full");
        const Json* spare = json_member(lane, "spare");
        const Json* errors = json_member(lane, "errors");
        // Null counts as missing here, but blank text does not: a lane whose full is blank and
        // whose other values are missing is kept as three zeros.
        if (is_absent(full) && is_absent(spare) && is_absent(errors)) continue;
        const Json* number = json_member(lane, number_key);
        // A braced list is evaluated from left to right, so when several values are bad the error
        // names full before spare and spare before errors.
        const long long values[3] = {lane_value(full, "full", origin), lane_value(spare, "spare", origin),
                                     lane_value(errors, "errors", origin)};
        items.push_back(lane_item(number ? *number : Json(nullptr), values[0], values[1], values[2]));
    }
    return items;
}

// extra_members only reserves room for what the caller appends later, so that the object does not
// have to regrow and copy the lanes.
Json player_item(long long player_id, Json lanes, size_t extra_members = 0) {
    Json item;
    auto& members = new_object(item, 2 + extra_members);
    members.emplace_back("playerId", player_id);
    members.emplace_back("lanes", std::move(lanes));
    return item;
}

// Entries without a usable id or without lanes are passed over in silence, but a bad lane value
// throws out of lane_items and ends the whole build, not just that player.
Json side_items(const Json& players) {
    Json items = Json::array();
    if (!players.is_array()) return items;
    items.get_ref<Json::array_t&>().reserve(players.size());
    for (const Json& entry : players) {
        const Json* player_id = json_member(entry, "player_id");
        if (is_absent(player_id)) continue;
        auto id = json_to_int(*player_id);
        if (!id) continue;
        Json lanes = lane_items(json_member(entry, "lanes"), "lane_number", "");
        if (lanes.empty()) continue;
        items.push_back(player_item(*id, std::move(lanes)));
    }
    return items;
}

// Typed entries need no conversion, so an empty lane list is the one ground for leaving a player
// out. Lanes of zeros are kept. write_entries applies the same rule.
Json side_items(const std::vector<PlayerEntry>& players) {
    Json items = Json::array();
    items.get_ref<Json::array_t&>().reserve(players.size());
    for (const PlayerEntry& entry : players) {
        if (entry.lanes.empty()) continue;
        Json lanes = Json::array();
        lanes.get_ref<Json::array_t&>().reserve(entry.lanes.size());
        for (const LaneEntry& lane : entry.lanes)
            lanes.push_back(lane_item(Json(lane.lane_number), lane.full, lane.spare, lane.errors));
        items.push_back(player_item(entry.player_id, std::move(lanes)));
    }
    return items;
}

std::optional<Json> stored_player_item(const Json& result) {
    // Each id falls back to the next where it is absent, null, 0 or empty.
    const Json* player = json_member(result, "player");
    const Json* id = player ? json_truthy_member(*player, "id") : nullptr;
    // The fallback depends on the first id being missing or falsy, not on its conversion: a truthy
    // player id that is no whole number loses the result below.
    if (!id) id = json_truthy_member(result, "playerId");
    const std::optional<long long> player_id = id ? json_to_int(*id) : std::nullopt;
    if (!player_id) return std::nullopt;

    // Throws LaneValueError for a stored value that is no number, which also ends the conversion
    // of the whole answer.
    Json lanes = lane_items(json_member(result, "laneResults"), "laneNumber", " ze serveru");
    if (lanes.empty()) return std::nullopt;

    // Room for the two members that may follow, substituteId and substituteAtThrow. The reference
    // taken next stays good because the item is not moved until it is returned.
    Json item = player_item(*player_id, std::move(lanes), 2);
    auto& members = item.get_ref<Json::object_t&>();
    const Json* substitute_id = json_truthy_member(result, "substituteId");
    if (!substitute_id) {
        const Json* substitute = json_member(result, "substitute");
        substitute_id = substitute && substitute->is_object() ? json_truthy_member(*substitute, "id") : nullptr;
    }
    if (substitute_id) {
        const auto as_int = json_to_int(*substitute_id);
        // A substitute id that is not a whole number goes out as it came rather than being lost.
        members.emplace_back("substituteId", as_int ? Json(*as_int) : *substitute_id);
        if (const Json* at = json_member(result, "substituteAtThrow"); !is_absent(at)) {
            // A throw that does not convert is left out, and the substitute stays without it.
            if (const auto at_int = json_to_int(*at)) members.emplace_back("substituteAtThrow", *at_int);
        }
    }
    return item;
}

// JSON string escaping as the standard writers do it: the short escapes, \u00xx for the other
// control characters, everything else (non-ASCII included) as it is.
void write_string(const std::string& text, std::string& out) {
    // Keys and most values are plain ASCII: copied as they are.
    const bool plain = std::all_of(text.begin(), text.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
    });
    if (plain) {
        out += '"';
        out += text;
        out += '"';
        return;
    }
    // Broken UTF-8 must still yield some text: the replace handler substitutes U+FFFD where the
    // default one throws. The result comes with its quotes.
    if (!is_valid_utf8(text)) {
        out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
    static constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    for (const char ch : text) {
        // Needed for the comparison with 0x20: as a signed char, the bytes of a non-ASCII letter
        // would be negative and be escaped one by one.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += HEX[c >> 4];
                    out += HEX[c & 0x0F];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

template <typename Integer>
void write_integer(Integer value, std::string& out) {
    // 20 characters are enough for the longest signed or unsigned 64-bit value, sign included, so
    // the conversion cannot fail for lack of room.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, written.ptr);
}

// Recurses through the tree and sorts object members by pointer, leaving the value as it is. For a
// side of entries the same bytes must come from write_entries with CANONICAL_LAYOUT; a change to
// separators or escapes here has to be matched there.
void write_canonical(const Json& value, std::string& out) {
    if (value.is_object()) {
        using Member = const std::pair<const std::string, Json>*;
        // Small objects (all of a results body) sort on the stack.
        constexpr size_t SMALL = 8;
        Member small[SMALL];
        std::vector<Member> large;
        Member* begin = small;
        // Up to 8 pointers fit on the stack; a ninth member switches to the vector, and the test
        // before sorting uses the same limit.
        if (value.size() > SMALL) {
            large.resize(value.size());
            begin = large.data();
        }
        Member* end = begin;
        for (const auto& item : value.get_ref<const Json::object_t&>()) *end++ = &item;
        // std::string compares bytes as unsigned, which for UTF-8 is code-point order. The objects of a
        // results body have two or four members: an insertion sort is all they need.
        const auto before = [](Member a, Member b) { return a->first < b->first; };
        if (end - begin > static_cast<std::ptrdiff_t>(SMALL)) {
            std::sort(begin, end, before);
        } else {
            // For playerId, lanes the second pointer is swapped to the front once, giving lanes,
            // playerId. An object with no members or one runs no step.
            for (Member* it = begin + 1; it < end; ++it)
                for (Member* at = it; at != begin && before(*at, *(at - 1)); --at) std::swap(*at, *(at - 1));
        }
        out += '{';
        bool first = true;
        for (const Member* it = begin; it != end; ++it) {
            const Member item = *it;
            if (!first) out += ',';
            first = false;
            write_string(item->first, out);
            out += ':';
            write_canonical(item->second, out);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const Json& element : value.get_ref<const Json::array_t&>()) {
            if (!first) out += ',';
            first = false;
            write_canonical(element, out);
        }
        out += ']';
    } else if (value.is_string()) {
        // Unsigned is asked before integer because the library answers yes to is_number_integer
        // for unsigned values too, and get_ref throws when the type named is not the one stored.
        write_string(value.get_ref<const std::string&>(), out);
    } else if (value.is_number_unsigned()) {
        write_integer(value.get_ref<const Json::number_unsigned_t&>(), out);
    } else if (value.is_number_integer()) {
        write_integer(value.get_ref<const Json::number_integer_t&>(), out);
    } else {
        // What remains, such as null, booleans and floating-point numbers, keeps the library's
        // format.
        out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

// Where the members of a player item and its lanes go: canonical text sorts them, the sent body
// has them in the order the body is built.
struct EntryLayout {
    bool canonical;                 // sorted keys: "lanes" before "playerId"
    // The first key also opens the lane's brace and the others bring their comma; write_entries
    // adds the closing brace.
    std::string_view lane_keys[4];  // each with its separator and colon
    // Paired by position with lane_keys: value k is printed behind key k, so the two arrays must
    // be reordered together.
    long long LaneEntry::*lane_values[4];
};

// Written in the byte order of the keys, errors, full, laneNumber, spare, which is what
// write_canonical reaches by sorting. A wrong order here would give entries another fingerprint
// than the same body as JSON.
constexpr EntryLayout CANONICAL_LAYOUT{
    true,
    {"{\"errors\":", ",\"full\":", ",\"laneNumber\":", ",\"spare\":"},
    {&LaneEntry::errors, &LaneEntry::full, &LaneEntry::lane_number, &LaneEntry::spare}};
// Follows the member order of lane_item, so text written from entries reads like the tree built
// from them.
constexpr EntryLayout SENT_LAYOUT{false,
                                  {"{\"laneNumber\":", ",\"full\":", ",\"spare\":", ",\"errors\":"},
                                  {&LaneEntry::lane_number, &LaneEntry::full, &LaneEntry::spare, &LaneEntry::errors}};

// The entries' player items, written straight from them; entries without lanes are left out.
void write_entries(const std::vector<PlayerEntry>& entries, const EntryLayout& layout, std::string& out) {
    out += '[';
    bool first = true;
    for (const PlayerEntry& entry : entries) {
        if (entry.lanes.empty()) continue;
        // The comma depends on whether an entry was written before, not on the index: if the first
        // of two entries has no lanes, the second still starts without a comma.
        out += first ? "{" : ",{";
        first = false;
        // The player id has two possible places: ahead of the lanes in the sent order, behind them
        // in the sorted one, as "lanes" comes before "playerId".
        if (!layout.canonical) {
            out += "\"playerId\":";
            write_integer(entry.player_id, out);
            out += ',';
        }
        out += "\"lanes\":[";
        for (size_t i = 0; i < entry.lanes.size(); ++i) {
            if (i) out += ',';
            for (int k = 0; k < 4; ++k) {
                // With SENT_LAYOUT, lane 1 with 90, 45 and 2 comes out as
                // {"laneNumber":1,"full":90,"spare":45,"errors":2}.
                out += layout.lane_keys[k];
                write_integer(entry.lanes[i].*layout.lane_values[k], out);
            }
            out += '}';
        }
        out += ']';
        if (layout.canonical) {
            out += ",\"playerId\":";
            write_integer(entry.player_id, out);
        }
        out += '}';
    }
    out += ']';
}

// A side of items goes through the JSON writers: the canonical one, or the one that sends.
void write_side(const ResultsSide& side, const EntryLayout& layout, std::string& out) {
    // A side holds either entries or items, so a null entries() means that items() can be
    // dereferenced.
    if (side.entries())
        write_entries(*side.entries(), layout, out);
    else if (layout.canonical)
        write_canonical(*side.items(), out);
    else
        out += json_dump(*side.items());
}

// Replaces `out` with {"<first>":...,"<second>":...}: `first_key` opens the object, `second_key`
// carries its comma.
void write_sides(std::string_view first_key, const ResultsSide& first, std::string_view second_key,
                 const ResultsSide& second, const EntryLayout& layout, std::string& out) {
    // Clearing first lets a caller pass the same string again and again without old text staying
    // in it.
    out.clear();
    out += first_key;
    write_side(first, layout, out);
    out += second_key;
    write_side(second, layout, out);
    out += '}';
}

// A side of entries keeps its own copy; a side of items stays where it is.
ResultsSide kept_side(const ResultsSide& side, std::vector<PlayerEntry>& copy) {
    // The returned side refers to the copy, not to the caller's vector, so the copy must live as
    // long as the side does. For items nothing is copied, and keeping them alive is left to the
    // owner that ResultsBody holds.
    if (!side.entries()) return side;
    copy = *side.entries();
    return ResultsSide::of(copy);
}

}  // namespace

// Reads JSON entries with player_id and lane_number, the spelling player_entries_json writes. May
// throw LaneValueError, which the typed overload has no cause for.
Json build_results_payload(const Json& home_players, const Json& away_players) {
    return body_of(side_items(home_players), side_items(away_players));
}

Json build_results_payload(const std::vector<PlayerEntry>& home_players, const std::vector<PlayerEntry>& away_players) {
    return body_of(side_items(home_players), side_items(away_players));
}

// Keeps the entries' own key spelling and also the players without lanes; leaving those out
// happens when a body is built.
Json player_entries_json(const std::vector<PlayerEntry>& players) {
    Json out = Json::array();
    out.get_ref<Json::array_t&>().reserve(players.size());
    for (const auto& player : players) {
        Json lanes = Json::array();
        lanes.get_ref<Json::array_t&>().reserve(player.lanes.size());
        for (const auto& lane : player.lanes) {
            Json item;
            auto& members = new_object(item, 4);
            members.emplace_back("lane_number", lane.lane_number);
            members.emplace_back("full", lane.full);
            members.emplace_back("spare", lane.spare);
            members.emplace_back("errors", lane.errors);
            lanes.push_back(std::move(item));
        }
        Json entry;
        auto& members = new_object(entry, 2);
        members.emplace_back("player_id", player.player_id);
        members.emplace_back("lanes", std::move(lanes));
        out.push_back(std::move(entry));
    }
    return out;
}

// Returns a reference into the body, or to one shared empty list, so the result must not be kept
// beyond the body's life.
const Json& results_side(const Json& body, const char* side) {
    static const Json EMPTY = Json::array();
    const Json* list = json_member(body, side);
    return list && list->is_array() ? *list : EMPTY;
}

Json merge_results_payload(const Json& base, const Json& update) {
    // The lambda returns by value, so the merged body owns copies and does not depend on base or
    // update. The choice is made for the whole side: a non-empty update replaces the base's list,
    // an empty or missing one leaves it.
    const auto side = [&](const char* name) {
        const Json& mine = results_side(update, name);
        return !mine.empty() ? mine : results_side(base, name);
    };
    return body_of(side("home"), side("away"));
}

Json results_response_to_payload(const Json& data) {
    Json home = Json::array(), away = Json::array();
    const Json* items = json_member(data, "items");
    if (items && items->is_array()) {
        for (const Json& side : *items) {
            const Json* is_home = json_member(side, "isHome");
            // Without a truthy isHome the results count as away. Several items for the same side
            // add to one list in the order they come.
            Json& list = is_home && json_truthy(*is_home) ? home : away;
            const Json* results = json_member(side, "playerResults");
            if (!results || !results->is_array()) continue;
            for (const Json& result : *results)
                if (auto item = stored_player_item(result)) list.push_back(std::move(*item));
        }
    }
    // Both sides are present in the result even if the answer had no items.
    return body_of(std::move(home), std::move(away));
}

std::string canonical_json(const Json& value) {
    std::string out;
    out.reserve(4096);  // a whole match's body
    write_canonical(value, out);
    return out;
}

// The order of object members does not matter to the hash, but the order of players and lanes
// does.
std::string fingerprint_payload(const Json& body) { return sha256_hex(canonical_json(body)); }

// Entries without lanes do not count, in line with what is written: three players with no lanes
// make an empty side. Items are taken as they are, without a look inside.
bool ResultsSide::empty() const {
    if (items_) return items_->empty();
    return std::none_of(entries_->begin(), entries_->end(), [](const PlayerEntry& e) { return !e.lanes.empty(); });
}

// Counts what a written side would contain, so it can be smaller than the number of entries.
size_t ResultsSide::size() const {
    if (items_) return items_->size();
    return static_cast<size_t>(
        std::count_if(entries_->begin(), entries_->end(), [](const PlayerEntry& e) { return !e.lanes.empty(); }));
}

Json ResultsSide::to_json() const { return items_ ? *items_ : side_items(*entries_); }

// Away comes first because the keys are sorted. The text equals canonical_json of results_body for
// the same sides, without building a tree.
void write_canonical_body(const ResultsSide& home, const ResultsSide& away, std::string& out) {
    write_sides("{\"away\":", away, ",\"home\":", home, CANONICAL_LAYOUT, out);
}

Json results_body(const ResultsSide& home, const ResultsSide& away) { return body_of(home.to_json(), away.to_json()); }

void write_body_text(const ResultsSide& home, const ResultsSide& away, std::string& out) {
    write_sides("{\"home\":", home, ",\"away\":", away, SENT_LAYOUT, out);
}

// Members are initialised in the order the class declares them, not the order written here, so the
// entry vectors have to be declared before the sides: kept_side copies into them. The owner keeps
// alive what a side of items refers to.
ResultsBody::ResultsBody(const ResultsSide& home, const ResultsSide& away, std::shared_ptr<const void> owner)
    : owner_(std::move(owner)), home_(kept_side(home, home_entries_)), away_(kept_side(away, away_entries_)) {}

// The sides refer into json_, so it has to be declared before them and must not be replaced
// afterwards; json() keeps to that by filling it only when empty. A body that lacks a side gets
// the shared empty list for it.
ResultsBody::ResultsBody(Json body)
    : json_(std::move(body)),
      home_(ResultsSide::of(results_side(*json_, "home"))),
      away_(ResultsSide::of(results_side(*json_, "away"))) {}

// The lock lets several threads ask at once while one builds the tree. The reference stays valid
// after the lock is released, as the tree is not rebuilt once it is there.
const Json& ResultsBody::json() const {
    std::lock_guard lock(json_mutex_);
    if (!json_) json_ = results_body(home_, away_);
    return *json_;
}

// Written from the sides rather than from json_, so it needs no lock and does not cause the tree
// to be built.
std::string ResultsBody::text() const {
    std::string out;
    write_body_text(home_, away_, out);
    return out;
}

}  // namespace zbl
