#include "app/auto_sign_in.hpp"

#include <string>

#include "app/login_flow.hpp"
#include "async/run_in_background.hpp"
#include "base/console_log.hpp"
#include "base/text.hpp"

namespace zbl {

bool AutoSignIn::run() {
    AccountStore& store = context_.account_store();
    std::optional<Json> account = store.get_active();
    if (!account) {
        auto all = store.list_accounts();
        if (all.empty()) return false;
        account = all.front();
    }
    // Whatever the file holds: a member of another type is no e-mail.
    const std::string email = member_text_or_empty(*account, "email", STORED_TRIMMED);
    if (email.empty() || !store.has_stored_password(account)) return false;
    const std::optional<std::string> id = stored_account_id(account);

    // The keyring may wait on an unlock prompt and the store's write is flushed to disk: neither
    // runs on the UI thread. A failed write stops here; the file still names the old account.
    step_.replace(run_in_background(
        context_.runner(), context_.clock(), guard_.token(),
        [&store, account = *account, id]() -> std::optional<std::string> {
            std::optional<std::string> password = store.get_password(account);
            if (!password || password->empty()) return std::nullopt;
            if (id) store.set_active(*id);
            return password;
        },
        [this, email](const std::optional<std::string>& password) {
            if (password) sign_in(email, *password);
        },
        [this](const std::exception_ptr& failure) { report(failure); }));
    return true;
}

void AutoSignIn::sign_in(const std::string& email, const std::string& password) {
    ui_.set_status(Screen::accounts, "Automatické přihlášení…");
    BrowseService& browse = context_.browse_service();
    step_.replace(run_in_background(
        context_.runner(), context_.clock(), guard_.token(),
        [&browse, email, password] { return browse.login(email, password); },
        [this](const Json& user) {
            zbl_log("auto-login OK user={0}", user_email_or_name(user));
            // A tap outside the club picker ends the sign-in here: the list's own status line
            // replaces "Automatické přihlášení…".
            role_step_.run([this](const std::optional<Json>&) { ui_.go_to(Screen::menu); },
                           RoleStepFinish{.ensure_active_season = true,
                                          .on_dismissed = [this] { ui_.refresh(Screen::accounts); }});
        },
        [this](const std::exception_ptr& failure) { report(failure); }));
}

void AutoSignIn::report(const std::exception_ptr& failure) {
    ErrorReport report;
    report.title = "Automatické přihlášení";
    report.error = failure;
    report.context = "auto_login";
    const std::string message = ui_.show_error(std::move(report));
    // The list is rebuilt first: its rebuild writes the account count into the status line, which
    // would otherwise replace the message at once.
    ui_.refresh(Screen::accounts);
    ui_.set_status(Screen::accounts, message);
}

}  // namespace zbl
