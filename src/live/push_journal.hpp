#pragma once
// What the upload journal records of one tick's push: the attempt before each PUT, and the
// outcome after.

#include <optional>

#include "live/live_tick.hpp"
#include "storage/upload_journal.hpp"

namespace zbl {

// Where a tick's entries came from, as the journal names it.
struct TickSource {
    std::string source;                  // the dump's file name
    std::optional<double> source_mtime;  // its modification time
    int warnings = 0;
};

// The record of a PUT about to go out: from then on its body may reach the server.
PushJournalEntry attempt_journal_entry(const SendAttempt& attempt, const TickSource& source);

// The journal record of a tick that pushed; none for a tick that failed on the dumps.
std::optional<PushJournalEntry> push_journal_entry(const TickOutcome& outcome);

}  // namespace zbl
