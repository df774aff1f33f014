#pragma once
// The settings screen's flows: what the form shows on entry (the update address put back to the
// built-in one first), the save in one write of what the settings table marks for it (the form's
// fields, what follows them, what a save resets), autostart only where the system has it, and
// the manual update check against the built-in manifest address.
//
// Thread rules: UI thread only; the settings writes and the update check run on workers and report
// on the UI thread, also when the screen was left meanwhile.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_context.hpp"
#include "app/ui_port.hpp"
#include "app/update_offer.hpp"
#include "async/lifetime.hpp"
#include "async/task_stops.hpp"
#include "base/json.hpp"

namespace zbl {

inline constexpr const char* AUTOSTART_ROW_TEXT = "Spouštět po startu Windows";
inline constexpr const char* AUTOSTART_ROW_TEXT_UNAVAILABLE = "Spouštět po startu (jen Windows)";
inline constexpr const char* UPDATE_CHECK_RUNNING_TEXT = "Kontroluji aktualizace…";

// What the form edits: one value per setting of the store's table that is on the form, by key.
class SettingsForm {
public:
    // The value as text / as a flag; empty / false when the form does not hold it.
    std::string text(std::string_view key) const;
    bool flag(std::string_view key) const;
    void set(const std::string& key, Json value) { values_[key] = std::move(value); }
    const Json& values() const { return values_; }

private:
    Json values_ = Json::object();
};

// The settings screen, as the flow drives it. UI thread only.
class SettingsView {
public:
    virtual ~SettingsView() = default;
    // The form as stored, on entering and after a save that could not be written.
    virtual void show_form(const SettingsForm& form) = 0;
    // A manual update check started or answered (`update_check_running()`).
    virtual void update_check_changed() = 0;
};

struct SettingsFlowOptions {
    std::string built_in_update_url;          // empty: the configured DEFAULT_UPDATE_URL
    std::function<bool()> can_autostart;      // empty: the platform's
    std::function<bool(bool)> set_autostart;  // empty: the platform's (throws when it fails)
    PageOpener open_page;                     // empty: the default browser
};

// "Interval načítání CSV: {0:g} s"; "— s" before the first entry.
std::string interval_line(std::optional<double> seconds);
// "Verze {0}".
std::string version_line();

class SettingsFlow {
public:
    // `context` and `ui` must outlive the flow.
    SettingsFlow(AppContext& context, UiPort& ui, SettingsFlowOptions options = {});
    SettingsFlow(const SettingsFlow&) = delete;
    SettingsFlow& operator=(const SettingsFlow&) = delete;

    // May be null (nothing is shown); must outlive the flow or be unset first.
    void set_view(SettingsView* view) { view_ = view; }

    // Entering the screen: a stored `update_url` other than the built-in one is replaced at once
    // (written on a worker; a failure shows the error box "Nastavení"); the view shows the form as
    // stored, and the status line "Verze {0}".
    void enter();
    // The view shows the form as stored.
    void show_stored();
    // The form as the store holds it.
    SettingsForm stored_form() const;
    // The interval line of the stored setting.
    std::string interval_text() const;
    const std::string& update_url() const { return update_url_; }
    bool autostart_available() const;
    std::string autostart_row_text() const;

    // "Uložit nastavení": autostart first, then the settings the table marks for a save in one
    // write on a worker, then "Uloženo."; a newer save stops an older one still waiting to write. False when autostart
    // could not be set: nothing is written then. When the write fails, autostart goes back to the stored value, the
    // error box "Nastavení" opens and the settings screen is refreshed to the stored form.
    bool save(const SettingsForm& form);

    // "Zkontrolovat aktualizace"; the view hears when it starts and when it has answered (the
    // button is enabled again). False while a check runs.
    bool check_for_update();
    bool update_check_running() const { return checking_; }

    // "< Zpět".
    void go_back();

private:
    void report_write_failure(const std::exception_ptr& failure);

    AppContext& context_;
    UiPort& ui_;
    SettingsView* view_ = nullptr;
    std::string update_url_;
    std::function<bool()> can_autostart_;
    std::function<bool(bool)> set_autostart_;
    PageOpener open_page_;
    bool checking_ = false;
    // A newer write of the same kind stops the older one (its answer is not shown); the flow's end
    // stops them all.
    TaskSlot url_write_;
    TaskSlot save_;
    TaskSlot check_;  // one at a time
    LifetimeGuard guard_;
};

}  // namespace zbl
