#pragma once
// The application's composition root: it builds and owns every flow (the role step every sign-in
// runs, the automatic sign-in and the update check at start, the accounts list, the account form,
// the dashboard, its live mode and the settings), the logo cache and the live upload with its own
// session, and hands an opened match from the dashboard to the live mode. The window gives each screen its flow and
// nothing else.
//
// Thread rules: construct, `start`, `shutdown` and use on the UI thread.

#include <filesystem>
#include <memory>

#include "app/accounts_flow.hpp"
#include "app/app_context.hpp"
#include "app/auto_sign_in.hpp"
#include "app/club_role_step.hpp"
#include "app/dashboard_flow.hpp"
#include "app/live_mode_flow.hpp"
#include "app/live_upload.hpp"
#include "app/login_flow.hpp"
#include "app/settings_flow.hpp"
#include "app/ui_port.hpp"
#include "app/update_offer.hpp"
#include "async/ui_clock.hpp"
#include "logos/logo_cache.hpp"

namespace zbl {

inline constexpr double AUTO_SIGN_IN_DELAY_SEC = 0.7;
inline constexpr double UPDATE_CHECK_DELAY_SEC = 2.5;
// The message box at start when a store could not use its whole file.
inline constexpr const char* STORED_DATA_NOTICE_TITLE = "Uložená data";

struct AppCoreOptions {
    PageOpener open_page;                  // the update check at start; see UpdateCheckOnStart
    SettingsFlowOptions settings;          // the settings screen's: autostart, update address
    std::filesystem::path journal_folder;  // the live upload's journal; empty: the data folder's
    LogoCacheOptions logos;                // default: the data folder's logo cache
};

class AppCore {
public:
    // `context` and `ui` must outlive the core.
    AppCore(AppContext& context, UiPort& ui, AppCoreOptions options = {});
    ~AppCore();
    AppCore(const AppCore&) = delete;
    AppCore& operator=(const AppCore&) = delete;

    // Says what the stores could not use of their files ("Uložená data"), then schedules the
    // automatic sign-in (0.7 s) and the update check (2.5 s) on the context's clock.
    void start();
    // Stops the live upload and the logo cache's workers; idempotent (also run by the destructor).
    void shutdown();

    AppContext& context() { return context_; }
    ClubRoleStep& role_step() { return role_step_; }
    AutoSignIn& auto_sign_in() { return auto_sign_in_; }
    UpdateCheckOnStart& update_check() { return update_check_; }
    LoginFlow& login_flow() { return login_flow_; }
    AccountsFlow& accounts_flow() { return accounts_flow_; }
    DashboardFlow& dashboard_flow() { return dashboard_flow_; }
    LiveModeFlow& live_mode_flow() { return live_mode_flow_; }
    SettingsFlow& settings_flow() { return settings_flow_; }
    LogoCache& logos() { return *logos_; }
    // The running live upload, its own session and the match it uploads.
    LiveUpload& live_upload() { return live_upload_; }

private:
    AppContext& context_;
    UiPort& ui_;
    std::unique_ptr<LogoCache> logos_;
    LiveUpload live_upload_;
    ClubRoleStep role_step_;
    AutoSignIn auto_sign_in_;
    UpdateCheckOnStart update_check_;
    LoginFlow login_flow_;
    AccountsFlow accounts_flow_;
    LiveModeFlow live_mode_flow_;
    DashboardFlow dashboard_flow_;
    SettingsFlow settings_flow_;
    UiClock::TimerId sign_in_timer_ = 0;
    UiClock::TimerId update_timer_ = 0;
    bool shut_down_ = false;
};

}  // namespace zbl
