#pragma once
// The two readings every member-like object of the API needs: a person's name and an id.

#include <initializer_list>
#include <optional>
#include <string>

#include "base/json.hpp"

namespace zbl {

// "firstName lastName" trimmed, else `fullName`, else `name`; nothing for an absent or empty object.
std::optional<std::string> person_name(const Json& object);

// An id from a number or a text of decimal digits (blanks around it allowed); nothing for null, the
// empty text, booleans and anything else that is not a whole number.
std::optional<long long> whole_id(const Json& value);

// The first of the given members (null pointers count as absent) that reads as an id.
std::optional<long long> first_whole_id(std::initializer_list<const Json*> candidates);

}  // namespace zbl
