#include "app/live_mode_flow.hpp"

#include <fmt/format.h>

#include <utility>

#include "async/run_in_background.hpp"
#include "base/text.hpp"
#include "base/utf8_path.hpp"
#include "live/console_files.hpp"
#include "live/csv_reader.hpp"
#include "presentation/upload_tick_adapter.hpp"
#include "services/error_reporting.hpp"
#include "services/role_rules.hpp"

namespace zbl {

namespace {

std::string failure_text(const std::exception_ptr& failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "neznámá chyba";
}

// What the hraci.dtb task brings back: the simulated copy of the detail (when the match had no
// lineup) and the file written, or why it was not.
struct HraciOutcome {
    std::shared_ptr<const MatchDetail> simulated;
    std::optional<DtbWriteResult> written;
    std::string error;
};

}  // namespace

LiveModeFlow::LiveModeFlow(AppContext& context, UiPort& ui, LivePage& page, std::filesystem::path journal_folder)
    : context_(context),
      ui_(ui),
      page_(page),
      journal_folder_(std::move(journal_folder)),
      preview_(context.clock(), context.wall_clock()) {}

LiveModeFlow::~LiveModeFlow() = default;

void LiveModeFlow::enter(std::shared_ptr<const MatchDetail> detail) {
    hraci_task_.request_stop();
    mode_.reset();
    active_ = true;
    table_from_csv_ = false;
    detail_ = std::move(detail);
    context_.set_dashboard_detail(detail_);

    const auto user = context_.session().user();
    const std::optional<long long> own_club = user ? active_club_id(*user) : std::nullopt;
    page_.show_header(live_header(detail_.get(), own_club), detail_ ? live_meta_line(detail_->match) : std::string());
    page_.show_table(detail_ ? player_rows_from_detail(*detail_) : std::vector<CsvDisplayRow>{});
    write_hraci_dtb();
    read_csv_preview();
    refresh();
    open_preview();
}

void LiveModeFlow::leave() {
    context_.stop_csv_sync();
    preview_.close();
    active_ = false;
    hraci_task_.request_stop();
    mode_.reset();
    page_.live_mode_left();
}

void LiveModeFlow::refresh() {
    if (!active_) return;
    page_.show_status_area(live_status_view(context_.csv_sync_controller()));
}

bool LiveModeFlow::upload_running() {
    const CsvLiveSyncController* controller = context_.csv_sync_controller();
    return controller && !controller->stopped();
}

void LiveModeFlow::toggle_upload() {
    if (upload_running()) {
        context_.stop_csv_sync();
        refresh();
        return;
    }
    start_upload(detail_ ? detail_ : context_.dashboard_detail(), true);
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
    if (!match && detail && detail->match.id != 0) {
        match = detail->match;
        context_.browse_service().select_match(match);
    }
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
    context_.stop_csv_sync();  // a controller that stopped itself
    show_preview();

    // The callbacks run on the UI thread; they are dropped once the mode is left or the flow gone.
    const OwnerToken mode = mode_.token();
    const OwnerToken alive = alive_.token();
    UiClock& clock = context_.clock();
    LiveSyncCallbacks callbacks;
    callbacks.on_status = [this, &clock, mode](const LiveSyncStatus&) {
        clock.post([this, mode] {
            if (!mode.expired()) refresh();
        });
    };
    callbacks.on_display = [this, &clock, mode](const std::vector<CsvDisplayRow>& rows, const TickOutcome&) {
        auto mapped = mapped_player_rows(rows);
        if (mapped.empty()) return;  // a tick that maps nobody keeps the scores shown
        clock.post([this, mode, mapped = std::move(mapped)] {
            if (mode.expired() || !active_) return;
            table_from_csv_ = true;
            page_.show_table(mapped);
        });
    };
    callbacks.on_payload = [this, alive](const TickOutcome& outcome) {
        if (!alive.expired()) preview_.update_from_sync(upload_tick_view(outcome));
    };
    SettingsStore& settings = context_.settings_store();
    auto controller = std::make_unique<CsvLiveSyncController>(
        clock, context_.runner(), context_.session().client(), match->id, context_.dashboard_detail_provider(), folder,
        settings.csv_poll_interval_sec(), std::move(callbacks), &settings, context_.wall_clock(),
        JournalOptions{journal_folder_});
    CsvLiveSyncController* started = controller.get();
    context_.set_csv_sync_controller(std::move(controller));
    started->start();
    refresh();
}

void LiveModeFlow::write_hraci_dtb() {
    const std::string folder = csv_directory();
    if (folder.empty()) {
        page_.set_status_line(std::string(HRACI_NO_FOLDER_TEXT));
        return;
    }
    std::shared_ptr<const MatchDetail> original = detail_;
    BrowseService& browse = context_.browse_service();
    // The file is the console's: only the task of the match still open may write it.
    const auto still_current = [mode = mode_.token(), &context = context_, original] {
        return !mode.expired() && !current_stop_token().stop_requested() && context.dashboard_detail() == original;
    };
    hraci_task_ = run_in_background(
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
            if (out.simulated && context_.dashboard_detail() == original) {
                detail_ = out.simulated;
                context_.set_dashboard_detail(detail_);
                preview_.set_detail(detail_);
                if (!table_from_csv_) page_.show_table(player_rows_from_detail(*detail_));
            }
            if (out.written)
                page_.set_status_line(hraci_export_ok_text(out.written->home_count, out.written->away_count,
                                                           path_to_utf8(out.written->path)));
            else if (!out.error.empty())
                page_.set_status_line(hraci_export_failed_text(out.error));
        },
        [this](std::exception_ptr failure) {
            if (active_) page_.set_status_line(hraci_export_failed_text(failure_text(failure)));
        });
}

void LiveModeFlow::read_csv_preview() {
    const std::string folder = csv_directory();
    if (!detail_ || folder.empty()) return;
    std::shared_ptr<const MatchDetail> detail = detail_;
    const WallClock& wall = context_.wall_clock();
    run_in_background(
        context_.runner(), context_.clock(), mode_.token(),
        [detail, folder] { return read_csv_display(folder, detail.get()); },
        [this](CsvDisplay display) {
            if (!active_) return;
            const CsvPreviewView view = csv_preview_view(display);
            if (view.table) {
                table_from_csv_ = true;
                page_.show_table(*view.table);
            }
            if (view.status) page_.set_status_line(*view.status);
        },
        [this, &wall](std::exception_ptr failure) {
            if (!active_) return;
            try {
                std::rethrow_exception(failure);
            } catch (const CsvReadError& e) {
                log_error("CSV čtení", failure, std::nullopt, "live_csv_poll", wall);
                page_.set_status_line(csv_read_error_text(e));
            } catch (...) {
                const UserError shown = format_user_error(failure, "live_csv_poll");
                log_error("Live CSV", failure, shown.technical, "live_csv_poll", wall);
                page_.set_status_line(shown.message);
            }
        });
}

void LiveModeFlow::show_log() {
    LiveLogContent content;
    content.log_text = log_window_text(context_.csv_sync_controller());
    content.match_id = journal_match_id();
    if (content.match_id.empty()) {
        page_.open_log(content);
        return;
    }
    run_in_background(
        context_.runner(), context_.clock(), mode_.token(),
        [id = content.match_id, folder = journal_folder_] { return read_journal(id, folder); },
        [this, content](std::vector<JournalRecord> records) mutable {
            content.journal = std::move(records);
            page_.open_log(content);
        },
        [this, content](std::exception_ptr) { page_.open_log(content); });
}

void LiveModeFlow::save_journal_report(const std::filesystem::path& folder) {
    const std::string id = journal_match_id();
    if (id.empty()) {
        page_.show_report_result(fmt::format(REPORT_FAILED_TEXT, UPLOAD_NO_MATCH_TEXT));
        return;
    }
    run_in_background(
        context_.runner(), context_.clock(), mode_.token(),
        [id, folder, journal = journal_folder_] { return export_journal_report(id, folder, journal); },
        [this](std::filesystem::path written) {
            page_.show_report_result(fmt::format(REPORT_SAVED_TEXT, path_to_utf8(written)));
        },
        [this](std::exception_ptr failure) {
            page_.show_report_result(fmt::format(REPORT_FAILED_TEXT, failure_text(failure)));
        });
}

}  // namespace zbl
