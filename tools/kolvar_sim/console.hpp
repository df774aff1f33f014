#pragma once
// The stand-in scoring console: reads hraci.dtb, plays the match and keeps both dumps current.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "dump_files.hpp"
#include "match_play.hpp"

namespace zbl::kolvar {

struct ConsoleOptions {
    std::filesystem::path folder;        // where hraci.dtb is read and the dumps are written
    std::filesystem::path players_file;  // empty: <folder>/hraci.dtb
    PlayOptions play;
    double throw_interval = 0.5;  // seconds between throw steps; 0 as fast as possible
    Padding padding = Padding::Empty;
    long long stop_after = -1;       // end after this many steps; -1 plays the whole match
    long long half_written_at = -1;  // the dump of this step is left cut in half
    long long hold_open_at = -1;     // the dump of this step is held open while written
    double hold_seconds = 1.0;
};

struct ConsoleReport {
    size_t players = 0;
    long long steps = 0;  // throw steps played
    bool finished = false;
    std::string encoding;  // of hraci.dtb
};

using StepHook = std::function<void(long long step, const MatchPlay& play)>;
using LogLine = std::function<void(const std::string&)>;

// Step 0 writes the empty match to both dumps; every later step is one throw of each playing
// player, written to the dumps in turn. `after_step` runs after each dump is written.
ConsoleReport run_console(const ConsoleOptions& options, const Sleeper& sleep, const LogLine& log = {},
                          const StepHook& after_step = {});

}  // namespace zbl::kolvar
