#pragma once
// The dashboard's live mode for one opened match, without widgets: the header and the player
// table, `hraci.dtb` written in the background (with a simulated lineup when the match has none),
// one read of the dumps for the table, the live status area of the 0.5 s tick, the send button,
// the log window with the match's upload journal, and leaving back to the list. Results of
// background work that arrive after the mode was left are dropped.
//
// Thread rules: UI thread only. Background work runs through the context's runner and clock.

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/app_context.hpp"
#include "app/live_upload.hpp"
#include "app/ui_port.hpp"
#include "app/upload_preview_monitor.hpp"
#include "async/lifetime.hpp"
#include "async/task_stops.hpp"
#include "services/upload_session.hpp"
#include "live/csv_mapping.hpp"
#include "presentation/live_mode.hpp"
#include "storage/upload_journal.hpp"

namespace zbl {

class AccountsFlow;
class DashboardFlow;

// What the log window shows: the controller's last lines and this match's journal, newest first.
struct LiveLogContent {
    std::string log_text;
    std::string match_id;  // empty without a match: no journal
    std::vector<JournalRecord> journal;
};

// The live page, as the flow drives it. The Qt page implements it; tests record it.
class LiveModeView {
public:
    virtual ~LiveModeView() = default;
    // A match was entered: the page starts anew (no status line, the first countdown) with it.
    virtual void show_header(const LiveHeader& header, const std::string& meta) = 0;
    virtual void show_table(const std::vector<CsvDisplayRow>& rows) = 0;
    // The countdown and the send button; the status line too when the view carries one.
    virtual void show_status_area(const LiveStatusView& view) = 0;
    virtual void set_status_line(const std::string& text) = 0;
    virtual void open_log(const LiveLogContent& content) = 0;
    // The answer to "save report": the written path, or why it failed.
    virtual void show_report_result(const std::string& text) = 0;
    // The mode was left (the dashboard's list follows): what belongs to the match closes.
    virtual void live_mode_left() = 0;
    // The banner that the upload stopped for want of a sign-in ("Přihlásit znovu" calls the
    // flow's `sign_in_again`); `text` none hides it.
    virtual void show_sign_in_banner(const std::optional<std::string>& text) = 0;
    // The same, for a user who is not looking: the taskbar entry flashes, and a tray message
    // appears when the window is minimised.
    virtual void alert_user(const std::string& title, const std::string& text) = 0;
};

// Shows nothing: the page while no view is set, and a base for views that watch one call only.
class SilentLiveModeView : public LiveModeView {
public:
    void show_header(const LiveHeader&, const std::string&) override {}
    void show_table(const std::vector<CsvDisplayRow>&) override {}
    void show_status_area(const LiveStatusView&) override {}
    void set_status_line(const std::string&) override {}
    void open_log(const LiveLogContent&) override {}
    void show_report_result(const std::string&) override {}
    void live_mode_left() override {}
    void show_sign_in_banner(const std::optional<std::string>&) override {}
    void alert_user(const std::string&, const std::string&) override {}
};

inline constexpr std::string_view REPORT_SAVED_TEXT = "Zpráva uložena: {0}";
inline constexpr std::string_view REPORT_FAILED_TEXT = "Zprávu nelze uložit: {0}";

class LiveModeFlow {
public:
    // `context`, `ui` and `upload` must outlive the flow. `journal_folder` empty: the data folder's.
    LiveModeFlow(AppContext& context, UiPort& ui, LiveUpload& upload, std::filesystem::path journal_folder = {});
    ~LiveModeFlow();
    LiveModeFlow(const LiveModeFlow&) = delete;
    LiveModeFlow& operator=(const LiveModeFlow&) = delete;

    // May be null (nothing is shown); must outlive the flow or be unset first.
    void set_view(LiveModeView* page);
    // The dashboard told when the mode is left, and the accounts flow whose form signs in again;
    // either may be null. Both must outlive the flow or be unset first.
    void set_dashboard(DashboardFlow* dashboard) { dashboard_ = dashboard; }
    void set_accounts(AccountsFlow* accounts) { accounts_ = accounts; }

    // Enters the live mode with a loaded detail (also kept as the live upload's detail).
    void enter(std::shared_ptr<const MatchDetail> detail);
    // "Zpět": stops the upload, closes the preview, drops pending results, tells the page, then
    // the dashboard (its list again).
    void leave();
    bool active() const { return active_; }

    // The 0.5 s tick, the enter hook and every status change of the controller. List mode: nothing.
    void refresh();
    // The send button. Starting signs the upload's own session in as the match's account first
    // (on a worker); without a stored password, or when it is refused, the account's sign-in form
    // opens (the accounts flow's edit; a new account's form when none is stored).
    void toggle_upload();
    bool upload_starting() const { return starting_; }
    // The banner's "Přihlásit znovu".
    void sign_in_again();
    bool sign_in_banner_shown() const { return banner_shown_; }
    // "Simulace".
    void open_preview();
    // "Log": the controller's last lines now, the journal read in the background.
    void show_log();
    // The log window's button: the journal as a text report in `folder`.
    void save_journal_report(const std::filesystem::path& folder);
    // "Nast.".
    void open_settings();

    std::shared_ptr<const MatchDetail> detail() const { return detail_; }
    UploadPreviewMonitor& preview() { return preview_; }

private:
    struct UploadStart;

    bool upload_running();
    void start_upload(std::shared_ptr<const MatchDetail> detail, bool open_preview);
    void upload_signed_in(long long match_id, UploadStart start);
    void upload_start_failed(const std::exception_ptr& failure);
    void on_controller_status(LiveStatusKind kind, const std::string& message);
    void show_banner(bool shown);
    void drop_pending_session();
    void open_sign_in();
    void write_hraci_dtb();
    void read_csv_preview();
    std::string csv_directory();
    std::string journal_match_id() const;

    AppContext& context_;
    UiPort& ui_;
    LiveUpload& upload_;
    LiveModeView* page_;
    DashboardFlow* dashboard_ = nullptr;
    AccountsFlow* accounts_ = nullptr;
    std::filesystem::path journal_folder_;
    UploadPreviewMonitor preview_;
    std::shared_ptr<const MatchDetail> detail_;
    bool active_ = false;
    bool table_from_csv_ = false;  // the table shows the console's rows, not the detail's
    bool starting_ = false;        // the upload's session is signing in
    bool banner_shown_ = false;
    std::string upload_account_id_;  // the stored account the upload signs in as
    // The session the send button is signing in, until it runs the upload or failed.
    std::shared_ptr<UploadSession> pending_session_;
    LifetimeGuard mode_;    // reset on leaving: drops the results of the mode's background work
    TaskStops mode_tasks_;  // this mode's tasks (hraci.dtb, the dumps, the log, the report), stopped when it ends
    std::stop_source upload_start_;  // the upload's sign-in
    LifetimeGuard alive_;            // the flow itself, for the controller's callbacks
};

}  // namespace zbl
