// The account form's save through the recording window against the stand-in: when it signs in,
// what it stores, and that no request goes out where none is due.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/login_flow.hpp"
#include "app_fixture.hpp"
#include "base/text.hpp"
#include "storage/error_log.hpp"

namespace zbl::test {
namespace {

// Members are built in declaration order, so the role step must stay above the flow that receives
// it. The inherited constructors let a derived fixture point the whole app at another server
// address.
class LoginFlowTest : public AppFlowTest {
protected:
    using AppFlowTest::AppFlowTest;
    ClubRoleStep step{context, ui};
    LoginFlow flow{context, ui, step};

    // Puts an account straight into the store, with no sign-in through the flow. The recorded
    // requests are cleared afterwards, so a test's counts start from zero after its setup.
    std::string add(const char* email, const char* password, const char* name) {
        const std::string id = context.account_store().add(email, password, std::string(name))["id"].get<std::string>();
        stub.clear_requests();
        return id;
    }
    // Runs the posted answers until the save has ended.
    bool wait_saved() {
        // A save is over when the flow is no longer busy, whether it succeeded or failed; callers
        // must check the outcome themselves.
        return pump_until(clock, [&] { return !flow.busy(); });
    }
    // The server is a parameter because one fixture below signs in against its own server instead
    // of the usual one. A body that is not valid JSON is kept as a null value, so the number of
    // bodies still equals the number of sign-in attempts.
    std::vector<Json> login_bodies(const stub::StubServer& server) const {
        std::vector<Json> out;
        for (const auto& r : server.requests())
            if (r.method == "POST" && r.path == "/auth/login") out.push_back(r.json().value_or(Json()));
        return out;
    }
    std::vector<Json> accounts() const { return context.account_store().list_accounts(); }
};

TEST_F(LoginFlowTest, ANewAccountWithoutNameSignsInIsStoredUnderItsEmailAndWelcomesTheUser) {
    LogCapture log;
    // The name holds only blanks and the e-mail is padded. The stored name and e-mail are both
    // expected to equal the bare address, so trimming has to come before the fallback from name to
    // e-mail.
    ASSERT_TRUE(flow.save({"  ", std::string("  ") + JAN + " ", JAN_PASSWORD}));
    // The save only starts here: it returns true while the answer is still due, and the outcome
    // arrives through the pumped answers.
    EXPECT_TRUE(flow.busy());
    EXPECT_EQ(flow.status(), "Ukládám a přihlašuji…");
    EXPECT_TRUE(log.contains(std::string("[ZBL] UI account save email=") + JAN + " edit=False verify=True"))
        << log.text();

    ASSERT_TRUE(wait_saved());
    EXPECT_EQ(flow.status(), "");
    EXPECT_EQ(count("POST", "/auth/login"), 1u);
    ASSERT_EQ(accounts().size(), 1u);
    EXPECT_EQ(accounts()[0]["name"], JAN);
    EXPECT_EQ(accounts()[0]["email"], JAN);
    EXPECT_EQ(context.account_store().get_active()->at("id"), accounts()[0]["id"]);
    EXPECT_TRUE(log.contains("[ZBL] UI login success user=Jan Novák")) << log.text();

    // The dashboard waits for the welcome's OK, then the role step.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Přihlášení");
    EXPECT_EQ(ui.messages[0].message, "Vítejte, Jan Novák");
    // An empty list here proves that the role step has not moved on by itself; only the OK press
    // below leads to the menu.
    EXPECT_TRUE(ui.screens.empty());
    ui.press_message_ok();
    ASSERT_TRUE(pump_until(clock, [&] { return !ui.screens.empty(); }));
    EXPECT_EQ(ui.screens, std::vector<Screen>{Screen::menu});
    EXPECT_EQ(count("POST", "/auth/switch-role"), 1u);  // Jan's one club role
}

TEST_F(LoginFlowTest, IncompleteInputSaysWhatIsMissingAndSendsNothing) {
    // An account stored with an empty password, needed for the edit case in which leaving the
    // field empty has nothing to fall back on.
    const std::string no_password = add(KAREL, "", "Karel");
    struct Case {
        std::optional<std::string> edit_id;
        LoginInput input;
        const char* status;
    };
    const Case cases[] = {
        {std::nullopt, {"Jan", "   ", JAN_PASSWORD}, "Vyplňte e-mail."},
        {std::nullopt, {"Jan", JAN, ""}, "Vyplňte heslo."},
        {no_password, {"Karel", "", "heslo"}, "Vyplňte e-mail."},
        // The stored password cannot stand in: there is none.
        {no_password, {"Karel", KAREL, ""}, "Vyplňte heslo."},
    };
    // Each case prepares the form afresh, so the mode and the status of the previous case cannot
    // leak into the next one.
    for (const Case& c : cases) {
        if (c.edit_id)
            flow.prepare_edit(*c.edit_id);
        else
            flow.prepare_new();
        // Rejected input returns false at once, with the reason in the status and the flow still
        // idle, so there is no answer to wait for.
        EXPECT_FALSE(flow.save(c.input)) << c.status;
        EXPECT_EQ(flow.status(), c.status);
        EXPECT_FALSE(flow.busy());
    }
    EXPECT_EQ(runner.running(), 0u);
    EXPECT_TRUE(calls().empty());
    // The one account is the one added at the start; the two rejected new accounts left no entry.
    EXPECT_EQ(accounts().size(), 1u);
    EXPECT_TRUE(ui.events.empty());
}

TEST_F(LoginFlowTest, TheFormTextsFollowTheModeAndAnUnknownIdGivesANewAccount) {
    const std::string id = add(JAN, JAN_PASSWORD, "Husovice A");
    flow.prepare_edit(id);
    EXPECT_EQ(flow.edit_account_id(), id);
    const LoginForm& edit = flow.form();
    EXPECT_EQ(edit.mode, LoginMode::edit);
    EXPECT_EQ(edit.title, "Upravit účet");
    EXPECT_EQ(edit.subtitle, "Změny jména, e-mailu nebo hesla se uloží k tomuto účtu.");
    EXPECT_EQ(edit.name, "Husovice A");
    EXPECT_EQ(edit.email, JAN);
    EXPECT_EQ(edit.password_hint, "Heslo (nechte prázdné = beze změny)");
    EXPECT_EQ(edit.password_note, "Prázdné heslo ponechá stávající.");
    EXPECT_EQ(edit.button_text, "Uložit");

    // The id was valid a moment ago and is now stale. Preparing an edit with it must drop the edit
    // id as well as the texts, or a later save would still aim at the deleted account.
    context.account_store().delete_account(id);
    flow.prepare_edit(id);
    EXPECT_FALSE(flow.edit_account_id());
    const LoginForm& fresh = flow.form();
    EXPECT_EQ(fresh.mode, LoginMode::new_account);
    EXPECT_EQ(fresh.title, "Nový účet");
    EXPECT_EQ(fresh.subtitle, "Název slouží k rozlišení stejného e-mailu s jiným zápasem.");
    EXPECT_EQ(fresh.name, "");
    EXPECT_EQ(fresh.email, "");
    EXPECT_EQ(fresh.password_hint, "Heslo");
    EXPECT_EQ(fresh.password_note, "");
    EXPECT_EQ(fresh.button_text, "Uložit a přihlásit");
}

TEST_F(LoginFlowTest, AnEditOfTheNameOrOfTheLetterCaseOnlyIsSavedWithoutSignIn) {
    const std::string id = add(JAN, JAN_PASSWORD, "Jan");
    struct Case {
        LoginInput input;
        const char* stored_name;
        const char* stored_email;
    };
    // The cases run in turn on the same account, each starting from what the previous one stored.
    // The second leaves the address in mixed capitals and the third changes the capitals again, so
    // the comparison with the stored e-mail has to ignore letter case each time. The typed
    // capitals are still what gets stored, without the surrounding blanks.
    const Case cases[] = {
        {{"Husovice – domácí", JAN, ""}, "Husovice – domácí", JAN},
        {{"Husovice", "  SPRAVCE@Sokol-Husovice.CZ ", ""}, "Husovice", "SPRAVCE@Sokol-Husovice.CZ"},
        // An empty name falls back to the e-mail.
        {{"", "Spravce@sokol-husovice.cz", ""}, "Spravce@sokol-husovice.cz", "Spravce@sokol-husovice.cz"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        // The previous case already opened the accounts screen; without clearing, the exact
        // comparison below would see two entries.
        ui.screens.clear();
        flow.prepare_edit(id);
        ASSERT_TRUE(flow.save(c.input));
        EXPECT_EQ(flow.status(), "Ukládám…");
        EXPECT_TRUE(
            log.contains(std::string("[ZBL] UI account save email=") + trim(c.input.email) + " edit=True verify=False"))
            << log.text();
        ASSERT_TRUE(wait_saved());
        EXPECT_TRUE(log.contains("[ZBL] UI account updated (bez přihlášení)"));
        EXPECT_EQ(ui.screens, std::vector<Screen>{Screen::accounts});
        const Json stored = *context.account_store().get(id);
        EXPECT_EQ(stored["name"], c.stored_name);
        EXPECT_EQ(stored["email"], c.stored_email);
    }
    // Checked once after the loop, so it covers all three saves: none of them sent a request.
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(ui.messages.empty());
    // An empty password field in an edit means no change, so the original password must survive
    // three saves.
    EXPECT_EQ(context.account_store().get_password(context.account_store().get(id)), JAN_PASSWORD);
    EXPECT_FALSE(context.session().user());
}

// A changed address has to be proven by a sign-in even though no password was typed. The stored
// password goes out with the new e-mail, and the account is updated under its old id.
TEST_F(LoginFlowTest, ANewEmailWithAnEmptyPasswordSignsInWithTheStoredPasswordAndSavesBoth) {
    const std::string id = add("stary@sokol-husovice.cz", JAN_PASSWORD, "Jan");
    flow.prepare_edit(id);
    ASSERT_TRUE(flow.save({"Jan", JAN, ""}));
    EXPECT_EQ(flow.status(), "Ukládám a přihlašuji…");
    ASSERT_TRUE(wait_saved());
    const auto bodies = login_bodies(stub);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0].value("email", ""), JAN);
    EXPECT_EQ(bodies[0].value("password", ""), JAN_PASSWORD);
    EXPECT_EQ(context.account_store().get(id)->at("email"), JAN);
    EXPECT_EQ(context.account_store().get_password(context.account_store().get(id)), JAN_PASSWORD);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].message, "Vítejte, Jan Novák");
}

TEST_F(LoginFlowTest, ARefusedSignInChangesNothingStored) {
    const std::string id = add(JAN, JAN_PASSWORD, "Jan");
    const std::string other = add(PETRA, PETRA_PASSWORD, "Petra");  // the active one now
    struct Case {
        std::optional<std::string> edit_id;
        LoginInput input;
    };
    const Case cases[] = {
        {id, {"Jan nový", JAN, "nové-heslo"}},       // a new password the server refuses
        {id, {"Jan", PETRA, ""}},                    // another e-mail, the stored password does not fit it
        {std::nullopt, {"Karel", KAREL, "špatně"}},  // a new account
    };
    // Taken after both accounts are in place, so comparing the whole file later catches any change
    // to names, e-mails, passwords or the active account, not just the fields checked one by one.
    const std::string before = read_file(dir / "accounts.json");
    for (const Case& c : cases) {
        // Errors are cleared for each case so that exactly one box per refused sign-in can be
        // required.
        ui.errors.clear();
        if (c.edit_id)
            flow.prepare_edit(*c.edit_id);
        else
            flow.prepare_new();
        ASSERT_TRUE(flow.save(c.input));
        ASSERT_TRUE(wait_saved());
        ASSERT_EQ(ui.errors.size(), 1u);
        EXPECT_EQ(ui.errors[0].box.title, "Přihlášení");
        EXPECT_EQ(ui.errors[0].box.message, "Neplatný e-mail nebo heslo, případně vypršelo přihlášení.");
        EXPECT_TRUE(ui.errors[0].logged_before);
        // The text stays in the form's status as well as in the box, so the reason is still
        // readable there.
        EXPECT_EQ(flow.status(), ui.errors[0].box.message);
    }
    // One attempt per case, including the one with the empty password field, where the stored
    // password is sent.
    EXPECT_EQ(count("POST", "/auth/login"), 3u);
    EXPECT_EQ(read_file(dir / "accounts.json"), before);
    EXPECT_EQ(context.account_store().get_password(context.account_store().get(id)), JAN_PASSWORD);
    EXPECT_EQ(context.account_store().get_active()->at("id"), other);
    EXPECT_NE(read_file(error_log_path()).find("[login]"), std::string::npos);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ui.screens.empty());
}

TEST_F(LoginFlowTest, ASecondPressWhileSavingDoesNothing) {
    ASSERT_TRUE(flow.save({"Jan", JAN, JAN_PASSWORD}));
    // While the first save is pending, a second one is turned away with false and must not start
    // another sign-in. The counts at the end confirm it: one request, one account and one welcome.
    EXPECT_FALSE(flow.save({"Jan", JAN, JAN_PASSWORD}));
    // Preparing the form again meanwhile does not free the button while the answer is due.
    flow.prepare_new();
    EXPECT_TRUE(flow.busy());
    EXPECT_FALSE(flow.save({"Jan", JAN, JAN_PASSWORD}));
    ASSERT_TRUE(wait_saved());
    // The end of the save is not the end of all work, so the rest is drained before counting; a
    // duplicate request still under way would otherwise be missed.
    EXPECT_TRUE(wait_idle());
    EXPECT_EQ(count("POST", "/auth/login"), 1u);
    EXPECT_EQ(accounts().size(), 1u);
    EXPECT_EQ(ui.messages.size(), 1u);
}

// What the login screen is told, in order.
class RecordingLoginView : public LoginView {
public:
    // Only a reference to the flow is kept, so the flow has to outlive the view.
    explicit RecordingLoginView(const LoginFlow& flow) : flow_(flow) {}
    void show_form(const LoginForm& form) override { heard.push_back("form " + form.title); }
    // Status and busy flag are read at the moment of the call, so an entry also shows whether the
    // flow had updated both before telling the view. An idle flow with no status gives "state "
    // with nothing after the blank.
    void show_state() override { heard.push_back("state " + flow_.status() + (flow_.busy() ? " busy" : "")); }
    void password_saved() override { heard.push_back("saved"); }
    size_t count(const std::string& what) const { return std::count(heard.begin(), heard.end(), what); }
    std::vector<std::string> heard;

private:
    const LoginFlow& flow_;
};

TEST_F(LoginFlowTest, TheViewIsToldThePreparedFormAndEveryStateChange) {
    RecordingLoginView view(flow);
    std::vector<std::string>& heard = view.heard;
    // The flow gets a plain pointer to a local object, and the flow, a fixture member, lives
    // longer. The view is therefore detached at the end of the test.
    flow.set_view(&view);
    flow.prepare_new();
    flow.save({"", "", ""});
    ASSERT_TRUE(flow.save({"", JAN, JAN_PASSWORD}));
    ASSERT_TRUE(wait_saved());
    // The first two entries come from preparing the form and the third from the rejected empty
    // input. The accepted save gives the last three: busy, idle with the status emptied, and only
    // then the notice that the password was saved.
    EXPECT_EQ(heard, (std::vector<std::string>{"form Nový účet", "state ", "state Vyplňte e-mail.",
                                               "state Ukládám a přihlašuji… busy", "state ", "saved"}));
    flow.set_view(nullptr);
}

TEST_F(LoginFlowTest, AFileThatCannotBeWrittenAfterTheSignInIsReportedAndNothingIsHalfWritten) {
    // A folder appears where the accounts file should be after the store was read: the replace
    // cannot land.
    ASSERT_TRUE(accounts().empty());
    // The inner folder keeps the outer one from being empty, so it cannot be removed by a plain
    // delete to make room for the file.
    std::filesystem::create_directories(dir / "accounts.json" / "keep");
    ASSERT_TRUE(flow.save({"Jan", JAN, JAN_PASSWORD}));
    ASSERT_TRUE(wait_saved());
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0].box.title, "Přihlášení");
    EXPECT_EQ(flow.status(), ui.errors[0].box.message);
    EXPECT_FALSE(flow.status().empty());
    EXPECT_TRUE(ui.messages.empty());
    // Signed in, but nothing stored: not listed, no account file, no temporary left beside it.
    EXPECT_TRUE(context.session().user());
    EXPECT_TRUE(accounts().empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "accounts.json"));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

TEST_F(LoginFlowTest, ABrokenConnectionEndsTheSaveWithTheNetworkMessage) {
    stub::FaultRule drop;
    drop.method = "POST";
    drop.path = "/auth/login";
    drop.drop_connection = true;
    drop.times = 0;
    stub.add_fault(drop);
    ASSERT_TRUE(flow.save({"Jan", JAN, JAN_PASSWORD}));
    ASSERT_TRUE(wait_saved());
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0].box.message, "Spojení se serverem ZBL selhalo.\nZkontrolujte internet a zkuste to znovu.");
    EXPECT_TRUE(accounts().empty());
}

// A stand-in account whose password starts and ends with blanks.
constexpr const char* BLANK_PASSWORD = "  Husovice 2026 ";

// Copies the first account of the default data, so the new one keeps its remaining fields and
// differs only in id, e-mail and password. It is a real copy because appending to the same array
// could invalidate a reference into it.
Json fixture_with_blank_password() {
    Json fixture = stub::default_fixture();
    Json account = fixture["accounts"][0];
    account["id"] = 99;
    account["email"] = "mezery@sokol-husovice.cz";
    account["password"] = BLANK_PASSWORD;
    fixture["accounts"].push_back(account);
    return fixture;
}

// Holds the server in a base class of its own, because bases are constructed before members. As a
// member of the fixture below, the server would not exist yet when its address is needed.
struct BlankPasswordService {
    stub::StubServer service{fixture_with_blank_password()};
};

// The order of the bases matters: the server must come first, since its address is passed to the
// constructor of the second base. The private base hides the server from the test bodies, which
// are derived classes, hence the accessor.
class LoginFlowBlankPasswordTest : private BlankPasswordService, public LoginFlowTest {
protected:
    LoginFlowBlankPasswordTest() : LoginFlowTest(service.base_url()) {}
    const stub::StubServer& blank_service() const { return service; }
};

TEST_F(LoginFlowBlankPasswordTest, APasswordWithBlanksIsSentAndStoredAsTyped) {
    ASSERT_TRUE(flow.save({"Mezery", "mezery@sokol-husovice.cz", BLANK_PASSWORD}));
    ASSERT_TRUE(wait_saved());
    ASSERT_TRUE(ui.errors.empty()) << ui.errors[0].box.message;
    // Read from this fixture's own server; the usual one receives nothing from this flow.
    const auto bodies = login_bodies(blank_service());
    ASSERT_EQ(bodies.size(), 1u);
    // Unlike the e-mail, the password must never be trimmed: blanks at either end are part of it,
    // both in the request and in the store.
    EXPECT_EQ(bodies[0].value("password", ""), BLANK_PASSWORD);
    ASSERT_EQ(accounts().size(), 1u);
    EXPECT_EQ(context.account_store().get_password(accounts()[0]), BLANK_PASSWORD);
}

}  // namespace
}  // namespace zbl::test

namespace zbl::test {
namespace {

TEST_F(LoginFlowTest, AnEditWhoseAccountWasDeletedMeanwhileReportsThatNothingWasSaved) {
    const std::string id = add(JAN, JAN_PASSWORD, "Jan");
    const std::string other = add(PETRA, PETRA_PASSWORD, "Petra");
    flow.prepare_edit(id);
    // Deleted (from the accounts screen, say) while the sign-in of the save is on its way.
    stub::FaultRule meanwhile;
    meanwhile.method = "POST";
    meanwhile.path = "/auth/login";
    // Runs after the sign-in request has arrived and before it is answered, so the account is sure
    // to exist when the save starts and to be gone when it finishes. The captured id is a local,
    // so the test waits for the save before returning.
    meanwhile.before_answer = [&](const stub::RecordedRequest&) { context.account_store().delete_account(id); };
    stub.add_fault(meanwhile);
    ASSERT_TRUE(flow.save({"Jan", JAN, JAN_PASSWORD}));  // typed again: the save signs in
    ASSERT_TRUE(wait_saved());
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors.front().box.message, EDITED_ACCOUNT_GONE_TEXT);
    EXPECT_EQ(flow.status(), EDITED_ACCOUNT_GONE_TEXT);
    EXPECT_TRUE(ui.messages.empty()) << "no welcome";
    EXPECT_FALSE(context.account_store().get(id));
    // Only the second account is left: the finished save must not bring the deleted one back as a
    // new entry.
    EXPECT_EQ(context.account_store().list_accounts().size(), 1u);
    EXPECT_EQ(context.account_store().get_active()->at("id"), other) << "nothing made active";
}

TEST_F(LoginFlowTest, ASuccessfulSaveEmptiesThePasswordFieldAndAFailedOneKeepsIt) {
    RecordingLoginView view(flow);
    flow.set_view(&view);
    ASSERT_TRUE(flow.save({"", JAN, "špatné heslo"}));
    ASSERT_TRUE(wait_saved());
    // The view hears about a saved password only on success, so after a refused sign-in the typed
    // text can stay for correction.
    EXPECT_EQ(view.count("saved"), 0u);
    // The form is not prepared again in between, so this also shows that a failed save leaves the
    // flow ready for another try.
    ASSERT_TRUE(flow.save({"", JAN, JAN_PASSWORD}));
    ASSERT_TRUE(wait_saved());
    EXPECT_EQ(view.count("saved"), 1u);
    flow.set_view(nullptr);
}

}  // namespace
}  // namespace zbl::test
