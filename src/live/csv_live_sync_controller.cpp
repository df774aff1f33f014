#include "live/csv_live_sync_controller.hpp"

#include <algorithm>
#include <ctime>

#include <fmt/format.h>

#include "services/error_reporting.hpp"
#include "config/config.hpp"

namespace zbl {

namespace {

std::string time_of_day(const std::tm& local) {
    return fmt::format("{:02}:{:02}:{:02}", local.tm_hour, local.tm_min, local.tm_sec);
}

template <typename Fn, typename... Args>
void call_guarded(const Fn& fn, const Args&... args) {
    if (!fn) return;
    try {
        fn(args...);
    } catch (...) {
        // A failing screen callback must not stop the live mode.
    }
}

}  // namespace

std::string_view to_string(LiveStatusKind kind) {
    switch (kind) {
        case LiveStatusKind::stopped: return "stopped";
        case LiveStatusKind::started: return "started";
        case LiveStatusKind::refused: return "refused";
        case LiveStatusKind::csv_failed: return "csv_failed";
        case LiveStatusKind::unchanged: return "unchanged";
        case LiveStatusKind::simulated: return "simulated";
        case LiveStatusKind::sent: return "sent";
        case LiveStatusKind::push_failed: return "push_failed";
        case LiveStatusKind::tick_failed: break;
    }
    return "tick_failed";
}

struct CsvLiveSyncController::Core : std::enable_shared_from_this<Core> {
    Core(UiClock& clock, BackgroundRunner& runner, ApiClient& client, long long match_id, DetailProvider provider,
         std::string directory, double interval, LiveSyncCallbacks callbacks, const SettingsSource* settings,
         const WallClock& wall_clock, std::optional<JournalOptions> journal)
        : clock(clock),
          wall_clock(wall_clock),
          runner(runner),
          detail_provider(std::move(provider)),
          csv_directory(std::move(directory)),
          interval_sec(interval),
          callbacks(std::move(callbacks)),
          sync(client, match_id, interval, settings, std::nullopt, wall_clock),
          tick_work(csv_directory),
          match_id(match_id),
          journal_options(std::move(journal)) {}

    UiClock& clock;
    const WallClock& wall_clock;
    BackgroundRunner& runner;
    const DetailProvider detail_provider;
    const std::string csv_directory;
    const double interval_sec;
    const LiveSyncCallbacks callbacks;
    LiveResultsSync sync;
    LiveTick tick_work;  // background task only; the sync's in-flight mark keeps it to one at a time
    const long long match_id;
    const std::optional<JournalOptions> journal_options;
    std::unique_ptr<UploadJournal> journal;  // background task only, made by the first push

    // UI thread only.
    std::optional<UiClock::TimerId> repeating_timer;
    std::optional<UiClock::TimerId> first_tick_timer;
    std::optional<double> next_tick;
    std::atomic<bool> is_stopped{false};

    mutable std::mutex status_mutex;  // guards status and log
    LiveSyncStatus status;
    std::deque<std::string> log;

    void change_status(LiveStatusKind kind, std::string message, bool ok, LiveSyncStatus extra) {
        LiveSyncStatus record = std::move(extra);
        record.kind = kind;
        record.message = std::move(message);
        record.ok = ok;
        record.at = wall_clock.now();
        const std::string line =
            fmt::format("[{0}] {1}: {2}", time_of_day(wall_clock.local_now()), ok ? "OK" : "ERR", record.message);
        {
            std::lock_guard lock(status_mutex);
            status = record;
            log.push_back(line);
            while (log.size() > LOG_RING_LINES) log.pop_front();
        }
        call_guarded(callbacks.on_status, record);
    }

    LiveSyncStatus extras() const {
        LiveSyncStatus extra;
        extra.running = !is_stopped;
        return extra;
    }

    void cancel_timers() {
        for (auto* timer : {&repeating_timer, &first_tick_timer}) {
            if (*timer) {
                try {
                    clock.cancel(**timer);
                } catch (...) {
                }
                timer->reset();
            }
        }
    }

    void start() {
        is_stopped = false;
        cancel_timers();
        next_tick = wall_clock.now() + FIRST_TICK_DELAY_SEC;
        LiveSyncStatus extra = extras();
        extra.running = true;
        change_status(LiveStatusKind::started, "CSV sync běží…", true, std::move(extra));
        std::weak_ptr<Core> weak = weak_from_this();
        repeating_timer = clock.call_every(interval_sec, [weak] {
            if (auto self = weak.lock()) self->tick();
        });
        first_tick_timer = clock.call_later(FIRST_TICK_DELAY_SEC, [weak] {
            if (auto self = weak.lock()) {
                self->first_tick_timer.reset();
                self->tick();
            }
        });
    }

    void stop() {
        is_stopped = true;
        next_tick.reset();
        cancel_timers();
        LiveSyncStatus extra = extras();
        extra.running = false;
        change_status(LiveStatusKind::stopped, "Zastaveno", true, std::move(extra));
    }

    void tick() {
        if (is_stopped) {
            cancel_timers();
            return;
        }
        next_tick = wall_clock.now() + interval_sec;
        if (!sync.try_begin()) {
            const auto reason = sync.last_skip_reason();
            if (reason && *reason != SkipReason::in_flight) {
                LiveSyncStatus extra = extras();
                change_status(LiveStatusKind::refused, "Přeskočeno: " + std::string(to_string(*reason)), true,
                              std::move(extra));
            }
            return;
        }
        auto self = shared_from_this();
        run_in_background(
            runner, clock, [self] { return self->run_task(); },
            [self](TickOutcome outcome) { self->handle_outcome(outcome); },
            [self](const std::exception_ptr& failure) { self->handle_failure(failure); });
    }

    // Background thread.
    TickOutcome run_task() {
        struct EndOnExit {
            LiveResultsSync& sync;
            ~EndOnExit() { sync.end(); }
        } end_on_exit{sync};

        const std::shared_ptr<const MatchDetail> detail = detail_provider ? detail_provider() : nullptr;
        return tick_work.run(detail, sync, open_journal());
    }

    // Background thread; a journal that cannot be opened never stops a tick.
    UploadJournal* open_journal() {
        if (!journal_options) return nullptr;
        try {
            if (!journal)
                journal = std::make_unique<UploadJournal>(std::to_string(match_id), wall_clock, *journal_options);
        } catch (const std::exception& e) {
            zbl_log_exc("upload journal selhal", &e);
        }
        return journal.get();
    }

    void handle_outcome(const TickOutcome& outcome) {
        if (is_stopped) return;
        if (outcome.display_rows) call_guarded(callbacks.on_display, *outcome.display_rows, outcome);
        if (!outcome.csv_error) call_guarded(callbacks.on_payload, outcome);

        LiveSyncStatus extra = extras();
        if (outcome.csv_error) {
            const CsvReadError& error = *outcome.error;
            extra.csv_reason = error.reason;
            change_status(LiveStatusKind::csv_failed, "CSV: " + error.message(), false, std::move(extra));
            return;
        }
        const PushResult& result = *outcome.result;
        const std::string source_part = outcome.source.empty() ? "" : " · " + outcome.source;
        const std::string warnings_part =
            outcome.warnings.empty() ? "" : fmt::format(" · varování: {0}", outcome.warnings.size());
        if (!outcome.source.empty()) extra.source = outcome.source;
        extra.warnings = outcome.warnings;
        if (result.skipped) {
            extra.push_reason = result.reason;
            extra.fallback_used = outcome.fallback_used;
            const std::string reason = result.reason ? std::string(to_string(*result.reason)) : "skip";
            change_status(LiveStatusKind::unchanged, "Bez změny (" + reason + ")" + source_part, true,
                          std::move(extra));
        } else if (result.ok) {
            extra.fallback_used = outcome.fallback_used;
            extra.simulated = result.simulated;
            change_status(result.simulated ? LiveStatusKind::simulated : LiveStatusKind::sent,
                          (result.simulated ? "SIMULACE odeslání" : "Odesláno") + source_part + warnings_part, true,
                          std::move(extra));
        } else {
            change_status(LiveStatusKind::push_failed, result.error.value_or("Chyba odeslání"), false,
                          std::move(extra));
        }
        if (!result.ok && (sync.auth_failed() || result.reason == PushReason::auth)) stop();
    }

    // The task released the in-flight mark on its way out; releasing it here again could free the
    // mark of a tick that began since.
    void handle_failure(const std::exception_ptr& failure) {
        if (is_stopped) return;
        const UserError error = format_user_error(failure, "csv_sync");
        log_error("CSV sync", failure, error.technical);
        change_status(LiveStatusKind::tick_failed, error.message, false, extras());
    }
};

CsvLiveSyncController::CsvLiveSyncController(UiClock& clock, BackgroundRunner& runner, ApiClient& client,
                                             long long match_id, DetailProvider detail_provider,
                                             std::string csv_directory, std::optional<double> interval_sec,
                                             LiveSyncCallbacks callbacks, const SettingsSource* settings_store,
                                             const WallClock& wall_clock, std::optional<JournalOptions> journal)
    : core_(std::make_shared<Core>(clock, runner, client, match_id, std::move(detail_provider),
                                   std::move(csv_directory),
                                   interval_sec.value_or(0) > 0 ? *interval_sec : DEFAULT_CSV_POLL_INTERVAL_SEC,
                                   std::move(callbacks), settings_store, wall_clock, std::move(journal))) {}

CsvLiveSyncController::~CsvLiveSyncController() {
    // Timers hold only a weak reference; a task still running keeps the core alive and finds it stopped.
    core_->is_stopped = true;
    core_->cancel_timers();
}

void CsvLiveSyncController::start() { core_->start(); }
void CsvLiveSyncController::stop() { core_->stop(); }
bool CsvLiveSyncController::stopped() const { return core_->is_stopped; }
double CsvLiveSyncController::interval_sec() const { return core_->interval_sec; }
LiveResultsSync& CsvLiveSyncController::sync() { return core_->sync; }

LiveSyncStatus CsvLiveSyncController::last_status() const {
    std::lock_guard lock(core_->status_mutex);
    return core_->status;
}

std::optional<double> CsvLiveSyncController::next_tick_at() const { return core_->next_tick; }

std::optional<double> CsvLiveSyncController::seconds_until_next() const {
    if (core_->is_stopped || !core_->next_tick) return std::nullopt;
    return std::max(0.0, *core_->next_tick - core_->wall_clock.now());
}

std::string CsvLiveSyncController::get_log_text(int limit) const {
    std::lock_guard lock(core_->status_mutex);
    if (core_->log.empty()) return "(zatím žádné záznamy)";
    const size_t count = std::min(core_->log.size(), static_cast<size_t>(std::max(limit, 0)));
    std::string text;
    for (size_t i = core_->log.size() - count; i < core_->log.size(); ++i) {
        if (!text.empty()) text += '\n';
        text += core_->log[i];
    }
    return text;
}

}  // namespace zbl
