// What the upload journal costs: one append (a skip record, a record with a match-sized body), with
// and without the per-record flush to disk; and how big a three-hour match's journal gets.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>

#include "storage/upload_journal.hpp"
#include "support/test_support.hpp"

namespace {

using namespace zbl;

// Six players a side, four lanes each, as in a league match.
Json match_body(int n) {
    Json home = Json::array(), away = Json::array();
    for (int p = 0; p < 6; ++p) {
        Json lanes = Json::array();
        for (int lane = 1; lane <= 4; ++lane)
            lanes.push_back({{"laneNumber", lane}, {"full", 60 + n % 40}, {"spare", 30 + p}, {"errors", n % 3}});
        home.push_back({{"playerId", 4101 + p}, {"lanes", lanes}});
        away.push_back({{"playerId", 4501 + p}, {"lanes", lanes}});
    }
    return {{"home", home}, {"away", away}};
}

PushJournalEntry entry(int n, bool with_body) {
    PushJournalEntry e;
    e.outcome = with_body ? JournalOutcome::sent : JournalOutcome::skipped_unchanged;
    e.http_status = with_body ? std::optional<int>(200) : std::nullopt;
    e.if_match = "\"3f1c2a9b7d\"";
    e.etag = "\"3f1c2a9b7d\"";
    e.fingerprint = std::string(56, 'f') + std::to_string(10'000'000 + n);
    e.source = "vyst_a.csv";
    e.source_mtime = 1766289824.125;
    if (with_body) e.body = match_body(n);
    return e;
}

// Arguments: flush (0/1), body (0: unchanged skip, 1: a changed body every push).
void BM_JournalAppend(benchmark::State& state) {
    test::TempDir dir;
    test::LogCapture quiet;
    JournalOptions options;
    options.folder = dir.path();
    options.flush = state.range(0) != 0;
    options.compact_bytes = size_t(1) << 40;  // the append alone
    UploadJournal journal("1003", system_wall_clock(), options);
    const bool with_body = state.range(1) != 0;
    int n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(journal.append(entry(++n, with_body)));
    state.counters["bytes_per_record"] =
        static_cast<double>(std::filesystem::file_size(journal.path())) / static_cast<double>(n);
}
BENCHMARK(BM_JournalAppend)
    ->ArgNames({"flush", "body"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

// 2 700 pushes (three hours at 4 s), with compaction on. Argument: every how many pushes the score
// changes (1: every push sends a new body, the worst case; 25: every 100 s).
void BM_JournalThreeHourMatch(benchmark::State& state) {
    const int every = static_cast<int>(state.range(0));
    double size = 0;
    for (auto _ : state) {
        test::TempDir dir;
        test::LogCapture quiet;
        JournalOptions options;
        options.folder = dir.path();
        options.flush = false;
        UploadJournal journal("1003", system_wall_clock(), options);
        for (int tick = 0; tick < 2700; ++tick) {
            const int change = tick / every;
            PushJournalEntry e = entry(change, tick % every == 0);
            journal.append(e);
        }
        size = static_cast<double>(std::filesystem::file_size(journal.path()));
    }
    state.counters["file_bytes"] = size;
}
BENCHMARK(BM_JournalThreeHourMatch)
    ->ArgName("change_every")
    ->Arg(1)
    ->Arg(25)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The process's peak resident memory so far, in MiB.
double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Compaction of a 40 MiB journal: a changed body every sixth push, five unchanged skips between.
// Counters: the seconds of the reopening of the journal, of the append that starts the compaction,
// from that append to the compacted file, and how much the process's peak resident memory grew.
void BM_JournalCompaction40MiB(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        test::TempDir dir;
        test::LogCapture quiet;
        JournalOptions options;
        options.folder = dir.path();
        options.flush = false;
        options.compact_bytes = size_t(1) << 40;
        {
            UploadJournal writer("1003", system_wall_clock(), options);
            std::error_code ec;
            for (int n = 0; std::filesystem::file_size(writer.path(), ec) < (size_t(40) << 20) || ec; ++n) {
                writer.append(entry(n, true));
                for (int skip = 0; skip < 5; ++skip) writer.append(entry(n, false));
            }
        }
        const double rss_before = peak_rss_mib();
        const auto size_before = static_cast<double>(std::filesystem::file_size(journal_path("1003", dir.path())));
        state.ResumeTiming();

        const auto opened = std::chrono::steady_clock::now();
        options.compact_bytes = size_t(32) << 20;
        UploadJournal journal("1003", system_wall_clock(), options);
        const auto started = std::chrono::steady_clock::now();
        journal.append(entry(-1, false));
        const auto appended = std::chrono::steady_clock::now();
        journal.wait_for_compaction();
        const auto done = std::chrono::steady_clock::now();

        state.counters["open_s"] = std::chrono::duration<double>(started - opened).count();
        state.counters["append_s"] = std::chrono::duration<double>(appended - started).count();
        state.counters["compaction_s"] = std::chrono::duration<double>(done - started).count();
        state.counters["peak_rss_growth_MiB"] = peak_rss_mib() - rss_before;
        state.counters["file_MiB_before"] = size_before / (1 << 20);
        state.counters["file_MiB_after"] = static_cast<double>(std::filesystem::file_size(journal.path())) / (1 << 20);
    }
}
BENCHMARK(BM_JournalCompaction40MiB)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
