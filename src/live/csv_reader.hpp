#pragma once
// Reading the scoring console's two dump files: one read per file, never held open, the newer
// readable file chosen. Stateless; safe on any thread.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zbl {

// The one failure of the dump reader. `path` is the file concerned, nullopt when the whole poll failed;
// `reason` is "missing", "stat", "locked", "empty" or "error".
class CsvReadError : public std::runtime_error {
public:
    explicit CsvReadError(const std::string& message, std::optional<std::string> path = std::nullopt,
                          std::string reason = "error")
        : std::runtime_error(message), path(std::move(path)), reason(reason.empty() ? "error" : std::move(reason)) {}
    std::string message() const { return what(); }

    std::optional<std::string> path;
    std::string reason;
};

// One player line of a dump. A throw is 1-9 pins, 0 for an error throw, nullopt when not thrown.
struct CsvRow {
    std::string reg;
    long long throw_count = 0;
    std::vector<std::optional<int>> throws;

    bool operator==(const CsvRow&) const = default;
};

struct CsvFailure {
    std::string path;
    std::string reason;
    std::string message;

    bool operator==(const CsvFailure&) const = default;
};

struct CsvPollResult {
    std::string path;
    double mtime = 0;  // seconds since the epoch, read just before the file was read
    std::vector<CsvRow> rows;  // never empty
    std::string source;        // "vyst_a.csv" or "vyst_b.csv"
    bool fallback_used = false;
    std::vector<CsvFailure> errors;  // A's before B's; empty when both files were read
};

struct CsvText {
    std::string text;
    double mtime = 0;
};

// (path of A, path of B) in `directory`; a leading "~" is the home folder, "" the current folder.
std::pair<std::filesystem::path, std::filesystem::path> default_csv_paths(const std::string& directory);

// The whole file as UTF-8 text (strict UTF-8, else Windows-1250) with its modification time.
CsvText read_text_file(const std::filesystem::path& path);

// Player rows of a dump's text; nullopt is absent text.
std::vector<CsvRow> parse_csv_text(std::optional<std::string_view> text);

// Reads and parses both dumps and picks one (the newer when both can be used).
CsvPollResult poll_csv_directory(const std::string& directory, bool prefer_newer = true);

}  // namespace zbl
