#pragma once
// The automatic sign-in at start: the active stored account (else the first) signs in on a worker;
// then the club-manager role step, the selection restore and the active season, and the dashboard.
// A failure shows the error box "Automatické přihlášení" and its short message on the accounts
// screen's status line.
//
// Thread rules: `run` on the UI thread; the password (keyring), the active account's write and the
// sign-in on workers, in that order; the role step and every UiPort call on the UI thread.

#include <exception>
#include <string>

#include "app/app_context.hpp"
#include "app/club_role_step.hpp"
#include "app/ui_port.hpp"
#include "async/lifetime.hpp"
#include "async/task_stops.hpp"

namespace zbl {

class AutoSignIn {
public:
    // All three must outlive this object.
    AutoSignIn(AppContext& context, UiPort& ui, ClubRoleStep& role_step)
        : context_(context), ui_(ui), role_step_(role_step) {}
    AutoSignIn(const AutoSignIn&) = delete;
    AutoSignIn& operator=(const AutoSignIn&) = delete;

    // Returns false when nothing was started (no account, no e-mail or no stored password). A
    // password that cannot be opened is found out on the worker; nothing is shown then either.
    bool run();

private:
    void sign_in(const std::string& email, const std::string& password);
    void report(const std::exception_ptr& failure);

    AppContext& context_;
    UiPort& ui_;
    ClubRoleStep& role_step_;
    TaskSlot step_;  // the password read, then the sign-in; a newer run stops the older
    LifetimeGuard guard_;
};

}  // namespace zbl
