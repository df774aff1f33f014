#pragma once
// The objects every screen shares for the whole run: the session with its API client, the account
// store (also the selection store), the browse service, the settings store, the running live
// upload and the match open in the dashboard's live mode, plus the clock and runner that carry
// work between the UI thread and the workers. Constructing it does no file or network work.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "async/background_runner.hpp"
#include "async/ui_clock.hpp"
#include "base/wall_clock.hpp"
#include "live/csv_live_sync_controller.hpp"
#include "models/match_detail.hpp"
#include "platform/password_protection.hpp"
#include "services/app_session.hpp"
#include "services/browse_service.hpp"
#include "services/upload_session.hpp"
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
    ~AppContext();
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

    // A new session of its own for a live upload, not signed in yet (UploadSession).
    std::shared_ptr<UploadSession> make_upload_session();

    // UI thread only. The running live upload, if any; the context owns it.
    CsvLiveSyncController* csv_sync_controller() { return csv_sync_controller_.get(); }
    // The running upload's own session (null when none runs or it has none).
    const std::shared_ptr<UploadSession>& upload_session() const { return upload_session_; }
    // Stops the one running before (if any) and keeps `controller`, and the session whose client
    // it writes with, as the running one.
    void set_csv_sync_controller(std::unique_ptr<CsvLiveSyncController> controller,
                                 std::shared_ptr<UploadSession> session = nullptr);
    // Takes the running controller out and stops it, ignoring any failure; safe when none runs.
    // Its session is signed out on a worker.
    void stop_csv_sync();

    // Any thread: the match open in the live mode (null when none). The controller's workers read
    // it while the UI thread replaces it, so each read hands out one whole detail.
    std::shared_ptr<const MatchDetail> dashboard_detail() const;
    void set_dashboard_detail(std::shared_ptr<const MatchDetail> detail);
    void clear_dashboard_detail() { set_dashboard_detail(nullptr); }
    // For the controller: reads `dashboard_detail()` on its worker.
    DetailProvider dashboard_detail_provider();

private:
    UiClock& clock_;
    BackgroundRunner& runner_;
    WallClock& wall_clock_;
    AppSession session_;
    AccountStore account_store_;
    BrowseService browse_service_;
    SettingsStore settings_store_;
    std::unique_ptr<CsvLiveSyncController> csv_sync_controller_;
    std::shared_ptr<UploadSession> upload_session_;
    mutable std::mutex detail_mutex_;
    std::shared_ptr<const MatchDetail> dashboard_detail_;
};

}  // namespace zbl
