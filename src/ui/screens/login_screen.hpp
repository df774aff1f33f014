#pragma once
// The login screen ("login"): the form of one stored account, new or edited, over the core's
// LoginFlow, which the accounts screen prepares before opening this screen. Entering the screen
// changes nothing; "< Zpět" keeps what was typed.

#include <string>

#include "app/login_flow.hpp"
#include "ui/screen.hpp"

namespace zbl::ui {

class BodyLabel;
class ErrorLabel;
class PrimaryButton;
class ScreenHeader;
class StyledTextInput;
class SubtitleLabel;
class TitleLabel;

class LoginScreen : public ScreenBase, private LoginView {
    Q_OBJECT
public:
    static constexpr int STATUS_START_HEIGHT = 40;

    // `flow` must outlive the screen.
    explicit LoginScreen(LoginFlow& flow, QWidget* parent = nullptr);
    ~LoginScreen() override;

    void prepare_new();
    void prepare_edit(const std::string& account_id);
    // The status line (red); the save's progress and failures appear here too.
    void set_status(const QString& text) override;
    // The first empty field, else the button.
    QWidget* initial_focus() const override;

    ScreenHeader* header() const { return header_; }
    TitleLabel* card_title() const { return card_title_; }
    SubtitleLabel* subtitle() const { return subtitle_; }
    StyledTextInput* name_input() const { return name_; }
    StyledTextInput* email_input() const { return email_; }
    StyledTextInput* password_input() const { return password_; }
    BodyLabel* password_note() const { return note_; }
    ErrorLabel* status_label() const { return status_; }
    PrimaryButton* save_button() const { return save_; }

private:
    // LoginView
    void show_form(const LoginForm& form) override;
    void show_state() override;
    void password_saved() override;

    LoginFlow& flow_;
    ScreenHeader* header_;
    TitleLabel* card_title_;
    SubtitleLabel* subtitle_;
    StyledTextInput* name_;
    StyledTextInput* email_;
    StyledTextInput* password_;
    BodyLabel* note_;
    ErrorLabel* status_;
    PrimaryButton* save_;
};

}  // namespace zbl::ui
