#pragma once
// The dashboard ("menu"): the list mode with the season's matches of one or all stored accounts,
// and a page for the live mode of the match opened last. The flows are the core's DashboardFlow
// (which hands an opened match to the live mode itself); this screen only draws them.
//
// The live mode's widget is installed from outside with `set_live_view`; until then an empty page
// stands in. UI thread only.

#include <QPixmap>
#include <QPointer>
#include <memory>
#include <vector>

#include "app/dashboard_flow.hpp"
#include "ui/screen.hpp"

class QStackedWidget;
class QVBoxLayout;

namespace zbl::ui {

class Label;
class StatusLabel;
class SecondaryButton;
class DangerButton;
class MatchList;
class LogoImages;

class MenuScreen : public ScreenBase, private DashboardView {
    Q_OBJECT
public:
    // `flow` must outlive the screen.
    explicit MenuScreen(DashboardFlow& flow, QWidget* parent = nullptr);
    ~MenuScreen() override;

    void on_enter() override;
    void on_leave() override;
    void set_status(const QString& text) override;
    // In the list mode the list (it starts on the next match), "Obnovit" while it is empty; in
    // the live mode the live page's own first control (its focus proxy).
    QWidget* initial_focus() const override;

    DashboardFlow& flow() { return flow_; }
    // Draws the loaded list again (the countdown is computed anew).
    void redraw() { show_matches(); }

    // The live mode's page; the screen takes ownership. Replaces the stand-in page (and an earlier
    // view), and is shown at once when the screen is in live mode.
    void set_live_view(QWidget* view);
    QWidget* live_view() const { return live_page_; }
    bool showing_live() const;

    // What is drawn, for tests and screenshots.
    QString status_text() const;
    QString accounts_text() const;
    QString season_text() const;
    // The rows, the finished section's caption and the "no matches" card are its model's items.
    MatchList* match_list() const { return list_; }
    SecondaryButton* reload_button() const { return reload_; }
    SecondaryButton* settings_button() const { return settings_; }
    SecondaryButton* accounts_button() const { return accounts_; }
    DangerButton* sign_out_button() const { return sign_out_; }

private:
    // DashboardView
    void show_matches() override;
    void show_header() override;
    void show_live() override;
    void show_list() override;
    void busy_changed() override;

    QWidget* build_list_page();
    // The pixmap of a logo address for the list, null while the initials are drawn; a logo that
    // arrives later redraws the rows that show it.
    QPixmap list_logo(const QString& url);

    DashboardFlow& flow_;
    QStackedWidget* pages_;
    QWidget* list_page_ = nullptr;
    QPointer<QWidget> live_page_;
    bool list_focus_pending_ = false;  // entered, no match listed since

    Label* accounts_line_ = nullptr;
    Label* season_chip_ = nullptr;
    StatusLabel* status_ = nullptr;
    MatchList* list_ = nullptr;
    QPointer<LogoImages> logo_images_;  // the installed support's, once the list asked it
    SecondaryButton* settings_ = nullptr;
    SecondaryButton* reload_ = nullptr;
    SecondaryButton* accounts_ = nullptr;
    DangerButton* sign_out_ = nullptr;
};

}  // namespace zbl::ui
