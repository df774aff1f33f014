#pragma once
// The club-manager role step after every sign-in: decide from the profile, switch quietly, or
// offer the club picker; then the finishing step restores the account's saved selection (and, when
// asked, selects the active season) on a worker and hands the user back on the UI thread.
//
// Thread rules: `run` is called on the UI thread; the switch and the finishing calls run on
// workers; `on_done` and every dialog run on the UI thread.

#include <functional>
#include <optional>
#include <vector>

#include "app/app_context.hpp"
#include "app/ui_port.hpp"
#include "async/lifetime.hpp"
#include "async/task_stops.hpp"
#include "base/json.hpp"
#include "services/role_rules.hpp"

namespace zbl {

inline constexpr const char* CLUB_PICKER_TITLE = "Vyberte oddíl";
inline constexpr const char* CLUB_PICKER_EMPTY = "Účet nemá žádný oddíl k výběru.";

// What the step does besides calling `on_done`.
struct RoleStepFinish {
    // Select the active season too after the selection restore (the automatic sign-in does).
    bool ensure_active_season = false;
    // Called when a tap outside the picker ended the flow (the only end without `on_done`).
    std::function<void()> on_dismissed;
};

class ClubRoleStep {
public:
    // The user after the step: the switched profile, else the session's user (absent when the
    // session was signed out meanwhile).
    using OnDone = std::function<void(const std::optional<Json>& user)>;
    using Finish = RoleStepFinish;

    // `context` and `ui` must outlive the step.
    ClubRoleStep(AppContext& context, UiPort& ui) : context_(context), ui_(ui) {}
    ClubRoleStep(const ClubRoleStep&) = delete;
    ClubRoleStep& operator=(const ClubRoleStep&) = delete;

    // Ends by calling `on_done` once on every path but one: a picker closed by a tap outside ends
    // the flow with nothing more (no restore, no `on_done`). A newer run (another sign-in) stops
    // the older one's work: its `on_done` is not called then.
    void run(OnDone on_done, Finish finish = {});

private:
    void switch_role(const Json& role_id, bool quiet, OnDone on_done, Finish finish);
    void finish(std::optional<Json> user, OnDone on_done, Finish finish);
    void pick(std::vector<RolePickerOption> options, OnDone on_done, Finish finish);

    AppContext& context_;
    UiPort& ui_;
    TaskSlot task_;  // the switch or the finishing calls of the latest run
    LifetimeGuard guard_;
};

}  // namespace zbl
