#pragma once
// The upload journal of one match: every push of the live sync as one JSON line in
// DATA_DIR/journal/<match id>.jsonl, so that "what did we send, and when?" still has an answer after
// the program closed or crashed. A PUT is recorded as an "attempt" before it goes out and by its
// outcome after, so an attempt without an outcome is one that may have reached the server. Appends
// are single writes of whole lines; a line cut by a crash is skipped when reading. Runs of skipped
// pushes are folded together when the file grows past JOURNAL_COMPACT_BYTES, so a whole match day
// stays small; the fold streams the file (never held whole) on a thread of its own. The record has
// no field for a token, cookie or password, so none can ever be written.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <stop_token>
#include <thread>
#include <vector>

#include "base/json.hpp"
#include "base/wall_clock.hpp"

namespace zbl {

inline constexpr const char* JOURNAL_FOLDER_NAME = "journal";
// Past this size the file is compacted: every run of consecutive skips with the same fingerprint
// and ETag becomes one record; every other line is kept as it is. When what is kept is itself past
// the limit, the next compaction waits until the file has doubled.
inline constexpr size_t JOURNAL_COMPACT_BYTES = 256 * 1024;
// Longest match id used as a file name as it is; longer ids (and any other character than ASCII
// letters and digits) are hashed.
inline constexpr size_t JOURNAL_MAX_PLAIN_ID = 64;
// A longer line is not read as a record (it is not ours or is damaged); compaction keeps it.
inline constexpr size_t JOURNAL_MAX_LINE_BYTES = 8 * 1024 * 1024;

enum class JournalOutcome {
    attempt,  // a PUT about to go out; its outcome follows in a record of its own
    sent,
    conflict_resolved,  // sent after a 412 answer, a re-read and one more PUT
    simulated,
    skipped_unchanged,
    skipped_empty,
    skipped_auth_failed,  // refused: an earlier write failed for authentication
    failed,
    signed_in_again,  // the upload's sign-in was lost and renewed in the background
    sign_in_failed,   // renewing it failed (`reason` "auth": refused, no more tries)
};

// The outcome's name in the file ("sent", "skipped_unchanged", ...), and back.
std::string_view journal_outcome_name(JournalOutcome outcome);
std::optional<JournalOutcome> parse_journal_outcome(std::string_view name);

// What the live sync reports about one push.
struct PushJournalEntry {
    JournalOutcome outcome = JournalOutcome::failed;
    std::optional<std::string> reason;       // the push's reason: "baseline", "auth", "api", "error", ...
    std::optional<int> http_status;          // of the last answer, when there was one
    std::optional<std::string> if_match;     // If-Match of the last request sent
    std::optional<std::string> etag;         // the ETag after the push
    std::optional<std::string> fingerprint;  // of the completed body
    std::optional<std::string> source;       // the dump's file name ("vyst_a.csv")
    std::optional<double> source_mtime;      // the dump's modification time, seconds since the epoch
    int warnings = 0;                        // mapping warnings of the tick
    std::optional<std::string> error;        // the failure's message
    // The Idempotency-Key of an attempt; of an outcome, the keys of every PUT of its push.
    std::vector<std::string> idempotency_keys;
    // The body that was sent, simulated or attempted. Written only for those outcomes, and only when
    // its fingerprint differs from the last body in the journal.
    std::optional<Json> body;
};

// One record as read back.
struct JournalRecord {
    std::string time;                       // local ISO 8601 with offset, "2026-12-21T05:03:44.120+01:00"
    std::optional<std::string> first_time;  // a folded run of skips: the time of its first push
    long long count = 1;                    // pushes this record stands for
    PushJournalEntry push;
};

// The journal file's name without extension: the id when it is 1..JOURNAL_MAX_PLAIN_ID ASCII
// letters and digits, else "id-" and a 64-bit hash of it in hexadecimal, so an id can never name a
// path outside the journal folder.
std::string journal_file_stem(std::string_view match_id);

// DATA_DIR / "journal" when `folder` is empty, else `folder`.
std::filesystem::path journal_folder(const std::filesystem::path& folder = {});
std::filesystem::path journal_path(std::string_view match_id, const std::filesystem::path& folder = {});

struct JournalOptions {
    std::filesystem::path folder;  // empty: DATA_DIR / "journal"
    size_t compact_bytes = JOURNAL_COMPACT_BYTES;
    // Each record reaches the disk before append returns (fdatasync / FlushFileBuffers). A killed
    // process loses nothing without it; a power cut does.
    bool flush = true;
};

// The writer of one match's journal. Appends of every journal in the process are serialised with
// each other and with the last step of a compaction, so two objects for the same match (a new live
// mode while the old one's last push still runs) never lose each other's records.
class UploadJournal {
public:
    // Removes the temporary files a compaction killed midway left (older than a minute), and reads
    // the end of the existing journal, to continue its body-on-change rule after a restart.
    UploadJournal(std::string_view match_id, const WallClock& clock, JournalOptions options = {});
    // Stops a running compaction (the file then stays as it was) and waits for it.
    ~UploadJournal();
    UploadJournal(const UploadJournal&) = delete;
    UploadJournal& operator=(const UploadJournal&) = delete;

    // Appends one record stamped with the clock's local time; when the file has grown past its
    // limit, starts a compaction on the journal's own thread and returns without waiting for it.
    // Never throws: a failure is logged and answered false, the push goes on. One caller at a time.
    bool append(const PushJournalEntry& entry);
    // Waits for a compaction that is running (tests, benchmarks). Not while append runs.
    void wait_for_compaction();

    const std::filesystem::path& path() const { return path_; }

private:
    bool body_changed(const PushJournalEntry& entry) const;
    void start_compaction_if_needed();
    void compact(const std::stop_token& stop);

    std::filesystem::path path_;
    const WallClock& clock_;
    JournalOptions options_;
    std::optional<std::string> last_body_fingerprint_;
    std::optional<Json> last_body_;
    std::atomic<size_t> compact_at_;
    std::atomic<bool> compacting_{false};
    std::jthread compactor_;
};

// The match's records, newest first, with runs of skips folded as compaction folds them, and each
// attempt that has its outcome folded into that outcome (which then holds the attempt's body when
// it has none itself); an attempt left without an outcome stays a record of its own. Damaged lines
// (garbage, a line cut by a crash) are skipped with a console log line. A missing journal gives no
// records; a read that fails midway gives the records before it, with a console log line.
std::vector<JournalRecord> read_journal(std::string_view match_id, const std::filesystem::path& folder = {});

// A readable Czech plain-text report, one block per record in the given order: time, outcome in
// words (an attempt without an outcome says that the server may have received it), HTTP status,
// If-Match and ETag, fingerprint, source dump, warnings, error, and the body's players and lanes in
// brief (or which earlier record holds the same body).
std::string format_journal_report(const std::vector<JournalRecord>& records, std::string_view match_id = {});

// Writes the report of the match's journal to `<folder>/zbl-zurnal-<file stem>.txt` atomically and
// returns that path. Throws std::system_error when it cannot be written.
std::filesystem::path export_journal_report(std::string_view match_id, const std::filesystem::path& folder,
                                            const std::filesystem::path& journal_folder = {});

}  // namespace zbl
