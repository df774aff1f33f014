#pragma once
// The member names of a JSON object in their stored order, for tests of what a file holds.

#include <string>
#include <vector>

#include "base/json.hpp"

namespace zbl::test {

inline std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

}  // namespace zbl::test
