/*
 * Converts the two moments of a push into journal records: a SendAttempt before the PUT leaves,
 * and the TickOutcome once the tick is over. The second conversion reduces the PushResult to one
 * JournalOutcome and copies its status, tags and error beside it. Nothing is stored here; the
 * caller hands the returned entry to the journal.
 */
#include "live/push_journal.hpp"

namespace zbl {

namespace {

// The order of the tests decides overlaps: a simulated push that also resolved a conflict is
// recorded as simulated. A skip without a reason, or with one not listed in the switch, ends up as
// failed, just like a push that is not ok.
JournalOutcome journal_outcome(const PushResult& result) {
    if (result.ok && !result.skipped) {
        if (result.simulated) return JournalOutcome::simulated;
        return result.conflict_resolved ? JournalOutcome::conflict_resolved : JournalOutcome::sent;
    }
    if (result.skipped && result.reason) {
        switch (*result.reason) {
            case PushReason::unchanged: return JournalOutcome::skipped_unchanged;
            case PushReason::empty: return JournalOutcome::skipped_empty;
            case PushReason::auth_failed: return JournalOutcome::skipped_auth_failed;
            default: break;
        }
    }
    return JournalOutcome::failed;
}

}  // namespace

PushJournalEntry attempt_journal_entry(const SendAttempt& attempt, const TickSource& source) {
    PushJournalEntry entry;
    entry.outcome = JournalOutcome::attempt;
    entry.if_match = attempt.if_match;
    entry.fingerprint = attempt.fingerprint;
    entry.idempotency_keys = {attempt.idempotency_key};
    // An empty name leaves the field as a new entry has it, instead of recording an empty text.
    if (!source.source.empty()) entry.source = source.source;
    entry.source_mtime = source.source_mtime;
    entry.warnings = source.warnings;
    entry.body = attempt.body.json();
    return entry;
}

std::optional<PushJournalEntry> push_journal_entry(const TickOutcome& outcome) {
    if (!outcome.result) return std::nullopt;
    const PushResult& result = *outcome.result;
    PushJournalEntry entry;
    entry.outcome = journal_outcome(result);
    if (result.reason) entry.reason = std::string(to_string(*result.reason));
    // status_code wins where it is set; http_status only stands in for it.
    entry.http_status = result.status_code ? result.status_code : result.http_status;
    entry.if_match = result.if_match;
    entry.etag = result.etag;
    entry.fingerprint = result.fingerprint;
    if (!outcome.source.empty()) entry.source = outcome.source;
    entry.source_mtime = outcome.source_mtime;
    entry.warnings = static_cast<int>(outcome.warnings.size());
    entry.error = result.error;
    entry.idempotency_keys = result.idempotency_keys;
    // The journal keeps a body only for pushes that sent, simulated or tried to, and only on change.
    if (result.payload && !result.skipped) entry.body = result.payload->json();
    return entry;
}

}  // namespace zbl
