#pragma once
// The stored API accounts in accounts.json, each with its protected password and its own
// remembered selection; also the selection store of the browse service (the active account's).

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/thread_guard.hpp"
#include "platform/password_protection.hpp"
#include "storage/json_file.hpp"

namespace zbl {

// The seven keys of a selection record: ids (null allowed) and their display labels.
inline constexpr const char* SELECTION_ID_KEYS[] = {"season_id", "competition_id", "match_id"};
inline constexpr const char* SELECTION_LABEL_KEYS[] = {"season_name", "competition_name", "competition_short",
                                                       "match_label"};

// The error box's sentence when the accounts file cannot be written (StoreWriteError).
inline constexpr const char* ACCOUNTS_WRITE_FAILED_TEXT =
    "Změnu účtů se nepodařilo uložit na disk. Zkontrolujte volné místo a oprávnění ke složce .zbl_api.";

// What the start tells the user when loading could not use the whole file ({0}: how many
// entries, {1} or {0}: the file's name).
inline constexpr const char* ACCOUNTS_UNREADABLE_TEXT =
    "Soubor {0} nelze přečíst, žádné účty se nenačetly. Soubor zůstává; před prvním uložením se odloží "
    "vedle s příponou .damaged a datem.";
inline constexpr const char* ACCOUNTS_ENTRIES_DROPPED_TEXT =
    "V souboru {1} program vynechal záznamy, které nejsou účty (počet: {0}). Soubor zůstává; před "
    "prvním uložením se odloží vedle s příponou .damaged a datem.";

// Labels of `save`; absent ones are stored as the empty text.
// The id of a stored account: a text; nothing for no account, a missing id or one of another kind.
std::optional<std::string> stored_account_id(const std::optional<Json>& account);

struct SelectionLabels {
    std::optional<std::string> season_name;
    std::optional<std::string> competition_name;
    std::optional<std::string> competition_short;
    std::optional<std::string> match_label;
};

// Every change is written at once; a change that cannot be written (StoreWriteError, or
// JsonFileTooLarge) leaves the store as it was, so what it hands out is what the file holds.
class AccountStore {
public:
    // An empty path means ACCOUNTS_FILE; no protection means the current user's.
    explicit AccountStore(std::filesystem::path path = {},
                          std::shared_ptr<const PasswordProtection> protection = nullptr);

    // Accounts are JSON objects (keys id, name, email, password_protected and the selection),
    // handed out as copies of the store's entries.
    std::vector<Json> list_accounts() const;
    std::optional<Json> get(std::string_view account_id) const;
    std::optional<Json> get_active() const;
    // False for an id that names no account (nothing written); an empty id clears the active one.
    bool set_active(std::string_view account_id);

    // The password in clear, or nullopt when there is none or it cannot be opened.
    std::optional<std::string> get_password(const std::optional<Json>& account) const;
    // Whether the account holds a password at all (sealed or legacy), without opening it: no
    // keyring call, so the UI thread may ask.
    bool has_stored_password(const std::optional<Json>& account) const;

    // `selection`: an object with any of the seven selection keys; only those given are applied.
    // Throws when the password cannot be protected or the file cannot be written; a file that would
    // exceed the loader's limit is not written and the store stays as it was (JsonFileTooLarge).
    Json add(std::string_view email, std::string_view password, std::optional<std::string> name = std::nullopt,
             const Json& selection = Json::object());
    // Only given values change; an empty password keeps the stored one. nullopt for an unknown id.
    std::optional<Json> update(std::string_view account_id, std::optional<std::string> email = std::nullopt,
                               std::optional<std::string> password = std::nullopt,
                               std::optional<std::string> name = std::nullopt, const Json& selection = Json::object());
    // Removes every account with that id; false when none was removed.
    bool delete_account(std::string_view account_id);

    // Applies all seven selection keys (missing ones as null / empty) to the account, else to the
    // active one; no such account: nothing.
    void save_selection(const Json& selection, std::optional<std::string> account_id = std::nullopt);
    std::optional<Json> load_selection(std::optional<std::string> account_id = std::nullopt) const;
    void clear_selection(std::optional<std::string> account_id = std::nullopt);

    // The selection store role, on the active account.
    std::optional<Json> load() const;
    void save(const Json& season_id, const Json& competition_id, const Json& match_id,
              const SelectionLabels& labels = {});
    void clear();

    const std::filesystem::path& path() const { return path_; }

    // What loading could not use, in Czech for the user (the file unreadable, entries that are no
    // accounts); nullopt when the file was used whole or there was none.
    std::optional<std::string> load_notice() const;

    // Called on the UI thread (by the tests' shell): from then on every change and every opening
    // or sealing of a password made on this thread throws std::logic_error instead of freezing the
    // window on a flushed write or a keyring prompt. `selection_writes`: also the selection store
    // role (save/clear). Loading, and the repairs it writes once (migration), are not covered.
    void forbid_slow_work_on_this_thread(bool selection_writes = true);

private:
    // All expect mutex_ to be held.
    Json& data() const;
    // True when the migrated account was written to the accounts file.
    bool migrate_legacy_files() const;
    void scrub_legacy_password() const;
    Json new_account(std::string_view email, std::string_view password, std::optional<std::string> name) const;
    std::string protect_password(std::string_view password) const;
    Json* find(std::string_view account_id) const;
    Json* target(const std::optional<std::string>& account_id) const;
    void write() const;
    // write(); when it fails, the store's memory goes back to `before` and the failure propagates.
    void write_or_restore(Json before) const;

    std::filesystem::path path_;
    std::shared_ptr<const PasswordProtection> protection_;
    ThreadGuard guard_;
    ThreadGuard selection_guard_;
    mutable std::mutex mutex_;
    mutable std::optional<Json> data_;
    mutable NumberTexts numbers_;         // as read: written again where unchanged
    mutable bool unusable_file_ = false;  // the file existed but could not be used whole: set aside first
    mutable std::optional<std::string> notice_;
};

}  // namespace zbl
