#pragma once
// The work of one live tick on its background thread — read both dumps, choose one, map it, push
// it — with what it keeps from one tick to the next: the lineup index of the detail, the text
// buffers, and the last mapping, which an unchanged tick hands to the sync again as it is.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "live/csv_mapping.hpp"
#include "live/csv_reader.hpp"
#include "live/live_results_sync.hpp"
#include "storage/upload_journal.hpp"

namespace zbl {

// What one tick brought back: either a push (`result` set) or a dump failure.
struct TickOutcome {
    std::optional<PushResult> result;
    std::string source;
    std::optional<double> source_mtime;  // of the dump that was used
    std::vector<std::string> warnings;
    bool fallback_used = false;
    std::shared_ptr<const std::vector<CsvDisplayRow>> display_rows;  // null on a dump failure
    std::shared_ptr<const HomeAwayEntries> entries;                  // the entries that were pushed
    std::optional<CsvReadError> error;
    bool csv_error = false;
};

class LiveTick {
public:
    explicit LiveTick(const std::string& csv_directory);

    // One tick at a time: the caller holds the sync's in-flight mark. A dump failure comes back in
    // the outcome; failures of the push other than its own results pass through. With `journal`,
    // each PUT is recorded there before it goes out, and the push's outcome after.
    TickOutcome run(const std::shared_ptr<const MatchDetail>& detail, LiveResultsSync& sync,
                    UploadJournal* journal = nullptr);

    // Whether the last run reused the mapping of the one before (both dumps and the detail the same).
    bool last_run_reused() const { return reused_; }

private:
    struct Mapping {
        std::shared_ptr<const HomeAwayEntries> entries;
        std::shared_ptr<const std::vector<CsvDisplayRow>> display_rows;
        int chosen = 0;
        bool fallback_used = false;
    };
    void use_detail(const std::shared_ptr<const MatchDetail>& detail);
    Mapping map_dump(const std::string& text) const;

    std::filesystem::path paths_[2];
    DumpState fresh_[2], last_[2];    // swapped after every read, so their buffers are reused
    std::optional<Mapping> mapping_;  // of last_ and detail_
    std::shared_ptr<const MatchDetail> detail_;
    LineupIndex index_;
    bool reused_ = false;
};

}  // namespace zbl
