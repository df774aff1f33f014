#pragma once
// The accounts screen ("accounts"), shown first: the stored accounts as cards with their remembered
// selection, sign-in, edit and delete per card, and "Přidat účet". The flows are the core's
// AccountsFlow; this screen only shows them.

#include <QList>
#include <QPointer>
#include <string>

#include "app/accounts_flow.hpp"
#include "ui/overlay.hpp"
#include "ui/screen.hpp"

namespace zbl::ui {

class Card;
class PrimaryButton;
class StatusLabel;

class AccountsScreen : public ScreenBase, private AccountsView {
    Q_OBJECT
public:
    static constexpr int DELETE_DIALOG_WIDTH = 420;
    static constexpr int DELETE_DIALOG_HEIGHT = 200;

    // `flow` must outlive the screen.
    explicit AccountsScreen(AccountsFlow& flow, QWidget* parent = nullptr);
    ~AccountsScreen() override;

    void on_enter() override;
    void set_status(const QString& text) override;
    // Rebuilds the list from the store (through the flow).
    void refresh() override;
    // The active account's "Přihlásit" (the first card's without one), else "Přidat účet".
    QWidget* initial_focus() const override;

    StatusLabel* status_label() const { return status_; }
    PrimaryButton* add_button() const { return add_; }
    // The cards listed now: one per account, or the one empty-state card.
    QList<Card*> cards() const;
    // The delete confirmation while it is open, else null.
    DialogOverlay* delete_dialog() const { return delete_dialog_; }

private:
    // AccountsView
    void show_accounts(const AccountsList& accounts) override;

    Card* make_card(const AccountCard& card);
    void confirm_delete(const std::string& account_id, const QString& title);

    AccountsFlow& flow_;
    StatusLabel* status_;
    QWidget* list_;
    PrimaryButton* add_;
    QPointer<PrimaryButton> first_sign_in_;
    QPointer<DialogOverlay> delete_dialog_;
};

}  // namespace zbl::ui
