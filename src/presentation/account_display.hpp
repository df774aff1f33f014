#pragma once
// What an account card of the accounts screen shows: the title and the three lines of the
// selection remembered for the account. Pure; any thread.

#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace zbl {

struct AccountDisplay {
    std::string title;               // the name, else the e-mail, else "Účet"
    std::string email;               // under the title; empty when none or the same as the title
    std::vector<std::string> lines;  // season, competition, match (or their "not chosen" texts)
};

// An absent or non-object account gives an empty display.
AccountDisplay display_lines(const std::optional<Json>& account);

}  // namespace zbl
