// A whole match through the real chain: hraci.dtb written from the detail, the stand-in console
// playing it into the two dumps, the controller ticking after every throw step, the sync writing
// to the stand-in service over loopback. The service must never be sent an empty side while it
// holds results for that side, and in the end it must hold what the dumps say.
#include <gtest/gtest.h>

#include "api/auth.hpp"
#include "kolvar_sim/console.hpp"
#include "live/console_files.hpp"
#include "live/csv_live_sync_controller.hpp"
#include "live_fixtures.hpp"
#include "support/kolvar_oracle.hpp"
#include "support/manual_clock.hpp"
#include "stub_api/stub_server.hpp"
#include "support/test_support.hpp"

namespace zbl {
namespace {

namespace fs = std::filesystem;
constexpr long long MATCH = 1003;
constexpr double INTERVAL = 0.5;

Json stored_side(long long base, int first, int last) {
    Json side = Json::array();
    for (int i = first; i <= last; ++i)
        side.push_back({{"playerId", base + i},
                        {"lanes", Json::array({{{"laneNumber", 1}, {"full", 80 + i}, {"spare", 30}, {"errors", 1}}})}});
    return side;
}

struct EndToEnd : ::testing::Test {
    stub::StubServer server{stub::default_fixture()};
    ApiClient client{server.base_url()};
    test::TempDir folder;
    test::ManualClock clock;
    test::QueuedRunner runner;
    std::vector<kolvar::PlayerLine> final_lines;
    size_t ticks = 0;

    void SetUp() override { login(client, "rozhodci@zbl-kuzelky.cz", "Rozhodci-2026"); }

    // Plays the whole match; `during(step)` runs before the tick of that step.
    void play(const std::shared_ptr<MatchDetail>& detail, kolvar::ConsoleOptions options,
              const std::function<void(long long)>& during = {}) {
        export_hraci_dtb_from_detail(detail.get(), folder.path().string());
        std::shared_ptr<const MatchDetail> shown = detail;
        CsvLiveSyncController controller(
            clock, runner, client, MATCH, [shown] { return shown; }, folder.path().string(), INTERVAL);
        controller.start();
        clock.advance(0.2);  // the first tick finds no dumps yet
        runner.run_next();
        clock.run_posted();

        options.folder = folder.path();
        options.throw_interval = 0;
        const double base = clock.now();
        const auto report = kolvar::run_console(
            options, [](double) {}, {},
            [&](long long step, const kolvar::MatchPlay& m) {
                // The console writes A, B, A, B...; give each write its own time, as at a real pace.
                const auto stamp = [&](const char* name, double at) { test::set_modified_time(folder / name, at); };
                if (step == 0) {
                    stamp("vyst_a.csv", base), stamp("vyst_b.csv", base + 0.01);
                } else {
                    stamp(step % 2 ? "vyst_a.csv" : "vyst_b.csv", base + 0.01 * static_cast<double>(step + 1));
                }
                if (during) during(step);
                clock.advance(INTERVAL);
                ASSERT_EQ(runner.pending(), 1u) << "step " << step;
                runner.run_next();
                clock.run_posted();
                ASSERT_FALSE(controller.stopped()) << controller.last_status().message;
                final_lines = m.lines();
                ++ticks;
            });
        ASSERT_TRUE(report.finished);
        controller.stop();
    }

    // Replays the PUTs the service received over the state it held: no PUT may empty a side that
    // holds results.
    void expect_no_wipe(Json state) {
        size_t puts = 0;
        for (const auto& request : server.requests()) {
            if (request.method == "PUT" && request.path == "/matches/1003/results") {
                const Json body = *request.json();
                for (const char* side : {"home", "away"})
                    EXPECT_FALSE(!state[side].empty() && body[side].empty()) << "PUT " << puts << " empties " << side;
                state = body;
                ++puts;
            }
        }
        EXPECT_GT(puts, 0u);
        EXPECT_LE(puts, ticks);
    }
};

TEST_F(EndToEnd, BothSidesPlayedWithAHalfWrittenDumpOnTheWay) {
    auto detail = std::make_shared<MatchDetail>(test::detail_with({}, {}));
    std::vector<PlayerResultSummary> home, away;
    for (int i = 1; i <= 6; ++i) {
        home.push_back(test::lineup_player(4100 + i, i, "Domácí " + std::to_string(i)));
        away.push_back(test::lineup_player(4500 + i, i, "Host " + std::to_string(i)));
    }
    detail->home->players = home;
    detail->away->players = away;
    // Results of an earlier upload are on the server already.
    const Json before = {{"home", stored_side(4100, 1, 6)}, {"away", stored_side(4500, 1, 6)}};
    server.set_match_results(MATCH, before);
    server.clear_requests();

    kolvar::ConsoleOptions options;
    options.play.seed = 7;
    options.half_written_at = 5;  // the dump of step 5 is cut inside a line and left so
    play(detail, options);

    expect_no_wipe(before);
    std::set<long long> home_ids, away_ids;
    for (int i = 1; i <= 6; ++i) home_ids.insert(4100 + i), away_ids.insert(4500 + i);
    const Json stored = server.match_results(MATCH);
    EXPECT_EQ(test::sorted_by_player(stored["home"]), test::folded_side(final_lines, home_ids));
    EXPECT_EQ(test::sorted_by_player(stored["away"]), test::folded_side(final_lines, away_ids));
    EXPECT_EQ(stored["home"].size(), 6u);
}

TEST_F(EndToEnd, OnlyTheHomeSideIsPlayedAndTheAwaySideOnTheServerSurvives) {
    auto detail = std::make_shared<MatchDetail>(test::detail_with({}, {}));
    for (int i = 1; i <= 6; ++i) detail->home->players.push_back(test::lineup_player(4100 + i, i, "Domácí"));
    const Json theirs = stored_side(4500, 1, 6);
    server.set_match_results(MATCH, {{"home", Json::array()}, {"away", theirs}});
    server.clear_requests();

    // Midway the away club corrects its side on the server: our next write meets a 412.
    const Json corrected = stored_side(4500, 2, 6);
    Json state_before_correction;
    kolvar::ConsoleOptions options;
    options.play.seed = 3;
    play(detail, options, [&](long long step) {
        if (step != 100) return;
        state_before_correction = server.match_results(MATCH);
        server.set_match_results(MATCH, {{"home", state_before_correction["home"]}, {"away", corrected}});
    });

    const Json stored = server.match_results(MATCH);
    std::set<long long> home_ids;
    for (int i = 1; i <= 6; ++i) home_ids.insert(4100 + i);
    EXPECT_EQ(test::sorted_by_player(stored["home"]), test::folded_side(final_lines, home_ids));
    EXPECT_EQ(stored["away"], corrected);
    for (const auto& request : server.requests()) {
        if (request.method == "PUT") {
            EXPECT_FALSE(request.json()->at("away").empty());
        }
    }
    EXPECT_EQ(server.count("GET", "/matches/1003/results"), 2u);  // the baseline and the 412 re-read
}

}  // namespace
}  // namespace zbl
