/*
 * Settles which club role a signed-in user works under, then hands control back to the caller. The
 * entry point asks resolve_club_role_action about the session's user and goes straight to the
 * finishing work, to a quiet switch, or to a picker whose answer leads to one of those two. Routes
 * that carry on meet in the finishing work, which restores the selection on a worker and then
 * calls on_done. The switch and the finishing work share one task slot, so starting either
 * replaces what the slot held. Dialog callbacks can outlive this object and therefore test its
 * token before touching it.
 */
#include "app/club_role_step.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "async/run_in_background.hpp"
#include "base/console_log.hpp"
#include "models/json_fields.hpp"
#include "services/role_rules.hpp"

namespace zbl {

namespace {

// A missing user, a missing role and a role without an id all give JSON null, so the picker code
// compares against one value instead of handling three cases.
Json active_role_id(const std::optional<Json>& user) {
    if (!user) return nullptr;
    auto role = active_role(*user);
    if (!role) return nullptr;
    const Json* id = json_member(*role, "id");
    return id ? *id : Json(nullptr);
}

}  // namespace

void ClubRoleStep::run(OnDone on_done, Finish finish_options) {
    task_.stop();  // an older sign-in's step is superseded
    const std::optional<Json> user = context_.session().user();
    // With nobody signed in the decision is made on a default Json, so resolve_club_role_action
    // has to accept that as well as a profile.
    const RoleAction action = resolve_club_role_action(user ? *user : Json());
    switch (action.kind) {
        case RoleActionKind::none: finish(user, std::move(on_done), finish_options); return;
        case RoleActionKind::auto_switch: {
            const Json* id = json_member(action.role, "id");
            // Without an id there is nothing to ask the service for, so the step carries on under
            // the present role. The pointer leads into the local action, which lives until this
            // call returns; switch_role copies the value into its task.
            if (!id || id->is_null()) {
                finish(user, std::move(on_done), finish_options);
                return;
            }
            switch_role(*id, true, std::move(on_done), finish_options);
            return;
        }
        case RoleActionKind::pick: {
            std::vector<RolePickerOption> options = action.options;
            // The action's own options win; only an empty list is rebuilt from the profile. If
            // that gives nothing either, the picker still opens, with its empty text.
            if (options.empty() && user) options = role_picker_options(*user);
            pick(std::move(options), std::move(on_done), finish_options);
            return;
        }
    }
}

void ClubRoleStep::pick(std::vector<RolePickerOption> options, OnDone on_done, Finish finish_options) {
    // Read once and captured by the callback below, so the highlighted row and the later test for
    // an unchanged choice use the same role.
    const Json active_id = active_role_id(context_.session().user());
    PickerRequest request;
    request.title = CLUB_PICKER_TITLE;
    request.empty_text = CLUB_PICKER_EMPTY;
    for (const auto& option : options) {
        // The size before push_back is the index this label is about to get: when the second of
        // three options is active, one label is stored already and active_index becomes 1.
        if (same_id(option.role_id, active_id)) request.active_index = request.labels.size();
        request.labels.push_back(option.label);
    }
    // Moved only after the loop has read the labels. The order is kept, so the picker's index
    // selects directly from this vector.
    auto shared_options = std::make_shared<const std::vector<RolePickerOption>>(std::move(options));
    OwnerToken owner = guard_.token();
    request.on_close = [this, owner, shared_options, active_id, on_done = std::move(on_done),
                        finish_options](PickerChoice choice) {
        if (owner.expired()) return;
        switch (choice.kind) {
            case PickerChoice::Kind::dismissed:
                zbl_log("role step: picker closed outside, nothing follows");
                if (finish_options.on_dismissed) finish_options.on_dismissed();
                return;
            case PickerChoice::Kind::cancelled: finish(context_.session().user(), on_done, finish_options); return;
            case PickerChoice::Kind::chosen:
                if (choice.index >= shared_options->size()) return;
                const Json& role_id = (*shared_options)[choice.index].role_id;
                // Choosing the role already in use skips the request and its confirmation box.
                if (same_id(role_id, active_id))
                    finish(context_.session().user(), on_done, finish_options);
                else
                    switch_role(role_id, false, on_done, finish_options);
                return;
        }
    };
    ui_.show_picker(std::move(request));
}

// The quiet flag drops only the confirmation after a successful switch; a failure shows its error
// box either way.
void ClubRoleStep::switch_role(const Json& role_id, bool quiet, OnDone on_done, Finish finish_options) {
    BrowseService& browse = context_.browse_service();
    task_.replace(run_in_background(
        context_.runner(), context_.clock(), guard_.token(),
        [&browse, role_id] { return browse.switch_role(role_id, false, false); },
        [this, quiet, on_done, finish_options](Json profile) {
            if (quiet) {
                finish(std::move(profile), on_done, finish_options);
                return;
            }
            MessageBox box;
            box.title = "Oddíl přepnut";
            box.message = "Aktivní oddíl: " + format_active_role(profile);
            // The restore waits for the OK. The callback may run after this one has returned, so
            // it holds its own copies of the profile and on_done.
            box.on_ok = [this, owner = guard_.token(), profile, on_done, finish_options] {
                if (!owner.expired()) finish(profile, on_done, finish_options);
            };
            ui_.show_message(std::move(box));
        },
        [this, on_done, finish_options](const std::exception_ptr& failure) {
            ErrorReport report;
            report.title = "Přepnutí oddílu";
            report.error = failure;
            report.message = "Nepodařilo se přepnout oddíl.";
            report.context = "role_switch";
            // The old role stays active; the sign-in still goes on.
            report.on_ok = [this, owner = guard_.token(), on_done, finish_options] {
                if (!owner.expired()) finish(context_.session().user(), on_done, finish_options);
            };
            ui_.show_error(std::move(report));
        }));
}

void ClubRoleStep::finish(std::optional<Json> user, OnDone on_done, Finish finish_options) {
    BrowseService& browse = context_.browse_service();
    AppSession& session = context_.session();
    task_.replace(run_in_background(
        context_.runner(), context_.clock(), guard_.token(),
        [&browse, finish_options] {
            // Each call has its own try block, so a failed restore is logged and the season is
            // still selected. The restore goes first, so the season check works on the restored
            // selection.
            try {
                browse.restore_selection();
            } catch (const std::exception& e) {
                zbl_log_exc("restore_selection po přihlášení selhalo", &e);
            }
            if (!finish_options.ensure_active_season) return;
            try {
                browse.ensure_active_season();
            } catch (const std::exception& e) {
                zbl_log_exc("ensure_active_season po přihlášení selhalo", &e);
            }
        },
        [&session, user = std::move(user), on_done] { on_done(user ? user : session.user()); },
        // The task catches its own failures; one that escapes anyway still ends the step.
        [&session, on_done](const std::exception_ptr&) { on_done(session.user()); }));
}

}  // namespace zbl
