#include "app/live_mode_flow.hpp"

#include <fmt/format.h>

#include <utility>

#include "app/accounts_flow.hpp"
#include "app/dashboard_flow.hpp"
#include "async/run_in_background.hpp"
#include "base/console_log.hpp"
#include "base/exception_text.hpp"
#include "base/text.hpp"
#include "base/utf8_path.hpp"
#include "live/console_files.hpp"
#include "live/csv_reader.hpp"
#include "presentation/upload_tick_adapter.hpp"
#include "presentation/user_error.hpp"
#include "storage/error_log.hpp"
#include "services/role_rules.hpp"
#include "services/upload_session.hpp"

namespace zbl {

namespace {

// Shown in a failure text when the failure carries no message of its own.
constexpr std::string_view UNKNOWN_FAILURE_TEXT = "neznámá chyba";

// What the hraci.dtb task brings back: the simulated copy of the detail (when the match had no
// lineup) and the file written, or why it was not.
struct HraciOutcome {
    std::shared_ptr<const MatchDetail> simulated;
    std::optional<DtbWriteResult> written;
    std::string error;
};

}  // namespace

// The upload's session, signed in, and the stored account it speaks for.
struct LiveModeFlow::UploadStart {
    std::shared_ptr<UploadSession> session;
    std::string account_id;
    std::optional<long long> club_id;
};

namespace {

LiveModeView& no_live_mode_view() {
    static SilentLiveModeView page;
    return page;
}

}  // namespace

LiveModeFlow::LiveModeFlow(AppContext& context, UiPort& ui, LiveUpload& upload, std::filesystem::path journal_folder)
    : context_(context),
      ui_(ui),
      upload_(upload),
      page_(&no_live_mode_view()),
      journal_folder_(std::move(journal_folder)),
      preview_(context.clock(), context.wall_clock()) {}

LiveModeFlow::~LiveModeFlow() = default;

void LiveModeFlow::set_view(LiveModeView* page) { page_ = page ? page : &no_live_mode_view(); }

void LiveModeFlow::enter(std::shared_ptr<const MatchDetail> detail) {
    mode_tasks_.stop_all();
    mode_.reset();
    active_ = true;
    table_from_csv_ = false;
    detail_ = std::move(detail);
    upload_.set_detail(detail_);

    const auto user = context_.session().user();
    const std::optional<long long> own_club = user ? active_club_id(*user) : std::nullopt;
    page_->show_header(live_header(detail_.get(), own_club), detail_ ? live_meta_line(detail_->match) : std::string());
    page_->show_table(detail_ ? player_rows_from_detail(*detail_) : std::vector<CsvDisplayRow>{});
    write_hraci_dtb();
    read_csv_preview();
    refresh();
    open_preview();
}

void LiveModeFlow::leave() {
    upload_.stop();
    preview_.close();
    active_ = false;
    mode_tasks_.stop_all();
    starting_ = false;
    drop_pending_session();
    show_banner(false);
    mode_.reset();
    page_->live_mode_left();
    if (dashboard_) dashboard_->back_to_list();
}

void LiveModeFlow::refresh() {
    if (!active_) return;
    page_->show_status_area(live_status_view(upload_.controller()));
}

bool LiveModeFlow::upload_running() {
    const CsvLiveSyncController* controller = upload_.controller();
    return controller && !controller->stopped();
}

void LiveModeFlow::toggle_upload() {
    if (starting_) return;  // the session is still signing in
    if (upload_running()) {
        upload_.stop();
        refresh();
        return;
    }
    start_upload(detail_ ? detail_ : upload_.detail(), true);
}

void LiveModeFlow::open_preview() {
    preview_.set_detail(detail_);
    preview_.open(detail_);
}

void LiveModeFlow::open_settings() { ui_.go_to(Screen::settings); }

std::string LiveModeFlow::csv_directory() { return trim(context_.settings_store().csv_directory()); }

std::string LiveModeFlow::journal_match_id() const {
    if (!detail_ || detail_->match.id == 0) return {};
    return std::to_string(detail_->match.id);
}

void LiveModeFlow::start_upload(std::shared_ptr<const MatchDetail> detail, bool open_preview_window) {
    std::optional<Match> match = context_.session().selected_match();
    const bool select = !match && detail && detail->match.id != 0;
    if (select) match = detail->match;
    if (!match || !detail) {
        MessageBox box;
        box.title = UPLOAD_MESSAGE_TITLE;
        box.message = UPLOAD_NO_MATCH_TEXT;
        ui_.show_message(std::move(box));
        return;
    }
    const std::string folder = csv_directory();
    if (folder.empty()) {
        MessageBox box;
        box.title = UPLOAD_MESSAGE_TITLE;
        box.message = UPLOAD_NO_FOLDER_TEXT;
        box.on_ok = [&ui = ui_] { ui.go_to(Screen::settings); };
        ui_.show_message(std::move(box));
        return;
    }
    const auto show_preview = [&] {
        if (!open_preview_window) return;
        preview_.set_detail(detail);
        preview_.open(detail);
    };
    if (upload_running()) {
        show_preview();
        return;
    }
    upload_.stop();  // a controller that stopped itself
    show_preview();

    // The upload writes under the match's account and club, on a session no other flow signs in:
    // the account that opened the match (the detail carries it), else the active one.
    const std::optional<std::string> account_id = detail->match.account_id;
    std::optional<long long> club_id = detail->match.account_club_id;
    if (!club_id)
        if (auto user = context_.session().user()) club_id = active_club_id(*user);
    starting_ = true;
    page_->set_status_line(std::string(UPLOAD_STARTING_TEXT));
    auto resolved = std::make_shared<std::string>(account_id.value_or(""));
    BrowseService& browse = context_.browse_service();
    AccountStore& store = context_.account_store();
    const long long match_id = match->id;
    pending_session_ = upload_.make_session();
    // Not stopped when the mode ends: the sign-in finishes, so that its session can be signed out
    // again (drop_pending_session) instead of staying open on the server.
    upload_start_ = run_in_background(
        context_.runner(), context_.clock(), mode_.token(),
        [&browse, &store, session = pending_session_, select, match = *match, account_id, club_id, resolved] {
            // The selection is remembered here, off the UI thread, as the store writes its file.
            if (select) browse.select_match(match);
            std::optional<Json> account = account_id ? store.get(*account_id) : store.get_active();
            *resolved = stored_account_id(account).value_or("");
            if (!account) throw AuthenticationError(std::string(UPLOAD_NO_PASSWORD_TEXT));
            session->sign_in(*account, store.get_password(account), club_id);
            return UploadStart{session, *resolved, club_id};
        },
        [this, match_id](UploadStart start) { upload_signed_in(match_id, std::move(start)); },
        [this, resolved](const std::exception_ptr& failure) {
            upload_account_id_ = *resolved;
            upload_start_failed(failure);
        });
}

void LiveModeFlow::upload_signed_in(long long match_id, UploadStart start) {
    starting_ = false;
    pending_session_.reset();
    upload_account_id_ = start.account_id;
    show_banner(false);
    const std::string folder = csv_directory();

    // The callbacks run on the UI thread; they are dropped once the mode is left or the flow gone.
    const OwnerToken mode = mode_.token();
    const OwnerToken alive = alive_.token();
    UiClock& clock = context_.clock();
    LiveSyncCallbacks callbacks;
    callbacks.on_status = [this, &clock, mode](const LiveSyncStatus& status) {
        post_to_owner(clock, mode,
                      [this, kind = status.kind, message = status.message] { on_controller_status(kind, message); });
    };
    callbacks.on_display = [this, &clock, mode](const std::vector<CsvDisplayRow>& rows, const TickOutcome&) {
        auto mapped = mapped_player_rows(rows);
        if (mapped.empty()) return;  // a tick that maps nobody keeps the scores shown
        post_to_owner(clock, mode, [this, mapped = std::move(mapped)] {
            if (!active_) return;
            table_from_csv_ = true;
            page_->show_table(mapped);
        });
    };
    callbacks.failure_message = [](const std::exception_ptr& failure) { return format_user_error(failure).message; };
    callbacks.on_payload = [this, alive](const TickOutcome& outcome) {
        if (!alive.expired()) preview_.update_from_sync(upload_tick_view(outcome));
    };
    // Signing in again reads the stored password then, so a password saved meanwhile is used. The
    // function keeps the session, whose client the controller writes with, alive for its tasks.
    AccountStore& store = context_.account_store();
    SignInAgain sign_in_again = [&store, session = start.session, account_id = start.account_id,
                                 club_id = start.club_id] {
        const std::optional<Json> account = store.get(account_id);
        if (!account) throw AuthenticationError(std::string(UPLOAD_NO_PASSWORD_TEXT));
        session->sign_in(*account, store.get_password(account), club_id);
    };
    SettingsStore& settings = context_.settings_store();
    auto controller = std::make_unique<CsvLiveSyncController>(
        clock, context_.runner(), start.session->client(), match_id, upload_.detail_provider(), folder,
        settings.csv_poll_interval_sec(), std::move(callbacks), &settings, context_.wall_clock(),
        JournalOptions{journal_folder_}, std::move(sign_in_again));
    CsvLiveSyncController* started = controller.get();
    upload_.set_controller(std::move(controller), start.session);
    started->start();
    refresh();
}

void LiveModeFlow::upload_start_failed(const std::exception_ptr& failure) {
    starting_ = false;
    drop_pending_session();  // a sign-in that got halfway
    try {
        std::rethrow_exception(failure);
    } catch (const AuthenticationError& e) {
        // No controller that could only fail: the user signs in first.
        zbl_log("odesílání: přihlášení účtu zápasu selhalo: {0}", e.what());
        page_->set_status_line(e.what());
        show_banner(true);
        open_sign_in();
        return;
    } catch (...) {
    }
    // The worker has written the failure to the console log already.
    const UserError shown = format_user_error(failure, "csv_sync_start");
    page_->set_status_line(fmt::format(UPLOAD_START_FAILED_TEXT, shown.message));
}

void LiveModeFlow::on_controller_status(LiveStatusKind kind, const std::string& message) {
    if (kind == LiveStatusKind::sign_in_needed) {
        // The refresh leaves a stopped upload's status line alone; this one must be seen.
        page_->set_status_line(message);
        show_banner(true);
        page_->alert_user(std::string(SIGN_IN_LOST_TITLE), std::string(SIGN_IN_LOST_TEXT));
    } else if (kind == LiveStatusKind::signed_in || kind == LiveStatusKind::started) {
        show_banner(false);
    }
    refresh();
}

void LiveModeFlow::show_banner(bool shown) {
    if (shown == banner_shown_) return;
    banner_shown_ = shown;
    page_->show_sign_in_banner(shown ? std::optional<std::string>(std::string(SIGN_IN_LOST_TEXT)) : std::nullopt);
}

// The session's own lock orders the sign-out after a sign-in still under way, so the service is
// never left with a session nobody uses. The sign-in is not stopped: a login the service carried
// out after its caller gave up would leave exactly such a session.
void LiveModeFlow::drop_pending_session() {
    if (!pending_session_) return;
    let_finish(context_.runner().start([session = std::move(pending_session_)] { session->sign_out(); }));
    pending_session_.reset();
}

void LiveModeFlow::sign_in_again() { open_sign_in(); }

void LiveModeFlow::open_sign_in() {
    if (!accounts_) return;
    if (upload_account_id_.empty())
        accounts_->add();
    else
        accounts_->edit(upload_account_id_);
}

void LiveModeFlow::write_hraci_dtb() {
    const std::string folder = csv_directory();
    if (folder.empty()) {
        page_->set_status_line(std::string(HRACI_NO_FOLDER_TEXT));
        return;
    }
    std::shared_ptr<const MatchDetail> original = detail_;
    BrowseService& browse = context_.browse_service();
    // The file is the console's: only the task of the match still open may write it.
    const auto still_current = [mode = mode_.token(), &upload = upload_, original] {
        return !mode.expired() && !current_stop_token().stop_requested() && upload.detail() == original;
    };
    mode_tasks_.keep(run_in_background(
        context_.runner(), context_.clock(), mode_.token(),
        [original, folder, &browse, still_current] {
            HraciOutcome out;
            const MatchDetail* source = original.get();
            if (original && lineup_empty(original.get())) {
                // A copy takes the simulated lineup; the shared detail is replaced by it whole.
                auto copy = std::make_shared<MatchDetail>(*original);
                build_sim_lineup(copy.get(),
                                 [&browse](long long team_id) { return browse.fetch_lineup_candidates(team_id); });
                out.simulated = copy;
                source = copy.get();
            }
            try {
                out.written = export_hraci_dtb_while_current(still_current, source, folder);
            } catch (const std::exception& e) {
                out.error = e.what();
            }
            return out;
        },
        [this, original](HraciOutcome out) {
            if (!active_) return;
            if (out.simulated && upload_.detail() == original) {
                detail_ = out.simulated;
                upload_.set_detail(detail_);
                preview_.set_detail(detail_);
                if (!table_from_csv_) page_->show_table(player_rows_from_detail(*detail_));
            }
            if (out.written)
                page_->set_status_line(hraci_export_ok_text(out.written->home_count, out.written->away_count,
                                                            path_to_utf8(out.written->path)));
            else if (!out.error.empty())
                page_->set_status_line(hraci_export_failed_text(out.error));
        },
        [this](std::exception_ptr failure) {
            if (active_)
                page_->set_status_line(hraci_export_failed_text(exception_text(failure, UNKNOWN_FAILURE_TEXT)));
        }));
}

void LiveModeFlow::read_csv_preview() {
    const std::string folder = csv_directory();
    if (!detail_ || folder.empty()) return;
    std::shared_ptr<const MatchDetail> detail = detail_;
    const WallClock& wall = context_.wall_clock();
    mode_tasks_.keep(run_in_background(
        context_.runner(), context_.clock(), mode_.token(),
        [detail, folder] { return read_csv_display(folder, detail.get()); },
        [this](CsvDisplay display) {
            if (!active_) return;
            const CsvPreviewView view = csv_preview_view(display);
            if (view.table) {
                table_from_csv_ = true;
                page_->show_table(*view.table);
            }
            if (view.status) page_->set_status_line(*view.status);
        },
        [this, &wall](std::exception_ptr failure) {
            if (!active_) return;
            try {
                std::rethrow_exception(failure);
            } catch (const CsvReadError& e) {
                log_error("CSV čtení", failure, std::nullopt, "live_csv_poll", wall);
                page_->set_status_line(csv_read_error_text(e));
            } catch (...) {
                const UserError shown = format_user_error(failure, "live_csv_poll");
                log_error("Live CSV", failure, shown.technical, "live_csv_poll", wall);
                page_->set_status_line(shown.message);
            }
        }));
}

void LiveModeFlow::show_log() {
    LiveLogContent content;
    content.log_text = log_window_text(upload_.controller());
    content.match_id = journal_match_id();
    if (content.match_id.empty()) {
        page_->open_log(content);
        return;
    }
    mode_tasks_.keep(run_in_background(
        context_.runner(), context_.clock(), mode_.token(),
        [id = content.match_id, folder = journal_folder_] { return read_journal(id, folder); },
        [this, content](std::vector<JournalRecord> records) mutable {
            content.journal = std::move(records);
            page_->open_log(content);
        },
        [this, content](std::exception_ptr) { page_->open_log(content); }));
}

void LiveModeFlow::save_journal_report(const std::filesystem::path& folder) {
    const std::string id = journal_match_id();
    if (id.empty()) {
        page_->show_report_result(fmt::format(REPORT_FAILED_TEXT, UPLOAD_NO_MATCH_TEXT));
        return;
    }
    mode_tasks_.keep(run_in_background(
        context_.runner(), context_.clock(), mode_.token(),
        [id, folder, journal = journal_folder_] { return export_journal_report(id, folder, journal); },
        [this](std::filesystem::path written) {
            page_->show_report_result(fmt::format(REPORT_SAVED_TEXT, path_to_utf8(written)));
        },
        [this](std::exception_ptr failure) {
            page_->show_report_result(fmt::format(REPORT_FAILED_TEXT, exception_text(failure, UNKNOWN_FAILURE_TEXT)));
        }));
}

}  // namespace zbl
