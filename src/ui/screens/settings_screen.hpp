#pragma once
// The settings ("settings"): the console folder with its chooser, loading all accounts, Windows
// autostart, the update check at start and by hand. The flows are the core's SettingsFlow; this
// screen holds only its inputs. UI thread only.

#include <utility>
#include <vector>

#include "app/settings_flow.hpp"
#include "ui/screen.hpp"

namespace zbl::ui {

class Label;
class StatusLabel;
class StyledTextInput;
class SettingsCheckRow;
class PrimaryButton;
class SecondaryButton;
class FolderChooser;

class SettingsScreen : public ScreenBase, private SettingsView {
    Q_OBJECT
public:
    // `flow` must outlive the screen.
    explicit SettingsScreen(SettingsFlow& flow, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    void on_enter() override;
    // Shows the form as stored (after a save that could not be written).
    void refresh() override;
    void set_status(const QString& text) override;
    QWidget* initial_focus() const override;

    SettingsFlow& flow() { return flow_; }

    void go_back();
    void on_save();
    void on_check_update();
    // "Vybrat": the in-app chooser it opened, or null (the native dialog has answered).
    FolderChooser* on_browse_csv_dir();

    // The form as it stands.
    SettingsForm form() const;

    QString status_text() const;
    StyledTextInput* folder_input() const { return folder_; }
    SecondaryButton* browse_button() const { return browse_; }
    Label* interval_label() const { return interval_; }
    Label* update_url_label() const { return update_url_; }
    SettingsCheckRow* all_accounts_row() const { return all_accounts_; }
    SettingsCheckRow* autostart_row() const { return autostart_; }
    SettingsCheckRow* updates_row() const { return updates_; }
    SecondaryButton* check_button() const { return check_; }
    PrimaryButton* save_button() const { return save_; }

private:
    // SettingsView
    void show_form(const SettingsForm& stored) override;
    void update_check_changed() override;

    SettingsFlow& flow_;
    StatusLabel* status_;
    StyledTextInput* folder_;
    SecondaryButton* browse_;
    Label* interval_;
    Label* update_url_;
    SettingsCheckRow* all_accounts_;
    SettingsCheckRow* autostart_;
    SettingsCheckRow* updates_;
    // The form's yes/no settings by key; a new one is a row added here.
    std::vector<std::pair<const char*, SettingsCheckRow*>> flag_rows_;
    SecondaryButton* check_;
    PrimaryButton* save_;
};

}  // namespace zbl::ui
