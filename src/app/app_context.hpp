#pragma once
// The objects every flow shares for the whole run: the session with its API client, the account
// store (also the selection store), the browse service and the settings store, plus the clock and
// runner that carry work between the UI thread and the workers. Constructing it does no file or
// network work.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "async/background_runner.hpp"
#include "async/ui_clock.hpp"
#include "base/wall_clock.hpp"
#include "platform/password_protection.hpp"
#include "services/app_session.hpp"
#include "services/browse_service.hpp"
#include "storage/account_store.hpp"
#include "storage/settings_store.hpp"

namespace zbl {

struct AppContextOptions {
    std::optional<std::string> base_url;                   // default: the configured API
    std::filesystem::path accounts_file;                   // default: ACCOUNTS_FILE
    std::filesystem::path settings_file;                   // default: SETTINGS_FILE
    std::shared_ptr<const PasswordProtection> protection;  // default: the current user's
    WallClock* wall_clock = nullptr;                       // default: the system's
};

class AppContext {
public:
    // `clock` and `runner` must outlive the context and every task started through it.
    AppContext(UiClock& clock, BackgroundRunner& runner, AppContextOptions options = {});
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    UiClock& clock() { return clock_; }
    BackgroundRunner& runner() { return runner_; }
    WallClock& wall_clock() { return wall_clock_; }

    // Any thread: these are thread-safe themselves.
    AppSession& session() { return session_; }
    AccountStore& account_store() { return account_store_; }
    AccountStore& selection_store() { return account_store_; }
    BrowseService& browse_service() { return browse_service_; }
    SettingsStore& settings_store() { return settings_store_; }

private:
    UiClock& clock_;
    BackgroundRunner& runner_;
    WallClock& wall_clock_;
    AppSession session_;
    AccountStore account_store_;
    BrowseService browse_service_;
    SettingsStore settings_store_;
};

}  // namespace zbl
