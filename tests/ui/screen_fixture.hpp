#pragma once
// A screen over the application core and the stand-in: the Qt clock, real workers, a context
// with its own stores, and a recording window that also hands status lines to the screens.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "app/app_core.hpp"
#include "app/recording_ui.hpp"
#include "stub_api/stub_server.hpp"
#include "support/fake_wall_clock.hpp"
#include "support/test_support.hpp"
#include "ui/qt_app.hpp"
#include "ui/qt_ui_clock.hpp"
#include "ui/screen.hpp"

namespace zbl::test {

class ScreensUi : public RecordingUi {
public:
    void set_status(Screen screen, std::string text) override {
        auto it = targets.find(screen);
        if (it != targets.end()) it->second->set_status(QString::fromStdString(text));
        RecordingUi::set_status(screen, std::move(text));
    }
    void refresh(Screen screen) override {
        auto it = targets.find(screen);
        if (it != targets.end()) it->second->refresh();
        RecordingUi::refresh(screen);
    }
    std::map<Screen, ui::ScreenBase*> targets;
};

class ScreenTest : public testing::Test {
protected:
    // `core_options` makes the core's options once the stand-in runs.
    using CoreOptions = std::function<AppCoreOptions(stub::StubServer&)>;
    explicit ScreenTest(const CoreOptions& core_options = {})
        : context(clock, runner, options()), core(context, ui, core_options ? core_options(stub) : AppCoreOptions{}) {}

    AppContextOptions options() {
        AppContextOptions o;
        o.base_url = stub.base_url();
        o.accounts_file = dir / "accounts.json";
        o.settings_file = dir / "settings.json";
        o.protection = test::test_password_protection(dir.path());
        o.wall_clock = &wall_clock;
        return o;
    }

    // Runs the event loop until `done` holds; false after a generous bound.
    bool wait_until(const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        process_events();
        return true;
    }

    std::string add(const char* email, const char* password, const char* name) {
        return context.account_store().add(email, password, std::string(name))["id"].get<std::string>();
    }

    stub::StubServer stub;
    TempDir dir;
    FakeWallClock wall_clock{1'766'228'400.0};  // 2025-12-20 11:00 UTC
    ui::QtUiClock clock;
    ThreadRunner runner;
    AppContext context;
    ScreensUi ui;
    AppCore core;
};

inline constexpr const char* JAN = "spravce@sokol-husovice.cz";
inline constexpr const char* JAN_PASSWORD = "Husovice-2026";
inline constexpr const char* PETRA = "predseda@kuzelky-vysocina.cz";
inline constexpr const char* PETRA_PASSWORD = "Vysocina-2026";

}  // namespace zbl::test
