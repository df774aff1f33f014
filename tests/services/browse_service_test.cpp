/*
 * Runs BrowseService against a local stub server, with a temporary account store and a fixed
 * clock, and checks three things: what it returns, what it leaves in the session and the store,
 * and which requests reach the server. The service signs in and selects through the shared
 * AppSession and writes the selection to the AccountStore, so many tests compare the two after a
 * call. The overview over several accounts is the exception: it loads each account on a session of
 * its own and touches the shared one only to restore an account. Request counts show that no step
 * is repeated or sent needlessly.
 */
#include "services/browse_service.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "api/resources.hpp"
#include "services/role_rules.hpp"
#include "services/service_error.hpp"
#include "storage/account_store.hpp"
#include "storage/test_protection.hpp"
#include "stub_api/stub_server.hpp"
#include "support/fake_wall_clock.hpp"
#include "support/test_support.hpp"

namespace zbl {
namespace {

// What the tests rely on in the fixture: JAN signs in under role 11 and manages club 41 through
// role 12, PETRA manages clubs 42 and 43, and KAREL has no club-manager role and is loaded under
// his default one.
constexpr const char* JAN = "spravce@sokol-husovice.cz";
constexpr const char* PETRA = "predseda@kuzelky-vysocina.cz";
constexpr const char* KAREL = "rozhodci@zbl-kuzelky.cz";

// Builds a fresh server, store, session and service for each test. The order of the members
// matters: the session needs the stub's address, the store needs the directory, and the service
// refers to the session, store and clock, so it is declared last and destroyed first.
class BrowseServiceTest : public testing::Test {
protected:
    stub::StubServer stub{stub::load_fixture_file(test::fixture_path("browse_accounts.json").string())};
    test::TempDir dir;
    // A key file rather than the desktop's Secret Service: this suite also runs under TSan, which
    // cannot see inside the uninstrumented D-Bus client threads.
    AccountStore store{dir / "accounts.json", test::test_protection(dir.path())};
    AppSession session{stub.base_url()};
    test::FakeWallClock wall_clock{local_noon()};
    BrowseService service{session, &store, wall_clock};

    // Gives the clock a fixed start in local time, which keeps the split into upcoming and past
    // matches independent of the day the tests run: match 1001 on 9 January 2027 stays upcoming.
    // It touches no member, so it can run while the fixture is still being built.
    static double local_noon() {
        test::FakeWallClock at;
        at.set_local(2026, 12, 20, 12, 0);
        return at.now();
    }

    // Returns a copy of the stored record, including the id the store gave it. An unknown e-mail
    // throws, so a test stops there instead of going on with an empty object.
    Json account_with(const char* email) {
        for (const Json& account : store.list_accounts())
            if (account.value("email", "") == email) return account;
        throw std::runtime_error("no stored account");
    }
    std::optional<std::string> password_of(const Json& account) { return store.get_password(account); }
};

TEST_F(BrowseServiceTest, AllAccountsOverviewGathersEachMatchOnceAndRestoresTheActiveAccount) {
    // The order of these calls decides the result: a match seen by two accounts stays with the one
    // listed first, so swapping JAN and PETRA would move match 1001.
    store.add(JAN, "Husovice-2026", "Jan Novák");
    store.add(KAREL, "", "Karel Svoboda");  // no stored password
    store.add(PETRA, "Vysocina-2026", "Petra Dvořáková");
    Json jan = account_with(JAN);
    // The selection is saved for the active account, so the account has to be made active before
    // save() is called; the checks on the stored selection below read it back by this account's
    // id.
    store.set_active(jan["id"].get<std::string>());
    store.save(1, 11, 1001);
    stub.clear_requests();

    auto getter = [this](const Json& account) { return password_of(account); };
    auto result = service.fetch_matches_overview_all_accounts(store.list_accounts(), getter, false, jan,
                                                              std::string("Husovice-2026"));

    struct Expected {
        long long id;
        const char* account;
        long long club;
    };
    // Upcoming first; 1001 is seen by both accounts and stays with the first one, 1003 by both of
    // Petra's clubs and stays with the first club.
    const Expected expected[] = {{1001, "Jan Novák", 41},
                                 {1003, "Petra Dvořáková", 42},
                                 {1002, "Petra Dvořáková", 42},
                                 {1004, "Petra Dvořáková", 43},
                                 {1005, "Jan Novák", 41}};
    // Stops the test on a wrong size, because the loop below indexes result.matches by the length
    // of the expected table.
    ASSERT_EQ(result.matches.size(), std::size(expected));
    EXPECT_EQ(result.count, std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const Match& m = result.matches[i];
        EXPECT_EQ(m.id, expected[i].id);
        EXPECT_EQ(m.account_name, expected[i].account);
        EXPECT_EQ(m.account_club_id, expected[i].club);
        EXPECT_EQ(m.account_id, std::string(expected[i].account) == "Jan Novák"
                                    ? jan["id"].get<std::string>()
                                    : account_with(PETRA)["id"].get<std::string>());
    }
    // An account without a password costs one error entry and no request, and the accounts after
    // it are still loaded.
    EXPECT_EQ(result.errors, std::vector<std::string>{"Karel Svoboda: chybí přihlašovací údaje"});

    // Back in Jan's club-manager role with the active season selected.
    ASSERT_TRUE(session.user().has_value());
    EXPECT_EQ((*session.user())["email"], JAN);
    // Signing in alone would leave role 11 active, so 12 shows that the restore also switched back
    // to the club-manager role.
    EXPECT_EQ((*session.user())["activeRole"]["id"], 12);
    ASSERT_TRUE(session.selected_season().has_value());
    EXPECT_EQ(session.selected_season()->id, 1);
    // The run passed through Petra's account: nothing of it lands in Jan's remembered selection.
    auto stored = store.load_selection(jan["id"].get<std::string>());
    EXPECT_EQ((*stored)["season_id"], 1);
    EXPECT_EQ((*stored)["competition_id"], 11);
    EXPECT_EQ((*stored)["match_id"], 1001);

    // Exactly the requests the sequence implies: Jan and Petra each on a session of their own,
    // signed out after it, then Jan on the program's session, which was signed out before; a role
    // switch for Jan, for Petra's second club and for Jan's return, and the lists of each pass.
    EXPECT_EQ(stub.count("POST", "/auth/login"), 3u);
    EXPECT_EQ(stub.count("POST", "/auth/logout"), 2u);
    EXPECT_EQ(stub.live_session_count(), 1u) << "only the program's own session is left";
    EXPECT_EQ(stub.count("GET", "/auth/me"), 6u);
    EXPECT_EQ(stub.count("POST", "/auth/switch-role"), 3u);
    EXPECT_EQ(stub.count("GET", "/seasons"), 5u);
    EXPECT_EQ(stub.count("GET", "/competitions"), 4u);
    EXPECT_EQ(stub.count("GET", "/matches"), 4u);
    EXPECT_EQ(stub.count("GET", "/matches/1001"), 1u);
    // The counts above add up to this total, 3 + 2 + 6 + 3 + 5 + 4 + 4 + 1 = 28, so a request to
    // another path would be noticed too.
    EXPECT_EQ(stub.requests().size(), 28u);
}

TEST_F(BrowseServiceTest, AccountWithoutClubManagerRoleIsLoadedInOnePassUnderItsDefaultRole) {
    store.add(KAREL, "Rozhodci-2026", "Karel Svoboda");
    auto getter = [this](const Json& account) { return password_of(account); };
    test::LogCapture log;
    auto result = service.fetch_matches_overview_all_accounts(store.list_accounts(), getter);

    EXPECT_TRUE(log.contains("[ZBL] fetch_matches_overview_all_accounts OK account=Karel Svoboda roles=1"))
        << log.text();
    // With no club-manager role to go through there is a single pass and nothing to switch to.
    EXPECT_EQ(stub.count("POST", "/auth/switch-role"), 0u);
    EXPECT_FALSE(session.user().has_value()) << "the program's session never passes through the accounts";
    // No restore account was passed, so once the account's own session is signed out none remains;
    // the test above ends with one because it restores.
    EXPECT_EQ(stub.live_session_count(), 0u);
    EXPECT_TRUE(result.errors.empty());
    // Needed before the loop, which would check nothing on an empty list.
    ASSERT_FALSE(result.matches.empty());
    for (const Match& m : result.matches) {
        EXPECT_EQ(m.account_name, "Karel Svoboda");
        EXPECT_FALSE(m.account_club_id.has_value());  // the role is no club's
    }
}

TEST_F(BrowseServiceTest, OverviewFailsWhenNoAccountCanBeLoaded) {
    store.add(JAN, "wrong", "Jan Novák");
    // An empty display name makes the error entry fall back to the e-mail, as the expected text
    // shows.
    store.add(PETRA, "", "");
    auto getter = [this](const Json& account) { return password_of(account); };
    test::LogCapture log;
    try {
        service.fetch_matches_overview_all_accounts(store.list_accounts(), getter);
        FAIL() << "expected a failure";
    } catch (const ServiceError& e) {
        // Only when no account loads does the overview throw. The message then joins the entries
        // in account order, one per line, with the server's refusal and the missing password told
        // apart.
        EXPECT_EQ(std::string(e.what()),
                  "Nepodařilo se načíst zápasy z žádného účtu:\n"
                  "Jan Novák: Přihlášení vypršelo nebo je neplatné. (HTTP 401)\n" +
                      std::string(PETRA) + ": chybí přihlašovací údaje");
    }
    EXPECT_TRUE(
        log.contains("[ZBL] fetch_matches_overview_all_accounts selhalo account=Jan Novák\n[ZBL]   "
                     "AuthenticationError: "))
        << log.text();
}

TEST_F(BrowseServiceTest, RestoreAccountThatCannotSignInIsOneMoreErrorEntry) {
    store.add(JAN, "Husovice-2026", "Jan Novák");
    auto getter = [this](const Json& account) { return password_of(account); };
    test::LogCapture log;
    // The account to restore is given separately from the list and here has only an e-mail. Its
    // failed sign-in comes after the matches were gathered, so the result is returned with the
    // error added, not thrown away.
    auto result = service.fetch_matches_overview_all_accounts(store.list_accounts(), getter, false,
                                                              Json{{"email", PETRA}}, std::string("spatne"));
    EXPECT_FALSE(result.matches.empty());
    EXPECT_EQ(result.errors,
              std::vector<std::string>{"Obnovení aktivního účtu: Přihlášení vypršelo nebo je neplatné. (HTTP 401)"});
    EXPECT_TRUE(log.contains("[ZBL] Obnovení aktivního účtu po multi-načtení selhalo\n[ZBL]   AuthenticationError"))
        << log.text();
}

TEST_F(BrowseServiceTest, DetailIsNeverReadHalfUnderAnotherAccount) {
    store.add(JAN, "Husovice-2026", "Jan Novák");
    store.add(PETRA, "Vysocina-2026", "Petra Dvořáková");
    Json jan = account_with(JAN);
    service.login_account(jan, std::string("Husovice-2026"));
    // Read before the requests are cleared, so that the detail calls below start from a known
    // match and need no request for the match itself.
    auto match = get_match(session.client(), 1001);
    stub.clear_requests();

    std::atomic<bool> done{false};
    // An exception leaving a thread's function would end the whole process, so it is turned into a
    // test failure inside the thread.
    std::thread overview([&] {
        auto getter = [this](const Json& account) { return password_of(account); };
        try {
            for (int i = 0; i < 3; ++i)
                service.fetch_matches_overview_all_accounts(store.list_accounts(), getter, false, jan,
                                                            std::string("Husovice-2026"));
        } catch (const std::exception& e) {
            ADD_FAILURE() << "overview failed: " << e.what();
        }
        // Set outside the try block, so a failed overview also ends the loop in the main thread,
        // which would otherwise spin forever.
        done = true;
    });
    int details = 0;
    // Goes on until the overview has finished and at least three details were read. The second
    // condition covers an overview that ends early: three details of three calls give the nine
    // requests asserted below.
    while (!done || details < 3) {
        try {
            service.fetch_match_detail(match);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "detail failed mid-overview: " << e.what();
        }
        ++details;
    }
    overview.join();

    // A detail with a known match makes three calls (lineup, results, editability), all under
    // Jan's token: the overview runs its accounts on sessions of their own and never signs the
    // program's session in as another account, even while it restores Jan.
    auto requests = stub.requests();
    // Collects the positions of the detail calls. The slash at the end of the prefix leaves out
    // the plain read of /matches/1001 that a restore makes.
    std::vector<size_t> at;
    for (size_t i = 0; i < requests.size(); ++i)
        if (requests[i].path.starts_with("/matches/1001/")) at.push_back(i);
    // A remainder would mean that a detail was cut off between its three calls.
    ASSERT_EQ(at.size() % 3, 0u);
    ASSERT_GE(at.size(), 9u);
    // Two accounts in three rounds make six sign-ins, and a restore that signs in again only adds
    // to them.
    EXPECT_GE(stub.count("POST", "/auth/login"), 6u) << "the overview ran meanwhile";
    for (size_t k = 0; k < at.size(); ++k) {
        SCOPED_TRACE(k);
        // Cuts off the seven characters of "Bearer " to get the bare token. A header shorter than
        // that makes substr throw, so a call without a token fails the test as well.
        const std::string token = requests[at[k]].header("Authorization").substr(std::string("Bearer ").size());
        EXPECT_EQ(stub.token_account(token), JAN);
    }
}

TEST_F(BrowseServiceTest, SignInAndRoleSwitchLogTheirStepsAndFailuresKeepTheUser) {
    test::LogCapture log;
    service.login(JAN, "Husovice-2026");
    // The flags are clear and restore, in the order in which the log line expected below prints
    // them.
    service.switch_role(12, false, true);
    for (const std::string& line :
         {std::string("[ZBL] BrowseService.login email=") + JAN,
          std::string("[ZBL] BrowseService.login hotovo user=") + JAN,
          std::string("[ZBL] BrowseService.switch_role roleId=12 clear=False restore=True"),
          "[ZBL] BrowseService.switch_role hotovo active=" + format_active_role(*session.user())})
        EXPECT_TRUE(log.contains(line)) << line << "\n" << log.text();

    // A failed sign-in must not empty the session: the check at the end of the test still finds
    // role 12 after this failure and the refused switch to role 999.
    EXPECT_THROW(service.login(JAN, "spatne"), AuthenticationError);
    EXPECT_TRUE(log.contains("[ZBL] BrowseService.login chyba\n[ZBL]   AuthenticationError: ")) << log.text();
    EXPECT_THROW(service.switch_role(999), ApiError);
    EXPECT_TRUE(log.contains("[ZBL] BrowseService.switch_role chyba")) << log.text();
    EXPECT_EQ((*session.user())["activeRole"]["id"], 12);  // the last good profile stays
}

TEST_F(BrowseServiceTest, SwitchToClubTakesTheMatchingClubManagerRoleOnce) {
    service.login(JAN, "Husovice-2026");
    EXPECT_EQ((*session.user())["activeRole"]["id"], 11);

    // The club id may arrive as text, and "41" has to match the numeric 41 of the role.
    auto profile = service.switch_to_club(Json("41"));
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ((*profile)["activeRole"]["id"], 12);
    ASSERT_EQ(stub.count("POST", "/auth/switch-role"), 1u);

    // The calls stand outside any EXPECT_THROW, so an exception from text that is no number or
    // from a null would fail the test; such values are ignored.
    for (const Json& club : {Json(41), Json("abc"), Json(99), Json()}) service.switch_to_club(club);
    EXPECT_EQ(stub.count("POST", "/auth/switch-role"), 1u);  // already active, unknown or unusable
}

TEST_F(BrowseServiceTest, SelectionIsRememberedWithLabelsAndClearedByRoleSwitch) {
    store.add(JAN, "Husovice-2026", "Jan Novák");
    service.login(JAN, "Husovice-2026");
    service.switch_to_club(41);
    auto season = service.ensure_active_season();
    ASSERT_TRUE(season.has_value());
    auto competitions = list_competitions(session.client(), season->id);
    ASSERT_FALSE(competitions.empty());
    service.select_competition(competitions.front());
    service.select_match(get_match(session.client(), 1001));

    auto stored = store.load();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ((*stored)["season_id"], 1);
    EXPECT_EQ((*stored)["season_name"], "2026/2027");
    EXPECT_EQ((*stored)["competition_id"], 11);
    EXPECT_EQ((*stored)["competition_name"], "Krajská liga – Jihomoravský kraj");
    EXPECT_EQ((*stored)["competition_short"], "Krajská liga");
    EXPECT_EQ((*stored)["match_id"], 1001);
    EXPECT_EQ((*stored)["match_label"], "2027-01-09 10:00:00 Sokol Husovice A vs Slavia Třebíč A");

    // Season only: null ids and empty labels below it.
    service.select_season(season);
    // Choosing the season again drops the competition and match chosen before, even though it is
    // the same season.
    stored = store.load();
    EXPECT_TRUE((*stored)["competition_id"].is_null());
    EXPECT_TRUE((*stored)["match_id"].is_null());
    EXPECT_EQ((*stored)["competition_name"], "");
    EXPECT_EQ((*stored)["match_label"], "");

    // Without the flags a role switch clears the whole selection, the season included, in both the
    // store and the session.
    service.switch_role(11);
    stored = store.load();
    EXPECT_TRUE((*stored)["season_id"].is_null());
    EXPECT_EQ((*stored)["season_name"], "");
    EXPECT_FALSE(session.selected_season().has_value());
}

TEST_F(BrowseServiceTest, SelectionThatCannotBeStoredIsLoggedAndStillSelected) {
    AccountStore unwritable{dir / "sub" / "accounts.json", test::test_protection(dir.path())};
    // The account is added while the path can still be written, so that there is one to save a
    // selection for when writing fails later.
    unwritable.add(JAN, "Husovice-2026", "Jan Novák");
    std::filesystem::remove_all(dir / "sub");
    // A plain file in place of the parent folder makes the write fail regardless of the user's
    // permissions, which even an administrator account could otherwise bypass.
    test::write_file(dir / "sub", "a file where the folder was");
    // Shares the fixture's session, so the selection made through this service can be read from it
    // below.
    BrowseService remembering{session, &unwritable};

    test::LogCapture log;
    EXPECT_NO_THROW(remembering.select_season(Season{7, "2025/2026", false}));
    EXPECT_EQ(session.selected_season()->id, 7);
    EXPECT_TRUE(log.contains("[ZBL] Uložení výběru účtu selhalo\n[ZBL]   ")) << log.text();
}

TEST_F(BrowseServiceTest, RestoreFindsStoredSelectionAndStopsAtWhatIsGone) {
    store.add(JAN, "Husovice-2026", "Jan Novák");
    service.login_account(account_with(JAN), std::string("Husovice-2026"));

    store.save(1, 11, 1001);
    service.restore_selection();
    ASSERT_TRUE(session.selected_match().has_value());
    EXPECT_EQ(session.selected_match()->id, 1001);
    EXPECT_EQ(session.selected_competition()->id, 11);

    // A match that cannot be read leaves the match empty, the rest restored.
    store.save(Json("1"), Json("11"), 999999);
    // Match 1001 is still selected from the first restore, so an empty match afterwards shows that
    // it was cleared, not just left unset. The ids saved as text find their season and competition
    // like numbers do.
    service.restore_selection();
    EXPECT_EQ(session.selected_competition()->id, 11);
    EXPECT_FALSE(session.selected_match().has_value());

    // A match answered with something that is no match cannot be read either: no failure.
    stub::FaultRule not_a_match;
    // Status 200 with an empty object gets past the check of the status, so the failure has to
    // come from reading the body.
    not_a_match.method = "GET";
    not_a_match.path = "/matches/1001";
    not_a_match.status = 200;
    not_a_match.json_body = Json::object();
    stub.add_fault(not_a_match);
    store.save(1, 11, 1001);
    EXPECT_NO_THROW(service.restore_selection());
    EXPECT_EQ(session.selected_competition()->id, 11);
    EXPECT_FALSE(session.selected_match().has_value());

    // A season no longer listed leaves the session as it was.
    store.save(77, 11, 1001);
    // Season 1 and competition 11 come from the restore before this one. The stored 11 belongs
    // under a season that was not found, so it is not looked up on its own.
    service.restore_selection();
    EXPECT_EQ(session.selected_season()->id, 1);
    EXPECT_EQ(session.selected_competition()->id, 11);
}

TEST_F(BrowseServiceTest, EnsureActiveSeasonClearsTheCompetitionBelowIt) {
    service.login(JAN, "Husovice-2026");
    service.switch_to_club(41);
    auto seasons = service.fetch_seasons();
    ASSERT_EQ(seasons.size(), 2u);
    EXPECT_TRUE(seasons.front().active);  // active first
    service.select_season(seasons.back());
    // Puts a competition under the inactive season, so the move to the active one has something to
    // clear; keeping it would pair season 1 with another season's competition.
    service.select_competition(list_competitions(session.client(), seasons.back().id).front());

    auto active = service.ensure_active_season();
    ASSERT_TRUE(active.has_value());
    EXPECT_EQ(active->id, 1);
    EXPECT_FALSE(session.selected_competition().has_value());
}

TEST_F(BrowseServiceTest, PlainFailuresCarryCzechMessages) {
    // Runs the call and compares the text of the ServiceError it must throw. A call that returns
    // is reported, and another exception type passes through and fails the test.
    auto expect_message = [](auto&& call, const char* message) {
        try {
            call();
            ADD_FAILURE() << "expected: " << message;
        } catch (const ServiceError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    };
    expect_message([&] { service.login_account(Json{{"email", JAN}}, std::string()); }, "Účet nemá e-mail nebo heslo.");
    expect_message(
        [&] {
            // An e-mail of blanks alone counts as missing.
            service.login_account(Json{{"email", "  "}}, std::string("x"));
        },
        "Účet nemá e-mail nebo heslo.");
    expect_message([&] { service.fetch_matches_overview(); }, "Není vybrána sezona.");
    expect_message([&] { service.fetch_match_detail(); }, "Není vybrán zápas.");
    expect_message([&] { service.fetch_lineup_candidates(101); }, "Není vybrán zápas.");
    // These checks come before any network access, so none of the five calls may reach the server.
    EXPECT_EQ(stub.requests().size(), 0u);
}

}  // namespace
}  // namespace zbl

namespace zbl {
namespace {

TEST_F(BrowseServiceTest, TheAllAccountsRestoreStoresTheActiveSeasonIntoAnAccountWithoutOne) {
    store.add(PETRA, "Vysocina-2026", "Petra Dvořáková");
    store.add(JAN, "Husovice-2026", "Jan Novák");  // the active one, no season stored yet
    Json jan = account_with(JAN);
    // at() throws on a missing key, so this also requires that the entry exists and holds null
    // before the overview runs.
    ASSERT_EQ(store.load_selection(jan["id"].get<std::string>())->at("season_id"), nullptr);
    auto getter = [this](const Json& account) { return password_of(account); };
    service.fetch_matches_overview_all_accounts(store.list_accounts(), getter, false, jan,
                                                std::string("Husovice-2026"));
    auto stored = store.load_selection(jan["id"].get<std::string>());
    // The restore selects the active season and saves it, with its name, under this account's id,
    // even though PETRA's account was added first.
    EXPECT_EQ((*stored)["season_id"], 1);
    EXPECT_NE((*stored)["season_name"], "");
}

}  // namespace
}  // namespace zbl
