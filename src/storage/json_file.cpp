#include "storage/json_file.hpp"

#include "base/text.hpp"

namespace zbl {

std::optional<Json> read_json_file(const std::filesystem::path& path) {
    auto bytes = read_whole_file(path, MAX_JSON_FILE_BYTES);
    if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
    return json_parse(*bytes);
}

std::optional<Json> read_json_object_file(const std::filesystem::path& path) {
    auto value = read_json_file(path);
    if (!value || !value->is_object()) return std::nullopt;
    return value;
}

std::string json_file_text(const Json& value, JsonText form) {
    if (form == JsonText::ascii_escaped) return value.dump(2, ' ', true, Json::error_handler_t::replace);
    return value.dump(2, ' ', false, Json::error_handler_t::strict);
}

void write_json_file(const std::filesystem::path& path, const Json& value, JsonText form, FileAccess access) {
    write_file_atomic(path, json_file_text(value, form), access);
}

}  // namespace zbl
