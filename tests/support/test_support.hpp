#pragma once
// Helpers shared by the test suites.

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/console_log.hpp"

namespace zbl::test {

// A fresh folder under the system temp folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Collects every console log line while alive (thread-safe); restores the previous sink after.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> lines() const;
    std::string text() const;  // all lines joined with '\n'
    bool contains(const std::string& needle) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    LogSink previous_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);
std::filesystem::path fixture_path(const std::string& name);
// Sets a file's modification time to `seconds` since the Unix epoch, to the 100 ns Windows keeps
// (MinGW's std::filesystem sets whole seconds only). Throws when the file cannot be changed.
void set_modified_time(const std::filesystem::path& path, double seconds);
// Sets (or removes) a variable of this process's environment, the name and value in UTF-8 (wide on
// Windows, where the program reads it wide).
void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);
// True in a Windows test program that Wine runs (where a few of Windows' own checks are missing).
bool running_under_wine();
// Contents of the files beside `path` whose names start with its name followed by `suffix_start`.
std::vector<std::string> sibling_contents(const std::filesystem::path& path, const std::string& suffix_start);

}  // namespace zbl::test
