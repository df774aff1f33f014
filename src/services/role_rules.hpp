#pragma once
// The role rules over the user profile of /auth/me: which roles are club-manager roles, how roles
// read in Czech, and what to do after a sign-in (switch, offer a choice, or nothing). Pure
// functions; a missing or malformed argument counts as "nothing".

#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace zbl {

inline constexpr const char* CLUB_MANAGER = "CLUB_MANAGER";

// The role code: `value`, else `type`, as trimmed text; nothing when empty or not a role object.
std::optional<std::string> role_value(const Json& role);
bool is_club_manager(const Json& role);
// The Czech name of a role code; "Neznámá role" for none; an unknown code as it is (trimmed).
std::string role_type_label(const std::optional<std::string>& role_type);
std::string format_role(const Json& role);

std::optional<Json> active_role(const Json& user);
std::vector<Json> list_roles(const Json& user);
std::vector<Json> club_manager_roles(const Json& user);
// The only club-manager role, when there is exactly one.
std::optional<Json> preferred_club_role(const Json& user);

// One line of the club picker: what it shows and the role id to switch to.
struct RolePickerOption {
    std::string label;
    Json role_id;

    bool operator==(const RolePickerOption&) const = default;
};

enum class RoleActionKind { none, auto_switch, pick };

struct RoleAction {
    RoleActionKind kind = RoleActionKind::none;
    Json role;                              // auto_switch: the role to switch to
    std::vector<RolePickerOption> options;  // pick: the choices
};

RoleAction resolve_club_role_action(const Json& user);

std::string format_active_role(const Json& user);
// The active role's `extra.club` as a whole number.
std::optional<long long> active_club_id(const Json& user);
// The club-manager roles as picker options, the active one marked " (aktivní)".
std::vector<RolePickerOption> role_picker_options(const Json& user);

}  // namespace zbl
