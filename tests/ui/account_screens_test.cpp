// The accounts and login screens as real widgets on the offscreen platform, over the application
// core and the stand-in service: what each shows, the delete confirmation, one sign-in per double
// press, and a keyboard path.

#include <gtest/gtest.h>

#include <QApplication>
#include <QStackedLayout>
#include <algorithm>
#include <map>

#include "app/app_core.hpp"
#include "async/background_runner.hpp"
#include "stub_api/stub_server.hpp"
#include "support/test_support.hpp"
#include "ui/buttons.hpp"
#include "ui/containers.hpp"
#include "ui/labels.hpp"
#include "ui/overlay.hpp"
#include "ui/qt_app.hpp"
#include "ui/qt_ui_clock.hpp"
#include "ui/screen_header.hpp"
#include "ui/screens/accounts_screen.hpp"
#include "ui/screens/login_screen.hpp"
#include "ui/text_input.hpp"
#include "ui/theme.hpp"
#include "ui/user_input.hpp"

namespace zbl::ui {
namespace {

constexpr const char* JAN = "spravce@sokol-husovice.cz";
constexpr const char* JAN_PASSWORD = "Husovice-2026";
constexpr const char* PETRA = "predseda@kuzelky-vysocina.cz";
constexpr const char* PETRA_PASSWORD = "Vysocina-2026";
constexpr int WAIT_MS = 60'000;

// A window as the screen manager keeps it: one current screen of a stack, status lines routed by
// screen; dialogs of the core are recorded, not drawn.
class StackUi : public UiPort {
public:
    // The layout reparents the widget to the window it is installed on, which then owns it; the
    // map merely points at it. The stack has to be set before the first call.
    void add(Screen screen, ScreenBase* widget) {
        screens_[screen] = widget;
        stack->addWidget(widget);
    }
    void show_message(MessageBox box) override { messages.push_back(std::move(box)); }
    void show_picker(PickerRequest request) override { pickers.push_back(std::move(request)); }
    void set_status(Screen screen, std::string text) override {
        if (auto it = screens_.find(screen); it != screens_.end()) it->second->set_status(QString::fromStdString(text));
    }
    void go_to(Screen screen) override {
        // Recorded before the lookup, so a move to a screen that was not added, such as the menu,
        // still shows up in visited while the current widget stays as it was.
        visited.push_back(screen);
        if (auto it = screens_.find(screen); it != screens_.end()) {
            stack->setCurrentWidget(it->second);
            it->second->on_enter();
        }
    }
    void refresh(Screen screen) override {
        if (auto it = screens_.find(screen); it != screens_.end()) it->second->refresh();
    }
    void show_update_offer(UpdateOffer) override {}

    QStackedLayout* stack = nullptr;
    std::vector<MessageBox> messages;
    std::vector<PickerRequest> pickers;
    std::vector<ErrorBox> errors;
    std::vector<Screen> visited;

protected:
    void open_error_box(ErrorBox box, std::function<void()>) override { errors.push_back(std::move(box)); }

private:
    std::map<Screen, ScreenBase*> screens_;
};

AppContextOptions options_for(const stub::StubServer& stub, const test::TempDir& dir) {
    AppContextOptions o;
    o.base_url = stub.base_url();
    o.accounts_file = dir / "accounts.json";
    o.settings_file = dir / "settings.json";
    o.protection = test::test_password_protection(dir.path());
    return o;
}

// Searches the whole subtree and returns the first exact match. Several cards, and the delete
// dialog, carry the same button texts, so callers pass the narrowest parent that holds the button
// they mean. A miss is recorded as a failure and gives null, which tap turns into a second failure
// instead of a crash.
StyledButton* find_button(QWidget* in, const QString& text) {
    for (auto* b : in->findChildren<StyledButton*>())
        if (b->text() == text) return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// Collects the texts in the order findChildren yields them, hidden labels included. Tests compare
// the whole list, so an extra label fails them as surely as a missing one.
QStringList label_texts(QWidget* in) {
    QStringList texts;
    for (auto* l : in->findChildren<Label*>()) texts.append(l->text());
    return texts;
}

void tap(QWidget* w) {
    // A fatal assertion in a helper returns from the helper alone; the test that called tap
    // carries on with the failure recorded.
    ASSERT_NE(w, nullptr);
    test::mouse_press(w);
    test::mouse_release(w);
}

class AccountScreens : public testing::Test {
protected:
    AccountScreens() {
        window = test::make_window();
        ui.stack = new QStackedLayout(window.get());
        accounts = new AccountsScreen(core.accounts_flow());
        login = new LoginScreen(core.login_flow());
        ui.add(Screen::accounts, accounts);
        ui.add(Screen::login, login);
        ui.go_to(Screen::accounts);
        // Entering the first screen was recorded as a visit; clearing it lets tests compare
        // visited with just the moves they cause.
        ui.visited.clear();
        test::process_events();
    }
    ~AccountScreens() override {
        // The destructor body runs before the members go, so the window and the screens it owns
        // are deleted while the core and its flows still exist.
        window.reset();
        test::process_events();
    }

    std::string add(const char* email, const char* password, const char* name) {
        // Writes straight to the store, past the login form, so no sign-in takes place and the
        // request log stays empty. The explicit refresh then brings the list up to date, and the
        // returned id lets a test look the account up later.
        std::string id = context.account_store().add(email, password, std::string(name))["id"].get<std::string>();
        accounts->refresh();
        test::process_events();
        return id;
    }
    bool wait(const std::function<bool()>& done) { return test::pump_until(done, WAIT_MS); }

    // Members are built from top to bottom and destroyed from bottom to top. The context takes the
    // clock, the runner and the options made from stub and dir, and the core takes the context and
    // the ui, so moving a declaration can leave a reference to something not yet built or already
    // gone.
    stub::StubServer stub;
    test::TempDir dir;
    QtUiClock clock;
    ThreadRunner runner;
    AppContext context{clock, runner, options_for(stub, dir)};
    StackUi ui;
    AppCore core{context, ui};
    std::unique_ptr<QWidget> window;
    AccountsScreen* accounts = nullptr;
    LoginScreen* login = nullptr;
};

TEST_F(AccountScreens, TheEmptyStateIsOneHintCardAndItsStatusLine) {
    EXPECT_EQ(accounts->screen_name(), "accounts");
    EXPECT_EQ(accounts->status_label()->text(), QStringLiteral("Zatím žádný účet – přidejte první."));
    const QList<Card*> cards = accounts->cards();
    // The hint is itself a card, so one card can mean no account or one account; the delete test
    // below also asks the store.
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(label_texts(cards[0]),
              QStringList{QStringLiteral(
                  "Přidejte účet s e-mailem a heslem. Výběr sezony, soutěže a zápasu se u účtu uloží.")});
    EXPECT_TRUE(cards[0]->findChildren<StyledButton*>().isEmpty());
    EXPECT_EQ(accounts->add_button()->height(), 42);
}

TEST_F(AccountScreens, CardsShowTheirTitleTheEmailOnlyWhenItDiffersAndThePlaceholders) {
    // The name equals the e-mail, so this card shows it once: one title and three placeholders,
    // four labels. The second card has a different name and shows five.
    add(JAN, JAN_PASSWORD, JAN);
    add(PETRA, PETRA_PASSWORD, "Petra Dvořáková – Třebíč");
    EXPECT_EQ(accounts->status_label()->text(), QStringLiteral("2 účtů"));
    const QList<Card*> cards = accounts->cards();
    ASSERT_EQ(cards.size(), 2);
    const QStringList placeholders{QStringLiteral("Sezona nevybrána"), QStringLiteral("Soutěž nevybrána"),
                                   QStringLiteral("Zápas nevybrán")};
    EXPECT_EQ(label_texts(cards[0]), QStringList{QString::fromUtf8(JAN)} + placeholders);
    EXPECT_EQ(label_texts(cards[1]),
              (QStringList{QStringLiteral("Petra Dvořáková – Třebíč"), QString::fromUtf8(PETRA)} + placeholders));
    // The three buttons share the card's width equally, 36 px high.
    const QStringList texts{QStringLiteral("Přihlásit"), QStringLiteral("Upravit"), QStringLiteral("Smazat")};
    int width = -1;
    for (const QString& text : texts) {
        StyledButton* b = find_button(cards[1], text);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->height(), 36);
        if (width < 0) width = b->width();
        // The first button is compared with itself and sets the measure. One pixel of slack covers
        // a width that does not divide by three: 340 px would split into 113, 113 and 114.
        EXPECT_NEAR(b->width(), width, 1) << text.toStdString();
    }
    EXPECT_GT(width, 100);
}

TEST_F(AccountScreens, TheDeleteConfirmationNamesTheAccountAndOnlyItsButtonDeletes) {
    add(JAN, JAN_PASSWORD, "Jan");
    const std::string petra = add(PETRA, PETRA_PASSWORD, "Petra");
    tap(find_button(accounts->cards()[1], QStringLiteral("Smazat")));
    DialogOverlay* dialog = accounts->delete_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->card()->size(), QSize(420, 200));
    EXPECT_TRUE(dialog->closes_on_outside());
    // The Czech opening mark, and a plain ASCII closing one.
    EXPECT_EQ(label_texts(dialog->card()),
              (QStringList{QStringLiteral("Smazat účet"), QString::fromUtf8("Opravdu smazat účet \u201EPetra\"?")}));

    // A tap outside closes it and deletes nothing.
    test::mouse_click(dialog, QPoint(5, 5));
    test::process_events();
    // After this the dialog pointer above must not be used again; the later steps ask the screen
    // for its current dialog.
    EXPECT_FALSE(accounts->delete_dialog());
    EXPECT_EQ(context.account_store().list_accounts().size(), 2u);

    tap(find_button(accounts->cards()[1], QStringLiteral("Smazat")));
    ASSERT_NE(accounts->delete_dialog(), nullptr);
    tap(find_button(accounts->delete_dialog()->card(), QStringLiteral("Zrušit")));
    test::process_events();
    EXPECT_EQ(context.account_store().list_accounts().size(), 2u);

    tap(find_button(accounts->cards()[1], QStringLiteral("Smazat")));
    // Searched inside the dialog's card, since the account cards behind it have a button with the
    // same text.
    tap(find_button(accounts->delete_dialog()->card(), QStringLiteral("Smazat")));
    ASSERT_TRUE(wait([&] { return accounts->cards().size() == 1; }));
    EXPECT_FALSE(context.account_store().get(petra));
    EXPECT_EQ(accounts->cards().size(), 1);
    EXPECT_EQ(accounts->status_label()->text(), QStringLiteral("1 účtů"));
    EXPECT_TRUE(stub.requests().empty());
}

TEST_F(AccountScreens, PressingSignInTwiceQuicklyStartsOneSignIn) {
    add(JAN, JAN_PASSWORD, "Jan");
    StyledButton* sign_in = find_button(accounts->cards()[0], QStringLiteral("Přihlásit"));
    // Both taps come before the test waits for the answer, so the second finds the first sign-in
    // still under way, as the status text confirms.
    tap(sign_in);
    tap(sign_in);
    EXPECT_EQ(accounts->status_label()->text(), QStringLiteral("Přihlašuji…"));
    ASSERT_TRUE(wait([&] { return !ui.visited.empty(); }));
    EXPECT_EQ(ui.visited, std::vector<Screen>{Screen::menu});
    EXPECT_EQ(stub.count("POST", "/auth/login"), 1u);
    EXPECT_EQ(accounts->status_label()->text(), QString());
}

TEST_F(AccountScreens, TheLoginScreenShowsTheTextsOfEachMode) {
    EXPECT_EQ(login->screen_name(), "login");
    tap(accounts->add_button());
    ASSERT_EQ(ui.visited, std::vector<Screen>{Screen::login});
    EXPECT_EQ(login->header()->title(), QStringLiteral("Nový účet"));
    EXPECT_EQ(login->card_title()->text(), QStringLiteral("Nový účet"));
    EXPECT_EQ(login->subtitle()->text(), QStringLiteral("Název slouží k rozlišení stejného e-mailu s jiným zápasem."));
    EXPECT_EQ(login->name_input()->placeholderText(), QStringLiteral("Název účtu (volitelné)"));
    EXPECT_EQ(login->email_input()->placeholderText(), QStringLiteral("E-mail"));
    EXPECT_EQ(login->password_input()->placeholderText(), QStringLiteral("Heslo"));
    EXPECT_TRUE(login->password_input()->masked());
    EXPECT_EQ(login->password_note()->text(), QString());
    EXPECT_EQ(login->save_button()->text(), QStringLiteral("Uložit a přihlásit"));
    EXPECT_TRUE(login->save_button()->isEnabled());
    EXPECT_EQ(login->status_label()->height(), LoginScreen::STATUS_START_HEIGHT);

    add(JAN, JAN_PASSWORD, "Husovice A");
    login->email_input()->setText(QStringLiteral("rozepsané"));
    ui.go_to(Screen::accounts);  // back to the list, where the card is
    tap(find_button(accounts->cards()[0], QStringLiteral("Upravit")));
    EXPECT_EQ(login->header()->title(), QStringLiteral("Upravit účet"));
    EXPECT_EQ(login->subtitle()->text(), QStringLiteral("Změny jména, e-mailu nebo hesla se uloží k tomuto účtu."));
    EXPECT_EQ(login->name_input()->text(), QStringLiteral("Husovice A"));
    EXPECT_EQ(login->email_input()->text(), QString::fromUtf8(JAN));
    // The stored password is not put into the field; it stays empty, and the placeholder and the
    // note tell the user that empty means unchanged.
    EXPECT_EQ(login->password_input()->text(), QString());
    EXPECT_EQ(login->password_input()->placeholderText(), QStringLiteral("Heslo (nechte prázdné = beze změny)"));
    EXPECT_EQ(login->password_note()->text(), QStringLiteral("Prázdné heslo ponechá stávající."));
    EXPECT_EQ(login->save_button()->text(), QStringLiteral("Uložit"));

    // "< Zpět" keeps what was typed.
    login->name_input()->setText(QStringLiteral("Husovice B"));
    tap(login->header()->back_button());
    EXPECT_EQ(ui.visited.back(), Screen::accounts);
    // Goes to the screen without opening the form through the flow again, so on_enter runs and
    // must leave the typed name alone.
    ui.go_to(Screen::login);
    EXPECT_EQ(login->name_input()->text(), QStringLiteral("Husovice B"));
    EXPECT_TRUE(stub.requests().empty());
}

TEST_F(AccountScreens, TheInputsInsideTheScrollingFormKeepTheirFill) {
    tap(accounts->add_button());
    test::process_events();
    const QImage image = window->grab().toImage();
    for (StyledTextInput* input : {login->name_input(), login->email_input(), login->password_input()}) {
        // A point 8 px from the right edge at half height, clear of the placeholder at the left.
        // The input sits in nested widgets, so its coordinates are mapped to the window, and they
        // match image pixels as long as the device pixel ratio is 1.
        const QPoint inside = input->mapTo(window.get(), QPoint(input->width() - 8, input->height() / 2));
        EXPECT_EQ(image.pixelColor(inside).rgb(), color(Theme::SURFACE_ALT).rgb())
            << input->placeholderText().toStdString();
    }
}

TEST_F(AccountScreens, TheStatusLineGrowsWithItsText) {
    tap(accounts->add_button());
    ErrorLabel* status = login->status_label();
    login->email_input()->setText(QStringLiteral("   "));
    tap(login->save_button());
    EXPECT_EQ(status->text(), QStringLiteral("Vyplňte e-mail."));
    // The height is that of the wrapped text plus 4 px, but at least 24: a text 16 px high gives
    // 20 and so 24, one 36 px high gives 40.
    EXPECT_EQ(status->height(), std::max(24, status->text_height(status->width()) + 4));
    EXPECT_LT(status->height(), LoginScreen::STATUS_START_HEIGHT);

    login->set_status(QStringLiteral("Spojení se serverem ZBL selhalo.\nZkontrolujte internet a zkuste to znovu."));
    test::process_events();
    EXPECT_EQ(status->height(), status->text_height(status->width()) + 4);
    EXPECT_GT(status->height(), 24);
    EXPECT_TRUE(stub.requests().empty());
}

TEST_F(AccountScreens, TheSaveButtonPressedTwiceStartsOneSignIn) {
    tap(accounts->add_button());
    login->email_input()->setText(QString::fromUtf8(JAN));
    login->password_input()->setText(QString::fromUtf8(JAN_PASSWORD));
    tap(login->save_button());
    EXPECT_FALSE(login->save_button()->isEnabled());
    EXPECT_EQ(login->status_label()->text(), QStringLiteral("Ukládám a přihlašuji…"));
    // A disabled Qt widget ignores mouse presses, so this tap has no effect.
    tap(login->save_button());
    // Waits for either outcome, so a failed sign-in ends the wait at once and is reported by the
    // next line instead of running into the time limit.
    ASSERT_TRUE(wait([&] { return !ui.messages.empty() || !ui.errors.empty(); }));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].message, "Vítejte, Jan Novák");
    EXPECT_TRUE(login->save_button()->isEnabled());
    EXPECT_EQ(stub.count("POST", "/auth/login"), 1u);
    EXPECT_EQ(context.account_store().list_accounts().size(), 1u);
}

TEST_F(AccountScreens, TheFormCanBeFilledAndSavedFromTheKeyboard) {
    tap(accounts->add_button());
    login->name_input()->setFocus(Qt::OtherFocusReason);
    test::type_text(login->name_input(), QStringLiteral("Husovice"));
    // Tab goes to whichever widget has the focus, and the assertions after each one pin the order
    // name, e-mail, password, save button. type_text is given its widget directly, so the typing
    // alone would not prove that order.
    test::key_click(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), login->email_input());
    test::type_text(login->email_input(), QString::fromUtf8(JAN));
    test::key_click(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), login->password_input());
    test::type_text(login->password_input(), QString::fromUtf8(JAN_PASSWORD));
    test::key_click(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), login->save_button());
    test::key_click(login->save_button(), Qt::Key_Return);
    EXPECT_FALSE(login->save_button()->isEnabled());
    ASSERT_TRUE(wait([&] { return !ui.messages.empty() || !ui.errors.empty(); }));
    ASSERT_EQ(ui.messages.size(), 1u);
    ASSERT_EQ(context.account_store().list_accounts().size(), 1u);
    EXPECT_EQ(context.account_store().list_accounts()[0]["name"], "Husovice");
}

}  // namespace
}  // namespace zbl::ui
