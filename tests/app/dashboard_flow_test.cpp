// The dashboard's flows through a recording window against the stand-in: the list of one or all
// stored accounts with its status lines, only the latest load drawn, opening a match under its
// account and club, a row pressed during a load, sign-out, the UI tick.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>

#include "app/dashboard_flow.hpp"
#include "app/live_mode_flow.hpp"
#include "app_fixture.hpp"
#include <set>

namespace zbl::test {
namespace {

class RecordingView : public DashboardView {
public:
    void show_matches() override { events.push_back("matches"); }
    void show_header() override { events.push_back("header"); }
    void show_live() override {
        events.push_back("live");
        live.push_back(flow->detail());
    }
    void show_list() override { events.push_back("list"); }
    void busy_changed() override { events.push_back("busy changed"); }

    size_t count(const std::string& event) const { return std::count(events.begin(), events.end(), event); }

    const DashboardFlow* flow = nullptr;
    std::vector<std::string> events;
    std::vector<std::shared_ptr<const MatchDetail>> live;  // the flow's detail when each was shown
};

// Counts the live mode's refreshes of its status area.
class RefreshCountingPage : public SilentLiveModeView {
public:
    void show_status_area(const LiveStatusView&) override { ++refreshes; }
    int refreshes = 0;
};

class DashboardFlowTest : public AppFlowTest {
protected:
    DashboardFlowTest() {
        view.flow = &flow;
        flow.set_view(&view);
    }
    ~DashboardFlowTest() override { flow.set_view(nullptr); }

    std::string add(const char* email, const char* password, const char* name) {
        return context.account_store().add(email, password, std::string(name))["id"].get<std::string>();
    }
    // Jan (active, signed in) and Petra.
    void two_accounts() {
        jan = add(JAN, JAN_PASSWORD, "Jan");
        petra = add(PETRA, PETRA_PASSWORD, "Petra");
        context.account_store().set_active(jan);
        sign_in(JAN, JAN_PASSWORD);
    }
    bool wait_loaded() {
        return pump_until(clock, [&] { return !flow.matches_loading(); }) && wait_idle();
    }
    bool wait_opened() {
        return pump_until(clock, [&] { return !flow.busy(); });
    }
    std::vector<std::string> menu_statuses() const {
        std::vector<std::string> out;
        for (const auto& [screen, text] : ui.statuses)
            if (screen == Screen::menu) out.push_back(text);
        return out;
    }
    std::optional<size_t> find_match(const std::function<bool(const Match&)>& pred) const {
        for (size_t i = 0; i < flow.matches().size(); ++i)
            if (pred(flow.matches()[i])) return i;
        return std::nullopt;
    }
    // Index in the request log of the first request satisfying `pred`, else the log's size.
    static size_t first(const std::vector<std::string>& log, const std::function<bool(const std::string&)>& pred) {
        return std::find_if(log.begin(), log.end(), pred) - log.begin();
    }
    void open_and_check(const std::string& account, long long club, const char* email, long long role,
                        const std::vector<std::string>& before_detail);
    static size_t last(const std::vector<std::string>& log, const std::string& call) {
        auto it = std::find(log.rbegin(), log.rend(), call);
        return it == log.rend() ? log.size() : log.rend() - it - 1;
    }

    DashboardFlow flow{context, ui, upload};
    RecordingView view;
    std::string jan, petra;
};

std::string loaded_status(const std::vector<Match>& matches, std::optional<size_t> accounts, size_t failed) {
    return matches_loaded_status(count_matches(matches, static_cast<long long>(matches.size())), accounts, failed);
}

TEST_F(DashboardFlowTest, TwoAccountsLoadTogetherAndEveryRowNamesItsAccount) {
    two_accounts();
    flow.enter();
    EXPECT_TRUE(flow.matches_loading());
    EXPECT_EQ(flow.accounts_line(), "Jan · Petra");
    ASSERT_TRUE(wait_loaded());

    EXPECT_EQ(menu_statuses().front(), "Načítám zápasy ze všech účtů…");
    ASSERT_FALSE(flow.matches().empty());
    EXPECT_TRUE(flow.multi_account());
    EXPECT_EQ(flow.status(), loaded_status(flow.matches(), 2, 0));
    EXPECT_NE(flow.status().find(" · 2 účtů"), std::string::npos) << flow.status();
    EXPECT_EQ(flow.season_name(), "2026/2027");
    EXPECT_EQ(view.count("matches"), 1u);
    EXPECT_TRUE(ui.errors.empty());

    const MatchListView list = flow.list_view();
    std::set<std::string> accounts;
    for (const auto* section : {&list.active, &list.finished})
        for (const MatchRow& row : *section) {
            const Match& match = flow.matches()[row.match_index];
            ASSERT_TRUE(match.account_name) << match.id;
            EXPECT_TRUE((row.meta).starts_with(*match.account_name + " · ")) << row.meta;
            accounts.insert(*match.account_name);
        }
    EXPECT_EQ(accounts, (std::set<std::string>{"Jan", "Petra"}));
    ASSERT_TRUE(list.next_match);
    // The active account is signed in again after the run.
    EXPECT_EQ(context.session().user()->at("email"), JAN);
}

TEST_F(DashboardFlowTest, AThirdAccountThatCannotSignInOnlyAddsTheSuffix) {
    two_accounts();
    add(KAREL, "špatné heslo", "Karel");
    context.account_store().set_active(jan);
    flow.load_matches();
    ASSERT_TRUE(wait_loaded());
    ASSERT_FALSE(flow.matches().empty());
    EXPECT_EQ(flow.status(), loaded_status(flow.matches(), 3, 1));
    EXPECT_TRUE((flow.status()).ends_with(" · 3 účtů · 1 účtů se nepodařilo načíst")) << flow.status();
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(DashboardFlowTest, OneAccountLoadsPlainlyWithoutAccountNames) {
    jan = add(JAN, JAN_PASSWORD, "Jan");
    sign_in(JAN, JAN_PASSWORD);
    context.browse_service().switch_role(12, false, false);
    flow.enter();
    ASSERT_TRUE(wait_loaded());
    EXPECT_EQ(menu_statuses().front(), "Načítám zápasy…");
    EXPECT_FALSE(flow.multi_account());
    EXPECT_EQ(flow.status(), loaded_status(flow.matches(), std::nullopt, 0));
    for (const MatchRow& row : flow.list_view().active) EXPECT_EQ(row.meta.find("Jan"), std::string::npos);
}

TEST_F(DashboardFlowTest, OnlyTheLatestOfTwoQuickLoadsIsDrawn) {
    jan = add(JAN, JAN_PASSWORD, "Jan");
    sign_in(JAN, JAN_PASSWORD);
    // The first load is the slow one: its answer comes last and must be dropped.
    stub::FaultRule slow;
    slow.method = "GET";
    slow.path = "/seasons";
    slow.delay_seconds = 0.5;
    stub.add_fault(slow);
    flow.load_matches();
    flow.load_matches();
    EXPECT_EQ(flow.load_generation(), 2u);
    ASSERT_TRUE(wait_idle());
    clock.run_posted();
    EXPECT_EQ(view.count("matches"), 1u);
    EXPECT_FALSE(flow.matches_loading());
    EXPECT_EQ(menu_statuses(), (std::vector<std::string>{"Načítám zápasy…", "Načítám zápasy…",
                                                         loaded_status(flow.matches(), std::nullopt, 0)}));
}

TEST_F(DashboardFlowTest, AFailedLoadShowsTheBoxItsMessageAndAnEmptyList) {
    jan = add(JAN, JAN_PASSWORD, "Jan");
    sign_in(JAN, JAN_PASSWORD);
    flow.load_matches();
    ASSERT_TRUE(wait_loaded());
    ASSERT_FALSE(flow.matches().empty());
    stub::FaultRule down;
    down.path = "/seasons";
    down.status = 503;
    down.times = 0;
    stub.add_fault(down);
    flow.load_matches();
    ASSERT_TRUE(wait_loaded());
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors.front().box.title, "Přehled zápasů");
    EXPECT_TRUE(ui.errors.front().logged_before);
    EXPECT_EQ(flow.status(), ui.errors.front().box.message);
    EXPECT_TRUE(flow.matches().empty());
    EXPECT_EQ(view.count("matches"), 2u);
}

// Opens the first match of `account` and `club` and checks the stand-in's log: `before_detail`
// in that order, then the detail, read under that account's role `role`.
void DashboardFlowTest::open_and_check(const std::string& account, long long club, const char* email, long long role,
                                       const std::vector<std::string>& before_detail) {
    auto index = find_match([&](const Match& m) { return m.account_id == account && m.account_club_id == club; });
    ASSERT_TRUE(index) << "no match of club " << club;
    const long long match_id = flow.matches()[*index].id;
    stub.clear_requests();
    ui.errors.clear();
    view.live.clear();

    ASSERT_TRUE(flow.open_match(*index));
    EXPECT_EQ(flow.status(), "Otevírám zápas…");
    EXPECT_FALSE(flow.open_match(*index));  // busy: ignored
    ASSERT_TRUE(wait_opened());
    ASSERT_TRUE(ui.errors.empty()) << ui.errors.front().box.message;
    ASSERT_EQ(view.live.size(), 1u);
    EXPECT_EQ(view.live.front()->match.id, match_id);
    EXPECT_EQ(flow.mode(), DashboardMode::live);
    EXPECT_EQ(upload.detail(), view.live.front());
    EXPECT_EQ(context.account_store().get_active()->at("id"), account);

    const auto log = calls();
    const std::string detail_prefix = "GET /matches/" + std::to_string(match_id);
    const size_t detail = first(log, [&](const std::string& c) { return c.starts_with(detail_prefix); });
    ASSERT_LT(detail, log.size()) << "the detail was not read";
    size_t previous = 0;
    for (const std::string& call : before_detail) {
        const size_t at = first(log, [&](const std::string& c) { return c == call; });
        EXPECT_LT(at, detail) << call;
        EXPECT_GE(at, previous) << call;
        previous = at;
    }
    EXPECT_EQ(active_role_id(), role);
    for (const auto& request : stub.requests())
        if ((request.method + " " + request.path).starts_with(detail_prefix)) {
            const std::string token = request.header("Authorization").substr(7);
            EXPECT_EQ(stub.token_account(token), std::optional<std::string>(email));
            EXPECT_EQ(stub.token_role_id(token), std::optional<Json>(role));
        }
}

TEST_F(DashboardFlowTest, AMatchOfTheOtherAccountIsOpenedUnderItsAccountAndClub) {
    two_accounts();
    context.account_store().set_active(petra);
    flow.load_matches();
    ASSERT_TRUE(wait_loaded());
    ASSERT_EQ(context.session().user()->at("email"), PETRA);
    // Jan signs in under his default role and is switched to his club's manager role first.
    open_and_check(jan, 41, JAN, 12, {"POST /auth/login", "POST /auth/switch-role", "GET /seasons"});
    EXPECT_EQ(count("POST", "/auth/login"), 1u);
}

TEST_F(DashboardFlowTest, AMatchOfAnotherClubOfTheSameAccountSwitchesTheClubFirst) {
    two_accounts();
    context.account_store().set_active(petra);
    flow.load_matches();
    ASSERT_TRUE(wait_loaded());
    // Petra manages clubs 42 and 43; the session is moved to 43, her matches are of 42.
    context.browse_service().switch_role(22, false, false);
    open_and_check(petra, 42, PETRA, 21, {"POST /auth/switch-role", "GET /seasons"});
    EXPECT_EQ(count("POST", "/auth/login"), 0u);
}

TEST_F(DashboardFlowTest, AMatchWhoseAccountWasDeletedShowsTheErrorBox) {
    two_accounts();
    flow.load_matches();
    ASSERT_TRUE(wait_loaded());
    auto index = find_match([&](const Match& m) { return m.account_id == petra; });
    ASSERT_TRUE(index);
    ASSERT_TRUE(context.account_store().delete_account(petra));
    stub.clear_requests();
    ASSERT_TRUE(flow.open_match(*index));
    ASSERT_TRUE(wait_opened());
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors.front().box.title, "Zápas");
    EXPECT_EQ(ui.errors.front().box.message, "Účet zápasu už není uložený.");
    EXPECT_EQ(flow.status(), "");
    EXPECT_EQ(flow.mode(), DashboardMode::list);
    EXPECT_TRUE(view.live.empty());
    EXPECT_EQ(count("POST", "/auth/login"), 0u);
}

TEST_F(DashboardFlowTest, ARowPressedDuringAnAllAccountsLoadOpensAfterIt) {
    two_accounts();
    flow.load_matches();
    ASSERT_TRUE(wait_loaded());
    auto index = find_match([&](const Match& m) { return m.account_id == jan; });
    ASSERT_TRUE(index);
    const long long match_id = flow.matches()[*index].id;
    view.events.clear();
    stub.clear_requests();

    flow.load_matches();
    ASSERT_TRUE(flow.open_match(*index));
    EXPECT_EQ(flow.status(), "Ještě načítám zápasy… otevřu hned potom");
    ASSERT_TRUE(wait_opened());
    ASSERT_TRUE(ui.errors.empty()) << ui.errors.front().box.message;
    EXPECT_EQ(view.events, (std::vector<std::string>{"busy changed", "header", "matches", "busy changed", "live"}));
    ASSERT_EQ(view.live.size(), 1u);
    EXPECT_EQ(view.live.front()->match.id, match_id);
    // Every request of the load (its sign-ins on sessions of their own) precedes the detail's.
    const auto log = calls();
    const std::string detail_prefix = "GET /matches/" + std::to_string(match_id);
    const size_t detail = first(log, [&](const std::string& c) { return (c).starts_with(detail_prefix); });
    ASSERT_LT(detail, log.size());
    EXPECT_LT(last(log, "POST /auth/login"), detail);
}

// Counts sign-ins as they reach the stand-in and holds the first few there until released. The
// state is shared with the stand-in's threads, which may outlive the gate.
class SignInGate {
public:
    explicit SignInGate(stub::StubServer& stub, int held) {
        stub::FaultRule hold;
        hold.method = "POST";
        hold.path = "/auth/login";
        hold.status = 503;  // answered only once released, to a load that was stopped long before
        hold.times = held;
        hold.before_answer = [state = state_](const stub::RecordedRequest&) {
            state->arrived();
            std::unique_lock lock(state->mutex);
            state->changed.wait_for(lock, std::chrono::seconds(20), [&] { return state->released; });
        };
        stub.add_fault(hold);
        stub::FaultRule pass;
        pass.method = "POST";
        pass.path = "/auth/login";
        pass.times = 0;
        pass.before_answer = [state = state_](const stub::RecordedRequest&) { state->arrived(); };
        stub.add_fault(pass);
    }
    ~SignInGate() { release(); }

    // False after a generous bound.
    bool wait_arrived(int count) {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, std::chrono::seconds(20), [&] { return state_->count >= count; });
    }
    void release() {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int count = 0;
        bool released = false;
        void arrived() {
            std::lock_guard lock(mutex);
            ++count;
            changed.notify_all();
        }
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Ten presses of "Obnovit" while the service holds every sign-in of the first nine loads: each
// newer load stops the older one, so its first sign-in reaches the service while the older ones
// are still held, instead of waiting behind them. Only the last load is drawn, and its sessions
// are signed out: the service keeps no more live sessions than there are accounts.
TEST_F(DashboardFlowTest, TenQuickReloadsStopTheOlderLoadsAndLeaveNoSessionBehind) {
    two_accounts();
    flow.load_matches();
    ASSERT_TRUE(wait_loaded());
    view.events.clear();
    stub.clear_requests();
    SignInGate gate(stub, 9);
    for (int press = 1; press <= 10; ++press) {
        flow.load_matches();
        ASSERT_TRUE(gate.wait_arrived(press)) << "the sign-in of load " << press << " waits behind an older load";
    }
    gate.release();
    ASSERT_TRUE(wait_loaded());
    ASSERT_TRUE(pump_until(clock, [&] { return runner.running() == 0; }));
    clock.run_posted();

    EXPECT_EQ(view.count("matches"), 1u);
    EXPECT_EQ(flow.status(), loaded_status(flow.matches(), 2, 0));
    EXPECT_TRUE(ui.errors.empty());
    EXPECT_EQ(context.session().user()->at("email"), JAN);
    EXPECT_LE(stub.live_session_count(), 2u);
    EXPECT_EQ(stub.live_session_count(), 1u) << "the program's own session alone";
    // The stopped loads went no further than their first sign-in; the last one signed in twice.
    EXPECT_EQ(count("POST", "/auth/login"), 11u);
    EXPECT_EQ(count("POST", "/auth/logout"), 2u);
}

// While a match opens, "Obnovit" is not offered and a load is not started: it would read the
// account the opening is leaving.
TEST_F(DashboardFlowTest, NoReloadWhileAMatchOpens) {
    two_accounts();
    flow.load_matches();
    ASSERT_TRUE(wait_loaded());
    auto index = find_match([&](const Match& m) { return m.account_id == petra; });
    ASSERT_TRUE(index);
    const long long match_id = flow.matches()[*index].id;
    std::promise<void> arrived, release;
    std::shared_future<void> released = release.get_future().share();
    stub::FaultRule hold;
    hold.method = "GET";
    hold.path = "/matches/" + std::to_string(match_id) + "/lineup";
    hold.before_answer = [&arrived, released](const stub::RecordedRequest&) {
        arrived.set_value();
        released.wait_for(std::chrono::seconds(20));
    };
    stub.add_fault(hold);
    EXPECT_TRUE(flow.can_reload());
    view.events.clear();

    ASSERT_TRUE(flow.open_match(*index));
    EXPECT_EQ(view.events, std::vector<std::string>{"busy changed"});
    EXPECT_FALSE(flow.can_reload());
    ASSERT_EQ(arrived.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const auto generation = flow.load_generation();
    flow.load_matches();
    EXPECT_EQ(flow.load_generation(), generation);
    EXPECT_FALSE(flow.matches_loading());
    release.set_value();
    ASSERT_TRUE(wait_opened());
    EXPECT_TRUE(flow.can_reload());
    EXPECT_EQ(view.events, (std::vector<std::string>{"busy changed", "busy changed", "live"}));
    EXPECT_EQ(context.session().user()->at("email"), PETRA);
    // The detail carries the account and club the upload will sign in as.
    ASSERT_EQ(view.live.size(), 1u);
    EXPECT_EQ(view.live.front()->match.account_id, petra);
    EXPECT_TRUE(view.live.front()->match.account_club_id.has_value());
}

TEST_F(DashboardFlowTest, SignOutEndsOnTheAccountsScreen) {
    two_accounts();
    upload.set_detail(std::make_shared<const MatchDetail>());
    flow.sign_out();
    ASSERT_TRUE(pump_until(clock, [&] { return !ui.screens.empty(); }));
    EXPECT_EQ(ui.screens, std::vector<Screen>{Screen::accounts});
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(count("POST", "/auth/logout"), 1u);
    EXPECT_FALSE(context.session().user());
    EXPECT_FALSE(upload.detail());
}

TEST_F(DashboardFlowTest, SignOutWithTheServerUnreachableSaysSoAndStillEndsOnTheAccountsScreen) {
    two_accounts();
    stub::FaultRule gone;
    gone.path = "/auth/logout";
    gone.drop_connection = true;
    gone.times = 0;
    stub.add_fault(gone);
    upload.set_detail(std::make_shared<const MatchDetail>());
    flow.sign_out();
    ASSERT_TRUE(pump_until(clock, [&] { return !ui.screens.empty(); }));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages.front().title, "Odhlášení");
    EXPECT_TRUE((ui.messages.front().message).starts_with("Lokální odhlášení dokončeno.\n"))
        << ui.messages.front().message;
    EXPECT_GT(ui.messages.front().message.size(), std::string("Lokální odhlášení dokončeno.\n").size());
    EXPECT_EQ(ui.events.back(), "go accounts");
    EXPECT_FALSE(context.session().user());
    EXPECT_FALSE(context.session().client().is_authenticated());
    EXPECT_FALSE(upload.detail());
}

TEST_F(DashboardFlowTest, TheTickRunsWhileShownAndRefreshesOnlyTheLiveMode) {
    // The live mode an opened match is handed to, as the core connects them.
    LiveModeFlow live{context, ui, upload, dir / "journal"};
    RefreshCountingPage page;
    live.set_view(&page);
    live.set_dashboard(&flow);
    flow.set_live_mode(&live);
    jan = add(JAN, JAN_PASSWORD, "Jan");
    sign_in(JAN, JAN_PASSWORD);
    context.browse_service().switch_role(12, false, false);
    flow.enter();
    ASSERT_TRUE(wait_loaded());
    EXPECT_TRUE(flow.ticking());
    clock.advance(1.0);
    EXPECT_EQ(page.refreshes, 0);

    ASSERT_TRUE(flow.open_match(0));
    ASSERT_TRUE(wait_opened());
    ASSERT_EQ(flow.mode(), DashboardMode::live);
    ASSERT_TRUE(live.active());
    EXPECT_EQ(live.detail(), flow.detail()) << "the opened match is the live mode's";
    const int entered = page.refreshes;
    clock.advance(1.0);
    EXPECT_EQ(page.refreshes, entered + 2);

    flow.leave();
    EXPECT_FALSE(flow.ticking());
    clock.advance(1.0);
    EXPECT_EQ(page.refreshes, entered + 2);
    // Entering again in live mode refreshes at once and ticks again; no load is started.
    const auto generation = flow.load_generation();
    flow.enter();
    EXPECT_EQ(page.refreshes, entered + 3);
    EXPECT_EQ(flow.load_generation(), generation);

    // The live mode's "Zpět" brings the dashboard's list back.
    view.events.clear();
    live.leave();
    EXPECT_FALSE(live.active());
    EXPECT_EQ(view.count("list"), 1u);
    EXPECT_EQ(flow.mode(), DashboardMode::list);
    EXPECT_EQ(flow.load_generation(), generation + 1);
    ASSERT_TRUE(wait_loaded());
    EXPECT_TRUE(flow.detail());  // kept after leaving the live mode
    flow.set_live_mode(nullptr);
}

}  // namespace
}  // namespace zbl::test
