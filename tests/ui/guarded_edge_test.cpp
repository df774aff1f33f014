// The edge between Qt and the core through the real shell: a failure escaping a timer, a post, a
// press or any event handler shows the error box and the program goes on; a hostile stored
// account or profile never ends it; a write that fails at each action shows the error box and the
// screen shows what the file holds.
#include <QEvent>
#include <stdexcept>

#include "app/login_flow.hpp"
#include "platform/files.hpp"
#include "storage/error_log.hpp"
#include "shell_fixture.hpp"
#include "ui/buttons.hpp"
#include "ui/dialogs.hpp"
#include "ui/screens/accounts_screen.hpp"
#include "ui/screens/settings_screen.hpp"
#include "ui/text_input.hpp"
#include "ui/user_input.hpp"

namespace zbl::test {
namespace {

using ui::ErrorDialog;

// An object whose event handler throws, as a buggy widget would.
class ThrowingObject : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) throw std::runtime_error("handler failed");
        return QObject::event(event);
    }
};

class GuardedEdge : public ShellTest {
protected:
    ErrorDialog* edge_box() {
        for (auto* dialog : dialogs())
            if (auto* box = qobject_cast<ErrorDialog*>(dialog); box && dialog_title(box) == ui::EDGE_ERROR_TITLE)
                return box;
        return nullptr;
    }
    bool wait_for_edge_box() {
        return pump_until([&] { return edge_box() != nullptr; });
    }
    void close_edge_box() {
        ASSERT_NE(edge_box(), nullptr);
        test::tap(edge_box()->ok_button());
        process_events();
    }
};

TEST_F(GuardedEdge, ATimerAPostAPressAndAnEventHandlerThatThrowShowTheBoxAndTheProgramGoesOn) {
    make_shell();
    window().show();  // not started: its error box is still on the screen, to be closed
    ui::QtUiClock& clock = shell->clock();
    ui::PrimaryButton button(QStringLiteral("Zkus"));
    QObject::connect(&button, &ui::Pressable::activated, [] { throw std::runtime_error("press failed"); });
    button.show();  // a window of its own, for the press to reach it
    ThrowingObject object;
    const std::vector<std::pair<const char*, std::function<void()>>> failures = {
        {"timer", [&] { clock.call_later(0, [] { throw std::runtime_error("timer failed"); }); }},
        {"post", [&] { clock.post([] { throw std::logic_error("post failed"); }); }},
        {"press", [&] { test::tap(&button); }},
        {"event", [&] { QCoreApplication::postEvent(&object, new QEvent(QEvent::User)); }},
    };
    for (const auto& [name, fail] : failures) {
        SCOPED_TRACE(name);
        fail();
        ASSERT_TRUE(wait_for_edge_box());
        EXPECT_EQ(edge_box()->message_label()->text(), QString::fromUtf8(ui::EDGE_ERROR_MESSAGE));
        // The clock still runs, and a second failure while the box is open adds no second box.
        bool later = false;
        clock.call_later(0, [&] { later = true; });
        clock.post([] { throw std::runtime_error("again"); });
        ASSERT_TRUE(pump_until([&] { return later; }));
        process_events();
        EXPECT_EQ(dialogs().size(), 1);
        close_edge_box();
        EXPECT_TRUE(dialogs().empty());
    }
    EXPECT_NE(read_file(error_log_path()).find("[ui]"), std::string::npos);
}

TEST_F(GuardedEdge, StoredAccountsWithFieldsOfAnyTypeStartToTheAccountsScreen) {
    // Every member the sign-in reads, of every wrong kind; "eA==" is the legacy form of "x".
    const std::vector<const char*> values = {"null", "7", "[1, 2]", "{\"a\": 1}", "true"};
    std::string accounts = R"({"version": 1, "active_id": "a0", "accounts": [)";
    for (size_t i = 0; i < values.size(); ++i)
        accounts += std::string(i ? ", " : "") + R"({"id": "a)" + std::to_string(i) + R"(", "name": )" + values[i] +
                    R"(, "email": )" + values[i] + R"(, "password_b64": "eA==", "season_name": )" + values[i] +
                    R"(, "competition_short": )" + values[i] + R"(, "match_label": )" + values[i] + "}";
    accounts += "]}";
    write_file(dir / "accounts.json", accounts);
    const std::string before = read_file(dir / "accounts.json");

    make_shell().start();
    pass_sign_in_moment();
    ASSERT_TRUE(settle());
    EXPECT_EQ(current_screen(), "accounts");
    EXPECT_TRUE(dialogs().empty());
    EXPECT_TRUE(calls().empty()) << "no e-mail: no sign-in";
    auto* list = qobject_cast<ui::AccountsScreen*>(screen("accounts"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->cards().size(), static_cast<int>(values.size()));
    EXPECT_EQ(read_file(dir / "accounts.json"), before) << "nothing rewritten";
}

TEST_F(GuardedEdge, AProfileWhoseMembersAreOfAnyTypeDoesNotEndTheProgram) {
    add_account(JAN, JAN_PASSWORD);
    const std::vector<Json> profiles = {Json{{"email", nullptr}, {"name", nullptr}}, Json{{"email", 5}},
                                        Json{{"email", Json::array({1})}, {"roles", "x"}}, Json::array({1, 2})};
    for (const Json& profile : profiles) {
        SCOPED_TRACE(profile.dump());
        stub.clear_faults();
        stub::FaultRule me;
        me.method = "GET";
        me.path = "/auth/me";
        me.status = 200;
        me.json_body = profile;
        me.times = 0;
        stub.add_fault(me);
        make_shell().core().auto_sign_in().run();  // the sign-in of the start, without its delay
        ASSERT_TRUE(pump_until([&] { return current_screen() == "menu"; }));
        ASSERT_TRUE(settle());
        shell.reset();
        process_events();
    }
}

// A write of one file that fails at the replace step, as on a full disk.
class FailingWrite {
public:
    explicit FailingWrite(std::string name) {
        set_atomic_write_hook([name = std::move(name)](AtomicWriteStep step, const std::filesystem::path& path) {
            return step == AtomicWriteStep::replace && path.filename() == name
                       ? std::make_error_code(std::errc::no_space_on_device)
                       : std::error_code();
        });
    }
    ~FailingWrite() { set_atomic_write_hook({}); }
};

class FailedWrites : public GuardedEdge {
protected:
    ErrorDialog* wait_error_box(const char* title) {
        ErrorDialog* found = nullptr;
        pump_until([&] {
            for (auto* dialog : dialogs())
                if (auto* box = qobject_cast<ErrorDialog*>(dialog);
                    box && dialog_title(box) == QString::fromUtf8(title))
                    found = box;
            return found != nullptr;
        });
        return found;
    }
    std::optional<std::string> active_on_disk() const {
        auto active = accounts().get_active();
        return active ? std::optional(active->at("id").get<std::string>()) : std::nullopt;
    }
    std::optional<std::string> active_in_memory() {
        auto active = shell->context().account_store().get_active();
        return active ? std::optional(active->at("id").get<std::string>()) : std::nullopt;
    }
};

TEST_F(FailedWrites, TheAutomaticSignInStopsWithTheBoxAndTheOldActiveAccountStays) {
    const std::string jan = add_account(JAN, JAN_PASSWORD);
    add_account(PETRA, PETRA_PASSWORD);
    accounts().set_active("");
    FailingWrite full("accounts.json");
    make_shell().start();
    ErrorDialog* box = wait_error_box("Automatické přihlášení");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->message_label()->text(), QString::fromUtf8(ACCOUNTS_WRITE_FAILED_TEXT));
    EXPECT_TRUE(shows_text(screen("accounts"), QString::fromUtf8(ACCOUNTS_WRITE_FAILED_TEXT)));
    EXPECT_EQ(current_screen(), "accounts");
    EXPECT_EQ(stub.count("POST", "/auth/login"), 0u);
    EXPECT_EQ(active_on_disk(), std::nullopt);
    EXPECT_EQ(active_in_memory(), active_on_disk());
}

TEST_F(FailedWrites, SigningInFromACardAndDeletingShowTheBoxAndTheListAsTheFileHoldsIt) {
    const std::string jan = add_account(JAN, JAN_PASSWORD);
    const std::string petra = add_account(PETRA, PETRA_PASSWORD);
    make_shell();
    window().show();  // not started: its error box is still on the screen, to be closed
    const std::string before = read_file(dir / "accounts.json");
    FailingWrite full("accounts.json");
    ASSERT_EQ(shell->core().accounts_flow().sign_in(jan), AccountsFlow::SignIn::started);
    ErrorDialog* box = wait_error_box("Přihlášení");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->message_label()->text(), QString::fromUtf8(ACCOUNTS_WRITE_FAILED_TEXT));
    EXPECT_EQ(stub.count("POST", "/auth/login"), 0u);
    EXPECT_EQ(active_in_memory(), petra);
    EXPECT_EQ(active_on_disk(), petra);
    test::tap(box->ok_button());

    shell->core().accounts_flow().remove(petra);
    box = wait_error_box("Smazat účet");
    ASSERT_NE(box, nullptr);
    auto* list = qobject_cast<ui::AccountsScreen*>(screen("accounts"));
    EXPECT_EQ(list->cards().size(), 2);
    EXPECT_EQ(shell->context().account_store().list_accounts().size(), 2u);
    EXPECT_EQ(read_file(dir / "accounts.json"), before);
}

TEST_F(FailedWrites, EnteringAndSavingTheSettingsShowTheBoxAndTheFormAsTheFileHoldsIt) {
    settings().update({{"update_url", "https://jinde.example/version.json"}, {"csv_directory", "/stare"}});
    make_shell();
    window().show();  // not started: its error box is still on the screen, to be closed
    const std::string before = read_file(dir / "settings.json");
    FailingWrite full("settings.json");
    shell->ui().go_to(Screen::settings);
    ErrorDialog* box = wait_error_box("Nastavení");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->message_label()->text(), QString::fromUtf8(SETTINGS_WRITE_FAILED_TEXT));
    test::tap(box->ok_button());
    process_events();

    auto* form = qobject_cast<ui::SettingsScreen*>(screen("settings"));
    ASSERT_NE(form, nullptr);
    form->folder_input()->setText(QStringLiteral("/nove"));
    form->on_save();
    ASSERT_NE(wait_error_box("Nastavení"), nullptr);
    EXPECT_EQ(form->folder_input()->text(), QStringLiteral("/stare"));
    EXPECT_EQ(shell->context().settings_store().csv_directory(), "/stare");
    EXPECT_EQ(read_file(dir / "settings.json"), before);
}

}  // namespace
}  // namespace zbl::test
