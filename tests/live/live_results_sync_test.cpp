// The live sync against the stand-in service over loopback, reading back what it received.
#include "live/live_results_sync.hpp"

#include "live/csv_live_sync_controller.hpp"
#include "live/live_tick.hpp"
#include "live_fixtures.hpp"
#include "support/manual_clock.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "api/auth.hpp"
#include "base/text.hpp"
#include "storage/settings_store.hpp"
#include "storage/upload_journal.hpp"
#include "stub_api/stub_server.hpp"
#include "support/test_support.hpp"

namespace zbl {
namespace {

constexpr long long MATCH = 1003;
// The path spells out the number held in MATCH. Fault rules and request counts are keyed on this
// text, so changing one constant alone would leave puts() and gets() looking at a resource that
// the sync no longer touches.
constexpr const char* RESULTS = "/matches/1003/results";

// Json::array is spelled out so that the single lane stays a one-element array around its object.
// The default lane 1 matches the lane that entry() uses, so lanes(120, 45, 1) is the server's form
// of entry(4101, 120, 45, 1).
Json lanes(long long full, long long spare, long long errors, long long lane = 1) {
    return Json::array({{{"laneNumber", lane}, {"full", full}, {"spare", spare}, {"errors", errors}}});
}
Json item(long long player, const Json& player_lanes) { return {{"playerId", player}, {"lanes", player_lanes}}; }
PlayerEntry entry(long long player, long long full, long long spare = 0, long long errors = 0) {
    return PlayerEntry{player, {LaneEntry{1, full, spare, errors}}};
}

// Each test gets its own server, client and seeded results. The server is declared before the
// client because the client is built from its base URL, and members are constructed in declaration
// order and destroyed in reverse.
struct SyncTest : ::testing::Test {
    stub::StubServer server{stub::default_fixture()};
    ApiClient client{server.base_url()};
    // These are the results the server holds before a test pushes anything. They differ from the
    // values the tests send, so an untouched, merged or overwritten side can be told apart when
    // read back.
    const Json server_home = Json::array({item(4101, lanes(100, 40, 2))});
    const Json server_away = Json::array({item(4501, lanes(90, 35, 1)), item(4502, lanes(88, 30, 0))});

    void SetUp() override {
        login(client, "rozhodci@zbl-kuzelky.cz", "Rozhodci-2026");
        server.set_match_results(MATCH, {{"home", server_home}, {"away", server_away}});
        // Clearing comes last, so the login is not part of the recorded traffic and the tests can
        // count requests from zero.
        server.clear_requests();
    }
    // The list is returned by value: a snapshot taken here stays usable after more pushes or a
    // clear_requests().
    std::vector<stub::RecordedRequest> traffic() const { return server.requests(); }
    size_t puts() const { return server.count("PUT", RESULTS); }
    size_t gets() const { return server.count("GET", RESULTS); }
    // The results resource answers `method` with `status` and `body`, `times` times (0: always).
    void answer_results(const char* method, int status, Json body, int times) {
        stub::FaultRule rule;
        rule.method = method;
        rule.path = RESULTS;
        rule.status = status;
        rule.json_body = std::move(body);
        rule.times = times;
        server.add_fault(rule);
    }
    // An explicit simulate value decides the mode without a settings store, which is why the store
    // can be null here. The test of the settings switch builds its sync by hand, leaving both the
    // interval and this value out.
    LiveResultsSync make(std::optional<bool> simulate = false) {
        return LiveResultsSync(client, MATCH, 4.0, nullptr, simulate);
    }
};

TEST_F(SyncTest, HomeOnlyReadsTheBaselineAndKeepsTheServersAwaySide) {
    LiveResultsSync sync = make();
    // The tag is taken before the push because If-Match has to carry the version that the baseline
    // GET saw, not the one left behind by the PUT.
    const std::string etag_before = server.match_etag(MATCH);
    // An empty away list means that this console knows nothing about that side, not that the side
    // has no results. The sync therefore reads the server's state first and sends its away entries
    // back unchanged.
    const PushResult result = sync.push_home_away({entry(4101, 120, 45, 1)}, {});
    ASSERT_TRUE(result.ok) << result.error.value_or("");
    EXPECT_TRUE(result.changed);
    EXPECT_FALSE(result.skipped);
    EXPECT_EQ(result.fingerprint->size(), 64u);

    const auto sent = traffic();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[1].method, "PUT");
    EXPECT_EQ(sent[1].header("If-Match"), etag_before);
    EXPECT_EQ(sent[1].header("Idempotency-Key").size(), 36u);
    EXPECT_EQ(sent[1].json()->at("away"), server_away);
    EXPECT_EQ(server.match_results(MATCH)["home"], Json::array({item(4101, lanes(120, 45, 1))}));
    EXPECT_EQ(server.match_results(MATCH)["away"], server_away);
    EXPECT_EQ(result.etag, server.match_etag(MATCH));
    EXPECT_EQ(sync.etag(), server.match_etag(MATCH));

    // Same state on the next tick: nothing goes out.
    const PushResult again = sync.push_home_away({entry(4101, 120, 45, 1)}, {});
    EXPECT_TRUE(again.ok && again.skipped);
    EXPECT_EQ(again.reason, PushReason::unchanged);
    EXPECT_EQ(sync.last_skip_reason(), SkipReason::unchanged);
    EXPECT_EQ(traffic().size(), 2u);
}

TEST_F(SyncTest, BothSidesEmptySendsNothingAndReadsNothing) {
    LiveResultsSync sync = make();
    // Two empty lists are not a request to clear the match. The push ends before even the baseline
    // is read and still counts as ok, with skipped set and its own reason.
    const PushResult result = sync.push_home_away({}, {});
    EXPECT_TRUE(result.ok && result.skipped);
    EXPECT_EQ(result.reason, PushReason::empty);
    EXPECT_FALSE(result.changed);
    EXPECT_TRUE(traffic().empty());
}

TEST_F(SyncTest, BothSidesFromTheStartWriteWithoutIfMatch) {
    LiveResultsSync sync = make();
    // With both sides supplied there is nothing to take from the server, so the baseline GET is
    // left out. Without it the sync holds no ETag, and the first write goes out unconditionally.
    ASSERT_TRUE(sync.push_home_away({entry(4101, 1)}, {entry(4501, 2)}).ok);
    const auto sent = traffic();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "PUT");
    EXPECT_FALSE(sent[0].has_header("If-Match"));
}

TEST_F(SyncTest, StaleETagIsResolvedByOneReReadAndTheServersSideIsKept) {
    LiveResultsSync sync = make();
    // This first push leaves the sync holding an ETag and the away side it read from the server.
    // Both are about to become outdated.
    ASSERT_TRUE(sync.push_home_away({entry(4101, 1)}, {}).ok);
    // Someone else writes the away side meanwhile: our ETag is stale now.
    const Json their_away = Json::array({item(4503, lanes(70, 20, 3))});
    server.set_match_results(MATCH, {{"home", server.match_results(MATCH)["home"]}, {"away", their_away}});
    const std::string fresh_etag = server.match_etag(MATCH);
    server.clear_requests();

    // The PUT with the old ETag is refused with 412, the GET fetches the new state, and the second
    // PUT carries home 2 together with the other writer's away side under the fresh ETag.
    const PushResult result = sync.push_home_away({entry(4101, 2)}, {});
    ASSERT_TRUE(result.ok) << result.error.value_or("");
    auto sent = traffic();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].method + sent[1].method + sent[2].method, "PUTGETPUT");
    EXPECT_EQ(sent[2].header("If-Match"), fresh_etag);
    // The merged body is not the one refused before, so it needs an idempotency key of its own.
    EXPECT_NE(sent[0].header("Idempotency-Key"), sent[2].header("Idempotency-Key"));
    EXPECT_EQ(server.match_results(MATCH)["away"], their_away);

    // The same console state next tick: the merged body is what the server has, nothing goes out.
    server.clear_requests();
    // The comparison has to use the merged body. Measured against the body first built with the
    // old away side, this tick would look like a change and cause a needless PUT.
    EXPECT_EQ(sync.push_home_away({entry(4101, 2)}, {}).reason, PushReason::unchanged);
    EXPECT_TRUE(traffic().empty());

    // A later home change still carries that away side, never an empty one.
    ASSERT_TRUE(sync.push_home_away({entry(4101, 3)}, {}).ok);
    sent = traffic();
    // One request is enough because the merged write also left the sync with the current ETag, so
    // there is no second conflict.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json()->at("away"), their_away);
}

// After a 412 the preview and the journal hold what the server received: the merged body, with the
// other team's side as the server had it, and that body's own fingerprint.
TEST_F(SyncTest, AfterAConflictTheJournalHoldsTheBodyTheServerReceived) {
    test::ManualClock clock;
    test::QueuedRunner runner;
    test::TempDir dir;
    // The second field equals the number of throws that follow it: two here, 9 and 8. The dump has
    // a home player only, so the away side has to come from the server.
    test::write_file(dir / "vyst_a.csv", "4101,2,9,8\n");
    auto detail = std::make_shared<const MatchDetail>(
        test::detail_with({test::lineup_player(4101, 1, "Domácí hráč")}, {test::lineup_player(4501, 1, "Host")}));
    std::vector<TickOutcome> previewed;
    LiveSyncCallbacks callbacks;
    callbacks.on_payload = [&](const TickOutcome& outcome) { previewed.push_back(outcome); };
    CsvLiveSyncController controller(
        clock, runner, client, MATCH, [&] { return detail; }, dir.path().string(), 4.0, callbacks, nullptr,
        system_wall_clock(), JournalOptions{dir / "journal"});
    controller.start();
    // A tick takes three steps here: advancing the clock makes it due and queues its work,
    // run_next() carries that work out, and run_posted() delivers what was posted back. Without
    // the last step the callbacks would not have been seen yet.
    clock.advance(0.2);
    runner.run_next();
    clock.run_posted();
    ASSERT_EQ(puts(), 1u);

    // The other team's side is written meanwhile: the next PUT meets a 412 and is merged.
    const Json their_away = Json::array({item(60101, lanes(70, 20, 3)), item(60102, lanes(65, 25, 0))});
    server.set_match_results(MATCH, {{"home", server.match_results(MATCH)["home"]}, {"away", their_away}});
    server.clear_requests();
    test::write_file(dir / "vyst_a.csv", "4101,3,9,8,7\n");
    // The following tick comes a whole interval later, 4.0 seconds as given to the controller. The
    // dump was rewritten before it, so there is a new home result to send.
    clock.advance(4.0);
    runner.run_next();
    clock.run_posted();
    const auto sent = traffic();
    ASSERT_EQ(sent.size(), 3u);
    ASSERT_EQ(sent[2].method, "PUT");
    const Json received = *sent[2].json();
    ASSERT_EQ(received.at("away"), their_away);

    // There is one preview for each tick, not for each PUT: the second tick wrote twice, yet its
    // preview appears once and shows the final body.
    ASSERT_EQ(previewed.size(), 2u);
    const PushResult& result = *previewed.back().result;
    ASSERT_TRUE(result.ok && result.conflict_resolved) << result.error.value_or("");
    EXPECT_EQ(result.payload->json(), received);
    EXPECT_EQ(result.fingerprint, fingerprint_payload(received));

    const auto records = read_journal(std::to_string(MATCH), dir / "journal");
    ASSERT_FALSE(records.empty());
    // The newest record is expected at the front of what read_journal returns.
    const JournalRecord& last = records.front();
    EXPECT_EQ(last.push.outcome, JournalOutcome::conflict_resolved);
    EXPECT_EQ(last.push.fingerprint, fingerprint_payload(received));
    ASSERT_TRUE(last.push.body) << "the merged body differs from the one before";
    EXPECT_EQ(*last.push.body, received);
    EXPECT_EQ(last.push.body->at("away"), server.match_results(MATCH)["away"]);
    // Both PUTs were attempts first; their outcome answers for both.
    EXPECT_EQ(last.push.idempotency_keys,
              (std::vector{sent[0].header("Idempotency-Key"), sent[2].header("Idempotency-Key")}));
    for (const auto& record : records) EXPECT_NE(record.push.outcome, JournalOutcome::attempt);
}

// The attempt is on disk before its PUT leaves: a crash while the server holds it leaves a journal
// that says what may have reached the server; once answered, attempt and outcome read as one.
TEST_F(SyncTest, EveryPutIsRecordedAsAnAttemptBeforeItGoesOut) {
    test::TempDir dir;
    test::write_file(dir / "vyst_a.csv", "4101,2,9,8\n4501,1,7\n");
    auto detail = std::make_shared<const MatchDetail>(
        test::detail_with({test::lineup_player(4101, 1, "Domácí hráč")}, {test::lineup_player(4501, 1, "Host")}));
    // The first promise tells the test that the PUT has reached the server, the second lets the
    // server answer. The handler takes the second as a shared_future because, unlike a plain
    // future, that can be copied along with the lambda.
    std::promise<void> arrived, release;
    std::shared_future<void> released = release.get_future().share();
    stub::FaultRule hold;
    hold.method = "PUT";
    hold.path = RESULTS;
    hold.before_answer = [&arrived, released](const stub::RecordedRequest&) {
        // A promise can be fulfilled only once, so this rule suits a single PUT; a second request
        // through it would throw here.
        arrived.set_value();
        released.wait_for(std::chrono::seconds(20));  // a bound, so a broken test still ends
    };
    server.add_fault(hold);
    JournalOptions options;
    options.folder = dir / "journal";
    UploadJournal journal(std::to_string(MATCH), system_wall_clock(), options);
    LiveResultsSync sync = make();
    LiveTick tick(dir.path().string());
    std::optional<TickOutcome> outcome;
    // The thread is declared after everything it uses, so its destructor joins before those
    // objects go away. If the assertion below returns early, release is never set and the bounded
    // wait in the handler is what lets that join finish.
    std::jthread pushing([&] { outcome = tick.run(detail, sync, &journal); });
    ASSERT_EQ(arrived.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

    // From here until release is set the PUT is still unanswered, so what is read from disk is
    // what a crash at this moment would leave behind.
    const Json received = *server.requests().back().json();
    auto records = read_journal(std::to_string(MATCH), options.folder);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].push.outcome, JournalOutcome::attempt);
    EXPECT_EQ(records[0].push.body, received);
    EXPECT_EQ(records[0].push.fingerprint, fingerprint_payload(received));
    EXPECT_EQ(records[0].push.idempotency_keys, std::vector{server.requests().back().header("Idempotency-Key")});
    EXPECT_EQ(records[0].push.source, "vyst_a.csv");
    const std::string report = format_journal_report(records);
    EXPECT_NE(report.find("Odesílání bez zaznamenané odpovědi – server je mohl přijmout"), std::string::npos) << report;

    release.set_value();
    pushing.join();
    // The outcome is written by the pushing thread without a lock. It may be read only after the
    // join.
    ASSERT_TRUE(outcome && outcome->result->ok) << outcome->result->error.value_or("");
    records = read_journal(std::to_string(MATCH), options.folder);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].push.outcome, JournalOutcome::sent);
    EXPECT_EQ(records[0].push.body, received) << "the attempt's body belongs to its outcome";
    EXPECT_EQ(records[0].push.http_status, 200);
    EXPECT_EQ(format_journal_report(records).find("bez zaznamenané odpovědi"), std::string::npos);
    // Two lines, each ended by a newline, split into three pieces, the last one empty. The file
    // keeps both records; it is read_journal that folds them into the single one seen above.
    EXPECT_EQ(split(test::read_file(journal.path()), '\n').size(), 3u) << "attempt, outcome";
}

TEST_F(SyncTest, SecondPreconditionFailureIsAnApiFailure) {
    LiveResultsSync sync = make();
    // Two refusals cover the first PUT and the one after the merge. The sync does not go round
    // again: 412, GET, 412, and the push fails. Both sides are supplied below, so the one GET
    // counted is the re-read and not a baseline.
    answer_results("PUT", 412, Json{{"code", 412}, {"title", "Precondition Failed"}}, 2);
    const PushResult result = sync.push_home_away({entry(4101, 1)}, {entry(4501, 1)});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, PushReason::api);
    EXPECT_EQ(result.status_code, 412);
    EXPECT_EQ(puts(), 2u);
    EXPECT_EQ(gets(), 1u);
    EXPECT_EQ(server.match_results(MATCH)["home"], server_home);
}

TEST_F(SyncTest, AuthenticationFailureOnTheWriteStopsTheSyncForGood) {
    LiveResultsSync sync = make();
    answer_results("PUT", 401, Json{{"code", 1012}, {"title", "Unauthorized"}, {"detail", "Invalid JWT Token"}}, 0);
    // The push is framed by try_begin() and end() so that the in-flight flag is free again
    // afterwards. The refusals below can then come only from the remembered authentication
    // failure.
    ASSERT_TRUE(sync.try_begin());
    const PushResult result = sync.push_home_away({entry(4101, 1)}, {entry(4501, 1)});
    sync.end();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, PushReason::auth);
    EXPECT_TRUE(result.error.has_value());
    EXPECT_TRUE(sync.auth_failed());
    // Asking twice shows that the refusal is not used up by the first attempt.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(sync.try_begin());
        EXPECT_EQ(sync.last_skip_reason(), SkipReason::auth_failed);
    }
}

TEST_F(SyncTest, AuthenticationFailureOfTheBaselineIsRetriedNextTime) {
    LiveResultsSync sync = make();
    answer_results("GET", 401, Json{{"code", 1012}, {"title", "Unauthorized"}}, 0);
    const PushResult result = sync.push_home_away({entry(4101, 1)}, {});
    // A 401 on the read is reported as a baseline failure and does not set the lasting flag that a
    // 401 on the write sets. Nothing is written either, since a PUT without the baseline would
    // lose the server's away side.
    EXPECT_EQ(result.reason, PushReason::baseline);
    EXPECT_EQ(result.status_code, 401);
    EXPECT_FALSE(sync.auth_failed());
    EXPECT_EQ(puts(), 0u);

    server.clear_faults();
    // The count is taken after the failed push, so the check below covers only the reads of the
    // new attempt.
    const size_t gets_before = gets();
    // The home side alone is pushed again on purpose: with both sides given the baseline would not
    // be needed, and its retry would not be seen.
    ASSERT_TRUE(sync.push_home_away({entry(4101, 1)}, {}).ok);
    EXPECT_EQ(gets(), gets_before + 1);
    EXPECT_EQ(server.match_results(MATCH)["away"], server_away);
}

TEST_F(SyncTest, NetworkFailureKeepsTheFingerprintSoTheSameBodyGoesOutAgain) {
    LiveResultsSync sync = make();
    stub::FaultRule rule;
    rule.method = "PUT";
    rule.path = RESULTS;
    rule.drop_connection = true;
    rule.times = 0;
    server.add_fault(rule);
    const PushResult failed = sync.push_home_away({entry(4101, 1)}, {entry(4501, 1)});
    server.clear_faults();
    const size_t puts_before = puts();
    EXPECT_EQ(failed.reason, PushReason::api);
    // No answer arrived, so there is no status to report. The presence of status_code separates a
    // refusal by the server from a broken connection, as both carry the reason api.
    EXPECT_FALSE(failed.status_code.has_value());
    EXPECT_EQ(failed.error->rfind("Síťová chyba: ", 0), 0u) << *failed.error;

    const PushResult retried = sync.push_home_away({entry(4101, 1)}, {entry(4501, 1)});
    // The body is the same as in the failed push. Had that push left its fingerprint behind, this
    // one would be skipped as unchanged and the result would never reach the server.
    EXPECT_TRUE(retried.ok && retried.changed);
    EXPECT_EQ(puts(), puts_before + 1);
    EXPECT_EQ(server.match_results(MATCH)["home"], Json::array({item(4101, lanes(1, 0, 0))}));
}

// A tick whose dumps and detail are the same as the last one reuses its mapping and fingerprint,
// yet still meets the sync's "unchanged" decision: a push that failed is sent again.
TEST_F(SyncTest, UnchangedTickReusesTheLastMappingAndStillRetriesAFailedPush) {
    test::TempDir dir;
    test::write_file(dir / "vyst_a.csv", "4101,2,9,8\n4501,1,7\n");
    auto detail = std::make_shared<const MatchDetail>(
        test::detail_with({test::lineup_player(4101, 1, "Domácí hráč")}, {test::lineup_player(4501, 1, "Host")}));
    LiveResultsSync sync = make();
    LiveTick tick(dir.path().string());
    stub::FaultRule rule;
    rule.method = "PUT";
    rule.path = RESULTS;
    rule.drop_connection = true;
    rule.times = 0;
    server.add_fault(rule);

    // The first run has nothing to reuse. Its mapping is kept even though the push fails, which is
    // what the next run relies on.
    const TickOutcome failed = tick.run(detail, sync);
    EXPECT_FALSE(tick.last_run_reused());
    EXPECT_EQ(failed.result->reason, PushReason::api);
    server.clear_faults();
    server.clear_requests();

    const TickOutcome retried = tick.run(detail, sync);
    EXPECT_TRUE(tick.last_run_reused());
    EXPECT_TRUE(retried.result->ok && retried.result->changed) << retried.result->error.value_or("");
    EXPECT_EQ(puts(), 1u);
    // The throws 9 and 8 of the dump add up to 17 in full.
    EXPECT_EQ(server.match_results(MATCH)["home"], Json::array({item(4101, lanes(17, 0, 0))}));
    EXPECT_EQ(retried.display_rows, failed.display_rows);  // the same rows, not a copy

    const TickOutcome same = tick.run(detail, sync);
    EXPECT_TRUE(tick.last_run_reused());
    EXPECT_EQ(same.result->reason, PushReason::unchanged);
    EXPECT_EQ(same.result->fingerprint, retried.result->fingerprint);
    // A skipped push still carries the body it compared, so a caller can show it without anything
    // having been sent.
    ASSERT_TRUE(same.result->payload);
    EXPECT_EQ(same.result->payload->json(), retried.result->payload->json());
    EXPECT_EQ(same.source, "vyst_a.csv");
    EXPECT_TRUE(same.fallback_used);
    EXPECT_EQ(puts(), 1u);

    // The same content under a new detail, and new bytes of the same size and time, are mapped again.
    auto copy = std::make_shared<const MatchDetail>(*detail);
    EXPECT_EQ(tick.run(copy, sync).result->reason, PushReason::unchanged);
    EXPECT_FALSE(tick.last_run_reused());
    const auto mtime = std::filesystem::last_write_time(dir / "vyst_a.csv");
    test::write_file(dir / "vyst_a.csv", "4101,2,9,9\n4501,1,7\n");
    // The old time is put back and 9,9 is as long as 9,8, so neither time nor size gives the
    // change away. The content has to be noticed: 9 + 9 makes 18 in the check below.
    std::filesystem::last_write_time(dir / "vyst_a.csv", mtime);
    const TickOutcome changed = tick.run(copy, sync);
    EXPECT_FALSE(tick.last_run_reused());
    EXPECT_TRUE(changed.result->ok && changed.result->changed);
    EXPECT_EQ(server.match_results(MATCH)["home"], Json::array({item(4101, lanes(18, 0, 0))}));
    EXPECT_EQ(puts(), 2u);
}

// The tick's outcome is the one of the stateless functions over the same dumps.
TEST_F(SyncTest, TickOutcomeMatchesTheStatelessRoad) {
    test::TempDir dir;
    // The rows mix a lineup player, an id outside the lineup, a missing id and a second row for
    // 4101, so both roads are compared on irregular input and not just on a tidy dump.
    test::write_file(dir / "vyst_a.csv", "4101,3,9,0,5\n999,1,1\n,1,2\n4101,1,1\n");
    test::write_file(dir / "vyst_b.csv", "4501,2,7,7\n");
    // The second dump is made five seconds older explicitly, so the order of the two does not
    // depend on how quickly they were written.
    std::filesystem::last_write_time(dir / "vyst_b.csv",
                                     std::filesystem::last_write_time(dir / "vyst_a.csv") - std::chrono::seconds(5));
    auto detail = std::make_shared<const MatchDetail>(test::detail_with(
        {test::lineup_player(4101, 1, "Jan Dvořák")}, {test::lineup_player(4501, 1, "Karel Šťastný")}, 2, 2));
    LiveResultsSync sync = make(true);
    LiveTick tick(dir.path().string());
    const TickOutcome outcome = tick.run(detail, sync);

    const CsvPollResult poll = poll_csv_directory(dir.path().string());
    const HomeAwayEntries entries = build_home_away_from_csv_rows(poll.rows, detail.get());
    EXPECT_EQ(outcome.source, poll.source);
    EXPECT_EQ(outcome.fallback_used, poll.fallback_used);
    EXPECT_EQ(outcome.entries->home, entries.home);
    EXPECT_EQ(outcome.entries->away, entries.away);
    EXPECT_EQ(outcome.warnings, entries.warnings);
    EXPECT_EQ(*outcome.display_rows, build_csv_display_rows(poll.rows, detail.get()));
    ASSERT_TRUE(outcome.result && outcome.result->payload);
    EXPECT_EQ(outcome.result->payload->json(), build_results_payload(entries.home, {}));
    // The simulated baseline is empty, so the fingerprint is expected over a body that names both
    // sides, with an empty array for away.
    EXPECT_EQ(
        outcome.result->fingerprint,
        fingerprint_payload(Json{{"home", build_results_payload(entries.home, {})["home"]}, {"away", Json::array()}}));
}

TEST_F(SyncTest, SendsAreStampedByTheInjectedClock) {
    // The half second shows that the stamp is kept with its fraction.
    struct FixedClock : WallClock {
        double now() const override { return 1'750'000'000.5; }
    } clock;
    LiveResultsSync sync(client, MATCH, 4.0, nullptr, true, clock);
    // There is no stamp until a push succeeds. The sync here is simulated, so a simulated success
    // counts as well.
    EXPECT_FALSE(sync.last_ok_at().has_value());
    ASSERT_TRUE(sync.push_home_away({entry(4101, 1)}, {entry(4501, 1)}).ok);
    EXPECT_EQ(sync.last_ok_at(), 1'750'000'000.5);
}

TEST(PushReasons, WordsOfTheLogLines) {
    // The words auth and auth_failed are different cases: auth is the push that the server
    // refused, auth_failed is a later one not attempted because of it.
    const std::pair<PushReason, const char*> pushes[] = {
        {PushReason::baseline, "baseline"},   {PushReason::empty, "empty"},
        {PushReason::unchanged, "unchanged"}, {PushReason::auth_failed, "auth_failed"},
        {PushReason::auth, "auth"},           {PushReason::api, "api"},
        {PushReason::error, "error"},
    };
    for (const auto& [reason, word] : pushes) EXPECT_EQ(to_string(reason), word);
    const std::pair<SkipReason, const char*> skips[] = {
        {SkipReason::auth_failed, "auth_failed"},
        {SkipReason::in_flight, "in_flight"},
        {SkipReason::empty, "empty"},
        {SkipReason::unchanged, "unchanged"},
    };
    for (const auto& [reason, word] : skips) EXPECT_EQ(to_string(reason), word);
}

TEST_F(SyncTest, SimulateModeSendsNothing) {
    // The capture starts before any sync exists, so no line about the simulate mode can be missed.
    test::LogCapture log;
    LiveResultsSync home_only = make(true);
    const PushResult first = home_only.push_home_away({entry(4101, 1)}, {});
    EXPECT_TRUE(first.ok && first.simulated && first.changed);
    // With one side missing, an empty baseline with a made-up tag stands in for the GET, and the
    // push keeps that tag.
    EXPECT_EQ(first.etag, "sim-baseline");

    LiveResultsSync both = make(true);
    const PushResult a = both.push_home_away({entry(4101, 1)}, {entry(4501, 1)});
    ASSERT_TRUE(a.etag.has_value());
    EXPECT_EQ(*a.etag, "sim-" + a.fingerprint->substr(0, 12));
    const PushResult b = both.push_home_away({entry(4101, 2)}, {entry(4501, 1)});
    EXPECT_TRUE(b.simulated);
    // The tag is formed from the first body, using the first 12 characters of its fingerprint, and
    // stays when the next body differs.
    EXPECT_EQ(b.etag, a.etag);

    EXPECT_TRUE(traffic().empty());
    EXPECT_TRUE(log.contains("live sync SIMULATE mode match=1003 (bez PUT na ZBL)"));
    EXPECT_TRUE(log.contains("live sync SIMULATE – prázdný baseline (bez GET) match=1003"));
    EXPECT_TRUE(log.contains("SIMULATE upload match=1003 etag=sim-baseline fp=" + first.fingerprint->substr(0, 12) +
                             "… home=1 away=0"));
}

TEST_F(SyncTest, InFlightFlagAdmitsOnePushAtATime) {
    LiveResultsSync sync = make();
    EXPECT_TRUE(sync.try_begin());
    EXPECT_FALSE(sync.try_begin());
    EXPECT_EQ(sync.last_skip_reason(), SkipReason::in_flight);
    sync.end();
    EXPECT_TRUE(sync.try_begin());
    // A successful try_begin() also clears the reason left by the earlier refusal, so a caller
    // does not see an outdated one.
    EXPECT_FALSE(sync.last_skip_reason().has_value());
}

// The controller over the real sync and the stand-in: a write refused for authentication shows the
// failure, then stops for good.
TEST_F(SyncTest, ControllerStopsAfterAnAuthenticationFailureOfTheWrite) {
    test::ManualClock clock;
    test::QueuedRunner runner;
    test::TempDir dir;
    test::write_file(dir / "vyst_a.csv", "4101,2,9,8\n4501,1,7\n");
    auto detail = std::make_shared<const MatchDetail>(
        test::detail_with({test::lineup_player(4101, 1, "Domácí hráč")}, {test::lineup_player(4501, 1, "Host")}));
    std::vector<std::string> messages;
    LiveSyncCallbacks callbacks;
    callbacks.on_status = [&](const LiveSyncStatus& s) { messages.push_back(s.message); };
    CsvLiveSyncController controller(
        clock, runner, client, MATCH, [&] { return detail; }, dir.path().string(), 4.0, callbacks);
    controller.start();
    clock.advance(0.2);
    runner.run_next();
    clock.run_posted();
    EXPECT_EQ(messages.back(), "Odesláno · vyst_a.csv");
    EXPECT_EQ(puts(), 1u);

    answer_results("PUT", 401, Json{{"code", 1012}, {"title", "Unauthorized"}, {"detail", "Invalid JWT Token"}}, 0);
    // The dump has to change as well. With the old content the tick would be skipped as unchanged,
    // no PUT would go out and the refusal would never be met.
    test::write_file(dir / "vyst_a.csv", "4101,3,9,8,7\n4501,1,7\n");
    clock.advance(4.0);
    runner.run_next();
    clock.run_posted();
    ASSERT_GE(messages.size(), 2u);
    ASSERT_TRUE(controller.sync().last_error().has_value());
    // The order of the messages matters: the error is reported first, and the stop follows as the
    // last word.
    EXPECT_EQ(messages[messages.size() - 2], *controller.sync().last_error());
    EXPECT_EQ(messages.back(), "Zastaveno");
    EXPECT_TRUE(controller.stopped());
    EXPECT_TRUE(controller.sync().auth_failed());
    // Twenty seconds cover five intervals of 4.0, so a timer left running would have queued work
    // by now.
    clock.advance(20.0);
    EXPECT_EQ(runner.pending(), 0u);
}

TEST_F(SyncTest, SimulateSwitchOfTheSettingsIsReadAtEveryPush) {
    test::TempDir dir;
    SettingsStore settings(dir / "settings.json");
    settings.set("simulate_zbl_upload", true, false);
    // Without an explicit interval the default applies, and without an explicit simulate value the
    // sync asks the settings store.
    LiveResultsSync sync(client, MATCH, std::nullopt, &settings);
    EXPECT_EQ(sync.interval_sec(), DEFAULT_INTERVAL_SEC);
    EXPECT_TRUE(sync.push_home_away({entry(4101, 1)}, {entry(4501, 1)}).simulated);
    EXPECT_EQ(puts(), 0u);
    settings.set("simulate_zbl_upload", false, false);
    // The home value differs from the simulated push, so this one cannot be taken for an unchanged
    // body.
    const PushResult real = sync.push_home_away({entry(4101, 2)}, {entry(4501, 1)});
    EXPECT_TRUE(real.ok && !real.simulated);
    // The simulated ETag is no version of the server's: the first write meets a 412 and the re-read
    // puts the sync on the server's real version.
    const auto sent = traffic();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].header("If-Match").rfind("sim-", 0), 0u);
    EXPECT_EQ(sent[1].method, "GET");
    EXPECT_EQ(server.match_results(MATCH)["home"], Json::array({item(4101, lanes(2, 0, 0))}));
    EXPECT_EQ(sync.etag(), server.match_etag(MATCH));
}

TEST_F(SyncTest, TickOfASyncThatFailedAuthenticationIsReportedAsSkipped) {
    test::ManualClock clock;
    test::QueuedRunner runner;
    test::TempDir dir;
    // The provider returns no detail, which does not matter here: the tick is turned away before
    // any work is queued.
    CsvLiveSyncController controller(
        clock, runner, client, MATCH, [] { return std::shared_ptr<const MatchDetail>(); }, dir.path().string(), 4.0);
    answer_results("PUT", 401, Json{{"code", 1012}, {"title", "Unauthorized"}}, 0);
    // Another writer of the same sync met the refusal while the controller keeps running.
    ASSERT_TRUE(controller.sync().try_begin());
    EXPECT_EQ(controller.sync().push_home_away({entry(4101, 1)}, {entry(4501, 1)}).reason, PushReason::auth);
    controller.sync().end();
    controller.start();
    clock.advance(0.2);
    // The refusal comes before the runner is involved, so the status is already set without
    // run_next() or run_posted().
    EXPECT_EQ(runner.pending(), 0u);
    EXPECT_EQ(controller.last_status().message, "Přeskočeno: auth_failed");
    // A skipped tick is not an error in itself, so the status stays ok and only the message names
    // the reason.
    EXPECT_TRUE(controller.last_status().ok);
}

}  // namespace
}  // namespace zbl
