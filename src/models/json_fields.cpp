#include "models/json_fields.hpp"

namespace zbl {

std::optional<std::string> json_text(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number()) return json_plain_text(value);
    return std::nullopt;
}

std::optional<std::string> member_text(const Json& object, std::string_view key) {
    const Json* member = json_member(object, key);
    return member ? json_text(*member) : std::nullopt;
}

std::optional<long long> member_int(const Json& object, std::string_view key) {
    const Json* member = json_member(object, key);
    return member ? json_to_int(*member) : std::nullopt;
}

std::optional<double> member_double(const Json& object, std::string_view key) {
    const Json* member = json_member(object, key);
    return member ? json_to_double(*member) : std::nullopt;
}

const Json& member_object(const Json& object, std::string_view key) {
    static const Json empty = Json::object();
    const Json* member = json_member(object, key);
    return member && member->is_object() ? *member : empty;
}

}  // namespace zbl
