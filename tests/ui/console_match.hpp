#pragma once
// kolvar-sim at the alley: a child process in a console folder that waits for hraci.dtb and plays
// the whole match into the dumps, and a replay of what it played.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/json.hpp"
#include "base/utf8_path.hpp"
#include "kolvar_sim/console.hpp"
#include "platform/process.hpp"
#include "support/kolvar_oracle.hpp"

namespace zbl::test {

// Pin totals of a folded entry as the live table writes them ("full/spare chErrors").
inline std::string table_score(const Json& entry) {
    long long full = 0, spare = 0, errors = 0;
    for (const auto& lane : entry["lanes"]) {
        full += lane["full"].get<long long>();
        spare += lane["spare"].get<long long>();
        errors += lane["errors"].get<long long>();
    }
    return std::to_string(full) + "/" + std::to_string(spare) + " ch" + std::to_string(errors);
}

class ConsoleRun {
public:
    ConsoleRun(std::filesystem::path folder, unsigned long long seed) : folder_(std::move(folder)), seed_(seed) {
        std::filesystem::create_directories(folder_);
    }
    ~ConsoleRun() { join(); }
    ConsoleRun(const ConsoleRun&) = delete;
    ConsoleRun& operator=(const ConsoleRun&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

    // The console waits for hraci.dtb, then plays 0.01 s a throw.
    void start() {
        thread_ = std::thread([this] {
            const auto outcome = run_program(
                ZBL_KOLVAR_SIM,
                {"--dir", path_to_utf8(folder_), "--wait", "--throw-interval", "0.01", "--seed", std::to_string(seed_)},
                std::chrono::seconds(90));
            ok_ = outcome.succeeded();
            if (!ok_) error_ = outcome.error + " exit " + std::to_string(outcome.exit_code);
            done_ = true;
        });
    }
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    bool done() const { return done_; }
    bool ok() const { return ok_; }
    std::string error() const { return done_ ? error_ : "still playing"; }

    // The same console in-process on a copy of the players file in `scratch`: the throws it played.
    std::vector<kolvar::PlayerLine> played(const std::filesystem::path& scratch) const {
        std::filesystem::create_directories(scratch);
        std::filesystem::copy_file(folder_ / "hraci.dtb", scratch / "hraci.dtb",
                                   std::filesystem::copy_options::overwrite_existing);
        kolvar::ConsoleOptions options;
        options.folder = scratch;
        options.throw_interval = 0;
        options.play.seed = seed_;
        std::vector<kolvar::PlayerLine> lines;
        kolvar::run_console(
            options, [](double) {}, {}, [&](long long, const kolvar::MatchPlay& m) { lines = m.lines(); });
        return lines;
    }

private:
    std::filesystem::path folder_;
    unsigned long long seed_;
    std::thread thread_;
    std::atomic<bool> done_{false}, ok_{false};
    std::string error_;  // written before done_
};

}  // namespace zbl::test
