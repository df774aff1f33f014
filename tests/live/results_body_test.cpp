/*
 * Pins the JSON body that carries lane results, its canonical text and its fingerprint. Fixed
 * digests and texts come first, then the merging of two bodies and the conversion of a server
 * response into a body. The later tests hold the two direct writers, write_canonical_body and
 * write_body_text, to the longer route through a built JSON body, byte for byte. Both writers take
 * a ResultsSide for home and one for away, made from a PlayerEntry list or from a stored JSON
 * array. The last test checks that a ResultsBody no longer depends on the entries it was made
 * from.
 */
#include "live/results_payload.hpp"

#include <gtest/gtest.h>

namespace zbl {
namespace {

// The digests are literals, so a change in key order, spacing, escaping or hash shows up here even
// if writer and fingerprint change together. The first input lists home before away, while the
// canonical text puts away first.
TEST(Fingerprint, CanonicalJsonWithSortedKeysHashedWithSha256) {
    // Reference digests computed independently from the same canonical texts.
    EXPECT_EQ(fingerprint_payload(Json::parse(R"({"home":[],"away":[]})")),
              "486e64fe7b7a0d592ae008a5f776441c0e28bbe392b426f4f367196b481c94b2");
    // The raw string hands the parser JSON escapes, so the note holds a real quote and a real
    // newline. Canonical text must escape these two again and leave č as plain UTF-8. Keys are
    // sorted at every depth: errors comes before full inside a lane, and lanes before playerId
    // inside a player.
    const Json body = Json::parse(
        R"({"note":"č\"\n","home":[{"playerId":5,"lanes":[{"laneNumber":1,"full":90,"spare":40,"errors":1}]}],"away":[]})");
    EXPECT_EQ(
        canonical_json(body),
        R"({"away":[],"home":[{"lanes":[{"errors":1,"full":90,"laneNumber":1,"spare":40}],"playerId":5}],"note":"č\"\n"})");
    EXPECT_EQ(fingerprint_payload(body), "cd5f59550fe099cf794aca5a1ce5f54dd9596bf32c9caaefb72399877afb9da4");
    // Keys in code-point order, for small objects and for large ones alike.
    EXPECT_EQ(canonical_json(Json::parse(R"({"b":1,"é":2,"a":3,"z":4,"A":5})")), R"({"A":5,"a":3,"b":1,"z":4,"é":2})");
    // Ten keys given in exactly reversed order, so an object that merely kept its insertion order
    // would fail.
    EXPECT_EQ(canonical_json(Json::parse(R"({"j":0,"i":1,"h":2,"g":3,"f":4,"e":5,"d":6,"c":7,"b":8,"a":9})")),
              R"({"a":9,"b":8,"c":7,"d":6,"e":5,"f":4,"g":3,"h":2,"i":1,"j":0})");
    // List order matters, key order does not.
    EXPECT_EQ(fingerprint_payload(Json::parse(R"({"a":1,"b":[1,2]})")),
              fingerprint_payload(Json::parse(R"({"b":[1,2],"a":1})")));
    // Swapping two list items must change the fingerprint, so sorting may touch object keys but
    // not arrays.
    EXPECT_NE(fingerprint_payload(Json::parse(R"({"b":[1,2]})")), fingerprint_payload(Json::parse(R"({"b":[2,1]})")));
}

// The choice is made for home and away separately, and players are not merged one by one. With
// player 1 on both sides of the base and players 2 and 3 as the update's home, the result has home
// 2 and 3 and keeps player 1 as away.
TEST(MergeResults, NonEmptySideOfTheUpdateWinsWhole) {
    // The outer braces are the list of items, the next pair is one object, and the innermost is a
    // key with its value.
    const Json a = Json::array({{{"playerId", 1}}});
    const Json b = Json::array({{{"playerId", 2}}, {{"playerId", 3}}});
    const Json empty = Json::array();
    struct Case {
        Json base, update, expected;
    };
    // The last two rows cover a null base and an update without sides. A side missing from both
    // inputs still appears in the result as an empty array.
    const std::vector<Case> cases = {
        {{{"home", a}, {"away", a}}, {{"home", b}, {"away", empty}}, {{"home", b}, {"away", a}}},
        {{{"home", a}, {"away", a}}, {{"home", empty}, {"away", b}}, {{"home", a}, {"away", b}}},
        {nullptr, {{"home", b}}, {{"home", b}, {"away", empty}}},
        {{{"home", b}}, Json::object(), {{"home", b}, {"away", empty}}},
    };
    // The dumped update names the failing row, as the cases have no names.
    for (const auto& c : cases) EXPECT_EQ(merge_results_payload(c.base, c.update), c.expected) << c.update.dump();
}

// A player's id comes from player.id, then from playerId when the first is missing, 0 or empty
// text: 11 wins over 99, but 0 gives way to 25. The substitute's id falls back in the same way
// from substituteId to substitute.id, and with neither usable the key is left out, as for player
// 26. Players left without an id or without lanes are dropped, like 24.
TEST(ResultsResponse, StoredResultsBecomeARequestBody) {
    const Json data = Json::parse(R"({"items":[
      {"isHome":false,"playerResults":[
        {"player":{"id":21},"laneResults":[{"laneNumber":1,"full":80,"spare":"","errors":null},
                                           {"laneNumber":2,"full":null,"spare":null},
                                           {"laneNumber":3,"full":"50","spare":7.0,"errors":2}]},
        {"playerId":22,"substituteId":30,"substituteAtThrow":"61","laneResults":[{"laneNumber":1,"errors":1}]},
        {"playerId":23,"substitute":{"id":31},"laneResults":[{"laneNumber":1,"full":1}]},
        {"playerId":24,"laneResults":[{"laneNumber":1}]},
        {"laneResults":[{"laneNumber":1,"full":1}]},
        {"player":{"id":0},"playerId":25,"substituteId":0,"substitute":{"id":32},"laneResults":[{"laneNumber":1,"full":2}]},
        {"player":{"id":""},"playerId":26,"substituteId":0,"laneResults":[{"laneNumber":1,"full":3}]},
        {"player":{"id":0},"laneResults":[{"laneNumber":1,"full":4}]}
      ]},
      {"isHome":true,"playerResults":[{"player":{"id":11},"playerId":99,"laneResults":[{"laneNumber":4,"full":9,"spare":0,"errors":0}]}]}
    ]})");
    // Lane 2 of player 21 has only nulls and disappears, while player 22's lane survives on its
    // errors alone and gets zeros for full and spare. Empty text and null become 0, "50" becomes
    // 50 and 7.0 becomes 7. The home side is filled from the second item, so isHome decides the
    // side and not the position.
    const Json expected = Json::parse(R"({
      "home":[{"playerId":11,"lanes":[{"laneNumber":4,"full":9,"spare":0,"errors":0}]}],
      "away":[{"playerId":21,"lanes":[{"laneNumber":1,"full":80,"spare":0,"errors":0},{"laneNumber":3,"full":50,"spare":7,"errors":2}]},
              {"playerId":22,"lanes":[{"laneNumber":1,"full":0,"spare":0,"errors":1}],"substituteId":30,"substituteAtThrow":61},
              {"playerId":23,"lanes":[{"laneNumber":1,"full":1,"spare":0,"errors":0}],"substituteId":31},
              {"playerId":25,"lanes":[{"laneNumber":1,"full":2,"spare":0,"errors":0}],"substituteId":32},
              {"playerId":26,"lanes":[{"laneNumber":1,"full":3,"spare":0,"errors":0}]}]})");
    EXPECT_EQ(results_response_to_payload(data), expected);
    // Null, an empty object, null items and a plain array must each give a complete body with two
    // empty sides, not an exception.
    const Json empty = Json::parse(R"({"home":[],"away":[]})");
    for (const Json& nothing : {Json(), Json::object(), Json::parse(R"({"items":null})"), Json::parse("[1,2]")})
        EXPECT_EQ(results_response_to_payload(nothing), empty);
    // Text that is no number is an error for the whole response, unlike empty text, which counts
    // as 0. The lane is not skipped silently.
    EXPECT_THROW(
        results_response_to_payload(Json::parse(
            R"({"items":[{"isHome":true,"playerResults":[{"playerId":1,"laneResults":[{"laneNumber":1,"full":"x"}]}]}]})")),
        LaneValueError);
}

}  // namespace
}  // namespace zbl

namespace zbl {
namespace {

// The canonical text written straight from the entries is the one the JSON path gives for the body
// they build, so the fingerprints a live tick computes are the ones computed before.
TEST(CanonicalBody, EntriesGiveTheCanonicalTextOfTheirBuiltBody) {
    using Entries = std::vector<PlayerEntry>;
    struct Case {
        const char* name;
        Entries home, away;
    };
    // An entry reads as player id, then lanes of number, full, spare and errors. Players 7 and 8
    // have no lanes and must vanish from the text. The longest id is 2^53 + 1, which a double
    // would round down by one, so ids have to be written as integers.
    const Case cases[] = {
        {"both sides empty", {}, {}},
        {"home only", {{4101, {{1, 90, 40, 1}, {2, 88, 35, 0}}}}, {}},
        {"away only, entries without lanes", {{7, {}}}, {{4501, {{3, 0, 0, 2}}}, {8, {}}}},
        {"both sides, gaps and odd numbers",
         {{0, {{1, 5, 4, 0}}}, {-3, {{4, -1, 0, 9}}}, {9'007'199'254'740'993LL, {{2, 1, 2, 3}}}},
         {{22, {{1, 1, 2, 3}, {2, 4, 5, 6}, {5, 7, 8, 9}}}}},
    };
    // The string starts filled and is reused for each case, so the writer has to replace its
    // contents; appending would fail on the first row.
    std::string text = "left over from before";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json built = build_results_payload(c.home, c.away);
        write_canonical_body(ResultsSide::of(c.home), ResultsSide::of(c.away), text);
        EXPECT_EQ(text, canonical_json(built));
        EXPECT_EQ(sha256_hex(text), fingerprint_payload(built));
        // Dumps are compared instead of values, so the order of the members counts too.
        EXPECT_EQ(results_body(ResultsSide::of(c.home), ResultsSide::of(c.away)).dump(), built.dump());
    }
}

// A side taken over from a stored body goes through the JSON writer: any member, non-ASCII and
// escapes included, lands where canonical_json puts it.
TEST(CanonicalBody, SideTakenFromAStoredBodyKeepsTheCanonicalText) {
    const std::vector<PlayerEntry> home = {{4101, {{1, 120, 45, 1}}}};
    // Lane numbers as text or null, a substitute id that is text, and the extra members note and a
    // must pass through unchanged. The member a has to be sorted in front of lanes although it
    // comes last here.
    const Json stored = Json::parse(R"({"home":[],"away":[
        {"playerId":4501,"lanes":[{"laneNumber":"2","full":90,"spare":35,"errors":1}],"substituteId":77,"substituteAtThrow":61},
        {"playerId":4502,"lanes":[{"laneNumber":null,"full":1,"spare":0,"errors":0}],"substituteId":"Šťastný \"ml.\"\n"},
        {"playerId":4503,"lanes":[{"laneNumber":1,"full":2,"spare":0,"errors":0}],"note":"žluťoučký kůň","a":[true,1.5]}]})");
    const Json& away = results_side(stored, "away");
    std::string text;
    write_canonical_body(ResultsSide::of(home), ResultsSide::of(away), text);
    // The update has no away players, so the merge keeps the stored away side and takes the new
    // home side. That is the same mix the writer received as two separate sides.
    const Json merged = merge_results_payload(stored, build_results_payload(home, {}));
    EXPECT_EQ(text, canonical_json(merged));
    EXPECT_EQ(sha256_hex(text), fingerprint_payload(merged));
    EXPECT_EQ(results_body(ResultsSide::of(home), ResultsSide::of(away)), merged);
    // A literal check beside the comparisons: if both routes made the same escaping mistake, they
    // would still agree with each other.
    EXPECT_NE(text.find("\"substituteId\":\"Šťastný \\\"ml.\\\"\\n\""), std::string::npos) << text;

    // The empty side of a stored body, too.
    const Json empty = Json::array();
    write_canonical_body(ResultsSide::of(empty), ResultsSide::of(away), text);
    EXPECT_EQ(text, canonical_json(Json{{"home", Json::array()}, {"away", away}}));
}

// For typed entries the count leaves out players without lanes, so two such players make an empty
// side and adding one lane makes the size 1. JSON items are counted as they stand, even an empty
// object.
TEST(CanonicalBody, SidesCountOnlyThePlayersThatWouldBeSent) {
    const std::vector<PlayerEntry> none = {{1, {}}, {2, {}}};
    const std::vector<PlayerEntry> one = {{1, {}}, {2, {{1, 1, 0, 0}}}};
    EXPECT_TRUE(ResultsSide::of(none).empty());
    EXPECT_EQ(ResultsSide::of(none).size(), 0u);
    EXPECT_FALSE(ResultsSide::of(one).empty());
    EXPECT_EQ(ResultsSide::of(one).size(), 1u);
    const Json items = Json::array({Json::object()});
    EXPECT_EQ(ResultsSide::of(items).size(), 1u);
}

}  // namespace
}  // namespace zbl

namespace zbl {
namespace {

// The text a push sends is written from the entries; the JSON path it replaced (the built body
// through the JSON writer) gives the very same bytes for every shape of body.
TEST(SentBody, WrittenTextIsTheBytesOfTheBuiltBody) {
    using Entries = std::vector<PlayerEntry>;
    // Player 7 has no lanes, so this side counts three entries but sends two players.
    const Entries played = {{4101, {{1, 90, 40, 1}, {2, 0, 0, 0}}}, {7, {}}, {4102, {{3, 0, 0, 2}}}};
    const Entries zeros = {{0, {{0, 0, 0, 0}}}, {-3, {{4, -1, 0, 9}}}, {9'007'199'254'740'993LL, {{2, 1, 2, 3}}}};
    const Entries no_lanes = {{5, {}}, {6, {}}};
    const Entries none;  // a side is a view: its entries must outlive the table
    // A stored side as the server hands it back: a substitute, non-ASCII and escapes that JSON needs.
    const Json server = results_response_to_payload(Json::parse(R"({"items":[
      {"isHome":false,"playerResults":[
        {"player":{"id":4501},"substituteId":"Šťastný \"ml.\"\\ \n\t\u0001\u001f","substituteAtThrow":61,
         "laneResults":[{"laneNumber":"2","full":90,"spare":35,"errors":1}]},
        {"playerId":4502,"substitute":{"id":77},"laneResults":[{"laneNumber":null,"full":"","spare":0}]},
        {"playerId":4503,"laneResults":[{"laneNumber":"dráha č. 1","full":2}]}]},
      {"isHome":true,"playerResults":[{"playerId":"4100","laneResults":[{"laneNumber":1,"full":0,"spare":0,"errors":0}]}]}
    ]})"));
    // A body handed in as JSON, with text the writer has to replace.
    const Json odd = Json::parse(R"({"home":[{"playerId":1,"lanes":[],"note":"žluťoučký kůň","x":[true,null,1.5]}]})");
    // The byte C3 opens a two-byte UTF-8 character and nothing follows it. Both routes must treat
    // the cut-off character alike to give equal bytes.
    Json invalid_utf8 = Json::array({{{"playerId", 2}, {"name", std::string("caf\xC3")}}});
    const Json empty = Json::array();
    struct Case {
        const char* name;
        ResultsSide home, away;
    };
    const Case cases[] = {
        {"both sides empty", ResultsSide::of(none), ResultsSide::of(none)},
        {"entries without lanes", ResultsSide::of(no_lanes), ResultsSide::of(no_lanes)},
        {"both sides played", ResultsSide::of(played), ResultsSide::of(zeros)},
        {"home only", ResultsSide::of(played), ResultsSide::of(empty)},
        {"away from the server", ResultsSide::of(played), ResultsSide::of(results_side(server, "away"))},
        {"home from the server", ResultsSide::of(results_side(server, "home")), ResultsSide::of(zeros)},
        {"both from the server", ResultsSide::of(results_side(server, "home")),
         ResultsSide::of(results_side(server, "away"))},
        {"items with other members", ResultsSide::of(results_side(odd, "home")), ResultsSide::of(played)},
        {"items that are not UTF-8", ResultsSide::of(invalid_utf8), ResultsSide::of(no_lanes)},
    };
    // Reused across the cases and filled at the start, so leftovers from an earlier and longer
    // text would show.
    std::string text = "left over from before";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json built = results_body(c.home, c.away);
        write_body_text(c.home, c.away, text);
        EXPECT_EQ(text, json_dump(built));
        const ResultsBody body(c.home, c.away);
        EXPECT_EQ(body.text(), text);
        EXPECT_EQ(body.json(), built);
        // The sizes must match what is really in the built arrays. For the entries without lanes
        // that is 0, not 2.
        EXPECT_EQ(body.home().size(), results_side(built, "home").size());
        EXPECT_EQ(body.away().size(), results_side(built, "away").size());
        // Kept as JSON (merged or read from the server), the body sends the same bytes.
        EXPECT_EQ(ResultsBody(built).text(), text);
    }
    // An empty entry list and an empty JSON array are interchangeable as a side.
    EXPECT_EQ(json_dump(build_results_payload(played, {})),
              ResultsBody(ResultsSide::of(played), ResultsSide::of(empty)).text());
}

// A body keeps its own copy of the entries: the tick's entries may change or go once it is made.
TEST(SentBody, KeepsItsEntriesAndBuildsItsJsonOnce) {
    // Not const, unlike away, because the test changes and clears it after the body is made.
    std::vector<PlayerEntry> home = {{4101, {{1, 90, 40, 1}}}};
    const std::vector<PlayerEntry> away = {{4501, {{1, 80, 30, 2}}}};
    const std::string before = json_dump(build_results_payload(home, away));
    auto body = std::make_shared<const ResultsBody>(ResultsSide::of(home), ResultsSide::of(away));
    // Changing the lane first and then clearing the list catches both a view of the old entries
    // and a copy that still shares their lanes.
    home[0].lanes[0].full = 1;
    home.clear();
    EXPECT_EQ(body->text(), before);
    // First call to json(), made after home was cleared, so the JSON has to come from the body's
    // own copy.
    const Json& json = body->json();
    // The same address both times means that the JSON is kept after the first call and earlier
    // references stay usable.
    EXPECT_EQ(&body->json(), &json);
    EXPECT_EQ(json_dump(json), before);
}

}  // namespace
}  // namespace zbl
