/*
 * Checks how build_results_payload turns player lists into the body that is sent, both from JSON
 * input with snake_case keys and from typed PlayerEntry lists. The JSON form is cleaned on the
 * way: empty lanes and unusable players are left out and numeric text becomes numbers, but a lane
 * value that is no number throws. The typed form must give the same bytes as its JSON equivalent.
 */
#include "live/results_payload.hpp"

#include <gtest/gtest.h>

namespace zbl {
namespace {

TEST(BuildResultsPayload, BuildsLaneItemsAndSkipsEmptyLanesAndPlayers) {
    struct Case {
        const char* name;
        const char* home;
        const char* expected_home;
    };
    // A lane with nothing but its number is dropped, and a player whose lanes are all dropped goes
    // with them. Full, spare and errors are converted, so "7" becomes 7 and null becomes 0,
    // whereas the lane number stays the text "2". An id such as "abc" only drops the player.
    const Case cases[] = {
        {"second lane empty, lane with errors only",
         R"([{"player_id": 12, "lanes": [{"lane_number": 1, "full": 90, "spare": 40, "errors": 1},
                                        {"lane_number": 2},
                                        {"lane_number": 3, "errors": 2}]}])",
         R"([{"playerId": 12, "lanes": [{"laneNumber": 1, "full": 90, "spare": 40, "errors": 1},
                                       {"laneNumber": 3, "full": 0, "spare": 0, "errors": 2}]}])"},
        {"empty text and numeric text",
         R"([{"player_id": "7", "lanes": [{"lane_number": 4, "full": "", "spare": "7", "errors": null}]}])",
         R"([{"playerId": 7, "lanes": [{"laneNumber": 4, "full": 0, "spare": 7, "errors": 0}]}])"},
        {"all lanes empty, no id, not an object",
         R"([{"player_id": 5, "lanes": [{"lane_number": 1, "full": null}]},
             {"lanes": [{"lane_number": 1, "full": 3}]}, {"player_id": null, "lanes": []}, 17,
             {"player_id": 6, "lanes": "x"}, {"player_id": "abc", "lanes": [{"full": 1}]}])",
         R"([])"},
        {"lane number kept as given", R"([{"player_id": 9, "lanes": [{"lane_number": "2", "full": 1.0}]}])",
         R"([{"playerId": 9, "lanes": [{"laneNumber": "2", "full": 1, "spare": 0, "errors": 0}]}])"},
        {"no list", R"(null)", R"([])"},
    };
    for (const auto& c : cases) {
        // Null for the away list must work like an empty list.
        Json body = build_results_payload(Json::parse(c.home), nullptr);
        EXPECT_EQ(body["home"], Json::parse(c.expected_home)) << c.name;
        EXPECT_EQ(body["away"], Json::array()) << c.name;
    }
}

TEST(BuildResultsPayload, KeepsTheWireKeyOrder) {
    // The input names errors before lane_number, yet the output order is fixed: home before away,
    // and laneNumber, full, spare, errors within a lane.
    Json body = build_results_payload(Json::array(),
                                      Json::parse(R"([{"player_id": 3, "lanes": [{"errors": 1, "lane_number": 1}]}])"));
    EXPECT_EQ(body.dump(),
              R"({"home":[],"away":[{"playerId":3,"lanes":[{"laneNumber":1,"full":0,"spare":0,"errors":1}]}]})");
}

TEST(BuildResultsPayload, RefusesALaneValueThatIsNotANumber) {
    // The lane already has a valid full of 5, so only the replaced spare can cause the exception.
    // The value true is refused too and not read as 1.
    for (const char* value : {R"("abc")", R"(true)", R"([1])", R"({"a": 1})"}) {
        Json home = Json::parse(R"([{"player_id": 1, "lanes": [{"lane_number": 1, "full": 5}]}])");
        home[0]["lanes"][0]["spare"] = Json::parse(value);
        EXPECT_THROW(build_results_payload(home, Json::array()), LaneValueError) << value;
    }
}

TEST(BuildResultsPayload, TypedEntriesGiveTheBodyOfTheirJsonForm) {
    // Writes typed entries in the snake_case form, so that both overloads can be given the same
    // players.
    const auto as_json = [](const std::vector<PlayerEntry>& players) {
        Json out = Json::array();
        for (const auto& player : players) {
            Json lanes = Json::array();
            for (const auto& lane : player.lanes)
                lanes.push_back({{"lane_number", lane.lane_number},
                                 {"full", lane.full},
                                 {"spare", lane.spare},
                                 {"errors", lane.errors}});
            out.push_back({{"player_id", player.player_id}, {"lanes", lanes}});
        }
        return out;
    };
    struct Case {
        std::vector<PlayerEntry> home, away;
    };
    const Case cases[] = {
        {{}, {}},
        {{{12, {{1, 90, 40, 1}, {3, 0, 0, 2}}}, {13, {}}}, {}},
        {{{13, {}}}, {{21, {{2, 0, 0, 0}}}, {0, {{1, 5, 4, 0}}}, {22, {{1, 1, 2, 3}, {2, 4, 5, 6}, {5, 7, 8, 9}}}}},
    };
    for (const auto& c : cases) {
        const Json body = build_results_payload(c.home, c.away);
        EXPECT_EQ(body.dump(), build_results_payload(as_json(c.home), as_json(c.away)).dump());
    }
    // Compared with fixed text, since the loop above only shows that the two overloads agree.
    EXPECT_EQ(build_results_payload(std::vector<PlayerEntry>{{7, {}}}, {{{8, {{1, 3, 0, 1}}}}}).dump(),
              R"({"home":[],"away":[{"playerId":8,"lanes":[{"laneNumber":1,"full":3,"spare":0,"errors":1}]}]})");
}

}  // namespace
}  // namespace zbl
