#pragma once
// The dashboard's live page for one opened match: top bar with "Zpět", the logos and the title,
// the meta, countdown and status lines, the player table, and the action row (send button,
// "Simulace", "Log", "Nast."). It paints what the core's LiveModeFlow tells it (the core enters the
// mode with an opened match and refreshes it from the dashboard's tick); the dashboard shows it as
// its live page. UI thread only.

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

#include "app/live_mode_flow.hpp"
#include "presentation/live_mode.hpp"
#include "ui/live_log_window.hpp"
#include "ui/upload_preview_window.hpp"

class QVBoxLayout;

namespace zbl::ui {

class Card;
class Label;
class TitleLabel;
class WrappingLabel;
class CaptionLabel;
class StatusLabel;
class PrimaryButton;
class SecondaryButton;
class TeamLogo;

class LiveView : public QWidget, public LiveModeView {
    Q_OBJECT
public:
    // `flow` must outlive the page.
    explicit LiveView(LiveModeFlow& flow, QWidget* parent = nullptr);
    ~LiveView() override;

    LiveModeFlow& flow() { return flow_; }
    UploadPreviewWindow& preview_window() { return preview_window_; }
    // The open log window, else null.
    LiveLogWindow* log_window() const { return log_window_; }

    SecondaryButton* back_button() const { return back_; }
    PrimaryButton* send_button() const { return send_; }
    SecondaryButton* preview_button() const { return preview_; }
    SecondaryButton* log_button() const { return log_; }
    SecondaryButton* settings_button() const { return settings_; }
    TitleLabel* title_label() const { return title_; }
    Label* meta_label() const { return meta_; }
    StatusLabel* countdown_label() const { return countdown_; }
    StatusLabel* status_label() const { return status_; }
    // The banner shown when the upload stopped for want of a sign-in, and its button.
    Card* sign_in_banner() const { return banner_; }
    PrimaryButton* sign_in_button() const { return banner_button_; }
    // How often the user was alerted (taskbar flash, tray message when minimised).
    int alerts() const { return alerts_; }
    // The table's lines as shown: captions, "name  score" per player, or the no-data text.
    QStringList table_texts() const;

public:
    // What the flow shows.
    void show_header(const LiveHeader& header, const std::string& meta) override;
    void show_table(const std::vector<CsvDisplayRow>& rows) override;
    void show_status_area(const LiveStatusView& view) override;
    void set_status_line(const std::string& text) override;
    void open_log(const LiveLogContent& content) override;
    void show_report_result(const std::string& text) override;
    void live_mode_left() override;
    void show_sign_in_banner(const std::optional<std::string>& text) override;
    void alert_user(const std::string& title, const std::string& text) override;

private:
    void rebuild_table(const std::vector<LiveTableLine>& lines);

    LiveModeFlow& flow_;
    UploadPreviewWindow preview_window_;
    QPointer<LiveLogWindow> log_window_;

    SecondaryButton* back_;
    TeamLogo* opponent_logo_;
    TitleLabel* title_;
    TeamLogo* own_logo_;
    Label* meta_;
    StatusLabel* countdown_;
    StatusLabel* status_;
    Card* banner_;
    WrappingLabel* banner_text_;
    PrimaryButton* banner_button_;
    int alerts_ = 0;
    QVBoxLayout* table_;
    PrimaryButton* send_;
    SecondaryButton* preview_;
    SecondaryButton* log_;
    SecondaryButton* settings_;

    // The lines shown now and their score labels, so an unchanged layout only changes its scores.
    std::vector<LiveTableLine> shown_lines_;
    std::vector<Label*> score_labels_;
};

}  // namespace zbl::ui
