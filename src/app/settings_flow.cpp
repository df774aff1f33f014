/*
 * Moves settings between the store and the form, and runs the manual update check. The settings
 * table steers both directions: `stored_form` reads the rows marked `from_form`, and `save` turns
 * the form back into one set of values by each row's `on_save`. Store writes and the check go
 * through `run_in_background`, each kind in its own slot. A failed write ends in
 * `report_write_failure`, which reloads the form. `checking_` is shared by `enter` and
 * `check_for_update`, so entering the screen does not wipe a running check's status.
 */
#include "app/settings_flow.hpp"

#include <fmt/format.h>

#include <utility>

#include "async/run_in_background.hpp"
#include "base/console_log.hpp"
#include "base/text.hpp"
#include "config/config.hpp"
#include "platform/autostart.hpp"
#include "services/update_check.hpp"

namespace zbl {

// `g` drops trailing zeros: 2.0 gives "2 s" and 0.5 gives "0.5 s".
std::string interval_line(std::optional<double> seconds) {
    if (!seconds) return "Interval načítání CSV: — s";
    return fmt::format("Interval načítání CSV: {0:g} s", *seconds);
}

std::string version_line() { return "Verze " + current_version(); }

// There is no conversion: a member holding the number 5 gives an empty text, not "5".
std::string SettingsForm::text(std::string_view key) const {
    const Json* value = json_member(values_, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// Only a JSON boolean counts; the string "true" gives false.
bool SettingsForm::flag(std::string_view key) const {
    const Json* value = json_member(values_, key);
    return value && value->is_boolean() && value->get<bool>();
}

SettingsFlow::SettingsFlow(AppContext& context, UiPort& ui, SettingsFlowOptions options)
    : context_(context),
      ui_(ui),
      update_url_(options.built_in_update_url.empty() ? config().DEFAULT_UPDATE_URL
                                                      : std::move(options.built_in_update_url)),
      can_autostart_(options.can_autostart ? std::move(options.can_autostart)
                                           : std::function<bool()>(zbl::can_autostart)),
      set_autostart_(options.set_autostart ? std::move(options.set_autostart)
                                           : std::function<bool(bool)>(zbl::set_autostart)),
      open_page_(std::move(options.open_page)) {
    // The default opener catches everything, so a failure to open the page ends in an error box
    // and does not escape from the offer's `on_open`. It holds `this`, which stays valid because
    // the flow cannot be copied.
    if (!open_page_)
        open_page_ = [this](const UpdateInfo& info) {
            try {
                open_download_page(ui_, info);
            } catch (...) {
                ErrorReport report;
                report.title = "Aktualizace";
                report.error = std::current_exception();
                report.context = "open_update_page";
                ui_.show_error(std::move(report));
            }
        };
}

void SettingsFlow::enter() {
    SettingsStore& settings = context_.settings_store();
    // Compared as stored, so a value of another type edited in by hand is replaced too. The write
    // is flushed to disk: on a worker.
    if (settings.get("update_url") != std::optional<Json>(update_url_))
        url_write_.replace(run_in_background(
            context_.runner(), context_.clock(), guard_.token(),
            [&settings, url = update_url_] { settings.set("update_url", url); }, [] {},
            [this](const std::exception_ptr& failure) { report_write_failure(failure); }));
    // While a check runs its status text stays; `done` in `check_for_update` puts the version line
    // back.
    if (!checking_) ui_.set_status(Screen::settings, version_line());
    show_stored();
}

void SettingsFlow::show_stored() {
    if (view_) view_->show_form(stored_form());
}

// Only `from_form` rows are read, so the form holds no value for rows that a save keeps, resets or
// derives from another field.
SettingsForm SettingsFlow::stored_form() const {
    SettingsStore& settings = context_.settings_store();
    SettingsForm form;
    for (const SettingDefault& setting : SettingsStore::table())
        if (setting.on_save == SettingOnSave::from_form) form.set(setting.key, settings.typed(setting.key));
    return form;
}

void SettingsFlow::report_write_failure(const std::exception_ptr& failure) {
    ErrorReport report;
    report.title = "Nastavení";
    report.error = failure;
    report.context = "settings_save";
    ui_.show_error(std::move(report));
    // The form goes back to what the file holds.
    show_stored();
}

std::string SettingsFlow::interval_text() const {
    return interval_line(context_.settings_store().csv_poll_interval_sec());
}

bool SettingsFlow::autostart_available() const { return can_autostart_(); }

std::string SettingsFlow::autostart_row_text() const {
    return autostart_available() ? AUTOSTART_ROW_TEXT : AUTOSTART_ROW_TEXT_UNAVAILABLE;
}

// Autostart goes first because it can fail at once and then nothing has to be undone in the store.
// True means only that the write was started; its result arrives later in a callback.
bool SettingsFlow::save(const SettingsForm& form) {
    const bool autostart_set = autostart_available();
    const bool autostart = form.flag("autostart");
    if (autostart_set) {
        try {
            set_autostart_(autostart);
        } catch (...) {
            ErrorReport report;
            report.title = "Autostart";
            report.error = std::current_exception();
            report.message = "Nepodařilo se nastavit autostart.";
            report.context = "autostart";
            ui_.show_error(std::move(report));
            return false;
        }
    }
    // A key the form does not hold is left as stored.
    Json values = Json::object();
    // Stores the form's field `from` under `key`. Strings lose the blanks at their ends, so " abc
    // " is stored as "abc"; other types are copied unchanged.
    const auto take = [&](const char* key, const char* from) {
        const Json* value = json_member(form.values(), from);
        if (value) values[key] = value->is_string() ? Json(trim(value->get<std::string>())) : *value;
    };
    for (const SettingDefault& setting : SettingsStore::table()) {
        switch (setting.on_save) {
            case SettingOnSave::kept: break;
            case SettingOnSave::from_form: take(setting.key, setting.key); break;
            // A `follows` row takes the form's value of the row it names, so both settings get the
            // same value in the one write.
            case SettingOnSave::follows: take(setting.key, setting.follows); break;
            case SettingOnSave::reset: values[setting.key] = setting.value; break;
        }
    }
    SettingsStore& settings = context_.settings_store();
    save_.replace(run_in_background(
        context_.runner(), context_.clock(), guard_.token(),
        [&settings, values] {
            // Superseded before its turn: the newer save writes instead.
            if (!current_stop_token().stop_requested()) settings.update(values);
        },
        [this] {
            MessageBox box;
            box.title = "Nastavení";
            box.message = "Uloženo.";
            ui_.show_message(std::move(box));
        },
        [this, autostart_set, wanted = autostart](const std::exception_ptr& failure) {
            // Autostart was changed before the write: it goes back to what the file still says.
            const bool stored = context_.settings_store().autostart();
            // Example: the user turned autostart on, but the store still says off; `stored` is
            // false, `wanted` is true, and autostart is switched off again. When the two agree, or
            // autostart was not touched, there is nothing to undo.
            if (autostart_set && stored != wanted) {
                try {
                    set_autostart_(stored);
                } catch (const std::exception& e) {
                    zbl_log_exc("Autostart nelze vrátit", &e);
                }
            }
            report_write_failure(failure);
        }));
    return true;
}

bool SettingsFlow::check_for_update() {
    if (checking_) return false;
    // Set before the view is told, because the view reads it through `update_check_running()`.
    checking_ = true;
    ui_.set_status(Screen::settings, UPDATE_CHECK_RUNNING_TEXT);
    if (view_) view_->update_check_changed();
    // Both callbacks take `done` by value, since they run after this function has returned. They
    // call it before opening a box, so the flag, status line and view are already up to date by
    // then.
    auto done = [this] {
        checking_ = false;
        ui_.set_status(Screen::settings, version_line());
        if (view_) view_->update_check_changed();
    };
    // The `zbl::` prefix is needed: inside this class the plain name finds the member function,
    // which takes no address.
    check_.replace(run_in_background(
        context_.runner(), context_.clock(), guard_.token(), [url = update_url_] { return zbl::check_for_update(url); },
        [this, done](const UpdateInfo& info) {
            done();
            if (auto offer = make_update_offer(info, open_page_)) {
                ui_.show_update_offer(std::move(*offer));
                return;
            }
            MessageBox box;
            box.title = "Aktualizace";
            box.message = "Máte aktuální verzi (" + current_version() + ").";
            ui_.show_message(std::move(box));
        },
        [this, done](const std::exception_ptr& failure) {
            done();
            ErrorReport report;
            report.title = "Aktualizace";
            report.error = failure;
            report.context = "update_check";
            ui_.show_error(std::move(report));
        }));
    return true;
}

void SettingsFlow::go_back() { ui_.go_to(Screen::menu); }

}  // namespace zbl
