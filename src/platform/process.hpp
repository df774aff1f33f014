#pragma once
// Finding a program on a search path and running it with an argument vector. No shell is ever
// involved, so no argument text can turn into a command.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zbl {

// The folders of a PATH-style list (';' between entries on Windows, ':' elsewhere), in order,
// empty entries skipped.
std::vector<std::filesystem::path> split_search_path(std::string_view path_list);

// The first `folder / name` that is a regular file the user may run (on Windows: any regular
// file), folders searched in order. `name` is taken as is: no program-file extension is added.
std::optional<std::filesystem::path> find_executable(std::string_view name,
                                                     const std::vector<std::filesystem::path>& folders);

struct ProcessOutcome {
    bool started = false;
    bool timed_out = false;  // killed after the time limit
    // Ended by a signal (POSIX) or an exception status (Windows), as a program that broke its
    // memory bound may.
    bool crashed = false;
    int exit_code = -1;  // meaningful when started and not timed out
    std::string error;   // why it did not start or did not end normally

    bool succeeded() const { return started && !timed_out && exit_code == 0; }
};

// Runs `program` with `args` (the program path itself goes first as argument 0) with standard
// input, output and error on the null device, and waits for it, at most `time_limit`; a program
// still running then is killed. A `memory_limit` other than 0 bounds the program's memory from its
// first instruction: its address space (POSIX, RLIMIT_AS) or the memory it commits (Windows, a
// job object); an allocation past it fails inside the program.
ProcessOutcome run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                           std::chrono::milliseconds time_limit, size_t memory_limit = 0);

// Starts `program` as run_program does but does not wait for it: the outcome says only whether it
// started. Nothing is left behind when it ends (POSIX: it is reaped in the background).
ProcessOutcome start_program(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace zbl
