// A club manager's match day through the whole window, driven through the widgets only: the
// account is added on the login screen, the club chosen in the picker, today's match opened from
// the dashboard list, and kolvar-sim, a child process in the console folder, plays the match
// while the upload runs. Also: the service revoking the session in the middle of the upload.
#include <QApplication>
#include <QCloseEvent>
#include <fmt/format.h>

#include <ctime>
#include <optional>

#include "api/resources.hpp"
#include "base/local_time.hpp"
#include "base/utf8_path.hpp"
#include "console_match.hpp"
#include "live/csv_live_sync_controller.hpp"
#include "shell_fixture.hpp"
#include "ui/buttons.hpp"
#include "ui/containers.hpp"
#include "ui/dialogs.hpp"
#include "ui/live_log_window.hpp"
#include "ui/rows.hpp"
#include "ui/text_input.hpp"
#include "ui/screens/accounts_screen.hpp"
#include "ui/screens/live_view.hpp"
#include "ui/screens/login_screen.hpp"
#include "ui/screens/match_list.hpp"
#include "ui/screens/match_list_model.hpp"
#include "ui/screens/menu_screen.hpp"
#include "ui/upload_preview_window.hpp"
#include "ui/user_input.hpp"

namespace zbl::test {
namespace {

namespace fs = std::filesystem;
using ui::LiveView;
using ui::MenuScreen;

constexpr long long TODAYS_MATCH = 1103;  // Slavia Třebíč A at home to Jiskra Žďár A
constexpr long long JANS_MATCH = 1003;    // Sokol Husovice A at home to Zbrojovka Vyškov A
constexpr unsigned long long SEED = 11;
#ifdef _WIN32
constexpr const char* LINE_END = "\r\n";
#else
constexpr const char* LINE_END = "\n";
#endif

Json lineup(long long first_player) {
    Json side = Json::array();
    for (long long i = 0; i < 6; ++i) side.push_back({{"playerId", first_player + i}, {"position", i + 1}});
    return side;
}

// What the console played, folded per side over the match's starters: what the service must hold.
struct ExpectedSides {
    Json home, away;
    bool stored_in(const Json& stored) const {
        return sorted_by_player(stored["home"]) == home && sorted_by_player(stored["away"]) == away;
    }
};

ExpectedSides expected_sides(const std::vector<kolvar::PlayerLine>& played, const MatchDetail& detail) {
    std::set<long long> home_ids, away_ids;
    for (const auto& p : detail.home->lineup_starters()) home_ids.insert(*p.player_id);
    for (const auto& p : detail.away->lineup_starters()) away_ids.insert(*p.player_id);
    return {folded_side(played, home_ids), folded_side(played, away_ids)};
}

// The program's wall clock, running, but started at noon of the day the test starts: "today" is
// the same day for the fixture and the program however close to midnight the test runs.
class NoonWallClock : public WallClock {
public:
    NoonWallClock() {
        const double real = system_wall_clock().now();
        std::tm noon = local_tm(static_cast<std::time_t>(real));
        noon.tm_hour = 12;
        noon.tm_min = noon.tm_sec = 0;
        noon.tm_isdst = -1;
        shift_ = static_cast<double>(std::mktime(&noon)) - real;
    }
    double now() const override { return system_wall_clock().now() + shift_; }

private:
    double shift_ = 0;
};

// The clock comes first so that the service's fixture can be dated by it.
struct PinnedDay {
    NoonWallClock wall;
};

// The default data with match 1103 moved to today, late in the evening, with both lineups.
Json fixture_with_todays_match(const WallClock& wall) {
    Json fixture = stub::default_fixture();
    const std::tm today = wall.local_now();
    for (auto& match : fixture["matches"]) {
        if (match["id"] != TODAYS_MATCH) continue;
        match["date"] = fmt::format("{:04}-{:02}-{:02}", today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
        match["time"] = "23:59:00";
        match["lineup"] = {{"home", lineup(4201)}, {"away", lineup(4301)}};
    }
    return fixture;
}

class MatchDayJourney : public PinnedDay, public ShellTest {
protected:
    MatchDayJourney() : ShellTest(fixture_with_todays_match(wall)) {
        wall_clock = &wall;
        settings().set("csv_directory", path_to_utf8(console.folder()));
        settings().set("csv_poll_interval_sec", MIN_CSV_POLL_INTERVAL_SEC);
    }
    ~MatchDayJourney() override {
        if (shell) shell->core().live_upload().stop();
        console.join();
    }

    template <typename T>
    T* current(const char* name) {
        EXPECT_EQ(current_screen(), name);
        return qobject_cast<T*>(screen(name));
    }
    MenuScreen* menu() { return qobject_cast<MenuScreen*>(screen("menu")); }
    LiveView* live() { return qobject_cast<LiveView*>(menu()->live_view()); }
    CsvLiveSyncController* upload() { return shell->core().live_upload().controller(); }

    // Answers the sign-in's dialogs as a user does, the picker with the row at `club_row`, until
    // the dashboard is shown. The titles seen, in order.
    QStringList answer_sign_in(int club_row) {
        QStringList titles;
        while (true) {
            if (!pump_until([&] { return !dialogs().empty() || (current_screen() == "menu" && settle()); }))
                return titles << "(no progress)";
            if (dialogs().empty()) return titles;
            ui::DialogOverlay* dialog = dialogs().front();
            titles << dialog_title(dialog);
            if (auto* picker = qobject_cast<ui::PickerDialog*>(dialog)) {
                auto rows = picker->findChildren<ui::ListItemButton*>();
                if (club_row >= rows.size()) return titles << "(no such club row)";
                tap(rows[club_row]);
            } else if (auto* message = qobject_cast<ui::MessageDialog*>(dialog)) {
                tap(message->ok_button());
            } else {
                return titles << "(unexpected dialog)";
            }
            process_events();
        }
    }

    // Presses the dashboard row of `match_id` once the list shows it, and waits for the live page.
    // `while_opening` runs right after the press, while the opening is under way.
    bool open_from_list(long long match_id, const std::function<void()>& while_opening = {}) {
        std::optional<size_t> index;
        const bool listed = pump_until([&] {
            const auto& model = menu()->match_list()->list_model();
            for (int i = 0; i < model.rowCount(); ++i)
                if (const MatchRow* r = model.match_row(i);
                    r && menu()->flow().matches()[r->match_index].id == match_id)
                    index = r->match_index;
            return index.has_value();
        });
        if (!listed) return false;
        ui::MatchList* list = menu()->match_list();
        list->scrollTo(list->list_model().index(list->list_model().item_of_match(*index)));
        const QPoint at = list->match_rect(*index).center();
        test::mouse_press(list->viewport(), at);
        test::mouse_release(list->viewport(), at);
        if (while_opening) while_opening();
        return pump_until([&] { return menu()->showing_live() && live() && settle(); });
    }

    // The preview opens with the live mode and whenever the upload starts; closed as a user does.
    void close_preview() {
        if (auto* close = live()->preview_window().close_button()) tap(close);
    }

    // The last switch-role request's role id.
    std::optional<long long> switched_role() const {
        std::optional<long long> role;
        for (const auto& request : stub.requests())
            if (request.method == "POST" && request.path == "/auth/switch-role")
                role = request.json()->at("roleId").get<long long>();
        return role;
    }

    void request_close() {
        QCloseEvent event;
        QCoreApplication::sendEvent(&window(), &event);
    }

    // The console's folder in a profile with Czech letters and blanks, as on an alley PC.
    ConsoleRun console{dir.path() / path_from_utf8("Jiří Šťastný/Dokumenty/Kolvar konzole"), SEED};
};

TEST_F(MatchDayJourney, FromANewAccountToTheStoredResultsOfTodaysMatch) {
    const Json held = {
        {"home",
         Json::array({{{"playerId", 4201},
                       {"lanes", Json::array({{{"laneNumber", 1}, {"full", 80}, {"spare", 30}, {"errors", 1}}})}}})},
        {"away",
         Json::array({{{"playerId", 4301},
                       {"lanes", Json::array({{{"laneNumber", 1}, {"full", 70}, {"spare", 20}, {"errors", 0}}})}}})}};
    stub.set_match_results(TODAYS_MATCH, held);
    make_shell().start();
    pass_sign_in_moment();

    // A new account on the login screen; Petra manages two clubs and takes the second.
    tap(current<ui::AccountsScreen>("accounts")->add_button());
    auto* login = current<ui::LoginScreen>("login");
    ASSERT_NE(login, nullptr);
    // Each field clicked, then typed into.
    tap(login->name_input());
    test::type_text(login->name_input(), QStringLiteral("Petra"));
    tap(login->email_input());
    test::type_text(login->email_input(), QString::fromUtf8(PETRA));
    tap(login->password_input());
    test::type_text(login->password_input(), QString::fromUtf8(PETRA_PASSWORD));
    tap(login->save_button());
    EXPECT_EQ(answer_sign_in(1), (QStringList{QStringLiteral("Přihlášení"), QString::fromUtf8("Vyberte oddíl"),
                                              QString::fromUtf8("Oddíl přepnut")}));
    ASSERT_EQ(current_screen(), "menu");
    EXPECT_EQ(switched_role(), 22) << "the second club's role";

    // Today's match from the list: the console gets its players file and plays the match.
    console.start();
    ASSERT_TRUE(open_from_list(TODAYS_MATCH));
    EXPECT_TRUE(live()->title_label()->text().contains(QString::fromUtf8("Jiskra Žďár")));
    ASSERT_TRUE(pump_until([&] { return fs::exists(console.folder() / "hraci.dtb"); }));
    // The console reads Windows-1250 with the platform's line ends.
    const std::string dtb = read_file(console.folder() / "hraci.dtb");
    const std::string eol = LINE_END;
    EXPECT_EQ(dtb.rfind("Slavia T\xF8"
                        "eb\xED\xE8 - " +
                            eol + "\tA - " + eol + "\t\t4201 - ",
                        0),
              0u)
        << dtb;
    EXPECT_NE(dtb.find(eol + "Jiskra \x8E\xEF\xE1r - " + eol + "\tA - " + eol + "\t\t4301 - "), std::string::npos);
    EXPECT_NE(dtb.find("Ku\xE8"
                       "era, " +
                       eol),
              std::string::npos)
        << "player 4201's name";
    close_preview();
    stub.clear_requests();
    tap(live()->send_button());
    ASSERT_TRUE(pump_until([&] { return upload() != nullptr; })) << "the upload's own sign-in";
    EXPECT_EQ(live()->send_button()->text(), QString::fromUtf8("Vypnout odesílání"));

    bool preview_said_sent = false;
    const auto watch_preview = [&] {
        const auto* status = live()->preview_window().status_label();
        if (status && status->text().endsWith(QString::fromUtf8("ODESLÁNO – změna detekována")))
            preview_said_sent = true;
    };
    ASSERT_TRUE(pump_until(
        [&] {
            watch_preview();
            return console.done();
        },
        90000));
    ASSERT_TRUE(console.ok()) << console.error();
    const auto played = console.played(dir / "oracle");
    const auto detail = shell->core().live_upload().detail();
    ASSERT_TRUE(detail && detail->home && detail->away);
    const ExpectedSides expected = expected_sides(played, *detail);
    ASSERT_FALSE(expected.home.empty());
    ASSERT_TRUE(pump_until([&] {
        watch_preview();
        return expected.stored_in(stub.match_results(TODAYS_MATCH));
    }));
    EXPECT_TRUE(preview_said_sent);
    EXPECT_TRUE(live()->preview_window().body_view()->text().contains(QString::fromUtf8("=== DOMÁCÍ (")));
    const QString score = QString::fromStdString(table_score(expected.away[0]));
    EXPECT_TRUE(pump_until([&] { return !live()->table_texts().filter(score).isEmpty(); }, 10000))
        << score.toStdString();

    Json state = held;
    for (const auto& request : stub.requests()) {
        if (request.method != "PUT") continue;
        const Json body = *request.json();
        for (const char* side : {"home", "away"})
            EXPECT_FALSE(!state[side].empty() && body[side].empty()) << "a PUT emptied " << side;
        state = body;
    }

    close_preview();
    tap(live()->log_button());
    ASSERT_TRUE(pump_until([&] { return live()->log_window() != nullptr; }));
    EXPECT_TRUE(live()->log_window()->text_view()->text().contains(QStringLiteral("OK: Odesláno")));
    tap(live()->log_window()->close_button());

    // "Zpět" stops the upload; the list's "Odhlásit" ends on the accounts screen, signed out.
    tap(live()->back_button());
    EXPECT_EQ(upload(), nullptr);
    ASSERT_TRUE(pump_until([&] { return !menu()->showing_live() && settle(); }));
    tap(menu()->sign_out_button());
    ASSERT_TRUE(pump_until([&] { return current_screen() == "accounts" && settle(); }));
    // The upload's own session when "Zpět" stopped it, then the program's.
    EXPECT_EQ(stub.count("POST", "/auth/logout"), 2u);
    EXPECT_FALSE(shell->context().session().user());
    EXPECT_EQ(shell->core().live_upload().detail(), nullptr);

    // Signed in again from the account's card, the match reopened and the upload on: the quit
    // confirmation's "Přesto vypnout" stops it before the window closes.
    auto* accounts = current<ui::AccountsScreen>("accounts");
    ASSERT_EQ(accounts->cards().size(), 1);
    tap(button(accounts->cards()[0], QStringLiteral("Přihlásit")));
    answer_sign_in(1);
    ASSERT_EQ(current_screen(), "menu");
    ASSERT_TRUE(open_from_list(TODAYS_MATCH));
    close_preview();
    tap(live()->send_button());
    ASSERT_TRUE(pump_until([&] { return upload() != nullptr; }));
    close_preview();
    struct CloseSpy : QObject {
        LiveUpload* upload = nullptr;
        bool upload_gone_at_close = false;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Close) upload_gone_at_close = upload->controller() == nullptr;
            return false;
        }
    } spy;
    spy.upload = &shell->core().live_upload();
    window().installEventFilter(&spy);
    request_close();
    ASSERT_TRUE(wait_for_dialog());
    tap(button(only_dialog(), QString::fromUtf8("Přesto vypnout")));
    EXPECT_FALSE(window().isVisible());
    EXPECT_TRUE(spy.upload_gone_at_close);
    window().removeEventFilter(&spy);
}

// Petra's match opened from the list of both accounts while Jan is signed in, "Obnovit" pressed
// during the opening, and while the match is played the program's session is signed in as Jan
// again by another flow: every PUT is Petra's, and the stored results are the console's.
TEST_F(MatchDayJourney, EveryPutOfAMatchIsMadeUnderItsAccount) {
    const std::string jan = add_account(JAN, JAN_PASSWORD);
    add_account(PETRA, PETRA_PASSWORD);
    accounts().set_active(jan);
    make_shell().start();
    EXPECT_TRUE(answer_sign_in(0).isEmpty()) << "one club: no dialog";
    console.start();
    ASSERT_TRUE(open_from_list(TODAYS_MATCH, [&] {
        EXPECT_FALSE(menu()->reload_button()->isEnabled()) << "no reload while a match opens";
        const auto generation = menu()->flow().load_generation();
        tap(menu()->reload_button());
        menu()->flow().load_matches();
        EXPECT_EQ(menu()->flow().load_generation(), generation);
    }));
    EXPECT_TRUE(menu()->reload_button()->isEnabled());
    ASSERT_TRUE(pump_until([&] { return fs::exists(console.folder() / "hraci.dtb"); }));
    close_preview();
    stub.clear_requests();
    tap(live()->send_button());
    ASSERT_TRUE(pump_until([&] { return upload() != nullptr; }));
    close_preview();
    ASSERT_TRUE(pump_until([&] { return stub.count("PUT", "/matches/1103/results") > 0; }));

    // Another flow signs the program's session in as Jan meanwhile.
    AppContext& context = shell->context();
    const std::optional<Json> jans_account = accounts().get(jan);
    ASSERT_TRUE(jans_account);
    (void)context.runner().start([&context, account = *jans_account] {
        context.browse_service().login_account(account, std::string(JAN_PASSWORD));
    });
    ASSERT_TRUE(pump_until([&] {
        const auto user = context.session().user();
        return user && user->value("email", "") == JAN;
    }));

    ASSERT_TRUE(pump_until([&] { return console.done(); }, 90000));
    ASSERT_TRUE(console.ok()) << console.error();
    const auto played = console.played(dir / "oracle");
    const auto detail = shell->core().live_upload().detail();
    ASSERT_TRUE(detail && detail->home && detail->away);
    const ExpectedSides expected = expected_sides(played, *detail);
    ASSERT_TRUE(pump_until([&] { return expected.stored_in(stub.match_results(TODAYS_MATCH)); }))
        << upload()->get_log_text();

    size_t puts = 0;
    for (const auto& r : stub.requests()) {
        if (r.method != "PUT") continue;
        ++puts;
        EXPECT_EQ(stub.token_account(r.header("Authorization").substr(7)), PETRA) << "PUT " << puts;
    }
    EXPECT_GT(puts, 1u);
}

// Counts the mouse presses anywhere in the program.
struct MousePressCounter : QObject {
    int presses = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) ++presses;
        return false;
    }
};

class KeyboardMatchDay : public MatchDayJourney {
protected:
    QWidget* focused() { return window().focusWidget(); }
    // A key where the keyboard focus is, as the keyboard sends it.
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* target = focused();
        ASSERT_NE(target, nullptr) << "nothing has the focus";
        test::key_click(target, k, modifiers);
        process_events();
    }
    void type(const QString& text) {
        QWidget* target = focused();
        ASSERT_NE(target, nullptr) << "nothing has the focus";
        test::type_text(target, text);
    }
    // Tab (or Shift+Tab) until `reached` holds; false after a bound.
    bool tab_to(const std::function<bool(QWidget*)>& reached, bool back = false) {
        for (int i = 0; i < 300; ++i) {
            if (focused() && reached(focused())) return true;
            test::key_click(focused() ? focused() : &window(), Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        }
        return false;
    }
    bool tab_to(QWidget* target, bool back = false) {
        return tab_to([target](QWidget* w) { return w == target; }, back);
    }
    bool preview_open() { return live()->preview_window().overlay() != nullptr; }
};

TEST_F(KeyboardMatchDay, TheWholeDayWithKeysAlone) {
    MousePressCounter mouse;
    qApp->installEventFilter(&mouse);
    make_shell().start();
    window().activateWindow();
    pass_sign_in_moment();
    process_events();

    // No account yet: "Přidat účet" has the focus.
    auto* accounts = current<ui::AccountsScreen>("accounts");
    ASSERT_NE(accounts, nullptr);
    EXPECT_EQ(focused(), accounts->add_button());
    key(Qt::Key_Return);
    auto* login = current<ui::LoginScreen>("login");
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(focused(), login->name_input()) << "the first empty field";
    type(QStringLiteral("Petra"));
    key(Qt::Key_Tab);
    type(QString::fromUtf8(PETRA));
    key(Qt::Key_Tab);
    type(QString::fromUtf8(PETRA_PASSWORD));
    key(Qt::Key_Return);

    // The sign-in's dialogs, each answered with Return; in the picker the second club.
    QStringList titles;
    while (true) {
        ASSERT_TRUE(pump_until([&] { return !dialogs().empty() || (current_screen() == "menu" && settle()); }));
        if (dialogs().empty()) break;
        ui::DialogOverlay* dialog = dialogs().back();
        titles << dialog_title(dialog);
        ASSERT_TRUE(dialog->isAncestorOf(focused())) << "the dialog has the focus: " << titles.back().toStdString();
        if (auto* picker = qobject_cast<ui::PickerDialog*>(dialog)) {
            const auto rows = picker->option_rows();
            ASSERT_EQ(rows.size(), 2);
            ASSERT_TRUE(rows.contains(focused())) << "an option has the focus";
            key(focused() == rows[0] ? Qt::Key_Down : Qt::Key_Up);
            if (focused() == rows[0]) key(Qt::Key_Down);
            ASSERT_EQ(focused(), rows[1]);
        }
        key(Qt::Key_Return);
        ASSERT_LT(titles.size(), 6) << "a dialog does not close on Return";
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Přihlášení"), QString::fromUtf8("Vyberte oddíl"),
                                   QString::fromUtf8("Oddíl přepnut")}));
    EXPECT_EQ(switched_role(), 22);

    // The dashboard starts on the list, on the next match; Down goes to today's match.
    ui::MatchList* list = menu()->match_list();
    ASSERT_TRUE(pump_until([&] { return list->list_model().rowCount() > 0 && settle(); }));
    process_events();
    ASSERT_EQ(focused(), list) << "not " << (focused() ? focused()->metaObject()->className() : "nothing");
    const auto current_match = [&]() -> long long {
        const MatchRow* row = list->list_model().match_row(list->currentIndex().row());
        return row ? menu()->flow().matches()[row->match_index].id : -1;
    };
    for (int i = 0; i < list->list_model().rowCount() && current_match() != TODAYS_MATCH; ++i) key(Qt::Key_Down);
    ASSERT_EQ(current_match(), TODAYS_MATCH);
    key(Qt::Key_Return);
    ASSERT_TRUE(pump_until([&] { return menu()->showing_live() && live() && settle(); }));

    // The preview opens with the live mode; Escape closes it and the upload button has the focus.
    ASSERT_TRUE(preview_open());
    key(Qt::Key_Escape);
    EXPECT_FALSE(preview_open());
    EXPECT_EQ(focused(), live()->send_button());
    key(Qt::Key_Return);
    ASSERT_TRUE(pump_until([&] { return upload() != nullptr; })) << "Return switched the upload on";
    EXPECT_EQ(live()->send_button()->text(), QString::fromUtf8("Vypnout odesílání"));
    if (preview_open()) key(Qt::Key_Escape);
    EXPECT_FALSE(preview_open());
    EXPECT_EQ(focused(), live()->send_button()) << "the focus came back from the preview";

    // "Simulace" opens the preview; Escape closes it and the focus goes back to "Simulace".
    ASSERT_TRUE(tab_to(live()->preview_button()));
    key(Qt::Key_Return);
    ASSERT_TRUE(preview_open());
    key(Qt::Key_Escape);
    EXPECT_FALSE(preview_open());
    EXPECT_EQ(focused(), live()->preview_button());

    // "Zpět" stops the upload; "Odhlásit" ends on the accounts screen with the card's "Přihlásit".
    ASSERT_TRUE(tab_to(live()->back_button(), true));
    key(Qt::Key_Return);
    EXPECT_EQ(upload(), nullptr);
    ASSERT_TRUE(pump_until([&] { return !menu()->showing_live() && settle(); }));
    EXPECT_EQ(focused(), list) << "back on the list";
    ASSERT_TRUE(tab_to(menu()->sign_out_button()));
    key(Qt::Key_Return);
    ASSERT_TRUE(pump_until([&] { return current_screen() == "accounts" && settle(); }));
    process_events();
    // The upload's own session when "Zpět" stopped it, then the program's.
    EXPECT_EQ(stub.count("POST", "/auth/logout"), 2u);
    EXPECT_FALSE(shell->context().session().user());
    accounts = current<ui::AccountsScreen>("accounts");
    ASSERT_EQ(accounts->cards().size(), 1);
    EXPECT_EQ(focused(), button(accounts->cards()[0], QStringLiteral("Přihlásit")));

    qApp->removeEventFilter(&mouse);
    EXPECT_EQ(mouse.presses, 0);
}

// Mid-match the service forgets every session (a restart): the upload signs in again by itself
// and goes on under Jan's account. Then Jan's password is changed on the server: one refused
// sign-in, the banner and the alert, no loop; "Přihlásit znovu" opens Jan's sign-in form.
TEST_F(MatchDayJourney, ALostSessionIsRenewedAndARefusedOneAsksTheUser) {
    const std::string jan = add_account(JAN, JAN_PASSWORD);
    accounts().set_active(jan);
    make_shell().start();
    EXPECT_TRUE(answer_sign_in(0).isEmpty()) << "one club: no dialog";
    console.start();
    ASSERT_TRUE(open_from_list(JANS_MATCH));
    ASSERT_TRUE(pump_until([&] { return fs::exists(console.folder() / "hraci.dtb"); }));
    close_preview();
    // The service forgets its sessions just as the first PUT arrives.
    stub::FaultRule restart;
    restart.method = "PUT";
    restart.path = "/matches/1003/results";
    restart.before_answer = [this](const stub::RecordedRequest&) { stub.forget_sessions(); };
    stub.add_fault(restart);
    stub.clear_requests();
    tap(live()->send_button());
    ASSERT_TRUE(pump_until([&] { return upload() != nullptr; }));
    close_preview();
    const CsvLiveSyncController* first = upload();
    const auto put_by_jan = [&] {
        for (const auto& r : stub.requests())
            if (r.method == "PUT" && stub.token_account(r.header("Authorization").substr(7)) == JAN) return true;
        return false;
    };
    ASSERT_TRUE(pump_until(put_by_jan)) << first->get_log_text();
    EXPECT_EQ(upload(), first);
    EXPECT_FALSE(first->stopped());
    EXPECT_TRUE(live()->sign_in_banner()->isHidden());
    EXPECT_TRUE(dialogs().empty());

    // Switched off and on again; the new upload's first PUT finds the password changed.
    tap(live()->send_button());
    EXPECT_EQ(upload(), nullptr);
    stub::FaultRule changed;
    changed.method = "PUT";
    changed.path = "/matches/1003/results";
    changed.before_answer = [this](const stub::RecordedRequest&) { stub.set_account_password(JAN, "Nove-heslo-2027"); };
    stub.add_fault(changed);
    stub.clear_requests();
    tap(live()->send_button());
    ASSERT_TRUE(pump_until([&] { return upload() != nullptr; }));
    close_preview();
    const CsvLiveSyncController* second = upload();
    ASSERT_TRUE(pump_until([&] { return !live()->sign_in_banner()->isHidden(); })) << second->get_log_text();
    EXPECT_EQ(live()->alerts(), 1);
    EXPECT_TRUE(second->stopped());
    EXPECT_TRUE(second->needs_sign_in());
    EXPECT_EQ(live()->status_label()->text(), QString::fromUtf8("Odesílání zastaveno – přihlaste se znovu"));
    ASSERT_TRUE(
        pump_until([&] { return live()->countdown_label()->text() == QString::fromUtf8("Odesílání vypnuto"); }));
    EXPECT_TRUE(second->get_log_text().find("Přihlášení ztraceno") != std::string::npos);
    // The start's sign-in and one refused sign-in; the one PUT that met the change.
    EXPECT_EQ(stub.count("POST", "/auth/login"), 2u);
    EXPECT_EQ(stub.count("PUT", "/matches/1003/results"), 1u);

    tap(live()->sign_in_button());
    ASSERT_TRUE(pump_until([&] { return current_screen() == "login"; }));
    auto* login = current<ui::LoginScreen>("login");
    EXPECT_EQ(login->email_input()->text(), QString::fromUtf8(JAN));
}

}  // namespace
}  // namespace zbl::test
