// The journal record of each kind of push.
#include "live/push_journal.hpp"

#include <gtest/gtest.h>

namespace zbl {
namespace {

TEST(PushJournalEntry, EachPushKindBecomesItsOutcomeAndOnlyPushesThatWentOutCarryTheBody) {
    // One body is shared by all the cases, so a record without a body is the journal's decision
    // and not a difference in the input.
    const auto body = std::make_shared<const ResultsBody>(Json{{"home", Json::array()}, {"away", Json::array()}});
    struct Case {
        const char* name;
        PushResult result;
        JournalOutcome outcome;
        bool has_body;
    };
    // Designated initialisers would have to name every member under -Wextra.
    const auto make = [&](bool ok, bool skipped, std::optional<PushReason> reason, bool with_body) {
        PushResult r;
        r.ok = ok;
        r.skipped = skipped;
        r.reason = reason;
        if (with_body) r.payload = body;
        return r;
    };
    PushResult sent = make(true, false, std::nullopt, true);
    sent.changed = true;
    sent.if_match = "\"e1\"";
    sent.http_status = 200;
    // The copy is made once sent is complete, so the two differ in a single flag. That flag alone
    // has to turn the outcome from sent into conflict_resolved.
    PushResult resolved = sent;
    resolved.conflict_resolved = true;
    PushResult simulated = make(true, false, std::nullopt, true);
    simulated.simulated = simulated.changed = true;
    // Both skipped pushes carry a payload, yet their records must have none: nothing went out, so
    // the body is dropped.
    const PushResult unchanged = make(true, true, PushReason::unchanged, true);
    const PushResult empty = make(true, true, PushReason::empty, true);
    // Here ok is false and skipped is true. The skip decides, so this is recorded as
    // skipped_auth_failed and not as failed.
    const PushResult refused = make(false, true, PushReason::auth_failed, false);
    PushResult failed = make(false, false, PushReason::api, true);
    failed.error = "Server error";
    failed.status_code = 503;
    const Case cases[] = {
        {"sent", sent, JournalOutcome::sent, true},
        {"412 resolved", resolved, JournalOutcome::conflict_resolved, true},
        {"simulated", simulated, JournalOutcome::simulated, true},
        {"unchanged", unchanged, JournalOutcome::skipped_unchanged, false},
        {"empty", empty, JournalOutcome::skipped_empty, false},
        {"auth failed before", refused, JournalOutcome::skipped_auth_failed, false},
        {"api failure", failed, JournalOutcome::failed, true},
    };
    for (const auto& c : cases) {
        TickOutcome tick;
        tick.result = c.result;
        tick.source = "vyst_b.csv";
        tick.source_mtime = 1'700'000'000.5;
        tick.warnings = {"a", "b"};
        const auto entry = push_journal_entry(tick);
        ASSERT_TRUE(entry) << c.name;
        EXPECT_EQ(entry->outcome, c.outcome) << c.name;
        EXPECT_EQ(entry->body.has_value(), c.has_body) << c.name;
        EXPECT_EQ(entry->source, "vyst_b.csv") << c.name;
        // The record keeps the number of warnings, not their texts: "a" and "b" become 2.
        EXPECT_EQ(entry->warnings, 2) << c.name;
    }
    TickOutcome f;
    f.result = failed;
    // A failed push has its status in status_code and a successful one in http_status. The record
    // has one field for both, 503 here and 200 below.
    EXPECT_EQ(push_journal_entry(f)->http_status, 503);
    EXPECT_EQ(push_journal_entry(f)->reason, "api");
    f.result = sent;
    EXPECT_EQ(push_journal_entry(f)->http_status, 200);
    EXPECT_EQ(push_journal_entry(f)->if_match, "\"e1\"");

    TickOutcome dump_failure;
    // No result is set on this tick, only the dump error.
    dump_failure.csv_error = true;
    EXPECT_FALSE(push_journal_entry(dump_failure)) << "a tick that never pushed leaves no record";
}

}  // namespace
}  // namespace zbl
