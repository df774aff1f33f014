#pragma once
// The form of one stored account, new or edited: its texts by mode, and the save. A new account is
// stored only after a sign-in with its e-mail and password succeeded; an edit signs in only when
// the password or the e-mail (other than by letter case) changes. After a sign-in the user is
// welcomed, the club-manager role step runs and the dashboard opens.
//
// Thread rules: UI thread only; the stored password (keyring), the sign-in and the store writes of
// a save run on a worker, in that order.

#include <functional>
#include <optional>
#include <string>

#include "app/app_context.hpp"
#include "app/club_role_step.hpp"
#include "app/ui_port.hpp"
#include "async/lifetime.hpp"
#include "async/task_stops.hpp"
#include "base/json.hpp"
#include "models/json_fields.hpp"

namespace zbl {

inline constexpr const char* LOGIN_NAME_HINT = "Název účtu (volitelné)";
inline constexpr const char* LOGIN_EMAIL_HINT = "E-mail";
// An edit whose account was deleted meanwhile (from another screen or copy): nothing is saved.
inline constexpr const char* EDITED_ACCOUNT_GONE_TEXT = "Upravovaný účet mezitím zmizel, změny se neuložily.";

enum class LoginMode { new_account, edit };

// What the form shows right after `prepare_new` / `prepare_edit`.
struct LoginForm {
    LoginMode mode = LoginMode::new_account;
    std::string title;  // header and card title
    std::string subtitle;
    std::string name;  // field contents
    std::string email;
    std::string password_hint;
    std::string password_note;  // the line under the password field
    std::string button_text;
};

// What the user typed.
struct LoginInput {
    std::string name;
    std::string email;
    std::string password;  // used as typed, blanks included
};

// The name a signed-in user is greeted and logged by: `name`, else `email`, else empty.
std::string user_label(const std::optional<Json>& user);
// The same the other way round (the automatic sign-in's log line): `email`, else `name`.
std::string user_email_or_name(const Json& user);

// A member of a stored account or profile as text: a string as is, a number in decimal; empty
// for anything else (missing, null, a list, an object), whatever the file or the server sent.
inline constexpr TextRules STORED_TEXT{};
// The same without blanks at the ends (the e-mail an account signs in with).
inline constexpr TextRules STORED_TRIMMED{.trimmed = true};

// The login screen, as the flow drives it. UI thread only.
class LoginView {
public:
    virtual ~LoginView() = default;
    // The mode was set: the fields take the form's texts.
    virtual void show_form(const LoginForm& form) = 0;
    // The status line or the busy flag changed.
    virtual void show_state() = 0;
    // The account was stored: the password field is emptied.
    virtual void password_saved() = 0;
};

class LoginFlow {
public:
    // All three must outlive the flow. Starts in new-account mode.
    LoginFlow(AppContext& context, UiPort& ui, ClubRoleStep& role_step);
    LoginFlow(const LoginFlow&) = delete;
    LoginFlow& operator=(const LoginFlow&) = delete;

    // May be null (nothing is shown); must outlive the flow or be unset first.
    void set_view(LoginView* view) { view_ = view; }

    void prepare_new();
    // An id that names no stored account gives the new-account mode.
    void prepare_edit(const std::string& account_id);

    const LoginForm& form() const { return form_; }
    const std::optional<std::string>& edit_account_id() const { return edit_account_id_; }
    const std::string& status() const { return status_; }
    // A save runs: the button is disabled.
    bool busy() const { return busy_; }

    // The save. Returns true when a save was started; false when a save already runs or the input
    // is incomplete (then the status line says what is missing and no request is made).
    bool save(const LoginInput& input);

    // "< Zpět": the accounts screen; what was typed stays in the form.
    void go_back();

private:
    struct Outcome {
        std::optional<Json> user;  // the signed-in user; absent when not verified
        bool verified = false;
        bool editing = false;
        bool password_missing = false;  // an edit with an empty field and no readable stored one
    };

    void set_state(std::string status, bool busy);
    void announce_prepared();
    void on_saved(const Outcome& outcome);
    void on_failed(const std::exception_ptr& failure);

    AppContext& context_;
    UiPort& ui_;
    ClubRoleStep& role_step_;
    LoginView* view_ = nullptr;
    LoginForm form_;
    std::optional<std::string> edit_account_id_;
    std::string status_;
    bool busy_ = false;
    TaskSlot save_;  // the running save (one at a time), stopped when the flow ends
    LifetimeGuard guard_;
};

}  // namespace zbl
