#pragma once
// Reads one side's nominated players out of the lineup resource, whichever of its shapes it has:
// a list of side objects with `isHome`; `home`/`away`; `homeLineup`/`homeTeam`/`home_team` (and
// their away twins); or `items` holding side objects.

#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace zbl {

struct LineupEntry {
    long long id = 0;
    std::optional<long long> position{};
    std::string name{};

    bool operator==(const LineupEntry&) const = default;
};

// The side's entries in lineup order; entries without a usable id are left out.
std::vector<LineupEntry> read_lineup_entries(const Json& lineup_body, bool home);

}  // namespace zbl
