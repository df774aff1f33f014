#pragma once
// The whole window on Qt's offscreen platform against the stand-in service over loopback: the
// shell with stores of its own, the real screens, real worker threads and the Qt clock.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/thread_guard.hpp"
#include "storage/account_store.hpp"
#include "storage/settings_store.hpp"
#include "stub_api/stub_server.hpp"
#include "support/test_support.hpp"
#include "ui/app_window.hpp"
#include "ui/labels.hpp"
#include "ui/overlay.hpp"
#include "ui/qt_app.hpp"
#include "ui/screen.hpp"
#include "ui/screen_manager.hpp"
#include "ui/shell.hpp"

namespace zbl::test {

inline constexpr const char* JAN = "spravce@sokol-husovice.cz";  // club manager of 41 (one club)
inline constexpr const char* JAN_PASSWORD = "Husovice-2026";
inline constexpr const char* PETRA = "predseda@kuzelky-vysocina.cz";  // club manager of 42 and 43
inline constexpr const char* PETRA_PASSWORD = "Vysocina-2026";

// The title of a dialog (its first title label).
inline QString dialog_title(const QWidget* dialog) {
    auto* title = dialog->findChild<ui::TitleLabel*>();
    return title ? title->text() : QString();
}

// Whether any kit label inside `widget` shows exactly `text`.
inline bool shows_text(const QWidget* widget, const QString& text) {
    for (const auto* label : widget->findChildren<ui::Label*>())
        if (label->text() == text) return true;
    return false;
}

class ShellTest : public testing::Test {
protected:
    explicit ShellTest(Json fixture = stub::default_fixture()) : stub(std::move(fixture)) {
        // No update check unless a test asks for one: the start makes no request of its own.
        settings().set("check_updates_on_start", false);
    }
    ~ShellTest() override {
        shell.reset();
        process_events();
        // Also what a caller caught and only logged.
        EXPECT_EQ(thread_guard_refusals(), refusals_before) << "a store write or keyring call ran on the UI thread";
    }

    AccountStore accounts() const { return AccountStore(dir / "accounts.json", protection); }
    SettingsStore settings() const { return SettingsStore(dir / "settings.json"); }
    std::string add_account(const char* email, const char* password) {
        return accounts().add(email, password, std::string(email))["id"].get<std::string>();
    }

    ui::Shell& make_shell(std::optional<std::string> base_url = std::nullopt) {
        ui::ShellOptions options;
        options.context.base_url = base_url ? *base_url : stub.base_url();
        options.context.accounts_file = dir / "accounts.json";
        options.context.settings_file = dir / "settings.json";
        options.context.protection = protection;
        options.forbid_ui_thread_store_work = true;
        options.logos.folder = dir / "logo_cache";
        options.context.wall_clock = wall_clock;
        options.open_page = [this](const UpdateInfo& info) { opened_pages.push_back(info.version); };
        shell = std::make_unique<ui::Shell>(std::move(options));
        return *shell;
    }

    ui::AppWindow& window() { return shell->window(); }
    QString current_screen() { return window().screens()->current_name(); }
    ui::ScreenBase* screen(const char* name) { return window().screens()->screen(QString::fromLatin1(name)); }
    QList<ui::DialogOverlay*> dialogs() { return ui::DialogOverlay::open_dialogs(&window()); }
    ui::DialogOverlay* only_dialog() {
        auto open = dialogs();
        EXPECT_EQ(open.size(), 1);
        return open.empty() ? nullptr : open.front();
    }
    bool wait_for_dialog() {
        return pump_until([&] { return !dialogs().empty(); });
    }

    // Lets the start-up pass the automatic sign-in's moment (0.7 s): a later one-shot timer of
    // the same clock has fired by then.
    void pass_sign_in_moment() {
        bool passed = false;
        shell->clock().call_later(AUTO_SIGN_IN_DELAY_SEC + 0.1, [&] { passed = true; });
        ASSERT_TRUE(pump_until([&] { return passed; }));
    }
    // Waits until no background task runs and their answers were delivered.
    bool settle() {
        if (!pump_until([&] { return shell->runner().running() == 0; })) return false;
        process_events();
        return true;
    }

    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        for (const auto& r : stub.requests()) out.push_back(r.method + " " + r.path);
        return out;
    }

    stub::StubServer stub;
    TempDir dir;
    std::shared_ptr<const PasswordProtection> protection = test_password_protection(dir.path());
    std::vector<std::string> opened_pages;
    WallClock* wall_clock = nullptr;  // the program's; default: the system's
    std::unique_ptr<ui::Shell> shell;
    size_t refusals_before = thread_guard_refusals();
};

}  // namespace zbl::test
