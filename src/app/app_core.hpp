#pragma once
// The application's flows in one place, for the window to drive: the role step every sign-in runs,
// the automatic sign-in and the update check scheduled at start, the accounts list and the account
// form (shared by the accounts and login screens).
//
// Thread rules: construct, `start` and use on the UI thread.

#include "app/accounts_flow.hpp"
#include "app/app_context.hpp"
#include "app/auto_sign_in.hpp"
#include "app/club_role_step.hpp"
#include "app/login_flow.hpp"
#include "app/ui_port.hpp"
#include "app/update_offer.hpp"
#include "async/ui_clock.hpp"

namespace zbl {

inline constexpr double AUTO_SIGN_IN_DELAY_SEC = 0.7;
inline constexpr double UPDATE_CHECK_DELAY_SEC = 2.5;
// The message box at start when a store could not use its whole file.
inline constexpr const char* STORED_DATA_NOTICE_TITLE = "Uložená data";

class AppCore {
public:
    // `context` and `ui` must outlive the core. `open_page`: see UpdateCheckOnStart.
    AppCore(AppContext& context, UiPort& ui, PageOpener open_page = {});
    ~AppCore();
    AppCore(const AppCore&) = delete;
    AppCore& operator=(const AppCore&) = delete;

    // Says what the stores could not use of their files ("Uložená data"), then schedules the
    // automatic sign-in (0.7 s) and the update check (2.5 s) on the context's clock.
    void start();

    AppContext& context() { return context_; }
    ClubRoleStep& role_step() { return role_step_; }
    AutoSignIn& auto_sign_in() { return auto_sign_in_; }
    UpdateCheckOnStart& update_check() { return update_check_; }
    LoginFlow& login_flow() { return login_flow_; }
    AccountsFlow& accounts_flow() { return accounts_flow_; }

private:
    AppContext& context_;
    UiPort& ui_;
    ClubRoleStep role_step_;
    AutoSignIn auto_sign_in_;
    UpdateCheckOnStart update_check_;
    LoginFlow login_flow_;
    AccountsFlow accounts_flow_;
    UiClock::TimerId sign_in_timer_ = 0;
    UiClock::TimerId update_timer_ = 0;
};

}  // namespace zbl
