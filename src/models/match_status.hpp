#pragma once
// The Czech names of match status codes and which codes mean a finished match.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zbl {

// The finished statuses, in the order the API is asked for them.
inline constexpr std::array<std::string_view, 3> FINISHED_STATUSES{"FINISHED", "COMPLETED", "PLAYED"};

// The Czech label of a status code (case and blanks around it do not matter); "?" for an empty or
// absent status; an unknown status comes back trimmed, in its own case.
std::string status_label_cs(const std::optional<std::string>& status);

// FINISHED, COMPLETED or PLAYED, in any case; an absent status is not finished.
bool is_finished_status(const std::optional<std::string>& status);

}  // namespace zbl
