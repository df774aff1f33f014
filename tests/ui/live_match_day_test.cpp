// A match day on the real live page: the Qt clock and worker threads, the stand-in service on
// loopback and kolvar-sim as a child process in a temporary console folder that reads the
// hraci.dtb the page writes and plays the match fast. The stored results must equal what the
// console's throws add up to (folded here without the program's code), and no PUT may empty a
// side the service holds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "api/resources.hpp"
#include "app/app_core.hpp"
#include "app/recording_ui.hpp"
#include "console_match.hpp"
#include "live/live_results_sync.hpp"
#include "stub_api/stub_server.hpp"
#include "support/test_support.hpp"
#include "ui/buttons.hpp"
#include "ui/containers.hpp"
#include "ui/labels.hpp"
#include "ui/qt_app.hpp"
#include "ui/qt_ui_clock.hpp"
#include "ui/screens/live_view.hpp"
#include "ui/user_input.hpp"

namespace zbl::ui {
namespace {

namespace fs = std::filesystem;
// The request paths in the tests below spell this number out, so the two have to change together.
constexpr long long MATCH = 1003;
constexpr const char* SEED = "7";
constexpr const char* KAREL = "rozhodci@zbl-kuzelky.cz";
constexpr const char* KAREL_PASSWORD = "Rozhodci-2026";

// Collects the players a side starts with, used to tell which of the console's lines belong to it.
// The side must be present, as it is read without a check; starters with no player id are left
// out.
std::set<long long> ids_of(const std::optional<TeamSideResult>& side) {
    std::set<long long> ids;
    for (const auto& p : side->lineup_starters())
        if (p.player_id) ids.insert(*p.player_id);
    return ids;
}

// Runs the event loop until the condition holds, since the page works through Qt's clock and
// worker threads and would stand still in a plain sleep. The limit is given in seconds and passed
// on in milliseconds, 60 as 60000. It returns false when time runs out, so callers assert on it.
bool wait_for(const std::function<bool()>& done, int seconds = 60) { return test::pump_until(done, seconds * 1000); }

class MatchDay : public testing::Test {
protected:
    MatchDay() {
        AppContextOptions o;
        o.base_url = stub.base_url();
        o.accounts_file = dir / "accounts.json";
        o.settings_file = dir / "settings.json";
        o.protection = test::test_password_protection(dir.path());
        context = std::make_unique<AppContext>(clock, runner, o);
        core = std::make_unique<AppCore>(*context, port);
        // The upload signs in on a session of its own as the stored active account.
        const Json karel = context->account_store().add(KAREL, KAREL_PASSWORD, std::string("Karel"));
        // The upload looks up the active account by itself, while the login on the next line is
        // for browsing only; the two sessions are separate.
        context->account_store().set_active(karel["id"].get<std::string>());
        context->browse_service().login(KAREL, KAREL_PASSWORD);
        // The console folder and the short polling interval are stored before the page is created,
        // so they are in place when a test enters the match.
        context->settings_store().set("csv_directory", console.string());
        context->settings_store().set("csv_poll_interval_sec", 0.3);
        window = test::make_window();
        view = new LiveView(core->live_mode_flow(), window.get());
        view->resize(window->size());
        view->show();
    }
    ~MatchDay() override {
        // The order matters: the upload stops first so that no new work begins, then the console
        // process is waited for. The page goes while the core it refers to still exists, and the
        // worker threads end after that. Events left in the queue are run last, while the other
        // members are still alive.
        core->live_upload().stop();
        console_run.join();
        window.reset();
        runner.shutdown();
        test::process_events();
    }

    // What the console played, folded per side: what the service must hold in the end.
    std::pair<Json, Json> consoles_results(const MatchDetail& detail) {
        // Valid once the console has finished; earlier, the sums would cover only part of the
        // match.
        const auto lines = console_run.played(dir / "oracle");
        return {test::folded_side(lines, ids_of(detail.home)), test::folded_side(lines, ids_of(detail.away))};
    }

    // Fetches the match as the browsing user and marks it as selected. The result is shared and
    // constant, so the flow and the test can hold the same one.
    std::shared_ptr<const MatchDetail> open_match() {
        const Match match = get_match(context->session().client(), MATCH);
        auto detail = std::make_shared<const MatchDetail>(context->browse_service().fetch_match_detail(match));
        context->browse_service().select_match(detail->match);
        return detail;
    }

    // Members are built in this order and destroyed in reverse. The console folder needs the
    // temporary one before it, the core needs the context, the context the clock and runner, and
    // the console run needs its folder.
    stub::StubServer stub{stub::default_fixture()};
    test::TempDir dir;
    fs::path console = dir / "kolvar";
    QtUiClock clock;
    ThreadRunner runner;
    test::RecordingUi port;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<AppCore> core;
    std::unique_ptr<QWidget> window;
    // Belongs to the window and is gone once that is reset.
    LiveView* view = nullptr;
    test::ConsoleRun console_run{console, std::stoull(SEED)};
};

TEST_F(MatchDay, TheConsolesMatchIsUploadedAsItIsPlayedAndNothingIsEverWiped) {
    // Both sides start with a result, so an upload sent before the console has thrown anything
    // would show up as a side being wiped.
    const Json before = {
        {"home",
         Json::array({{{"playerId", 4101},
                       {"lanes", Json::array({{{"laneNumber", 1}, {"full", 80}, {"spare", 30}, {"errors", 1}}})}}})},
        {"away",
         Json::array({{{"playerId", 4501},
                       {"lanes", Json::array({{{"laneNumber", 1}, {"full", 70}, {"spare", 20}, {"errors", 0}}})}}})}};
    stub.set_match_results(MATCH, before);
    auto detail = open_match();
    // From here on the recorded requests are those of the page, which the check of the PUTs below
    // relies on.
    stub.clear_requests();
    console_run.start();
    view->flow().enter(detail);
    // The file shows that the page has handed its players over, which the console waits for before
    // it can play.
    ASSERT_TRUE(wait_for([&] { return fs::exists(console / "hraci.dtb"); }));
    ASSERT_NE(view->preview_window().close_button(), nullptr);
    test::mouse_click(view->preview_window().close_button());

    test::mouse_click(view->send_button());
    // The controller exists only once the upload has signed in, so this waits for the sign-in and
    // not just for the click.
    ASSERT_TRUE(wait_for([&] { return core->live_upload().controller() != nullptr; })) << "the upload's own sign-in";
    EXPECT_EQ(view->send_button()->text(), QStringLiteral("Vypnout odesílání"));
    bool preview_said_sent = false;
    QStringList seen;
    ASSERT_NE(view->preview_window().overlay(), nullptr) << "switching the upload on opens the preview";
    // Called from inside the waits, because a status can be replaced before the wait ends. Once
    // the sent status has been seen the flag stays set, and the distinct statuses are kept in
    // order for the failure message.
    const auto watch_preview = [&] {
        // There is no label while the preview is closed.
        if (!view->preview_window().status_label()) return;
        const QString status = view->preview_window().status_label()->text();
        if (status.endsWith(QStringLiteral("ODESLÁNO – změna detekována"))) preview_said_sent = true;
        if (seen.isEmpty() || seen.back() != status) seen << status;
    };
    ASSERT_TRUE(wait_for(
        [&] {
            watch_preview();
            return console_run.done();
        },
        90));
    // Being done only means that the process has ended; whether it played the match properly is
    // asked separately.
    ASSERT_TRUE(console_run.ok()) << console_run.error();
    const auto expected = consoles_results(*detail);
    const Json &expected_home = expected.first, &expected_away = expected.second;
    // The ticks after the console's last write send its final state.
    ASSERT_TRUE(wait_for(
        [&] {
            watch_preview();
            // The results are read back through the program's own client and compared sorted by
            // player, so the order in which the service lists them does not matter.
            const Json stored = results_response_to_payload(get_match_results(context->session().client(), MATCH).data);
            return test::sorted_by_player(stored["home"]) == expected_home &&
                   test::sorted_by_player(stored["away"]) == expected_away;
        },
        30));
    EXPECT_TRUE(preview_said_sent) << seen.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(view->preview_window().body_view()->text().contains(QStringLiteral("=== DOMÁCÍ (")));

    // The table shows the console's totals.
    const QString score = QString::fromStdString(test::table_score(expected_home[0]));
    EXPECT_TRUE(wait_for([&] { return !view->table_texts().filter(score).isEmpty(); }, 10)) << score.toStdString();

    // No PUT emptied a side the service held.
    Json state = before;
    size_t puts = 0;
    for (const auto& request : stub.requests()) {
        if (request.method != "PUT" || request.path != "/matches/1003/results") continue;
        const Json body = *request.json();
        for (const char* side : {"home", "away"})
            EXPECT_FALSE(!state[side].empty() && body[side].empty()) << "PUT " << puts << " empties " << side;
        state = body;
        ++puts;
    }
    // More than one PUT shows that results went out while the match was being played, not all at
    // once at the end.
    EXPECT_GT(puts, 1u);

    test::mouse_click(view->preview_window().close_button());
    test::mouse_click(view->log_button());
    ASSERT_TRUE(wait_for([&] { return view->log_window() != nullptr; }));
    EXPECT_TRUE(view->log_window()->text_view()->text().contains(QStringLiteral("OK: Odesláno")));
    test::mouse_click(view->log_window()->close_button());

    test::mouse_click(view->send_button());
    // The controller is gone as soon as the click returns, so there is nothing to wait for.
    EXPECT_EQ(core->live_upload().controller(), nullptr) << "switching off stops the upload";
    // Switched on once more so that leaving the page has a running upload to stop. This opens the
    // preview again, which is closed before going back.
    test::mouse_click(view->send_button());
    ASSERT_TRUE(wait_for([&] { return core->live_upload().controller() != nullptr; }));
    test::mouse_click(view->preview_window().close_button());
    test::mouse_click(view->back_button());
    EXPECT_EQ(core->live_upload().controller(), nullptr) << "\"Zpět\" stops the upload";
}

// The service restarts mid-match and forgets every session. Nobody touches anything: the next
// tick after the failed one sends again, and the stored results are the console's.
TEST_F(MatchDay, AServiceThatForgetsItsSessionsMidMatchIsSignedInAgainUnattended) {
    auto detail = open_match();
    console_run.start();
    view->flow().enter(detail);
    ASSERT_TRUE(wait_for([&] { return fs::exists(console / "hraci.dtb"); }));
    test::mouse_click(view->preview_window().close_button());
    // The restart comes just as the first PUT arrives, so that PUT meets it whatever the pace.
    stub::FaultRule restart;
    restart.method = "PUT";
    restart.path = "/matches/1003/results";
    // Runs before the service answers, so the PUT that triggers it already finds its session gone.
    // The rule is added before the upload is switched on, so that the first PUT cannot slip past
    // it.
    restart.before_answer = [this](const stub::RecordedRequest&) { stub.forget_sessions(); };
    stub.add_fault(restart);
    test::mouse_click(view->send_button());
    ASSERT_TRUE(wait_for([&] { return core->live_upload().controller() != nullptr; }));
    // Kept to check at the end that the same controller carried on and was not replaced by a new
    // one.
    const CsvLiveSyncController* controller = core->live_upload().controller();

    ASSERT_TRUE(wait_for([&] { return console_run.done(); }, 90));
    ASSERT_TRUE(console_run.ok()) << console_run.error();
    const auto expected = consoles_results(*detail);
    const Json &expected_home = expected.first, &expected_away = expected.second;
    ASSERT_TRUE(wait_for(
        [&] {
            const Json stored = stub.match_results(MATCH);
            return test::sorted_by_player(stored["home"]) == expected_home &&
                   test::sorted_by_player(stored["away"]) == expected_away;
        },
        30))
        << controller->get_log_text(120);
    // The recovery has to be invisible to the user: no new controller, no banner asking to sign in
    // and no error shown.
    EXPECT_EQ(core->live_upload().controller(), controller);
    EXPECT_FALSE(controller->stopped());
    EXPECT_TRUE(view->sign_in_banner()->isHidden());
    EXPECT_TRUE(port.errors.empty());

    // The tick after the one that met the lost session sent (or found nothing new to send).
    // The service may hold the results before the program has read its answer.
    const std::string renewed_line = "OK: Znovu přihlášeno – odesílání pokračuje\n";
    ASSERT_TRUE(wait_for([&] {
        const std::string log = controller->get_log_text(120);
        const size_t at = log.find(renewed_line);
        // Finding the line is not enough: something has to follow it, as the next entry is
        // examined below.
        return at != std::string::npos && at + renewed_line.size() < log.size();
    })) << controller->get_log_text(120);
    const std::string log = controller->get_log_text(120);
    const size_t renewed = log.find(renewed_line);
    EXPECT_NE(log.find("ERR: Přihlášení ztraceno – přihlašuji znovu…"), std::string::npos) << log;
    ASSERT_NE(renewed, std::string::npos) << log;
    // Skips to the end of the sign-in line, so the text starts with the entry after it.
    const std::string next = log.substr(log.find('\n', renewed) + 1);
    // Both searches must stop at the same place, the first closing bracket, which ties the match
    // to the first entry. In "[x] OK: Odesláno" both give 2; if another entry came first, its
    // bracket would be found earlier and the positions would differ.
    EXPECT_TRUE(next.find("] OK: Odesláno") == next.find(']') || next.find("] OK: Bez změny") == next.find(']'))
        << next;
}

TEST_F(MatchDay, InSimulateModeNothingReachesTheService) {
    test::set_env("ZBL_SIMULATE_UPLOAD", "1");
    // Clears the variable however the test ends, including a failed ASSERT, which returns at once.
    // Left set, it would put later tests in this process into simulate mode.
    struct Unset {
        ~Unset() { test::unset_env("ZBL_SIMULATE_UPLOAD"); }
    } unset;
    auto detail = open_match();
    stub.clear_requests();
    console_run.start();
    view->flow().enter(detail);
    ASSERT_TRUE(wait_for([&] { return fs::exists(console / "hraci.dtb"); }));
    ASSERT_NE(view->preview_window().close_button(), nullptr);
    test::mouse_click(view->preview_window().close_button());
    test::mouse_click(view->send_button());
    bool simulated = false;
    ASSERT_TRUE(wait_for(
        [&] {
            // Remembered once seen, as the status may have moved on by the time the console is
            // done.
            if (view->preview_window().status_label() &&
                view->preview_window().status_label()->text().endsWith(QStringLiteral("SIMULACE – změna detekována")))
                simulated = true;
            return console_run.done() && simulated;
        },
        90));
    // The console has played to the end and the page has reported a change by now, so the zero
    // does not come from having had nothing to send.
    EXPECT_EQ(stub.count("PUT", "/matches/1003/results"), 0u);
}

}  // namespace
}  // namespace zbl::ui
