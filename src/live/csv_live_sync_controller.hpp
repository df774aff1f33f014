#pragma once
// The live mode of one match: a tick every few seconds on the UI thread starts one background task
// that reads the dumps, maps them and pushes through the controller's own LiveResultsSync; the
// outcome comes back on the UI thread as one status line, a log line and the screen's callbacks.

#include <array>
#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "live/csv_mapping.hpp"
#include "live/csv_reader.hpp"
#include "live/live_results_sync.hpp"
#include "async/run_in_background.hpp"
#include "live/live_tick.hpp"
#include "base/wall_clock.hpp"
#include "storage/upload_journal.hpp"

namespace zbl {

inline constexpr double FIRST_TICK_DELAY_SEC = 0.2;
inline constexpr size_t LOG_RING_LINES = 120;
// After the upload's sign-in was lost: one sign-in at once, then one more after each of these waits.
inline constexpr std::array<double, 3> SIGN_IN_RETRY_WAITS_SEC{5.0, 15.0, 60.0};

// What a status line says, for screens that react to it without reading its text.
enum class LiveStatusKind {
    stopped,         // "Zastaveno"
    started,         // "CSV sync běží…"
    refused,         // "Přeskočeno: …", the sync refused the tick
    csv_failed,      // "CSV: …"
    unchanged,       // "Bez změny (…)", a push that sent nothing
    simulated,       // "SIMULACE odeslání…"
    sent,            // "Odesláno…"
    push_failed,     // the push's error
    tick_failed,     // an unexpected failure of the tick
    signing_in,      // the sign-in was lost; signing in again in the background
    signed_in,       // signed in again; the next tick sends
    sign_in_needed,  // signing in again failed: stopped until the user signs in
};
// "stopped", "started", ...: the words of the log lines.
std::string_view to_string(LiveStatusKind kind);

struct LiveSyncStatus {
    LiveStatusKind kind = LiveStatusKind::stopped;
    bool running = false;
    std::string message = "Zastaveno";
    bool ok = true;
    std::optional<double> at;
    std::optional<CsvReadReason> csv_reason;  // of a dump failure
    std::optional<PushReason> push_reason;    // of a push that sent nothing
    std::optional<std::string> source;
    std::vector<std::string> warnings;
    std::optional<bool> fallback_used;
    std::optional<bool> simulated;
};

using DetailProvider = std::function<std::shared_ptr<const MatchDetail>()>;

// Signs the upload's own session in again, on a worker. Throws when it cannot: an
// AuthenticationError (the password was refused, or none is stored) ends the tries at once, any
// other failure is tried again after the next wait of SIGN_IN_RETRY_WAITS_SEC.
using SignInAgain = std::function<void()>;

struct LiveSyncCallbacks {
    std::function<void(const LiveSyncStatus&)> on_status;
    std::function<void(const std::vector<CsvDisplayRow>&, const TickOutcome&)> on_display;
    std::function<void(const TickOutcome&)> on_payload;
    // The status line of a tick that failed unexpectedly (on the UI thread); without it, the
    // failure's own text.
    std::function<std::string(const std::exception_ptr&)> failure_message;
};

class CsvLiveSyncController {
public:
    // `clock`, `runner`, `client`, `settings_store` and `wall_clock` must outlive the controller and
    // its tasks. `clock` runs the timers; `wall_clock` stamps statuses, log lines, the next tick and
    // the sync's last success.
    // With `journal`, every push is appended to the match's upload journal by the tick's task.
    CsvLiveSyncController(UiClock& clock, BackgroundRunner& runner, ApiClient& client, long long match_id,
                          DetailProvider detail_provider, std::string csv_directory,
                          std::optional<double> interval_sec = std::nullopt, LiveSyncCallbacks callbacks = {},
                          const SettingsSource* settings_store = nullptr,
                          const WallClock& wall_clock = system_wall_clock(),
                          std::optional<JournalOptions> journal = std::nullopt, SignInAgain sign_in_again = {});
    ~CsvLiveSyncController();
    CsvLiveSyncController(const CsvLiveSyncController&) = delete;
    CsvLiveSyncController& operator=(const CsvLiveSyncController&) = delete;

    void start();
    // Ends ticking; a push in flight is stopped too (its request gives up), and so is a sign-in.
    void stop();

    bool stopped() const;
    // Stopped because the sign-in was lost and could not be renewed.
    bool needs_sign_in() const;
    double interval_sec() const;
    LiveSyncStatus last_status() const;
    std::optional<double> next_tick_at() const;
    std::optional<double> seconds_until_next() const;
    // The newest `limit` log lines, oldest first, joined with line feeds.
    std::string get_log_text(int limit = 80) const;
    LiveResultsSync& sync();

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace zbl
