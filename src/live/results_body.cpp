/*
 * Turns stored results into bodies, merges bodies side by side and fingerprints them, working on
 * JSON trees throughout. A server answer passes through stored_player_item one result at a time,
 * and what comes out has the same home/away shape that the merge and the fingerprint take. The
 * fingerprint is a hash over the exact bytes of the recursive canonical writer, so a change to its
 * sorting, escaping or separators changes the digests of unchanged bodies.
 */
#include "live/results_body.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "base/text.hpp"
#include "services/results_payload.hpp"

namespace zbl {

namespace {

// JSON string escaping as the standard writers do it: the short escapes, \u00xx for the other
// control characters, everything else (non-ASCII included) as it is.
void write_string(const std::string& text, std::string& out) {
    // Keys and most values are plain ASCII: copied as they are.
    const bool plain = std::all_of(text.begin(), text.end(), [](char ch) {
        // Bytes from 0x80 up are not plain, so text with them goes on to the UTF-8 check below.
        const auto c = static_cast<unsigned char>(ch);
        return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
    });
    if (plain) {
        out += '"';
        out += text;
        out += '"';
        return;
    }
    // The library's writer with the replace handler puts U+FFFD in place of broken bytes, where
    // its default handler would throw. Its output already has the quotes.
    if (!is_valid_utf8(text)) {
        out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
    static constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    for (const char ch : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative, pass the test below
        // 0x20 and be escaped as a control character.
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

// Sorts pointers to the members rather than the members themselves, so the value stays untouched
// and nothing is copied. Arrays keep their order: the same players or lanes in another order give
// another text.
void write_canonical(const Json& value, std::string& out) {
    if (value.is_object()) {
        using Member = const std::pair<const std::string, Json>*;
        // Small objects (all of a results body) sort on the stack.
        constexpr size_t SMALL = 8;
        Member small[SMALL];
        std::vector<Member> large;
        Member* begin = small;
        // The stack array holds 8 pointers; from the ninth member on, the vector takes over, and
        // it has to outlive the loop that writes.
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
            // Handles the empty object too, since the loop then has nothing to visit. With
            // laneNumber, full, spare, errors, full moves ahead of laneNumber, spare stays, and
            // errors moves down three places: errors, full, laneNumber, spare.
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
        write_string(value.get_ref<const std::string&>(), out);
    } else if (value.is_number_integer() || value.is_number_unsigned()) {
        // The longest 64-bit values, 18446744073709551615 and the lowest negative one with its
        // sign, take 20 characters, so to_chars cannot run out of room and its error code needs no
        // check.
        char digits[24];
        const auto written =
            value.is_number_unsigned()
                ? std::to_chars(digits, digits + sizeof digits, value.get_ref<const Json::number_unsigned_t&>())
                : std::to_chars(digits, digits + sizeof digits, value.get_ref<const Json::number_integer_t&>());
        out.append(digits, written.ptr);
    } else {
        // Null, booleans and floating-point numbers are left to the library's own format.
        out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

bool absent(const Json* value) { return value == nullptr || value->is_null(); }

// Gives 0 for a missing, null or empty-text value. The key serves the error message alone.
long long stored_lane_value(const Json* value, const char* key) {
    if (absent(value)) return 0;
    if (value->is_string() && value->get_ref<const std::string&>().empty()) return 0;
    if (auto whole = json_to_int(*value)) return *whole;
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // The bound lies below 2^63, about 9.22e18, so the cast stays in range; it drops the
        // fraction, 7.9 becoming 7 and -7.9 becoming -7. NaN and infinity go on to the throw.
        if (std::isfinite(number) && std::fabs(number) < 9.0e18) return static_cast<long long>(number);
    }
    throw LaneValueError("Neplatná hodnota dráhy ze serveru (" + std::string(key) + "): " + json_plain_text(*value));
}

std::optional<Json> stored_player_item(const Json& result) {
    // Each id falls back to the next where it is absent, null, 0 or empty.
    const Json* player = json_member(result, "player");
    const Json* id = player ? json_truthy_member(*player, "id") : nullptr;
    if (!id) id = json_truthy_member(result, "playerId");
    // A truthy player id that does not convert drops the whole result; playerId is not tried after
    // it.
    const std::optional<long long> player_id = id ? json_to_int(*id) : std::nullopt;
    if (!player_id) return std::nullopt;

    Json lanes = Json::array();
    if (const Json* lane_results = json_member(result, "laneResults"); lane_results && lane_results->is_array()) {
        for (const Json& lane : *lane_results) {
            const Json* full = json_member(lane, "full");
            const Json* spare = json_member(lane, "spare");
            const Json* errors = json_member(lane, "errors");
            // One present value is enough to keep the lane, and the others become 0: full 90 alone
            // gives 90, 0, 0. With none of the three, the lane is left out instead of being stored
            // as zeros.
            if (absent(full) && absent(spare) && absent(errors)) continue;
            const Json* number = json_member(lane, "laneNumber");
            Json item = Json::object();
            item["laneNumber"] = number ? *number : Json(nullptr);
            item["full"] = stored_lane_value(full, "full");
            item["spare"] = stored_lane_value(spare, "spare");
            item["errors"] = stored_lane_value(errors, "errors");
            lanes.push_back(std::move(item));
        }
    }
    // A player without a lane to show is dropped, so a returned item has at least one lane.
    if (lanes.empty()) return std::nullopt;

    Json item = Json::object();
    item["playerId"] = *player_id;
    item["lanes"] = std::move(lanes);
    const Json* substitute_id = json_truthy_member(result, "substituteId");
    if (!substitute_id) {
        const Json* substitute = json_member(result, "substitute");
        substitute_id = substitute && substitute->is_object() ? json_truthy_member(*substitute, "id") : nullptr;
    }
    if (substitute_id) {
        const auto as_int = json_to_int(*substitute_id);
        // An id that is not a whole number is passed on unchanged, unlike the player's own id,
        // which has to convert.
        item["substituteId"] = as_int ? Json(*as_int) : *substitute_id;
        // The throw is looked at only beside a substitute id, and one that does not convert is
        // left out without an error.
        if (const Json* at = json_member(result, "substituteAtThrow"); !absent(at)) {
            if (const auto at_int = json_to_int(*at)) item["substituteAtThrow"] = *at_int;
        }
    }
    return item;
}

}  // namespace

std::string canonical_json(const Json& value) {
    std::string out;
    out.reserve(4096);  // a whole match's body
    write_canonical(value, out);
    return out;
}

namespace {

// Fetched once: the implicit fetch behind EVP_sha256() costs a provider lookup on every digest.
const EVP_MD* sha256() {
    // Initialised once, even when several threads come here first, and kept for the life of the
    // process, so there is no matching free. If the fetch fails, the null stays and later calls
    // use EVP_sha256().
    static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return fetched ? fetched : EVP_sha256();
}

}  // namespace

std::string fingerprint_payload(const Json& body) {
    const std::string text = canonical_json(body);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 selhalo");
    static constexpr char HEX[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    // SHA-256 yields 32 bytes, hence 64 digits, high half first: 0xA7 is written as a7.
    for (unsigned int i = 0; i < length; ++i) {
        hex += HEX[digest[i] >> 4];
        hex += HEX[digest[i] & 0x0F];
    }
    return hex;
}

// The reference points into the body or to the shared empty list, so the body must outlive it; a
// temporary must not be passed if the result is kept.
const Json& results_side(const Json& body, const char* side) {
    static const Json EMPTY = Json::array();
    const Json* list = json_member(body, side);
    return list && list->is_array() ? *list : EMPTY;
}

Json merge_results_payload(const Json& base, const Json& update) {
    Json out = Json::object();
    for (const char* side : {"home", "away"}) {
        const Json& mine = results_side(update, side);
        // Sides are replaced whole, not player by player: one home item in the update pushes out
        // six in the base. An empty list in the update does not clear a side, because the base
        // then fills it.
        out[side] = !mine.empty() ? mine : results_side(base, side);
    }
    return out;
}

Json results_response_to_payload(const Json& data) {
    Json body = {{"home", Json::array()}, {"away", Json::array()}};
    const Json* items = json_member(data, "items");
    if (!items || !items->is_array()) return body;
    for (const Json& side : *items) {
        const Json* is_home = json_member(side, "isHome");
        // Both lists exist from the start, so a body has both sides even when the answer lacks
        // one. A side without a truthy isHome counts as away, and several entries for one side are
        // appended in order.
        Json& list = body[is_home && json_truthy(*is_home) ? "home" : "away"];
        const Json* results = json_member(side, "playerResults");
        if (!results || !results->is_array()) continue;
        for (const Json& result : *results)
            if (auto item = stored_player_item(result)) list.push_back(std::move(*item));
    }
    return body;
}

}  // namespace zbl
