/*
 * Drives the account form, which either adds a new stored account or edits an existing one. A
 * prepare call chooses the mode and fills the form; save then checks the input on the caller's
 * side and hands the sign-in and the store's changes to a background task. Its outcome comes back
 * through on_saved or on_failed, and both end the busy state that keeps a second save from
 * starting. The remembered account id decides between adding and editing, so a prepare call has to
 * set it before save reads it.
 */
#include "app/login_flow.hpp"

#include <stdexcept>
#include <utility>

#include "async/run_in_background.hpp"
#include "base/console_log.hpp"
#include "base/text.hpp"
#include "services/text_case.hpp"

namespace zbl {

namespace {

// Letter case alone does not make another e-mail.
bool same_email(std::string_view a, std::string_view b) { return unicode_lower(trim(a)) == unicode_lower(trim(b)); }

}  // namespace

// The e-mail wins and the name is the fallback, the reverse of user_label. The result is empty
// when both are.
std::string user_email_or_name(const Json& user) {
    std::string label = member_text_or_empty(user, "email", STORED_TEXT);
    if (label.empty()) label = member_text_or_empty(user, "name", STORED_TEXT);
    return label;
}

// A missing user or a JSON value that is not an object gives an empty label, so callers need no
// check of their own.
std::string user_label(const std::optional<Json>& user) {
    if (!user || !user->is_object()) return {};
    std::string label = member_text_or_empty(*user, "name", STORED_TEXT);
    if (label.empty()) label = member_text_or_empty(*user, "email", STORED_TEXT);
    return label;
}

LoginFlow::LoginFlow(AppContext& context, UiPort& ui, ClubRoleStep& role_step)
    : context_(context), ui_(ui), role_step_(role_step) {
    prepare_new();
}

void LoginFlow::prepare_new() {
    edit_account_id_.reset();
    form_ = LoginForm{LoginMode::new_account,
                      "Nový účet",
                      "Název slouží k rozlišení stejného e-mailu s jiným zápasem.",
                      "",
                      "",
                      "Heslo",
                      "",
                      "Uložit a přihlásit"};
    announce_prepared();
}

// An id the store does not know falls back to the new-account form, so a later save adds an
// account instead of updating one.
void LoginFlow::prepare_edit(const std::string& account_id) {
    const std::optional<Json> account = context_.account_store().get(account_id);
    if (!account) {
        prepare_new();
        return;
    }
    edit_account_id_ = account_id;
    form_ = LoginForm{LoginMode::edit,
                      "Upravit účet",
                      "Změny jména, e-mailu nebo hesla se uloží k tomuto účtu.",
                      member_text_or_empty(*account, "name", STORED_TEXT),
                      member_text_or_empty(*account, "email", STORED_TEXT),
                      "Heslo (nechte prázdné = beze změny)",
                      "Prázdné heslo ponechá stávající.",
                      "Uložit"};
    announce_prepared();
}

void LoginFlow::announce_prepared() {
    // A save still running keeps the button disabled: its answer is still to come.
    status_.clear();
    if (view_) {
        view_->show_form(form_);
        view_->show_state();
    }
}

// The fields are set before the view is told, because show_state carries no values itself.
void LoginFlow::set_state(std::string status, bool busy) {
    status_ = std::move(status);
    busy_ = busy;
    if (view_) view_->show_state();
}

// True means only that the background task was started; its result arrives later. False means a
// save is already running or the input was refused, and nothing was stored.
bool LoginFlow::save(const LoginInput& input) {
    if (busy_) return false;
    const std::string name = trim(input.name);
    const std::string email = trim(input.email);
    std::string password = input.password;
    // Copied, so that preparing another form while the task runs cannot redirect this save to a
    // different account.
    const std::optional<std::string> edit_id = edit_account_id_;
    const bool editing = edit_id.has_value();
    AccountStore& store = context_.account_store();

    if (email.empty()) {
        set_state("Vyplňte e-mail.", false);
        return false;
    }
    if (!editing && password.empty()) {
        set_state("Vyplňte heslo.", false);
        return false;
    }
    std::optional<Json> edited;
    if (editing) {
        edited = store.get(*edit_id);
        // Opening the stored password is a keyring call: it happens on the worker.
        if (password.empty() && !store.has_stored_password(edited)) {
            set_state("Vyplňte heslo.", false);
            return false;
        }
    }
    const std::string display_name = name.empty() ? email : name;
    const bool password_changed = !input.password.empty();
    const bool email_changed =
        editing && !same_email(edited ? member_text_or_empty(*edited, "email", STORED_TEXT) : "", email);
    // A new account is always verified. An edit is verified only when a password was typed or the
    // e-mail differs: changing just the name, or just the capitals of the e-mail, gives false and
    // saves without a sign-in.
    const bool verify = !editing || password_changed || email_changed;

    set_state(verify ? "Ukládám a přihlašuji…" : "Ukládám…", true);
    zbl_log("UI account save email={0} edit={1} verify={2}", email, bool_text(editing), bool_text(verify));

    BrowseService& browse = context_.browse_service();
    save_.replace(run_in_background(
        context_.runner(), context_.clock(), guard_.token(),
        [&browse, &store, edit_id, edited, email, password, display_name, password_changed, verify] {
            Outcome outcome{std::nullopt, verify, edit_id.has_value()};
            std::string used = password;
            // An empty password gets this far only in an edit. The stored one then serves for the
            // sign-in, while password_changed stays false, so the update below passes no new
            // password.
            if (used.empty()) used = store.get_password(edited).value_or("");
            if (used.empty()) {
                outcome.password_missing = true;
                return outcome;
            }
            // The sign-in comes first: a refused one leaves the store as it was.
            if (verify) outcome.user = browse.login(email, used);
            if (edit_id) {
                if (!store.update(*edit_id, email, password_changed ? std::optional<std::string>(used) : std::nullopt,
                                  display_name))
                    throw std::runtime_error(EDITED_ACCOUNT_GONE_TEXT);
                store.set_active(*edit_id);
            } else {
                store.add(email, used, display_name);
            }
            return outcome;
        },
        [this](const Outcome& outcome) { on_saved(outcome); },
        [this](const std::exception_ptr& failure) { on_failed(failure); }));
    return true;
}

void LoginFlow::on_saved(const Outcome& outcome) {
    if (outcome.password_missing) {
        set_state("Vyplňte heslo.", false);
        return;
    }
    set_state("", false);
    // Stored now: the typed password has no business staying on screen.
    if (view_) view_->password_saved();
    if (outcome.editing && !outcome.verified) {
        zbl_log("UI account updated (bez přihlášení)");
        ui_.go_to(Screen::accounts);
        return;
    }
    // Only verified saves reach this point, so the user returned by the sign-in is available for
    // the greeting.
    const std::string who = user_label(outcome.user);
    zbl_log("UI login success user={0}", who);
    MessageBox box;
    box.title = "Přihlášení";
    box.message = "Vítejte, " + who;
    // The box may be confirmed after this flow is gone; the token is tested before any member is
    // touched.
    box.on_ok = [this, owner = guard_.token()] {
        if (owner.expired()) return;
        role_step_.run([this](const std::optional<Json>&) { ui_.go_to(Screen::menu); });
    };
    ui_.show_message(std::move(box));
}

void LoginFlow::on_failed(const std::exception_ptr& failure) {
    ErrorReport report;
    report.title = "Přihlášení";
    report.error = failure;
    report.context = "login";
    // show_error returns the text it settled on, which is repeated as the form's status line.
    const std::string message = ui_.show_error(std::move(report));
    set_state(message, false);
}

void LoginFlow::go_back() { ui_.go_to(Screen::accounts); }

}  // namespace zbl
