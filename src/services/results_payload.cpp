#include "services/results_payload.hpp"

#include <cmath>

#include "base/text.hpp"

namespace zbl {
namespace {

bool is_absent(const Json* value) { return value == nullptr || value->is_null(); }

long long lane_value(const Json* value, const char* key) {
    if (is_absent(value)) return 0;
    if (value->is_string() && trim(value->get_ref<const std::string&>()).empty()) return 0;
    if (auto whole = json_to_int(*value)) return *whole;
    // A fraction is cut towards zero; a count is never meant to carry one.
    if (value->is_number_float()) {
        double number = value->get<double>();
        if (std::isfinite(number) && std::fabs(number) < 9.0e18) return static_cast<long long>(number);
    }
    throw LaneValueError("Neplatná hodnota dráhy (" + std::string(key) + "): " + json_plain_text(*value));
}

Json side_items(const Json& players) {
    Json items = Json::array();
    if (!players.is_array()) return items;
    for (const Json& entry : players) {
        const Json* player_id = json_member(entry, "player_id");
        if (is_absent(player_id)) continue;
        auto id = json_to_int(*player_id);
        if (!id) continue;
        Json lanes = Json::array();
        if (const Json* entry_lanes = json_member(entry, "lanes"); entry_lanes && entry_lanes->is_array()) {
            for (const Json& lane : *entry_lanes) {
                const Json* full = json_member(lane, "full");
                const Json* spare = json_member(lane, "spare");
                const Json* errors = json_member(lane, "errors");
                if (is_absent(full) && is_absent(spare) && is_absent(errors)) continue;
                const Json* number = json_member(lane, "lane_number");
                Json item = Json::object();
                item["laneNumber"] = number ? *number : Json(nullptr);
                item["full"] = lane_value(full, "full");
                item["spare"] = lane_value(spare, "spare");
                item["errors"] = lane_value(errors, "errors");
                lanes.push_back(std::move(item));
            }
        }
        if (lanes.empty()) continue;
        Json item = Json::object();
        item["playerId"] = *id;
        item["lanes"] = std::move(lanes);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

Json build_results_payload(const Json& home_players, const Json& away_players) {
    Json body = Json::object();
    body["home"] = side_items(home_players);
    body["away"] = side_items(away_players);
    return body;
}

}  // namespace zbl
