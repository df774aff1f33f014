// Two journal objects of one match writing at once (a new live mode while the old one's last push
// still runs): compactions never drop the other's records, also those appended while they run.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "storage/upload_journal.hpp"
#include "support/test_support.hpp"

namespace zbl {
namespace {

TEST(JournalConcurrent, TwoWritersOfOneMatchKeepEveryRecordThroughCompactions) {
    test::TempDir dir;
    test::LogCapture quiet;
    JournalOptions options;
    options.folder = dir.path();
    options.flush = false;
    options.compact_bytes = 16 * 1024;
    constexpr int PER_WRITER = 300;

    auto writer = [&](char name) {
        UploadJournal journal("1003", system_wall_clock(), options);
        for (int i = 0; i < PER_WRITER; ++i) {
            PushJournalEntry failed;
            failed.outcome = JournalOutcome::failed;
            failed.error = std::string(1, name) + std::to_string(i);
            journal.append(failed);
            PushJournalEntry skip;  // folded by compaction
            skip.outcome = JournalOutcome::skipped_empty;
            journal.append(skip);
            // Its own pushes come seconds apart: each compaction is over before its next push,
            // while the other writer goes on appending.
            journal.wait_for_compaction();
        }
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();

    std::set<std::string> errors;
    long long pushes = 0;
    for (const auto& record : read_journal("1003", dir.path())) {
        pushes += record.count;
        if (record.push.error) errors.insert(*record.push.error);
    }
    EXPECT_EQ(errors.size(), 2u * PER_WRITER);
    EXPECT_EQ(pushes, 4LL * PER_WRITER);
    EXPECT_TRUE(quiet.contains("zhuštěn")) << "no compaction ran";
}

}  // namespace
}  // namespace zbl
