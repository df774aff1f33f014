#pragma once
// The accounts screen's flows: the list of stored accounts as cards, adding and editing (through
// the login form), deleting, and signing in with one account, which makes it the active one, runs
// the club-manager role step and opens the dashboard.
//
// Thread rules: UI thread only; the keyring, the store's writes and the sign-in run on workers.

#include <string>
#include <string_view>
#include <vector>

#include "presentation/account_display.hpp"
#include "app/app_context.hpp"
#include "app/club_role_step.hpp"
#include "app/login_flow.hpp"
#include "app/ui_port.hpp"
#include "async/lifetime.hpp"
#include "async/task_stops.hpp"

namespace zbl {

inline constexpr const char* ACCOUNTS_TITLE = "Účty ZBL";
inline constexpr const char* ACCOUNTS_EMPTY_STATUS = "Zatím žádný účet – přidejte první.";
inline constexpr const char* ACCOUNTS_EMPTY_TEXT =
    "Přidejte účet s e-mailem a heslem. Výběr sezony, soutěže a zápasu se u účtu uloží.";
inline constexpr const char* DELETE_ACCOUNT_TITLE = "Smazat účet";

struct AccountCard {
    std::string id;
    AccountDisplay display;
    bool active = false;  // the store's active account
};

// What the screen lists: the status line and one card per stored account, in stored order. No
// cards: the empty state.
struct AccountsList {
    std::string status;
    std::vector<AccountCard> cards;
};

// The accounts screen, as the flow drives it. UI thread only.
class AccountsView {
public:
    virtual ~AccountsView() = default;
    // The list as the store holds it now.
    virtual void show_accounts(const AccountsList& list) = 0;
};

// The delete confirmation's question: the Czech opening mark „ and a plain ASCII closing mark.
std::string delete_question(std::string_view title);

class AccountsFlow {
public:
    enum class SignIn { started, busy, missing_credentials };

    // All four must outlive the flow.
    AccountsFlow(AppContext& context, UiPort& ui, ClubRoleStep& role_step, LoginFlow& login);
    AccountsFlow(const AccountsFlow&) = delete;
    AccountsFlow& operator=(const AccountsFlow&) = delete;

    // May be null (nothing is shown); must outlive the flow or be unset first.
    void set_view(AccountsView* view) { view_ = view; }

    AccountsList list() const;
    // Shows the list from the store (entering the screen, and after a change).
    void refresh();

    // The login form in new-account mode, then the login screen.
    void add();
    // The login form for the account, then the login screen.
    void edit(const std::string& account_id);
    // Deletes the account on a worker (the first remaining becomes active when it was the active
    // one), then rebuilds the accounts screen's list. A failed write shows the error box "Smazat
    // účet" and the list as the file holds it. A signed-in session is not touched.
    void remove(const std::string& account_id);

    // A press while a sign-in runs is ignored; an account without e-mail or stored password gets
    // a message box and no request (a password that cannot be opened gets it from the worker).
    SignIn sign_in(const std::string& account_id);
    bool busy() const { return busy_; }

private:
    void missing_credentials();

    AppContext& context_;
    UiPort& ui_;
    ClubRoleStep& role_step_;
    LoginFlow& login_;
    AccountsView* view_ = nullptr;
    bool busy_ = false;
    TaskStops removals_;  // each confirmed delete runs to its answer; stopped when the flow ends
    TaskSlot sign_in_;    // the running sign-in (one at a time)
    LifetimeGuard guard_;
};

}  // namespace zbl
