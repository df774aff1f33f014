// The live mode through a recording page and window against the stand-in service: hraci.dtb and
// the simulated lineup, the one read of the dumps, the send button, the preview, the log window
// with the journal, leaving, and the bad inputs of a match day.
#include "app/live_mode_flow.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <fstream>
#include <future>
#include <thread>

#include "api/resources.hpp"
#include "app/accounts_flow.hpp"
#include "app_fixture.hpp"
#include "live/console_files.hpp"
#include "storage/upload_journal.hpp"
#include "support/bounded_wait.hpp"

namespace zbl::test {
namespace {

namespace fs = std::filesystem;

constexpr long long WITH_LINEUP = 1003;  // 101 at home against 501, lineups entered
constexpr long long NO_LINEUP = 1005;    // 401 against 601, no lineup yet

class RecordingPage : public LiveModeView {
public:
    void show_header(const LiveHeader& header, const std::string& meta) override {
        title = header.title;
        this->meta = meta;
    }
    void show_table(const std::vector<CsvDisplayRow>& rows) override {
        table = rows;
        ++table_changes;
    }
    void show_status_area(const LiveStatusView& view) override {
        countdown = view.countdown;
        send_button = view.send_button;
        if (view.status) set_status_line(*view.status);
    }
    void set_status_line(const std::string& text) override {
        status = text;
        statuses.push_back(text);
    }
    void open_log(const LiveLogContent& content) override { logs.push_back(content); }
    void show_report_result(const std::string& text) override { report_results.push_back(text); }
    void live_mode_left() override { ++left; }
    void show_sign_in_banner(const std::optional<std::string>& text) override { banner = text; }
    void alert_user(const std::string& title, const std::string&) override { alerts.push_back(title); }

    bool saw_status_starting(std::string_view prefix) const {
        for (const auto& s : statuses)
            if (s.rfind(prefix, 0) == 0) return true;
        return false;
    }

    std::string title, meta, countdown, send_button, status;
    std::vector<std::string> statuses;
    std::vector<CsvDisplayRow> table;
    int table_changes = 0;
    std::vector<LiveLogContent> logs;
    std::vector<std::string> report_results;
    int left = 0;
    std::optional<std::string> banner;
    std::vector<std::string> alerts;
};

// "reg,throw count,throws..." with CR LF, as the console writes.
std::string dump(const std::vector<std::pair<long long, std::vector<int>>>& players) {
    std::string text;
    for (const auto& [reg, throws] : players) {
        text += std::to_string(reg) + "," + std::to_string(throws.size());
        for (int t : throws) text += "," + std::to_string(t);
        text += "\r\n";
    }
    return text;
}

std::vector<long long> lineup_ids(const std::optional<TeamSideResult>& side) {
    std::vector<long long> ids;
    if (!side) return ids;
    for (const auto& p : side->lineup_starters())
        if (p.player_id) ids.push_back(*p.player_id);
    return ids;
}

class LiveModeFlowTest : public AppFlowTest {
protected:
    LiveModeFlowTest() {
        flow.set_view(&page);
        flow.set_accounts(&accounts);
        // The upload signs in on its own session as the match's account: here the active one.
        karel = context.account_store().add(KAREL, KAREL_PASSWORD, std::string("Karel"))["id"].get<std::string>();
        context.account_store().set_active(karel);
        sign_in(KAREL, KAREL_PASSWORD);
        fs::create_directories(console);
        set_folder(console.string());
        context.settings_store().set("csv_poll_interval_sec", 1.0);
    }
    ~LiveModeFlowTest() override {
        upload.stop();
        wait_idle();
    }

    void set_folder(const std::string& folder) { context.settings_store().set("csv_directory", folder); }

    std::shared_ptr<const MatchDetail> load(long long id) {
        const Match match = get_match(context.session().client(), id);
        MatchDetail detail = context.browse_service().fetch_match_detail(match);
        context.browse_service().select_match(detail.match);
        stub.clear_requests();
        return std::make_shared<const MatchDetail>(std::move(detail));
    }

    // Both lineups' players with a few throws each, written as vyst_a.csv.
    void write_dump(const MatchDetail& detail, int throws) {
        std::vector<std::pair<long long, std::vector<int>>> players;
        for (long long id : lineup_ids(detail.home)) players.push_back({id, std::vector<int>(throws, 7)});
        for (long long id : lineup_ids(detail.away)) players.push_back({id, std::vector<int>(throws, 6)});
        std::ofstream(console / "vyst_a.csv", std::ios::binary) << dump(players);
    }

    // Runs the posted results of every task started so far.
    void settle() {
        ASSERT_TRUE(wait_idle());
        clock.run_posted();
        ASSERT_TRUE(wait_idle());
        clock.run_posted();
    }

    // The send button, and the upload's session signed in: the controller runs.
    void start_upload() {
        flow.toggle_upload();
        EXPECT_TRUE(flow.upload_starting());
        settle();
        ASSERT_NE(upload.controller(), nullptr);
        EXPECT_FALSE(flow.upload_starting());
    }

    // The match entered, its dumps written, the upload on and its first tick done.
    std::shared_ptr<const MatchDetail> playing(long long id, int throws) {
        auto detail = load(id);
        write_dump(*detail, throws);
        flow.enter(detail);
        settle();
        start_upload();
        clock.advance(0.2);
        settle();
        return detail;
    }

    // One tick of the running upload, finished.
    void tick() {
        clock.advance(1.0);
        settle();
    }

    std::string karel;
    fs::path console = dir / "kolvar";
    fs::path journal = dir / "journal";  // this suite's own, so other suites' pushes never show
    RecordingPage page;
    // The form the live mode opens to sign in again is the accounts flow's.
    ClubRoleStep role_step{context, ui};
    LoginFlow login{context, ui, role_step};
    AccountsFlow accounts{context, ui, role_step, login};
    LiveModeFlow flow{context, ui, upload, journal};

    // How often the login screen was opened, and for which account the last time.
    size_t sign_in_forms() const { return std::count(ui.screens.begin(), ui.screens.end(), Screen::login); }
};

TEST_F(LiveModeFlowTest, EnteringShowsTheMatchWritesHraciDtbAndOpensThePreview) {
    auto detail = load(WITH_LINEUP);
    flow.enter(detail);

    EXPECT_FALSE(page.title.empty());
    EXPECT_NE(page.title, "Zápas");
    EXPECT_NE(page.meta.find(" · "), std::string::npos) << page.meta;
    EXPECT_EQ(page.table, player_rows_from_detail(*detail));
    EXPECT_EQ(page.countdown, "Odesílání vypnuto");
    EXPECT_EQ(page.send_button, "Zapnout odesílání");
    EXPECT_TRUE(flow.preview().is_open());

    settle();
    const size_t home = lineup_ids(detail->home).size(), away = lineup_ids(detail->away).size();
    EXPECT_TRUE(page.saw_status_starting(
        fmt::format("hraci.dtb OK ({}/{}) · {}", home, away, (console / "hraci.dtb").string())));
    EXPECT_TRUE(fs::exists(console / "hraci.dtb"));
    // No dumps yet: the one read says so, and the table keeps the server's players.
    EXPECT_TRUE(page.saw_status_starting("CSV: ")) << ::testing::PrintToString(page.statuses);
    EXPECT_EQ(page.table, player_rows_from_detail(*detail));
    EXPECT_EQ(flow.detail(), detail);  // a lineup was there: nothing simulated
}

TEST_F(LiveModeFlowTest, AMatchWithoutLineupGetsASimulatedLineupSwappedInWhole) {
    auto detail = load(NO_LINEUP);
    ASSERT_TRUE(lineup_empty(detail.get()));
    flow.enter(detail);
    settle();

    const auto shared = upload.detail();
    ASSERT_NE(shared, detail) << "the simulated lineup goes into a copy";
    EXPECT_TRUE(lineup_empty(detail.get())) << "the original is never changed under its readers";
    EXPECT_EQ(lineup_ids(shared->home).size(), 6u);
    EXPECT_EQ(lineup_ids(shared->away).size(), 6u);
    EXPECT_EQ(flow.detail(), shared);
    EXPECT_TRUE(page.saw_status_starting("hraci.dtb OK (6/6) · "));
    EXPECT_EQ(page.table.size(), 12u);

    // The console's players are the mapping's players from then on.
    write_dump(*shared, 3);
    start_upload();
    tick();
    ASSERT_TRUE(flow.preview().state().last_body());
    EXPECT_EQ((*flow.preview().state().last_body())["home"].size(), 6u);
    EXPECT_EQ(page.table.size(), 12u);
    EXPECT_EQ(page.table[0].full, 21);
}

TEST_F(LiveModeFlowTest, WithoutAConsoleFolderNothingIsWrittenAndTheSendButtonLeadsToTheSettings) {
    set_folder("   ");
    flow.enter(load(WITH_LINEUP));
    EXPECT_EQ(page.status, "hraci.dtb: nastavte složku Kolvar v Nastavení");
    EXPECT_EQ(runner.running(), 0u) << "neither hraci.dtb nor the dumps are touched";

    flow.toggle_upload();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Odesílání");
    EXPECT_EQ(ui.messages[0].message, "V Nastavení zadejte složku s vyst_a.csv / vyst_b.csv.");
    EXPECT_EQ(upload.controller(), nullptr);
    ui.press_message_ok();
    ASSERT_EQ(ui.screens.size(), 1u);
    EXPECT_EQ(ui.screens[0], Screen::settings);
}

TEST_F(LiveModeFlowTest, WithoutAMatchTheSendButtonSaysSo) {
    context.browse_service().select_match(std::nullopt);
    flow.enter(nullptr);
    EXPECT_EQ(page.title, "Zápas");
    flow.toggle_upload();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].message, "Není vybraný zápas.");
    EXPECT_EQ(upload.controller(), nullptr);
}

TEST_F(LiveModeFlowTest, TheSendButtonStartsAndStopsTheUploadAndThePreviewShowsWhatWentOut) {
    auto detail = load(WITH_LINEUP);
    write_dump(*detail, 5);
    flow.enter(detail);
    settle();
    flow.preview().close();

    start_upload();
    ASSERT_NE(upload.controller(), nullptr);
    EXPECT_EQ(page.send_button, "Vypnout odesílání");
    EXPECT_EQ(page.countdown, "Další načtení za 0 s");
    EXPECT_TRUE(flow.preview().is_open()) << "switching the upload on opens the preview";

    clock.advance(0.2);
    settle();
    const auto& preview = flow.preview().state();
    EXPECT_NE(preview.status().find("] ODESLÁNO – změna detekována"), std::string::npos) << preview.status();
    EXPECT_EQ(preview.status_color(), StatusColor::primary);
    clock.advance(0.8);
    EXPECT_EQ(preview.status_color(), StatusColor::success);
    EXPECT_NE(preview.body_text().find("=== DOMÁCÍ ("), std::string::npos);
    EXPECT_EQ(count("PUT", "/matches/1003/results"), 1u);
    EXPECT_EQ(page.status.rfind("Odesláno · vyst_a.csv", 0), 0u) << page.status;
    EXPECT_EQ(page.table.size(), lineup_ids(detail->home).size() + lineup_ids(detail->away).size());
    EXPECT_EQ(page.table[0].full, 35);

    flow.refresh();
    EXPECT_EQ(page.countdown, "Další načtení za 1 s");

    flow.toggle_upload();
    EXPECT_EQ(upload.controller(), nullptr);
    EXPECT_EQ(page.countdown, "Odesílání vypnuto");
    EXPECT_EQ(page.send_button, "Zapnout odesílání");
    clock.advance(5);
    settle();
    EXPECT_EQ(count("PUT", "/matches/1003/results"), 1u);
}

TEST_F(LiveModeFlowTest, OutcomesWhileThePreviewIsClosedAreDroppedNotQueued) {
    auto detail = load(WITH_LINEUP);
    write_dump(*detail, 4);
    flow.enter(detail);
    settle();
    start_upload();
    flow.preview().close();
    clock.advance(0.2);
    settle();
    EXPECT_FALSE(flow.preview().state().last_body());

    flow.open_preview();
    EXPECT_EQ(flow.preview().state().status(), "Čekám na změnu CSV…");
    tick();  // the same dumps again
    EXPECT_NE(flow.preview().state().status().find("Bez změny (fingerprint stejný)"), std::string::npos);
}

// The service restarted and forgot every session: the next PUT's 401 cannot be refreshed, and the
// upload signs in again with the stored password and sends at the next tick, nobody pressing
// anything. Every PUT is made under the match's account.
TEST_F(LiveModeFlowTest, ALostSignInIsRenewedInTheBackgroundAndTheUploadGoesOn) {
    auto detail = playing(WITH_LINEUP, 2);
    ASSERT_EQ(count("PUT", "/matches/1003/results"), 1u);
    const CsvLiveSyncController* controller = upload.controller();

    stub.forget_sessions();
    stub.clear_requests();
    write_dump(*detail, 3);
    tick();  // the PUT meets 401, the refresh is refused, the session signs in again
    settle();
    EXPECT_EQ(upload.controller(), controller);
    EXPECT_FALSE(controller->stopped());
    EXPECT_EQ(controller->last_status().kind, LiveStatusKind::signed_in) << controller->last_status().message;
    tick();
    EXPECT_EQ(controller->last_status().kind, LiveStatusKind::sent) << controller->last_status().message;
    EXPECT_EQ(count("POST", "/auth/login"), 1u);
    EXPECT_FALSE(page.banner);
    EXPECT_TRUE(page.alerts.empty());
    // What the console shows is what the server holds.
    const Json stored = stub.match_results(1003);
    ASSERT_FALSE(stored["home"].empty());
    for (const Json& player : stored["home"]) {
        int pins = 0;  // three throws of 7
        for (const Json& lane : player["lanes"]) pins += lane.value("full", 0) + lane.value("spare", 0);
        EXPECT_EQ(pins, 21) << player.dump();
    }
    // The PUT that met the 401 carried a token the service forgot; the one after is Karel's.
    std::vector<std::string> tokens;
    for (const auto& r : stub.requests())
        if (r.method == "PUT") tokens.push_back(r.header("Authorization").substr(std::string("Bearer ").size()));
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(stub.token_account(tokens[0]), std::nullopt);
    EXPECT_EQ(stub.token_account(tokens[1]), KAREL);
    // The journal says so.
    const auto records = read_journal("1003", journal);
    EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                            [](const JournalRecord& r) { return r.push.outcome == JournalOutcome::signed_in_again; }));
}

// The password was changed on the server: one sign-in is refused, and that is final. The banner
// and the alert appear, the status line says the upload stopped, and nothing is tried again.
TEST_F(LiveModeFlowTest, ARefusedPasswordStopsTheUploadWithTheBannerAndNoLoop) {
    auto detail = playing(WITH_LINEUP, 2);
    stub.set_account_password(KAREL, "nové heslo");
    stub.clear_requests();
    write_dump(*detail, 3);
    tick();
    settle();

    const CsvLiveSyncController* controller = upload.controller();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->stopped());
    EXPECT_TRUE(controller->needs_sign_in());
    EXPECT_EQ(page.banner, std::string(SIGN_IN_LOST_TEXT));
    EXPECT_EQ(page.alerts, std::vector<std::string>{std::string(SIGN_IN_LOST_TITLE)});
    EXPECT_EQ(page.status, "Odesílání zastaveno – přihlaste se znovu");
    flow.refresh();
    EXPECT_EQ(page.countdown, "Odesílání vypnuto");
    EXPECT_EQ(page.send_button, "Zapnout odesílání");
    for (int i = 0; i < 5; ++i) tick(), clock.advance(60);
    settle();
    EXPECT_EQ(count("PUT", "/matches/1003/results"), 1u);
    EXPECT_EQ(count("POST", "/auth/login"), 1u);
    EXPECT_EQ(page.alerts.size(), 1u);

    // "Přihlásit znovu" opens the account's sign-in form; so does the send button, which starts
    // nothing with the refused password.
    flow.sign_in_again();
    EXPECT_EQ(sign_in_forms(), 1u);
    EXPECT_EQ(login.edit_account_id(), karel);
    EXPECT_EQ(login.form().mode, LoginMode::edit);
    flow.toggle_upload();
    settle();
    EXPECT_EQ(sign_in_forms(), 2u);
    EXPECT_EQ(login.edit_account_id(), karel);
    EXPECT_TRUE(upload.controller() == nullptr || upload.controller()->stopped());
    EXPECT_EQ(count("PUT", "/matches/1003/results"), 1u);

    // With the new password stored the button starts it again, and the banner goes.
    context.account_store().update(karel, std::nullopt, std::string("nové heslo"));
    start_upload();
    clock.advance(0.2);
    settle();
    EXPECT_FALSE(page.banner);
    EXPECT_EQ(count("PUT", "/matches/1003/results"), 2u);
}

// A sign-in that fails for a passing reason is tried again after 5, 15 and 60 s, then given up.
TEST_F(LiveModeFlowTest, ASignInThatKeepsFailingIsTriedFourTimesThenStops) {
    auto detail = load(WITH_LINEUP);
    write_dump(*detail, 2);
    flow.enter(detail);
    settle();
    start_upload();
    stub.forget_sessions();
    stub::FaultRule down;
    down.method = "POST";
    down.path = "/auth/login";
    down.status = 503;
    down.times = 0;
    stub.add_fault(down);
    stub.clear_requests();
    clock.advance(0.2);
    settle();
    const CsvLiveSyncController* controller = upload.controller();
    EXPECT_EQ(count("POST", "/auth/login"), 1u);
    for (double wait : SIGN_IN_RETRY_WAITS_SEC) {
        EXPECT_EQ(controller->last_status().kind, LiveStatusKind::signing_in);
        EXPECT_FALSE(page.banner);
        clock.advance(wait - 0.5);
        settle();
        const size_t before = count("POST", "/auth/login");
        clock.advance(0.5);
        settle();
        EXPECT_EQ(count("POST", "/auth/login"), before + 1) << wait;
    }
    EXPECT_TRUE(controller->needs_sign_in());
    EXPECT_EQ(page.banner, std::string(SIGN_IN_LOST_TEXT));
    EXPECT_EQ(count("POST", "/auth/login"), 4u);
    EXPECT_EQ(count("PUT", "/matches/1003/results"), 1u) << "the one PUT that met the 401";
}

// "Zpět" while a PUT is held at the stand-in: the PUT gives up at once, so the tick's task ends
// before the service answers.
TEST_F(LiveModeFlowTest, LeavingEndsAPutInFlight) {
    auto detail = load(WITH_LINEUP);
    write_dump(*detail, 2);
    flow.enter(detail);
    settle();
    start_upload();
    // Shared with the stand-in's thread, which may still run after the test.
    struct Hold {
        std::promise<void> arrived, release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> answered{false};
    };
    auto held = std::make_shared<Hold>();
    stub::FaultRule hold;
    hold.method = "PUT";
    hold.path = "/matches/1003/results";
    hold.before_answer = [held](const stub::RecordedRequest&) {
        held->arrived.set_value();
        held->released.wait_for(std::chrono::seconds(20));
        held->answered = true;
    };
    stub.add_fault(hold);
    clock.advance(0.2);
    ASSERT_EQ(held->arrived.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

    flow.leave();
    EXPECT_TRUE(wait_idle());
    EXPECT_FALSE(held->answered) << "the tick's task waited for the held PUT";
    held->release.set_value();
    clock.run_posted();
    EXPECT_EQ(upload.controller(), nullptr);
}

// "Zpět" while the upload's session signs in: the sign-in is signed out again, and the service
// keeps only the program's own session.
TEST_F(LiveModeFlowTest, LeavingWhileTheUploadSignsInLeavesNoSessionBehind) {
    auto detail = load(WITH_LINEUP);
    flow.enter(detail);
    settle();
    struct Hold {
        std::promise<void> arrived, release;
        std::shared_future<void> released = release.get_future().share();
    };
    auto held = std::make_shared<Hold>();
    stub::FaultRule hold;
    hold.method = "POST";
    hold.path = "/auth/login";
    hold.before_answer = [held](const stub::RecordedRequest&) {
        held->arrived.set_value();
        held->released.wait_for(std::chrono::seconds(20));
    };
    stub.add_fault(hold);
    ASSERT_EQ(stub.live_session_count(), 1u);
    flow.toggle_upload();
    ASSERT_EQ(held->arrived.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    flow.leave();
    held->release.set_value();
    settle();
    EXPECT_EQ(upload.controller(), nullptr);
    EXPECT_EQ(stub.live_session_count(), 1u);
}

TEST_F(LiveModeFlowTest, LeavingStopsTheUploadClosesThePreviewAndDropsLateResults) {
    auto detail = load(NO_LINEUP);
    flow.enter(detail);
    flow.toggle_upload();
    EXPECT_TRUE(flow.upload_starting());
    // The log and the report asked for just before leaving: neither may open after it.
    flow.show_log();
    flow.save_journal_report(dir / "report");
    const size_t before = page.statuses.size();

    flow.leave();
    EXPECT_EQ(page.left, 1);
    EXPECT_EQ(upload.controller(), nullptr);
    EXPECT_FALSE(flow.preview().is_open());
    settle();
    EXPECT_EQ(page.statuses.size(), before) << "hraci.dtb and the dumps' read came back after the leave";
    EXPECT_EQ(upload.controller(), nullptr) << "the upload signed in after the leave started nothing";
    EXPECT_TRUE(page.logs.empty());
    EXPECT_TRUE(page.report_results.empty());
    EXPECT_EQ(upload.detail(), detail) << "the late simulated lineup is not swapped in";
    flow.refresh();
    EXPECT_EQ(page.statuses.size(), before);
}

TEST_F(LiveModeFlowTest, TheLogShowsTheControllersLinesAndTheJournalNewestFirstAndSavesAReport) {
    auto detail = load(WITH_LINEUP);
    flow.enter(detail);
    settle();
    flow.show_log();
    settle();
    ASSERT_EQ(page.logs.size(), 1u);
    EXPECT_EQ(page.logs[0].log_text, "(sync neběží)");
    EXPECT_TRUE(page.logs[0].journal.empty());

    // An earlier run of the program left a journal for this match.
    {
        UploadJournal earlier("1003", wall_clock, {journal, JOURNAL_COMPACT_BYTES, false});
        PushJournalEntry sent;
        sent.outcome = JournalOutcome::sent;
        sent.http_status = 200;
        sent.fingerprint = std::string(64, 'a');
        sent.body = Json{{"home", Json::array()}, {"away", Json::array()}};
        earlier.append(sent);
        PushJournalEntry failed;
        failed.outcome = JournalOutcome::failed;
        failed.error = "Síťová chyba: spojení odmítnuto";
        earlier.append(failed);
    }
    write_dump(*detail, 1);
    start_upload();
    clock.advance(0.2);
    settle();
    flow.show_log();
    settle();
    ASSERT_EQ(page.logs.size(), 2u);
    EXPECT_NE(page.logs[1].log_text.find("OK: CSV sync běží…"), std::string::npos) << page.logs[1].log_text;
    EXPECT_NE(page.logs[1].log_text.find("OK: Odesláno"), std::string::npos);
    // This run's push on top, the earlier run's below it.
    ASSERT_EQ(page.logs[1].journal.size(), 3u);
    const PushJournalEntry& newest = page.logs[1].journal.front().push;
    EXPECT_EQ(newest.outcome, JournalOutcome::sent);
    EXPECT_EQ(newest.http_status, 200);
    EXPECT_EQ(newest.source, "vyst_a.csv");
    EXPECT_TRUE(newest.source_mtime.has_value());
    EXPECT_TRUE(newest.body.has_value());
    EXPECT_EQ(page.logs[1].journal[1].push.outcome, JournalOutcome::failed);
    EXPECT_EQ(page.logs[1].journal.back().push.outcome, JournalOutcome::sent) << "oldest last";

    const fs::path out = dir / "zprava";
    fs::create_directories(out);
    flow.save_journal_report(out);
    settle();
    ASSERT_EQ(page.report_results.size(), 1u);
    EXPECT_EQ(page.report_results[0].rfind("Zpráva uložena: ", 0), 0u) << page.report_results[0];
    EXPECT_FALSE(fs::is_empty(out));

    std::ofstream(dir / "a-file") << "x";
    flow.save_journal_report(dir / "a-file" / "folder");  // a file where a folder should be
    settle();
    ASSERT_EQ(page.report_results.size(), 2u);
    EXPECT_EQ(page.report_results[1].rfind("Zprávu nelze uložit: ", 0), 0u) << page.report_results[1];
}

TEST_F(LiveModeFlowTest, DumpsThatMapNobodyKeepTheServersPlayersAndShowTheFirstWarning) {
    auto detail = load(WITH_LINEUP);
    std::ofstream(console / "vyst_a.csv", std::ios::binary) << dump({{777001, {7, 8}}, {777002, {9}}});
    flow.enter(detail);
    settle();
    EXPECT_EQ(page.table, player_rows_from_detail(*detail));
    EXPECT_TRUE(page.saw_status_starting("Hráč reg=777001 není v soupisce")) << ::testing::PrintToString(page.statuses);

    // A running upload: a tick that maps nobody leaves the scores that were shown.
    write_dump(*detail, 3);
    start_upload();
    clock.advance(0.2);
    settle();
    const auto scores = page.table;
    ASSERT_EQ(scores[0].full, 21);
    std::ofstream(console / "vyst_a.csv", std::ios::binary | std::ios::trunc) << dump({{777001, {1}}});
    tick();
    EXPECT_EQ(page.table, scores);
}

TEST_F(LiveModeFlowTest, AConsoleFolderThatDisappearsIsReportedAndTheUploadRecovers) {
    auto detail = load(WITH_LINEUP);
    write_dump(*detail, 2);
    flow.enter(detail);
    settle();
    start_upload();
    clock.advance(0.2);
    settle();
    ASSERT_EQ(page.status.rfind("Odesláno", 0), 0u) << page.status;

    fs::rename(console, dir / "kolvar-away");
    tick();
    flow.refresh();
    EXPECT_EQ(page.status, "CSV: Soubory vyst_a.csv / vyst_b.csv nebyly nalezeny");
    EXPECT_FALSE(upload.controller()->stopped());

    fs::rename(dir / "kolvar-away", console);
    write_dump(*detail, 4);
    tick();
    flow.refresh();
    EXPECT_EQ(page.status.rfind("Odesláno", 0), 0u) << page.status;
    EXPECT_EQ(count("PUT", "/matches/1003/results"), 2u);
}

TEST_F(LiveModeFlowTest, AHraciDtbThatCannotBeWrittenOnlyShowsInTheStatusLine) {
    auto detail = load(WITH_LINEUP);
    write_dump(*detail, 2);
    fs::create_directories(console / "hraci.dtb");  // a folder where the file should go
    flow.enter(detail);
    settle();
    EXPECT_TRUE(page.saw_status_starting("hraci.dtb: ")) << ::testing::PrintToString(page.statuses);
    EXPECT_FALSE(page.saw_status_starting("hraci.dtb OK"));

    start_upload();
    clock.advance(0.2);
    settle();
    EXPECT_EQ(page.status.rfind("Odesláno", 0), 0u) << page.status;
}

// A file system failure reads in Czech in the status line and leaves its technical text in the
// console log.
TEST_F(LiveModeFlowTest, AFailedHraciDtbWriteIsToldInCzechAndLogged) {
    const fs::path plain_file = dir / "not-a-folder";
    test::write_file(plain_file, "x");
    struct Case {
        const char* what;
        fs::path folder;
        std::function<void()> prepare;
        std::string reason;
    } cases[] = {
        {"hraci.dtb is a folder", console, [&] { fs::create_directories(console / "hraci.dtb"); },
         "na místě souboru je složka"},
        {"the console folder is a file", plain_file / "kolvar", [] {}, "v cestě je soubor místo složky"},
    };
    auto detail = load(WITH_LINEUP);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        set_folder(c.folder.string());
        page.statuses.clear();
        test::LogCapture log;
        flow.enter(detail);
        settle();
        const std::string expected = fmt::format("hraci.dtb: nelze zapsat do {} – {}", c.folder.string(), c.reason);
        EXPECT_EQ(std::count(page.statuses.begin(), page.statuses.end(), expected), 1)
            << ::testing::PrintToString(page.statuses);
        EXPECT_TRUE(log.contains("hraci.dtb: zápis selhal")) << log.text();
        flow.leave();
    }
}

// A match left while its simulated lineup still loads never writes the console's file, even when
// its candidates answer after the next match was opened.
TEST_F(LiveModeFlowTest, ALeftMatchsLineupTaskNeverWritesTheNextMatchsHraciDtb) {
    // Shared with the stand-in's threads, which may still answer a held request after the test.
    struct Hold {
        std::promise<void> arrived, release;
        std::atomic<bool> first{true};
    };
    auto held = std::make_shared<Hold>();
    std::shared_future<void> released = held->release.get_future().share();
    stub::FaultRule hold;
    hold.method = "GET";
    hold.path = "/matches/" + std::to_string(NO_LINEUP) + "/lineup/candidates";
    hold.times = 0;
    hold.before_answer = [held, released](const stub::RecordedRequest&) {
        if (held->first.exchange(false)) held->arrived.set_value();
        released.wait_for(std::chrono::seconds(20));  // a bound, so a broken test still ends
    };
    auto with = load(WITH_LINEUP);
    auto without = load(NO_LINEUP);  // selected: its candidates are asked for
    stub.add_fault(hold);

    flow.enter(without);
    ASSERT_EQ(held->arrived.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    flow.leave();
    page.statuses.clear();
    flow.enter(with);
    held->release.set_value();
    settle();
    settle();

    const std::string file = test::read_file(console / "hraci.dtb");
    EXPECT_EQ(file.find("Sim D"), std::string::npos) << file;
    test::TempDir expected_dir;
    export_hraci_dtb_from_detail(with.get(), expected_dir.path().string());
    EXPECT_EQ(file, test::read_file(expected_dir / "hraci.dtb"));
    std::vector<std::string> ok_lines;
    for (const auto& line : page.statuses)
        if (line.rfind("hraci.dtb", 0) == 0) ok_lines.push_back(line);
    const std::string own = hraci_export_ok_text(lineup_ids(with->home).size(), lineup_ids(with->away).size(),
                                                 (console / "hraci.dtb").string());
    EXPECT_EQ(ok_lines, std::vector<std::string>{own});
    EXPECT_EQ(upload.detail(), with);
}

TEST_F(LiveModeFlowTest, ADumpRewrittenWhileItIsReadNeverSendsAnEmptySide) {
    auto detail = load(WITH_LINEUP);
    write_dump(*detail, 1);
    flow.enter(detail);
    settle();
    start_upload();
    clock.advance(0.2);
    settle();

    // The console rewrites the dump in place, in two writes with a flush between, without pause;
    // before every fifth tick it is held after a whole rewrite, so that progress is there to send
    // however the two threads are scheduled. The other ticks race with the rewriting.
    std::atomic<bool> done{false}, hold{false}, held{false};
    std::atomic<int> writes{0};
    std::thread console_writer([&] {
        for (int throws = 2; !done; throws = throws % 60 + 2) {
            std::vector<std::pair<long long, std::vector<int>>> players;
            for (long long id : lineup_ids(detail->home)) players.push_back({id, std::vector<int>(throws, 5)});
            for (long long id : lineup_ids(detail->away)) players.push_back({id, std::vector<int>(throws, 4)});
            const std::string text = dump(players);
            std::ofstream out(console / "vyst_a.csv", std::ios::binary | std::ios::trunc);
            out.write(text.data(), static_cast<std::streamsize>(text.size() / 2));
            out.flush();
            out.write(text.data() + text.size() / 2, static_cast<std::streamsize>(text.size() - text.size() / 2));
            out.close();
            ++writes;
            while (hold && !done) {
                held = true;
                std::this_thread::yield();
            }
            held = false;
        }
    });
    const auto wait_for = [](const std::function<bool()>& ready) { test::spin_until(ready, "the console writer"); };
    for (int i = 0; i < 20; ++i) {
        const int seen = writes.load();
        wait_for([&] { return writes.load() != seen; });  // new bytes since the last tick
        if (i % 5 == 4) {
            hold = true;
            wait_for([&] { return held.load(); });
        }
        tick();
        hold = false;
        flow.refresh();
        EXPECT_FALSE(upload.controller()->stopped());
    }
    done = true;
    console_writer.join();
    EXPECT_GT(count("PUT", "/matches/1003/results"), 1u) << "the console's progress was uploaded";
    for (const auto& request : stub.requests()) {
        if (request.method != "PUT") continue;
        const auto body = request.json();
        ASSERT_TRUE(body);
        EXPECT_FALSE((*body)["home"].empty()) << request.body;
        EXPECT_FALSE((*body)["away"].empty()) << request.body;
    }
}

}  // namespace
}  // namespace zbl::test
