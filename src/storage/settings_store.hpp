#pragma once
// The user's local settings in settings.json: loaded on first use, defaults filled in after the
// file's own keys, unknown keys kept, the whole file rewritten on every change.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "base/json.hpp"
#include "storage/json_file.hpp"
#include "base/thread_guard.hpp"

namespace zbl {

// The error box's sentence when settings.json cannot be written (StoreWriteError).
inline constexpr const char* SETTINGS_WRITE_FAILED_TEXT =
    "Nastavení se nepodařilo uložit na disk. Zkontrolujte volné místo a oprávnění ke složce .zbl_api.";

// What the start tells the user when loading could not use the file or a value ({0}: the file's
// name, or the stored interval; {1}: the interval used instead).
inline constexpr const char* SETTINGS_UNREADABLE_TEXT =
    "Soubor {0} nelze přečíst, platí výchozí nastavení. Soubor zůstává; před prvním uložením se odloží "
    "vedle s příponou .damaged a datem.";
inline constexpr const char* SETTINGS_INTERVAL_IGNORED_TEXT =
    "Interval načítání CSV ({0}) je neplatný (platí 0,5 až 3600 s), použije se {1:g} s.";

// What the settings screen's save does with a setting.
enum class SettingOnSave {
    kept,       // not on the form: the save leaves it as stored
    from_form,  // one field of the form (text trimmed)
    follows,    // takes the form's value of `follows`
    reset,      // back to its default
};

// One setting: its key, its default (whose kind a stored value is read as) and its save.
struct SettingDefault {
    const char* key;
    Json value;
    SettingOnSave on_save = SettingOnSave::kept;
    const char* follows = nullptr;  // SettingOnSave::follows: the key whose value it takes
};

// A change that cannot be written leaves the store as it was (StoreWriteError, JsonFileTooLarge).
class SettingsStore : public SettingsSource {
public:
    // An empty path means SETTINGS_FILE.
    explicit SettingsStore(std::filesystem::path path = {});

    // Every setting, in the order in which they are written. A new setting is one row here (and,
    // when the user edits it, one field of the settings screen).
    static const std::vector<SettingDefault>& table();
    // The defaults of the table as one object, in its order.
    static Json defaults();

    // The stored value read as its default's kind, as the typed getters below read theirs: text
    // (empty or false-like values give the default), a flag (JSON truthiness), else as stored. Null
    // for a key outside the table that is not stored.
    Json typed(std::string_view key) const;

    // The stored value when the key is present (even null or empty), else the default of the
    // table; nullopt for a key outside the table that is not stored.
    std::optional<Json> get(std::string_view key) const;
    // The stored value when the key is present, else `fallback`.
    Json get(std::string_view key, const Json& fallback) const;

    // Store one value / every pair of an object, in its order; the file is written once unless
    // `persist` is false. Write failures propagate; the store then holds what it held before.
    void set(const std::string& key, Json value, bool persist = true);
    void update(const Json& values, bool persist = true);

    std::string csv_directory() const;
    double csv_poll_interval_sec() const;
    bool autostart() const;
    std::string update_url() const;
    bool check_updates_on_start() const;
    bool load_all_accounts() const;
    bool simulate_zbl_upload() const;

    // What loading could not use, in Czech for the user: the file unreadable, an interval that is
    // ignored. Empty when everything was used.
    std::vector<std::string> load_notices() const;

    // SettingsSource: the stored value or the default, null when there is none.
    Json get_setting(std::string_view key) const override;

    const std::filesystem::path& path() const { return path_; }

    // Called on the UI thread (by the tests' shell): from then on a write made on this thread
    // throws std::logic_error instead of freezing the window on a flushed write. Loading, and its
    // reset of the simulate switch, are not covered.
    void forbid_writes_on_this_thread() { guard_.forbid_this_thread(); }

private:
    // Both expect mutex_ to be held.
    Json& data() const;
    void write() const;
    // write(); when it fails, memory goes back to `before` and the failure propagates.
    void write_or_restore(Json before) const;
    const Json* stored(std::string_view key) const;
    static bool valid_interval(const Json& value);

    std::filesystem::path path_;
    ThreadGuard guard_;
    mutable std::mutex mutex_;
    mutable std::optional<Json> data_;
    mutable NumberTexts numbers_;         // as read: written again where unchanged
    mutable bool unusable_file_ = false;  // the file existed but could not be loaded
    mutable std::vector<std::string> notices_;
};

}  // namespace zbl
