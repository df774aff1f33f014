// One live tick on a realistic match (two dumps of 12 players x 120 throws): the full tick whose dump
// changed (read, parse, map, fingerprint, body, simulated send), the unchanged tick, each stage on its
// own (the two dump reads are the floor of every tick), the same work through the stateless
// functions, and a soak of 10,000 controller ticks over changing dumps that reports resident memory
// before and after.
#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <map>
#include <random>

#include "bench_detail.hpp"
#include "live/csv_live_sync_controller.hpp"
#include "live/csv_scan.hpp"
#include "live/live_tick.hpp"
#include "live/results_payload.hpp"
#include "base/text.hpp"
#include "support/test_support.hpp"

#include <unistd.h>

namespace zbl {
namespace {

using bench::PLAYERS_PER_SIDE;
constexpr int THROWS = 120;

// A dump with every player `played` throws in; the rest of the 120 cells are "-".
std::string dump_text(int played, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pins(0, 9);
    std::string text;
    for (bool home : {true, false}) {
        for (int i = 1; i <= PLAYERS_PER_SIDE; ++i) {
            text += std::to_string((home ? 4100 : 4500) + i) + "," + std::to_string(played);
            for (int t = 0; t < THROWS; ++t) text += t < played ? "," + std::to_string(pins(random)) : ",-";
            text += "\r\n";
        }
    }
    return text;
}

struct Dumps {
    test::TempDir dir;
    Dumps() {
        test::write_file(dir / "vyst_a.csv", dump_text(THROWS, 1));
        test::write_file(dir / "vyst_b.csv", dump_text(THROWS - 1, 2));
    }
};

// The sync logs every push; the figures should not measure the terminal.
struct QuietLog {
    LogSink previous = set_log_sink([](const std::string&) {});
    ~QuietLog() { set_log_sink(std::move(previous)); }
};

// A sync in simulate mode: the figures measure our work, never a network.
struct SimulatedSync {
    ApiClient client{"http://127.0.0.1:9"};
    LiveResultsSync sync{client, 1003, 4.0, nullptr, true};
};

// The controller's task on a dump that changed since the last tick: the one in vyst_a.csv is
// rewritten between the ticks (outside the measured time) with one of two plays.
void BM_FullTick(benchmark::State& state) {
    QuietLog quiet;
    Dumps dumps;
    const std::string plays[2] = {dump_text(THROWS, 1), dump_text(THROWS, 3)};
    const auto detail = std::make_shared<const MatchDetail>(bench::six_a_side_detail());
    SimulatedSync simulated;
    LiveTick tick(dumps.dir.path().string());
    int64_t sent = 0, turn = 0;
    for (auto _ : state) {
        test::write_file(dumps.dir / "vyst_a.csv", plays[turn++ % 2]);
        const auto start = std::chrono::steady_clock::now();
        const TickOutcome outcome = tick.run(detail, simulated.sync);
        const auto stop = std::chrono::steady_clock::now();
        sent += outcome.result && outcome.result->changed ? 1 : 0;
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    state.counters["sent"] = static_cast<double>(sent);
}
BENCHMARK(BM_FullTick)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same full tick without a file write between the ticks: two folders with different plays, each
// with its own tick, take turns on one sync; each tick is handed a new detail (an equal copy), so it
// maps its dump afresh (with the lineup index built again, which a real tick does once per match).
void BM_FullTickWithoutWrites(benchmark::State& state) {
    QuietLog quiet;
    Dumps first, second;
    test::write_file(second.dir / "vyst_a.csv", dump_text(THROWS, 3));
    const MatchDetail detail = bench::six_a_side_detail();
    std::shared_ptr<const MatchDetail> details[2] = {std::make_shared<const MatchDetail>(detail),
                                                     std::make_shared<const MatchDetail>(detail)};
    SimulatedSync simulated;
    LiveTick ticks[2] = {LiveTick(first.dir.path().string()), LiveTick(second.dir.path().string())};
    int64_t sent = 0, turn = 0;
    for (auto _ : state) {
        const int which = static_cast<int>(turn % 2), detail_turn = static_cast<int>((turn / 2) % 2);
        ++turn;
        const TickOutcome outcome = ticks[which].run(details[detail_turn], simulated.sync);
        sent += outcome.result && outcome.result->changed ? 1 : 0;
    }
    state.counters["sent"] = benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FullTickWithoutWrites)->Unit(benchmark::kMicrosecond);

// The same dumps and detail as the tick before: the mapping and the fingerprint are reused, and
// the sync answers "unchanged".
void BM_UnchangedTick(benchmark::State& state) {
    QuietLog quiet;
    Dumps dumps;
    const auto detail = std::make_shared<const MatchDetail>(bench::six_a_side_detail());
    SimulatedSync simulated;
    LiveTick tick(dumps.dir.path().string());
    tick.run(detail, simulated.sync);
    int64_t sent = 0, reused = 0;
    for (auto _ : state) {
        const TickOutcome outcome = tick.run(detail, simulated.sync);
        sent += outcome.result && outcome.result->changed ? 1 : 0;
        reused += tick.last_run_reused() ? 1 : 0;
    }
    state.counters["sent"] = static_cast<double>(sent);
    state.counters["reused"] = benchmark::Counter(static_cast<double>(reused), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UnchangedTick)->Unit(benchmark::kMicrosecond);

// The stages of a full tick, each on its own.
void BM_StageRead(benchmark::State& state) {
    Dumps dumps;
    const auto [a, b] = default_csv_paths(dumps.dir.path().string());
    DumpState states[2];
    for (auto _ : state) {
        read_dump_state(a, states[0]);
        read_dump_state(b, states[1]);
        benchmark::DoNotOptimize(states);
    }
}
BENCHMARK(BM_StageRead)->Unit(benchmark::kMicrosecond);

// Rows of the dump text with their throws folded into lanes: what the tick's scan does before mapping.
struct FoldedRow {
    std::string_view reg;
    long long throw_count;
    std::vector<LaneEntry> lanes;
};

// Scans and folds, handing each row's lanes to `row`.
template <typename Fn>
void fold_rows(const std::string& text, LaneFolder& folder, Fn&& row) {
    struct Sink {
        LaneFolder& folder;
        Fn& row;
        void line() { folder.reset(); }
        void cell(std::int8_t value) { folder.add(value); }
        bool end(std::string_view reg, long long count, size_t) {
            row(reg, count, folder.lanes());
            return true;
        }
    } sink{folder, row};
    csv_scan::scan_rows(text, sink);
}

void BM_StageParse(benchmark::State& state) {
    const std::string text = dump_text(THROWS, 1);
    LaneFolder folder(match_lane_params(nullptr));
    for (auto _ : state) {
        long long lanes = 0;
        fold_rows(text, folder, [&](std::string_view, long long, const std::vector<LaneEntry>& row) {
            lanes += static_cast<long long>(row.size());
        });
        benchmark::DoNotOptimize(lanes);
    }
}
BENCHMARK(BM_StageParse)->Unit(benchmark::kMicrosecond);

void BM_StageMap(benchmark::State& state) {
    const MatchDetail detail = bench::six_a_side_detail();
    const LineupIndex index = lineup_reg_index(&detail);
    LaneFolder folder(match_lane_params(&detail.match));
    std::vector<FoldedRow> rows;
    const std::string text = dump_text(THROWS, 1);
    fold_rows(text, folder, [&](std::string_view reg, long long count, const std::vector<LaneEntry>& lanes) {
        rows.push_back({reg, count, lanes});
    });
    for (auto _ : state) {
        CsvRowMapper mapper(index);
        for (const auto& row : rows) mapper.add(row.reg, row.throw_count, row.lanes);
        mapper.finish();
        benchmark::DoNotOptimize(mapper.entries);
        benchmark::DoNotOptimize(mapper.display);
    }
}
BENCHMARK(BM_StageMap)->Unit(benchmark::kMicrosecond);

HomeAwayEntries realistic_entries() {
    const MatchDetail detail = bench::six_a_side_detail();
    return build_home_away_from_csv_rows(parse_csv_text(dump_text(THROWS, 1)), &detail);
}

void BM_StageFingerprint(benchmark::State& state) {
    const HomeAwayEntries entries = realistic_entries();
    std::string text;
    for (auto _ : state) {
        write_canonical_body(ResultsSide::of(entries.home), ResultsSide::of(entries.away), text);
        benchmark::DoNotOptimize(sha256_hex(text));
    }
    state.counters["canonical_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_StageFingerprint)->Unit(benchmark::kMicrosecond);

// The body as a JSON tree, which a tick builds only when the journal or the preview asks for it.
void BM_StageBody(benchmark::State& state) {
    const HomeAwayEntries entries = realistic_entries();
    for (auto _ : state) benchmark::DoNotOptimize(build_results_payload(entries.home, entries.away));
}
BENCHMARK(BM_StageBody)->Unit(benchmark::kMicrosecond);

// The body a push keeps (its own copy of the entries) and the text a PUT sends, written from it.
void BM_StageBodyText(benchmark::State& state) {
    const HomeAwayEntries entries = realistic_entries();
    std::string text;
    for (auto _ : state) {
        const ResultsBody body(ResultsSide::of(entries.home), ResultsSide::of(entries.away));
        write_body_text(body.home(), body.away(), text);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["body_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_StageBodyText)->Unit(benchmark::kMicrosecond);

// The same work through the stateless functions (poll, both mappings, body, canonical
// JSON of the body): the road of a tick before it kept anything between ticks.
void BM_StatelessTick(benchmark::State& state) {
    Dumps dumps;
    const MatchDetail detail = bench::six_a_side_detail();
    for (auto _ : state) {
        const CsvPollResult poll = poll_csv_directory(dumps.dir.path().string());
        const LineupIndex index = lineup_reg_index(&detail);
        const HomeAwayEntries entries = build_home_away_from_csv_rows(poll.rows, index, &detail.match);
        benchmark::DoNotOptimize(build_csv_display_rows(poll.rows, index, &detail.match));
        benchmark::DoNotOptimize(fingerprint_payload(build_results_payload(entries.home, entries.away)));
    }
}
BENCHMARK(BM_StatelessTick)->Unit(benchmark::kMicrosecond);

void BM_PollBothDumps(benchmark::State& state) {
    Dumps dumps;
    for (auto _ : state) benchmark::DoNotOptimize(poll_csv_directory(dumps.dir.path().string()));
}
BENCHMARK(BM_PollBothDumps)->Unit(benchmark::kMicrosecond);

void BM_ParseDump(benchmark::State& state) {
    const std::string text = dump_text(THROWS, 1);
    for (auto _ : state) benchmark::DoNotOptimize(parse_csv_text(text));
}
BENCHMARK(BM_ParseDump)->Unit(benchmark::kMicrosecond);

// A clock and a runner that run everything at once, on the calling thread.
class ImmediateClock : public UiClock {
public:
    void post(Callback fn) override { posted_.push_back(std::move(fn)); }
    TimerId call_later(double delay, Callback fn) override { return add(delay, 0, std::move(fn)); }
    TimerId call_every(double interval, Callback fn) override { return add(interval, interval, std::move(fn)); }
    void cancel(TimerId id) override { timers_.erase(id); }
    void advance(double seconds) {
        now_ += seconds;
        for (auto& [id, timer] : std::map<TimerId, Timer>(timers_)) {
            if (timer.due > now_ + 1e-6) continue;
            if (timer.interval > 0)
                timers_[id].due += timer.interval;
            else
                timers_.erase(id);
            timer.fn();
        }
        while (!posted_.empty()) {
            auto fn = std::move(posted_.front());
            posted_.pop_front();
            fn();
        }
    }

private:
    struct Timer {
        double due, interval;
        Callback fn;
    };
    TimerId add(double delay, double interval, Callback fn) {
        timers_[++last_] = Timer{now_ + delay, interval, std::move(fn)};
        return last_;
    }
    double now_ = 1'700'000'000.0;
    TimerId last_ = 0;
    std::map<TimerId, Timer> timers_;
    std::deque<Callback> posted_;
};

class InlineRunner : public BackgroundRunner {
protected:
    void launch(Work job) override { job(); }
};

long resident_kb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_SoakTenThousandTicks(benchmark::State& state) {
    QuietLog quiet;
    const MatchDetail detail = bench::six_a_side_detail();
    const auto shared_detail = std::make_shared<const MatchDetail>(detail);
    for (auto _ : state) {
        test::TempDir dir;
        ImmediateClock clock;
        InlineRunner runner;
        ApiClient client{"http://127.0.0.1:9"};
        struct Simulate : SettingsSource {
            Json get_setting(std::string_view key) const override {
                return key == "simulate_zbl_upload" ? Json(true) : Json();
            }
        } settings;
        int64_t statuses = 0;
        LiveSyncCallbacks callbacks;
        callbacks.on_status = [&](const LiveSyncStatus&) { ++statuses; };
        CsvLiveSyncController controller(
            clock, runner, client, 1003, [&] { return shared_detail; }, dir.path().string(), 1.0, callbacks, &settings);
        // The dumps change on every tick: one more throw, alternating between the two files.
        auto rewrite = [&](int tick) {
            test::write_file(dir / (tick % 2 ? "vyst_b.csv" : "vyst_a.csv"), dump_text(1 + tick % THROWS, tick));
        };
        rewrite(0);
        controller.start();
        clock.advance(0.2);
        for (int tick = 1; tick < 100; ++tick) rewrite(tick), clock.advance(1.0);
        const long before = resident_kb();
        for (int tick = 100; tick < 10'000; ++tick) rewrite(tick), clock.advance(1.0);
        const long after = resident_kb();
        controller.stop();
        state.counters["rss_before_kb"] = static_cast<double>(before);
        state.counters["rss_after_kb"] = static_cast<double>(after);
        state.counters["status_changes"] = static_cast<double>(statuses);
        state.counters["log_lines"] = static_cast<double>(split(controller.get_log_text(100'000), '\n').size());
    }
}
BENCHMARK(BM_SoakTenThousandTicks)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zbl
