// Work that a newer start of the same kind supersedes, or whose owner ends, is stopped: its
// transfer ends while the stand-in still holds the answer, and the answer that comes late changes
// nothing. One table over the flows, which all share that shape.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <optional>
#include <string>

#include "app/accounts_flow.hpp"
#include "app/auto_sign_in.hpp"
#include "app/login_flow.hpp"
#include "app/settings_flow.hpp"
#include "app/update_offer.hpp"
#include "app_fixture.hpp"
#include "support/held_request.hpp"

namespace zbl::test {
namespace {

constexpr const char* MANIFEST = "/pinotek/version.json";

class SupersededWork;
struct WorkCase;
void PrintTo(const WorkCase& work, std::ostream* out);

struct WorkCase {
    const char* name;
    const char* method;  // the route whose first request is held
    const char* path;
    std::function<void(SupersededWork&)> start;      // the work that is superseded (also the set-up)
    std::function<void(SupersededWork&)> supersede;  // a newer start of that kind, or the owner's end
    // The newer work has answered (rows without newer work: empty).
    std::function<bool(SupersededWork&)> newer_done;
    // Once everything has answered, the late answer of the stopped work: nothing of it shows.
    std::function<void(SupersededWork&)> expect;
};

void PrintTo(const WorkCase& work, std::ostream* out) { *out << work.name; }

class SupersededWork : public AppFlowTest, public testing::WithParamInterface<WorkCase> {
public:
    // For the table's rows.
    using AppFlowTest::context;
    using AppFlowTest::sign_in;
    using AppFlowTest::stub;
    using AppFlowTest::ui;

    std::string add_active(const char* email, const char* password) {
        const std::string id =
            context.account_store().add(email, password, std::string(email))["id"].get<std::string>();
        context.account_store().set_active(id);
        context.account_store().save(2, nullptr, nullptr);  // a remembered season: the restore reads seasons
        return id;
    }
    void serve_newer_version() {
        stub.set_static_file(MANIFEST, R"({"version": "9.0.0"})");
        context.settings_store().set("update_url", stub.root_url(MANIFEST));
    }
    std::function<void(const std::optional<Json>&)> count_done(int& calls) {
        return [&calls](const std::optional<Json>&) { ++calls; };
    }
    size_t went_to(Screen screen) const { return std::count(ui.screens.begin(), ui.screens.end(), screen); }

    LogCapture log;
    ClubRoleStep step{context, ui};
    int older_done = 0;
    int newer_done = 0;
    UpdateCheckOnStart check{context, ui, [](const UpdateInfo&) {}};
    AutoSignIn auto_sign_in{context, ui, step};
    LoginFlow form_for_accounts{context, ui, step};
    std::optional<LoginFlow> login;
    std::optional<AccountsFlow> accounts;
    std::optional<SettingsFlow> settings;
};

TEST_P(SupersededWork, IsStoppedAndItsLateAnswerChangesNothing) {
    const WorkCase& work = GetParam();
    HeldRequest held(stub, work.method, work.path);
    work.start(*this);
    ASSERT_TRUE(held.wait_arrived([&] { clock.run_posted(); })) << "the work never reached the service";
    work.supersede(*this);
    if (work.newer_done) {
        ASSERT_TRUE(pump_until(clock, [&] { return work.newer_done(*this); }));
    }
    // Every task has ended while the older answer is still held, and on its stop (the client's own
    // time-out would end it too, later).
    ASSERT_TRUE(wait_idle()) << "the superseded work runs on";
    EXPECT_TRUE(log.contains("stopped on request")) << "the superseded work ended otherwise than on its stop";
    clock.run_posted();

    held.release();
    // The stand-in answers the held request; a task still waiting on it would post now.
    ASSERT_TRUE(wait_idle());
    clock.run_posted();
    work.expect(*this);
    EXPECT_TRUE(ui.errors.empty()) << "a stopped task reports nothing";
}

const WorkCase WORK_CASES[] = {
    {"ANewerClubStepStopsTheOlderRestore", "GET", "/seasons",
     [](SupersededWork& t) {
         t.add_active(JAN, JAN_PASSWORD);
         t.sign_in(JAN, JAN_PASSWORD);
         t.step.run(t.count_done(t.older_done));
     },
     [](SupersededWork& t) { t.step.run(t.count_done(t.newer_done)); },
     [](SupersededWork& t) { return t.newer_done > 0; },
     [](SupersededWork& t) {
         EXPECT_EQ(t.older_done, 0);
         EXPECT_EQ(t.newer_done, 1);
     }},
    {"ANewerUpdateCheckStopsTheOlder", "GET", MANIFEST,
     [](SupersededWork& t) {
         t.serve_newer_version();
         ASSERT_TRUE(t.check.run());
     },
     [](SupersededWork& t) { ASSERT_TRUE(t.check.run()); }, [](SupersededWork& t) { return !t.ui.offers.empty(); },
     [](SupersededWork& t) { EXPECT_EQ(t.ui.offers.size(), 1u) << "the stopped check offered too"; }},
    {"ANewerAutomaticSignInStopsTheOlder", "POST", "/auth/login",
     [](SupersededWork& t) {
         t.add_active(JAN, JAN_PASSWORD);
         ASSERT_TRUE(t.auto_sign_in.run());
     },
     [](SupersededWork& t) { ASSERT_TRUE(t.auto_sign_in.run()); },
     [](SupersededWork& t) { return t.went_to(Screen::menu) > 0; },
     [](SupersededWork& t) { EXPECT_EQ(t.went_to(Screen::menu), 1u); }},
    {"TheLoginFormsEndStopsItsSave", "POST", "/auth/login",
     [](SupersededWork& t) {
         t.login.emplace(t.context, t.ui, t.step);
         ASSERT_TRUE(t.login->save({"Jan", JAN, JAN_PASSWORD}));
     },
     [](SupersededWork& t) { t.login.reset(); }, nullptr,
     [](SupersededWork& t) {
         EXPECT_TRUE(t.context.account_store().list_accounts().empty()) << "the stopped save stored the account";
         EXPECT_FALSE(t.context.session().user());
         EXPECT_TRUE(t.ui.messages.empty());
     }},
    {"TheAccountsFlowsEndStopsItsSignIn", "POST", "/auth/login",
     [](SupersededWork& t) {
         const std::string jan = t.add_active(JAN, JAN_PASSWORD);
         t.accounts.emplace(t.context, t.ui, t.step, t.form_for_accounts);
         ASSERT_EQ(t.accounts->sign_in(jan), AccountsFlow::SignIn::started);
     },
     [](SupersededWork& t) { t.accounts.reset(); }, nullptr,
     [](SupersededWork& t) {
         EXPECT_FALSE(t.context.session().user()) << "the stopped sign-in signed the session in";
         EXPECT_EQ(t.went_to(Screen::menu), 0u);
     }},
    {"TheSettingsFlowsEndStopsItsUpdateCheck", "GET", MANIFEST,
     [](SupersededWork& t) {
         t.serve_newer_version();
         SettingsFlowOptions options;
         options.built_in_update_url = t.stub.root_url(MANIFEST);
         options.can_autostart = [] { return false; };
         t.settings.emplace(t.context, t.ui, std::move(options));
         ASSERT_TRUE(t.settings->check_for_update());
     },
     [](SupersededWork& t) { t.settings.reset(); }, nullptr,
     [](SupersededWork& t) {
         EXPECT_TRUE(t.ui.offers.empty());
         EXPECT_TRUE(t.ui.messages.empty());
     }},
};

INSTANTIATE_TEST_SUITE_P(Flows, SupersededWork, testing::ValuesIn(WORK_CASES),
                         [](const testing::TestParamInfo<WorkCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zbl::test
