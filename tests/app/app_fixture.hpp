#pragma once
// The application core over the stand-in service: a context with its own stores, the hand clock
// for the UI thread, real worker threads, and a recording window.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "app/app_context.hpp"
#include "app/live_upload.hpp"
#include "app/club_role_step.hpp"
#include "recording_ui.hpp"
#include "storage/error_log.hpp"
#include "storage/test_protection.hpp"
#include "stub_api/stub_server.hpp"
#include "support/fake_wall_clock.hpp"
#include "support/manual_clock.hpp"
#include "support/test_support.hpp"

namespace zbl::test {

inline constexpr const char* JAN = "spravce@sokol-husovice.cz";  // editor, club manager of 41
inline constexpr const char* JAN_PASSWORD = "Husovice-2026";
inline constexpr const char* PETRA = "predseda@kuzelky-vysocina.cz";  // club manager of 42 and 43
inline constexpr const char* PETRA_PASSWORD = "Vysocina-2026";
inline constexpr const char* KAREL = "rozhodci@zbl-kuzelky.cz";  // no club-manager role
inline constexpr const char* KAREL_PASSWORD = "Rozhodci-2026";

class AppFlowTest : public testing::Test {
protected:
    explicit AppFlowTest(std::optional<std::string> base_url = std::nullopt)
        : context(clock, runner, options(base_url ? *base_url : stub.base_url())) {
        std::error_code ec;
        std::filesystem::remove(error_log_path(), ec);  // each test sees only its own log entries
    }

    AppContextOptions options(std::string base_url) {
        AppContextOptions o;
        o.base_url = std::move(base_url);
        o.accounts_file = dir / "accounts.json";
        o.settings_file = dir / "settings.json";
        // A key file (DPAPI on Windows), not the desktop keyring: the suite must not depend on a session bus.
        o.protection = test_protection(dir.path());
        o.wall_clock = &wall_clock;
        return o;
    }

    // "METHOD /path" of every request since the last clear, static files left out.
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        for (const auto& r : stub.requests()) out.push_back(r.method + " " + r.path);
        return out;
    }
    size_t count(const std::string& method, const std::string& path) const { return stub.count(method, path); }

    // Waits until no task runs (their answers are posted by then); false after a generous bound.
    bool wait_idle() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (runner.running() > 0) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    Json sign_in(const char* email, const char* password) {
        Json user = context.browse_service().login(email, password);
        stub.clear_requests();
        return user;
    }

    // Active role id of the session's user.
    Json active_role_id() const {
        auto user = context.session().user();
        if (!user) return Json();
        const Json* role = json_member(*user, "activeRole");
        return role && role->is_object() ? role->value("id", Json()) : Json();
    }

    stub::StubServer stub;
    TempDir dir;
    FakeWallClock wall_clock{1'766'228'400.0};  // 2025-12-20 11:00 UTC
    ManualClock clock;
    ThreadRunner runner;  // after the clock: its workers post into it until joined
    mutable AppContext context;
    RecordingUi ui;
    LiveUpload upload{context};  // the core's: the running upload and the match it uploads
};

}  // namespace zbl::test
