// The window at start: which account signs in automatically, what is shown when it cannot, the
// club step on screen, the update offer, and the API client's refusal to work on the UI thread.
#include <stdexcept>
#include <thread>

#include "platform/user_key_protection.hpp"
#include "storage/error_log.hpp"
#include "services/role_rules.hpp"
#include "shell_fixture.hpp"
#include "support/held_request.hpp"
#include "ui/screens/menu_screen.hpp"
#include "ui/buttons.hpp"
#include "ui/dialogs.hpp"
#include "ui/rows.hpp"
#include "ui/theme.hpp"
#include "ui/user_input.hpp"

namespace zbl::test {
namespace {

using ui::DialogOverlay;
using ui::ErrorDialog;
using ui::ListItemButton;
using ui::PickerDialog;

TEST_F(ShellTest, TheWindowHasItsTitleAndTheFourScreensWithAccountsFirst) {
    // The shell is built but not started, so the screen checked below is the initial one and not
    // the result of a sign-in.
    make_shell();
    EXPECT_EQ(window().windowTitle(), QString::fromUtf8("Lumora by Tavrix- ZBL propojení"));
    EXPECT_EQ(window().screens()->names(), (QStringList{"accounts", "login", "menu", "settings"}));
    EXPECT_EQ(current_screen(), "accounts");
    EXPECT_EQ(window().palette().color(QPalette::Window), ui::rgba(ui::Theme::BG));
}

TEST_F(ShellTest, NoAccountsNoRequestNoDialog) {
    make_shell().start();
    // An absence proves something only once the sign-in would have happened, so the test waits
    // past that moment before it looks. The fixture has switched the update check off, so any
    // request at all would be an unwanted one.
    pass_sign_in_moment();
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(current_screen(), "accounts");
    EXPECT_EQ(shell->runner().running(), 0u);
}

TEST_F(ShellTest, AnActiveAccountWhosePasswordCannotBeOpenedIsNotSignedIn) {
    // Sealed under another user's key: it reads as missing.
    TempDir other;
    // This store writes the same accounts.json that the shell will open, but seals the password
    // with another protection. The account is therefore listed and active, yet its password cannot
    // be read.
    AccountStore foreign(dir / "accounts.json", foreign_password_protection(other.path()));
    const std::string id = foreign.add(JAN, JAN_PASSWORD, std::string("Jan"))["id"].get<std::string>();
    foreign.set_active(id);
    // Guards the setup: if the password could be read here, the test would no longer cover the
    // case it is named after.
    ASSERT_FALSE(accounts().get_password(accounts().get_active()));

    make_shell().start();
    pass_sign_in_moment();
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(dialogs().empty());
    EXPECT_FALSE(shows_text(screen("accounts"), QString::fromUtf8("Automatické přihlášení…")));
}

TEST_F(ShellTest, WithoutAnActiveAccountTheFirstSignsInBecomesActiveAndReachesTheDashboard) {
    const std::string jan = add_account(JAN, JAN_PASSWORD);
    add_account(PETRA, PETRA_PASSWORD);
    // Clears any active mark, so the start has to fall back to the first account. Jan was added
    // before Petra and must be the one chosen.
    accounts().set_active("");

    // The dashboard then loads the active account alone, so the one sign-in is the automatic one.
    settings().set("load_all_accounts", false);
    make_shell().start();
    ASSERT_TRUE(pump_until([&] { return current_screen() == "menu"; }));
    const auto active = accounts().get_active();
    ASSERT_TRUE(active) << "accounts.json: " << read_file(dir / "accounts.json");
    EXPECT_EQ(active->at("id"), jan);
    // Exactly one sign-in: Petra's account is stored too, but must not be used.
    EXPECT_EQ(stub.count("POST", "/auth/login"), 1u);
    const auto user = shell->context().session().user();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->at("email"), JAN);
    EXPECT_TRUE(dialogs().empty()) << "one club: switched quietly";
}

TEST_F(ShellTest, AServiceThatIsDownShowsTheErrorBoxAndTheShortMessageOnTheAccountsScreen) {
    add_account(JAN, JAN_PASSWORD);
    std::string closed_url;
    {
        stub::StubServer gone;  // its port is closed again once it is gone
        closed_url = gone.base_url();
    }
    // The shell gets the address of a port on which nothing listens any more, so the sign-in fails
    // at the connection and not with an answer from the service.
    make_shell(closed_url).start();
    ASSERT_TRUE(wait_for_dialog());
    // The cast gives null for any other kind of dialog, so the assertion below also checks that
    // this is the error box.
    auto* box = qobject_cast<ErrorDialog*>(only_dialog());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(dialog_title(box), QString::fromUtf8("Automatické přihlášení"));
    const QString message = box->message_label()->text();
    EXPECT_FALSE(message.isEmpty());
    // The text is taken from the box and looked up on the screen, so the test demands that both
    // agree without fixing the wording.
    EXPECT_TRUE(shows_text(screen("accounts"), message)) << message.toStdString();
    EXPECT_EQ(current_screen(), "accounts");
    EXPECT_TRUE(std::filesystem::exists(error_log_path())) << "the error log is written";
    test::tap(box->ok_button());
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(current_screen(), "accounts");
}

class RoleStepOnScreen : public ShellTest {
protected:
    // Petra (two clubs, may switch) signs in automatically; the picker opens.
    PickerDialog* start_until_picker() {
        add_account(PETRA, PETRA_PASSWORD);
        make_shell().start();
        if (!wait_for_dialog()) return nullptr;
        return qobject_cast<PickerDialog*>(only_dialog());
    }
    // An index past the end gives null instead of reading outside the list. The tests press index
    // 1, the club that is not active.
    ListItemButton* row(PickerDialog* picker, int index) {
        auto rows = picker->findChildren<ListItemButton*>();
        return index < rows.size() ? rows[index] : nullptr;
    }
};

TEST_F(RoleStepOnScreen, TwoClubsGiveThePickerInProfileOrderWithTheActiveOneMarked) {
    PickerDialog* picker = start_until_picker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(dialog_title(picker), QString::fromUtf8("Vyberte oddíl"));
    EXPECT_EQ(picker->search_input(), nullptr);
    // The expected labels come from the same rule function, applied to the signed-in user, so
    // order and wording follow the profile. The mark for the active club is then checked
    // literally, to keep the comparison from being circular.
    QStringList expected;
    for (const auto& option : role_picker_options(*shell->context().session().user()))
        expected << QString::fromStdString(option.label);
    // Must be an assertion that stops the test, because the lines below index both entries.
    ASSERT_EQ(expected.size(), 2);
    EXPECT_EQ(picker->shown_labels(), expected);
    EXPECT_TRUE(expected[0].endsWith(QString::fromUtf8(" (aktivní)")));
    EXPECT_FALSE(expected[1].contains(QString::fromUtf8("(aktivní)")));
    EXPECT_EQ(current_screen(), "accounts");
}

TEST_F(RoleStepOnScreen, ChoosingTheOtherClubSwitchesOnceAnnouncesItAndOpensTheDashboardOnOk) {
    PickerDialog* picker = start_until_picker();
    ASSERT_NE(picker, nullptr);
    // Drops the requests of the sign-in, so the counts below cover only what the choice causes.
    stub.clear_requests();
    test::tap(row(picker, 1));
    // Waits for the title and not just for any dialog, since the picker itself is a dialog and
    // could satisfy a weaker condition.
    ASSERT_TRUE(pump_until([&] {
        auto open = dialogs();
        return !open.empty() && dialog_title(open.front()) == QString::fromUtf8("Oddíl přepnut");
    }));
    EXPECT_EQ(stub.count("POST", "/auth/switch-role"), 1u);
    auto* message = qobject_cast<ui::MessageDialog*>(only_dialog());
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->message_label()->text().startsWith(QString::fromUtf8("Aktivní oddíl: ")));
    EXPECT_EQ(current_screen(), "accounts") << "the dashboard waits for OK";
    test::tap(message->ok_button());
    ASSERT_TRUE(pump_until([&] { return current_screen() == "menu"; }));
    // Counted again after OK: opening the dashboard must not send the switch a second time.
    EXPECT_EQ(stub.count("POST", "/auth/switch-role"), 1u);
}

TEST_F(RoleStepOnScreen, ATapOutsideThePickerEndsTheFlowOnTheSignInScreen) {
    PickerDialog* picker = start_until_picker();
    ASSERT_NE(picker, nullptr);
    stub.clear_requests();
    // The top left corner is dimmed window, outside the card.
    test::tap_window(&window(), QPoint(3, 3));
    EXPECT_TRUE(picker->is_closed());
    ASSERT_TRUE(settle());
    // A few more rounds of the event loop let queued follow-up steps run. Without them a late
    // dialog or screen change could slip past the checks below.
    for (int i = 0; i < 5; ++i) process_events();
    EXPECT_TRUE(dialogs().empty());
    EXPECT_EQ(current_screen(), "accounts");
    EXPECT_TRUE(calls().empty()) << "no switch and no selection restore";
}

TEST_F(RoleStepOnScreen, AFailedSwitchShowsItsBoxAndStillContinues) {
    PickerDialog* picker = start_until_picker();
    ASSERT_NE(picker, nullptr);
    // Only the switch request is made to fail, with status 500. Other requests are still answered,
    // so the flow can go on to the dashboard once the box is closed.
    stub::FaultRule failing;
    failing.method = "POST";
    failing.path = "/auth/switch-role";
    failing.status = 500;
    stub.add_fault(failing);
    test::tap(row(picker, 1));
    ASSERT_TRUE(pump_until([&] { return !dialogs().empty(); }));
    auto* box = qobject_cast<ErrorDialog*>(only_dialog());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(dialog_title(box), QString::fromUtf8("Přepnutí oddílu"));
    EXPECT_EQ(box->message_label()->text(), QString::fromUtf8("Nepodařilo se přepnout oddíl."));
    test::tap(box->ok_button());
    ASSERT_TRUE(pump_until([&] { return current_screen() == "menu"; }));
}

// The account pressed while the automatic sign-in's club step still restores the selection
// supersedes that step: its restore is stopped while the service still holds its answer, and the
// answer that comes late takes the user nowhere (here: not off the settings screen).
TEST_F(ShellTest, ASignInPressedDuringTheAutomaticOnesRestoreStopsItAndItsLateAnswerMovesNothing) {
    const std::string jan = add_account(JAN, JAN_PASSWORD);
    accounts().set_active(jan);
    accounts().save(2, nullptr, nullptr);  // a remembered season: the restore reads the seasons
    settings().set("load_all_accounts", false);
    // The hold has to be in place before the start, or the restore could get its answer before the
    // test can step in.
    HeldRequest held(stub, "GET", "/seasons");
    LogCapture log;
    make_shell().start();
    // The callback keeps the event loop turning during the wait. The automatic sign-in is driven
    // by a timer on this thread, so a plain blocking wait would never see the request arrive.
    ASSERT_TRUE(held.wait_arrived([] { process_events(); })) << "the automatic sign-in never restored";
    ASSERT_EQ(current_screen(), "accounts");

    test::tap(screen("accounts")->initial_focus());  // Jan's "Přihlásit"
    ASSERT_TRUE(pump_until([&] { return current_screen() == "menu"; }));
    // The answer is still held at this point, so the number of running tasks can reach zero only
    // if the superseded restore was stopped and did not wait for it.
    ASSERT_TRUE(settle()) << "the superseded restore runs on";
    // Ended on its stop, not on the client's own time-out.
    EXPECT_TRUE(log.contains("stopped on request"));
    test::tap(static_cast<ui::MenuScreen*>(screen("menu"))->settings_button());
    // Leaving the dashboard makes a wrong move visible: if the late answer opened the menu while
    // the menu was already shown, nothing would look different.
    ASSERT_EQ(current_screen(), "settings");

    held.release();
    ASSERT_TRUE(settle());
    for (int i = 0; i < 5; ++i) process_events();
    EXPECT_EQ(current_screen(), "settings");
    EXPECT_TRUE(dialogs().empty());
    // One sign-in was the automatic one and the other was pressed; the late answer adds none.
    EXPECT_EQ(stub.count("POST", "/auth/login"), 2u);
}

TEST_F(ShellTest, TheUpdateOfferOpensThePageOnOtevrit) {
    stub.set_static_file("/pinotek/version.json",
                         R"({"version": "9.0.0", "notes": "Lepší přenos.", "url": "https://example.invalid/x.exe"})");
    // Overrides the fixture, which switches the check off. It is written before the shell is made,
    // so the start already finds it, along with the address of the file served above.
    settings().update(Json{{"check_updates_on_start", true}, {"update_url", stub.root_url("/pinotek/version.json")}});
    make_shell().start();
    ASSERT_TRUE(wait_for_dialog());
    auto* offer = qobject_cast<ui::MessageDialog*>(only_dialog());
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(dialog_title(offer), QString::fromUtf8("Nová verze 9.0.0"));
    // Only the beginning is compared: the notes from the file, an empty line and the question.
    // Whatever follows the question is left open.
    EXPECT_TRUE(
        offer->message_label()->text().startsWith(QString::fromUtf8("Lepší přenos.\n\nOtevřít stránku ke stažení?")));
    EXPECT_EQ(offer->ok_button()->text(), QString::fromUtf8("Otevřít"));
    ASSERT_NE(offer->cancel_button(), nullptr);
    EXPECT_EQ(offer->cancel_button()->text(), QString::fromUtf8("Zrušit"));
    test::tap(offer->ok_button());
    // The fixture replaces the opening of the page with a recorder, so no browser starts. A single
    // entry shows that the page was requested exactly once.
    EXPECT_EQ(opened_pages, std::vector<std::string>{"9.0.0"});
}

TEST_F(ShellTest, AnUpdateCheckSwitchedOffMakesNoRequest) {
    stub.set_static_file("/pinotek/version.json", R"({"version": "9.0.0"})");
    // A newer version is on offer and the address is set, so the switch left off by the fixture is
    // the only reason for silence.
    settings().set("update_url", stub.root_url("/pinotek/version.json"));
    make_shell().start();
    bool passed = false;
    // This timer runs on the shell's own clock, 0.1 s after the moment of the check. Once it has
    // fired, a check that was going to start would have done so.
    shell->clock().call_later(UPDATE_CHECK_DELAY_SEC + 0.1, [&] { passed = true; });
    ASSERT_TRUE(pump_until([&] { return passed; }));
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(dialogs().empty());
}

TEST_F(ShellTest, NoApiCallStartsOnTheUiThread) {
    make_shell();
    // The test body runs on the UI thread. The refusal has to come before anything is sent, which
    // the request count below confirms.
    EXPECT_THROW(shell->context().session().client().get("/auth/me"), std::logic_error);
    EXPECT_EQ(stub.count("GET", "/auth/me"), 0u);
}

TEST_F(ShellTest, NoStoreWriteOrKeyringCallRunsOnTheUiThreadInTheTests) {
    // The account is added before the shell exists, because make_shell() turns on the refusal of
    // store work on this thread.
    const std::string jan = add_account(JAN, JAN_PASSWORD);
    make_shell();
    AccountStore& store = shell->context().account_store();
    // The shell is never started here, so any difference from this snapshot could come only from
    // the refused calls.
    const std::string before = read_file(dir / "accounts.json");
    const std::vector<std::pair<const char*, std::function<void()>>> refused = {
        {"set_active", [&] { store.set_active(""); }},
        {"get_password", [&] { store.get_password(store.get(jan)); }},
        {"add", [&] { store.add(PETRA, PETRA_PASSWORD); }},
        {"update", [&] { store.update(jan, std::nullopt, std::nullopt, std::string("Jan")); }},
        {"delete", [&] { store.delete_account(jan); }},
        {"settings", [&] { shell->context().settings_store().set("csv_directory", "/x"); }},
    };
    for (const auto& [name, call] : refused) {
        SCOPED_TRACE(name);
        EXPECT_THROW(call(), std::logic_error);
    }
    // The fixture's destructor fails the test if the refusal counter has moved since the start.
    // The six refusals provoked here are intended, so the baseline moves up by the same number.
    refusals_before += refused.size();
    EXPECT_EQ(read_file(dir / "accounts.json"), before);
    // The fixture has already written settings of its own, so the file may exist; what counts is
    // that the refused value "/x" is not in it.
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.json") &&
                 read_file(dir / "settings.json").find("/x") != std::string::npos);
    // Off the UI thread the same store works.
    std::thread([&] { EXPECT_EQ(store.get_password(store.get(jan)), JAN_PASSWORD); }).join();
}

}  // namespace
}  // namespace zbl::test
