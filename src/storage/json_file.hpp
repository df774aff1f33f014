#pragma once
// The program's local JSON files: read leniently, written whole and atomically.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/wall_clock.hpp"
#include "platform/files.hpp"  // write_file_atomic, FileAccess

namespace zbl {

// Larger files are not ours (or are damaged) and read as missing.
inline constexpr size_t MAX_JSON_FILE_BYTES = 8 * 1024 * 1024;

// The file's JSON value, or nullopt when it is missing, unreadable, too large, not UTF-8 or not JSON.
std::optional<Json> read_json_file(const std::filesystem::path& path);

// As read_json_file, but nullopt unless the value is an object.
std::optional<Json> read_json_object_file(const std::filesystem::path& path);

// A number whose text a rewrite would change: the reader keeps an integer beyond 64 bits (or a
// number with more digits than a double holds, or one written as 1e2) as the nearest double, and
// the writer writes that double. Stores keep these texts and write them again where the value was
// not changed, so an id the program never uses stays exactly as the user's file had it.
struct NumberText {
    Json::json_pointer where;
    double value = 0;
    std::string text;
};
using NumberTexts = std::vector<NumberText>;

// The numbers of valid JSON `text` whose written form would differ from their text.
NumberTexts altered_number_texts(std::string_view text);

// read_json_object_file that also gives the altered number texts of the file.
std::optional<Json> read_json_object_file(const std::filesystem::path& path, NumberTexts& numbers);

// Two-space indented text; non-ASCII as is, or every non-ASCII character as a \u escape.
// The as-is form throws on text that is not valid UTF-8; the escaped form never throws.
enum class JsonText { as_is, ascii_escaped };
std::string json_file_text(const Json& value, JsonText form = JsonText::as_is);
// The same, with each number of `keep` still at its place with its value written as its text.
std::string json_file_text(const Json& value, JsonText form, const NumberTexts& keep);

// A store whose file exists but cannot be used starts empty and rewrites the file whole; first the
// old file is moved aside to "<name>.damaged-<YYYYmmdd-HHMMSS>" beside it, so nothing that was in
// it is lost (a file the system could not read for a moment may still hold every account).
// The stamp is `clock`'s local time. Returns the new name; nullopt when there was nothing to move or
// the move failed (logged).
std::optional<std::filesystem::path> set_aside_unusable_file(const std::filesystem::path& path,
                                                             const WallClock& clock = system_wall_clock());

// A write refused because its text would exceed MAX_JSON_FILE_BYTES, so that no store ever writes a
// file that its own loader would refuse. Nothing is written.
class JsonFileTooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A store's file could not be written (disk full, no permission, a folder in the way). `what()` is
// the technical detail (file and the system's reason); `user_message()` the Czech sentence the
// error box shows. The store's memory is as it was before the change.
class StoreWriteError : public std::runtime_error {
public:
    StoreWriteError(std::string user_message, const std::string& technical)
        : std::runtime_error(technical), user_message_(std::move(user_message)) {}
    const std::string& user_message() const { return user_message_; }

private:
    std::string user_message_;
};

// json_file_text + write_file_atomic; throws JsonFileTooLarge (before writing) when the text is too large.
void write_json_file(const std::filesystem::path& path, const Json& value, JsonText form = JsonText::as_is,
                     FileAccess access = FileAccess::standard, const NumberTexts& keep = {});

}  // namespace zbl
