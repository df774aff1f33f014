#pragma once
// The single writer of one match's results during the live mode: completes a side the console does
// not show from what the server holds (an empty side would delete it there), sends only when the
// body changed, guarded by If-Match and a fresh Idempotency-Key, with one re-read on 412.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/api_client.hpp"
#include "config/config.hpp"
#include "base/json.hpp"
#include "base/wall_clock.hpp"
#include "live/results_payload.hpp"

namespace zbl {

// Kept for the caller only (the sync schedules nothing), so it need not match the poll default.
inline constexpr double DEFAULT_INTERVAL_SEC = 3.0;

// Why a push sent nothing, or how it failed.
enum class PushReason { baseline, empty, unchanged, auth_failed, auth, api, error };
std::string_view to_string(PushReason reason);

// Why try_begin refused, or why the last push was skipped.
enum class SkipReason { auth_failed, in_flight, empty, unchanged };
std::string_view to_string(SkipReason reason);

// What one push did. `reason` is absent on a send or a simulation.
struct PushResult {
    bool ok = false;
    bool skipped = false;
    std::optional<PushReason> reason;
    std::optional<std::string> error;
    std::optional<int> status_code;
    std::optional<std::string> etag;
    // The body that was sent, simulated or last tried, and its fingerprint: after a 412 the merged
    // body the server accepted. Shared, as an unchanged tick hands out the body of the last
    // fingerprint instead of building it again.
    std::shared_ptr<const ResultsBody> payload;
    std::optional<std::string> fingerprint;
    bool changed = false;
    bool simulated = false;
    // For the upload journal: the If-Match of the last request sent, the HTTP status of a
    // successful answer, and whether a 412 was resolved by a re-read and one more PUT.
    std::optional<std::string> if_match;
    std::optional<int> http_status;
    bool conflict_resolved = false;
    // The Idempotency-Keys of the PUTs this push sent, in order (two after a 412).
    std::vector<std::string> idempotency_keys;
};

// One PUT about to go out, told before it is sent: what may reach the server from then on.
struct SendAttempt {
    const ResultsBody& body;
    const std::string& fingerprint;
    const std::optional<std::string>& if_match;
    const std::string& idempotency_key;
    bool retry = false;  // the second PUT, after a 412 and a re-read
};
// Called on the push's thread, outside the sync's lock; a failure inside it stops nothing.
using SendListener = std::function<void(const SendAttempt&)>;

class LiveResultsSync {
public:
    // `simulate` given forces the mode for the object's life; otherwise it follows the environment
    // and `settings_store` (which must outlive the sync) at every push. `clock` stamps the sends.
    LiveResultsSync(ApiClient& client, long long match_id, std::optional<double> interval_sec = std::nullopt,
                    const SettingsSource* settings_store = nullptr, std::optional<bool> simulate = std::nullopt,
                    const WallClock& clock = system_wall_clock());

    long long match_id() const { return match_id_; }
    double interval_sec() const { return interval_sec_; }
    bool auth_failed() const { return auth_failed_.load(); }
    std::optional<SkipReason> last_skip_reason() const;
    std::optional<std::string> etag() const;
    std::optional<std::string> last_error() const;
    std::optional<double> last_ok_at() const;
    bool simulate() const { return simulate_.load(); }

    // Marks the sync in flight; false when a push must not start (in flight, or auth failed).
    bool try_begin();
    void end();

    // `on_send`, when given, hears of every PUT just before it goes out.
    PushResult push_home_away(const std::vector<PlayerEntry>& home_players,
                              const std::vector<PlayerEntry>& away_players, bool force = false,
                              const SendListener& on_send = {});
    PushResult push_payload(const Json& body, bool force = false, const SendListener& on_send = {});

private:
    using Body = std::shared_ptr<const ResultsBody>;
    // What went out, kept as it goes, so a failure still reports the last request tried.
    struct Sending {
        Body body;  // of the last request
        std::string fingerprint;
        std::optional<std::string> if_match;
        std::vector<std::string> keys;
        bool retried = false;
    };
    struct Completion {
        ResultsSide home, away;
        Body base;                   // where an empty side came from, if one did
        std::uint64_t base_version;  // of that base
        bool home_from_base = false, away_from_base = false;
    };
    struct Fingerprinted {
        Body body;
        std::string fingerprint;
    };

    PushResult push(const ResultsSide& home, const ResultsSide& away, bool force, const SendListener& on_send);
    Completion complete(const ResultsSide& home, const ResultsSide& away);
    Body load_baseline();
    Fingerprinted fingerprint_of(const ResultsSide& home, const ResultsSide& away, const Completion& body);
    bool resolve_simulate();
    PushResult simulate_send(const Body& body, const std::string& fingerprint, const std::optional<std::string>& etag);
    PushResult real_send(const ResultsSide& home, const ResultsSide& away, const Body& body,
                         const std::string& fingerprint, const std::optional<std::string>& etag,
                         const SendListener& on_send);
    ApiResponse send_with_retry(const ResultsSide& home, const ResultsSide& away, Sending& sending,
                                const SendListener& on_send);
    ApiResponse put(Sending& sending, const SendListener& on_send);
    void set_last_sent(Body body);  // under the lock
    void record_error(const std::string& text, bool auth);

    ApiClient& client_;
    const long long match_id_;
    const double interval_sec_;
    const SettingsSource* settings_store_;
    const std::optional<bool> forced_simulate_;
    const WallClock& clock_;

    mutable std::mutex mutex_;  // guards every field below
    std::optional<std::string> etag_;
    std::optional<std::string> last_fingerprint_;
    Body last_fingerprint_body_;  // the body that last fingerprint is of
    Body last_sent_body_;
    std::uint64_t last_sent_version_ = 0;  // counts the changes of last_sent_body_
    bool in_flight_ = false;
    std::optional<std::string> last_error_;
    std::optional<double> last_ok_at_;
    std::optional<SkipReason> last_skip_reason_;
    bool baseline_loaded_ = false;
    std::atomic<bool> auth_failed_{false};
    std::atomic<bool> simulate_{false};

    // The last body built from entries and its fingerprint, kept with the baseline it was completed
    // from, so that a tick whose entries and baseline are the same as before skips the canonical
    // text and the hash.
    std::mutex memo_mutex_;  // guards the memo and the text buffer
    struct Memo {
        Fingerprinted built;
        std::uint64_t base_version = 0;
        bool home_from_base = false, away_from_base = false;
    };
    std::optional<Memo> memo_;
    std::string canonical_;
};

}  // namespace zbl
