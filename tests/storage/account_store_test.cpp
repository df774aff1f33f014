/*
 * Runs the account store against real JSON files and compares three views of one state: what the
 * store returns from memory, what the file holds, and what a second store opened on that file
 * reads. The general tests work on a path in a temporary directory, while the migration tests use
 * the configured data directory and wipe it before and after. Stores in one test get their
 * password protection from the same directory, which lets a later store open what an earlier one
 * sealed. Write failures are forced through a hook that outlives the store under test, so a test
 * that sets it has to clear it before it expects a write to succeed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "config/config.hpp"
#include "base/base64.hpp"
#include "storage/account_store.hpp"
#include "storage/json_file.hpp"
#include "storage/settings_store.hpp"
#include "storage/test_protection.hpp"
#include "support/json_keys.hpp"
#include "support/test_support.hpp"

namespace zbl {
namespace {

using test::LogCapture;
using test::read_file;
using test::TempDir;
using test::write_file;

// The data directory under the temporary one is not created here. A test that starts with add
// therefore also relies on the store to create the directory of its file.
class AccountStoreTest : public testing::Test {
protected:
    // Each call builds a new store, so calling it again on the same path acts like a restart. The
    // protection depends on dir_ and not on the path, so passwords sealed by one store open in the
    // next.
    AccountStore store(const std::filesystem::path& path) {
        return AccountStore(path, test::test_protection(dir_.path()));
    }
    AccountStore store() { return store(path_); }
    // The parse result is dereferenced unchecked, so call this only when the file is known to hold
    // valid JSON.
    Json on_disk() const { return *json_parse(read_file(path_)); }

    // Must stay declared before path_: members are initialised in declaration order and path_ is
    // built from this one.
    TempDir dir_;
    std::filesystem::path path_ = dir_ / "data" / "accounts.json";
};

using test::keys_of;

// An id counts only if the account is an object and its id is JSON text. The number 17 is not
// turned into "17", while empty text is still text and gives an empty id instead of no id.
TEST(StoredAccountId, ATextIdOnly) {
    struct Case {
        const char* name;
        std::optional<Json> account;
        std::optional<std::string> id;
    };
    const Case cases[] = {
        {"text", Json{{"id", "3f2a"}}, "3f2a"},
        {"empty text", Json{{"id", ""}}, ""},
        {"number", Json{{"id", 17}}, std::nullopt},
        {"null", Json{{"id", nullptr}}, std::nullopt},
        {"list", Json{{"id", Json::array({"3f2a"})}}, std::nullopt},
        {"missing", Json{{"name", "Jana"}}, std::nullopt},
        {"not an object", Json::array({"id", "3f2a"}), std::nullopt},
        {"no account", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(stored_account_id(c.account), c.id) << c.name;
}

TEST_F(AccountStoreTest, AddStoresProtectedPasswordNeverInClear) {
    auto s = store();
    auto account = s.add("  jana@example.cz ", "Tajné-heslo-42", std::nullopt);
    // Compares the order of the keys as well as their names. The selection keys are there from the
    // start, although add was given no selection.
    EXPECT_EQ(keys_of(account), (std::vector<std::string>{"id", "name", "email", "password_protected", "season_id",
                                                          "season_name", "competition_id", "competition_name",
                                                          "competition_short", "match_id", "match_label"}));
    EXPECT_EQ(account["email"], "jana@example.cz");
    // Without a name the account takes its email, already trimmed, as the name.
    EXPECT_EQ(account["name"], "jana@example.cz");
    std::string id = account["id"];
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The id is a UUID without its dashes. The version digit opens the third group, after 8 + 4
    // digits, hence index 12.
    EXPECT_EQ(id[12], '4');  // UUID version 4
    // A newly added account becomes the active one without a call to set_active.
    EXPECT_EQ(s.get_active()->at("id"), id);
    EXPECT_EQ(s.get_password(account), "Tajné-heslo-42");

    s.update(id, std::nullopt, std::string("Druhé-heslo-43"));
    std::string text = read_file(path_);
    // The base64 forms are searched for too, because base64 is only an encoding: a file holding it
    // would give the password away just as the clear text does.
    for (std::string clear : std::initializer_list<std::string>{
             "Tajné-heslo-42", "Druhé-heslo-43", base64_encode("Tajné-heslo-42"), base64_encode("Druhé-heslo-43")})
        EXPECT_EQ(text.find(clear), std::string::npos) << clear;
    // Reads through a second store, so the password has to come from the sealed value in the file
    // and not from the memory of the first store.
    EXPECT_EQ(AccountStore(path_, test::test_protection(dir_.path())).get_password(s.get(id)), "Druhé-heslo-43");
    EXPECT_EQ(on_disk()["version"], 1);
    EXPECT_EQ(on_disk()["active_id"], id);
}

// The email is not a key: accounts are told apart by id alone, so two with the same email keep
// their own name, password and selection.
TEST_F(AccountStoreTest, SameEmailTwiceGivesTwoAccountsWithOwnSelection) {
    auto s = store();
    // A null given for a text field such as season_name is stored as empty text, whereas an id
    // that is not given, like competition_id of the second account, stays null.
    auto a = s.add("kapitan@tj.cz", "x", std::string("Liga"), Json{{"competition_id", 7}, {"season_name", nullptr}});
    auto b = s.add("kapitan@tj.cz", "y", std::string("  Pohár  "), Json{{"match_id", "m-1"}, {"bogus", 1}});
    EXPECT_NE(a["id"], b["id"]);
    EXPECT_EQ(a["competition_id"], 7);
    EXPECT_EQ(a["season_name"], "");
    EXPECT_EQ(b["name"], "Pohár");
    EXPECT_EQ(b["match_id"], "m-1");
    EXPECT_EQ(b["competition_id"], Json());
    // Keys of the passed selection that the store does not know are dropped instead of being
    // stored with the account.
    EXPECT_FALSE(b.contains("bogus"));
    EXPECT_EQ(s.list_accounts().size(), 2u);
    EXPECT_EQ(s.get_active()->at("id"), b["id"]);
    EXPECT_EQ(s.get_password(a), "x");
    EXPECT_EQ(s.get_password(b), "y");
}

// Deleting the active account hands the role to the first account left; deleting another one
// leaves it alone. In the "all" case account 2 goes while 0 stays active, then deleting 0 makes 1
// active, and deleting 1 leaves active_id null.
TEST_F(AccountStoreTest, DeleteTable) {
    struct Case {
        const char* name;
        std::vector<int> remove;  // indexes of the three accounts, in order
        int active;               // index made active before
        bool result;              // of the last delete
        std::optional<int> active_after;
    } cases[] = {
        {"active first", {0}, 0, true, 1},
        {"active middle", {1}, 1, true, 0},
        {"other than active", {2}, 1, true, 1},
        {"all", {2, 0, 1}, 0, true, std::nullopt},
    };
    for (const auto& c : cases) {
        TempDir dir;
        AccountStore s(dir / "accounts.json", test::test_protection(dir.path()));
        std::vector<std::string> ids;
        for (int i = 0; i < 3; ++i) ids.push_back(s.add("u" + std::to_string(i) + "@x.cz", "p")["id"]);
        // Needed because each add moves the active mark to the new account; without it account 2
        // would be active in each case.
        s.set_active(ids[c.active]);
        bool result = false;
        for (int i : c.remove) result = s.delete_account(ids[i]);
        EXPECT_EQ(result, c.result) << c.name;
        auto disk = *json_parse(read_file(dir / "accounts.json"));
        if (c.active_after) {
            EXPECT_EQ(disk["active_id"], ids[*c.active_after]) << c.name;
        } else {
            EXPECT_EQ(disk["active_id"], Json()) << c.name;
            EXPECT_FALSE(s.get_active()) << c.name;
        }
        // An unknown id must return false and leave the file byte for byte as it was. This is
        // checked after the deletes, so it also covers a store that is already empty.
        std::string before = read_file(dir / "accounts.json");
        EXPECT_FALSE(s.delete_account("0123")) << c.name;
        EXPECT_EQ(read_file(dir / "accounts.json"), before) << c.name;
        // Nor in memory: the accounts left are whole, and the next write keeps them.
        ASSERT_EQ(s.list_accounts().size(), 3 - c.remove.size()) << c.name;
        for (const Json& account : s.list_accounts()) EXPECT_TRUE(account.contains("id")) << c.name;
    }
}

TEST_F(AccountStoreTest, SetActive) {
    auto s = store();
    std::string a = s.add("a@x.cz", "p")["id"];
    std::string b = s.add("b@x.cz", "p")["id"];
    std::string before = read_file(path_);
    // An id that no account has is refused: the former active account stays and nothing is
    // written.
    EXPECT_FALSE(s.set_active("ffff"));
    EXPECT_EQ(read_file(path_), before);
    EXPECT_EQ(s.get_active()->at("id"), b);
    EXPECT_TRUE(s.set_active(a));
    EXPECT_EQ(on_disk()["active_id"], a);
    // Empty text is not looked up as an id. It clears the active account, counts as success and is
    // stored as null.
    EXPECT_TRUE(s.set_active(""));
    EXPECT_EQ(on_disk()["active_id"], Json());
    EXPECT_FALSE(s.get_active());
}

TEST_F(AccountStoreTest, UpdateOnlyGivenValues) {
    auto s = store();
    std::string id = s.add("old@x.cz", "heslo1", std::string("Starý"))["id"];
    struct Case {
        std::optional<std::string> email, password, name;
        std::string want_email, want_name, want_password;
    } cases[] = {
        {std::nullopt, std::string(""), std::nullopt, "old@x.cz", "Starý", "heslo1"},
        {std::nullopt, std::nullopt, std::string("  Nový "), "old@x.cz", "Nový", "heslo1"},
        {std::string(" new@x.cz "), std::string("heslo2"), std::string("   "), "new@x.cz", "old@x.cz", "heslo2"},
        {std::nullopt, std::nullopt, std::string(""), "new@x.cz", "new@x.cz", "heslo2"},
    };
    for (const auto& c : cases) {
        auto updated = s.update(id, c.email, c.password, c.name, Json{{"match_label", "A – B"}});
        ASSERT_TRUE(updated);
        EXPECT_EQ((*updated)["email"], c.want_email);
        EXPECT_EQ((*updated)["name"], c.want_name);
        EXPECT_EQ((*updated)["match_label"], "A – B");
        EXPECT_EQ(s.get_password(s.get(id)), c.want_password);
        // Compares the whole account, so what update returns has to match what it wrote, including
        // the sealed password and the selection keys.
        EXPECT_EQ(on_disk()["accounts"][0], *updated);
    }
    std::string before = read_file(path_);
    EXPECT_FALSE(s.update("nobody", std::string("e@x.cz")));
    EXPECT_EQ(read_file(path_), before);
}

// Covers files that still hold base64 passwords: they can be read as they are, and the first write
// seals those that decode, not just the one of the account being changed.
TEST_F(AccountStoreTest, LegacyBase64PasswordsAreReadAndRewrittenProtected) {
    write_file(path_, R"({"version": 1, "active_id": "a1", "extra": "kept", "accounts": [
      {"id": "a1", "name": "Jedna", "email": "1@x.cz", "password_b64": ")" +
                          base64_encode("první heslo") +
                          R"(", "season_id": 3, "future_key": [1]},
      {"id": "a2", "name": "Dva", "email": "2@x.cz", "password_b64": ")" +
                          base64_encode("druhé") + R"("},
      {"id": "a3", "name": "Tři", "email": "3@x.cz", "password_b64": "***"}]})");
    auto s = store();
    EXPECT_EQ(s.get_password(s.get("a1")), "první heslo");
    EXPECT_EQ(s.get_password(s.get("a2")), "druhé");
    // "***" is not valid base64, so this account reads as having no password, without spoiling the
    // other two.
    EXPECT_EQ(s.get_password(s.get("a3")), std::nullopt);

    // Goes to a1, the active account, yet this write is also what seals the password of a2, which
    // no call here touches.
    s.save_selection(Json{{"season_id", 4}});
    // The old value of a3 does not decode, so there is nothing to seal. It needs a new password
    // before the checks below can expect a sealed value in each account.
    s.update("a3", std::nullopt, std::string("třetí"));
    std::string text = read_file(path_);
    EXPECT_EQ(text.find("password_b64"), std::string::npos);
    EXPECT_EQ(text.find(base64_encode("první heslo")), std::string::npos);
    auto disk = on_disk();
    EXPECT_EQ(disk["extra"], "kept");
    for (const auto& account : disk["accounts"]) EXPECT_TRUE(account.contains("password_protected")) << account;
    // The sealed key comes right after the email, and no selection keys are added to accounts that
    // had none in the file.
    for (int i : {1, 2})
        EXPECT_EQ(keys_of(disk["accounts"][i]),
                  (std::vector<std::string>{"id", "name", "email", "password_protected"}));
    // Unknown keys survive the rewrite inside an account as well as at the top level, so data this
    // code does not know is not lost.
    EXPECT_EQ(disk["accounts"][0]["future_key"], Json::array({1}));
    EXPECT_EQ(disk["accounts"][0]["season_id"], 4);

    AccountStore again(path_, test::test_protection(dir_.path()));
    EXPECT_EQ(again.get_password(again.get("a1")), "první heslo");
    EXPECT_EQ(again.get_password(again.get("a2")), "druhé");
    EXPECT_EQ(again.get_password(again.get("a3")), "třetí");
}

// A password that cannot be opened reads as none instead of throwing, whatever the reason: bad
// encoding, changed or shortened data, a wrong JSON type or another user's seal.
TEST_F(AccountStoreTest, UnreadablePasswordsReadAsNone) {
    auto s = store();
    auto account = s.add("a@x.cz", "heslo");
    std::string sealed = account["password_protected"];
    // Swaps the sealed value in a copy of the account. As no stored account has the copy's id, a
    // result can only come from the value in the copy itself.
    auto with = [&](Json value) {
        Json copy = account;
        copy["id"] = "not-stored";  // the copy's own value is read
        copy["password_protected"] = std::move(value);
        return copy;
    };
    // A byte of the authenticated tail (the tag) changed.
    std::string flipped = *base64_decode(sealed);
    // Flips a single bit in the fifth byte from the end. Length and encoding stay valid, so only
    // the authentication of the sealed data can turn it down.
    flipped[flipped.size() - 5] ^= 0x20;
    std::vector<Json> unreadable = {Json("not base64 !"), Json(base64_encode(flipped)), Json(sealed.substr(0, 20)),
                                    Json(42), Json(base64_encode("x"))};
    // Sealed by another user.
    if (auto other = test::other_user_protection(dir_.path()))
        unreadable.push_back(base64_encode(*other->protect("heslo")));
    for (const Json& value : unreadable) EXPECT_EQ(s.get_password(with(value)), std::nullopt) << value;
    // The control case: the same copy with the untouched value opens, so the failures above are
    // due to the values and not to the changed id.
    EXPECT_EQ(s.get_password(with(Json(sealed))), "heslo");
    EXPECT_EQ(s.get_password(std::nullopt), std::nullopt);
    EXPECT_EQ(s.get_password(s.add("b@x.cz", "")), std::nullopt);  // no stored password
}

TEST_F(AccountStoreTest, UnusableFilesGiveAnEmptyStore) {
    // Collects the content of each round, since the files moved aside add up: after the third
    // round three of them must exist. Both lists are sorted before the comparison, so the order in
    // which the directory yields its files does not matter.
    std::vector<std::string> set_aside;
    // The inputs are a list at the top, accounts that are an object or text, JSON cut short, a
    // byte that is not UTF-8, and an empty file.
    for (std::string content : {"[1, 2]", R"({"accounts": {"a": 1}})", R"({"accounts": "x"})", "{\"accounts\": [",
                                "{\"accounts\": [{\"id\": \"\xE8\"}]}", ""}) {
        write_file(path_, content);
        auto s = store();
        EXPECT_TRUE(s.list_accounts().empty()) << content;
        EXPECT_FALSE(s.get_active()) << content;
        // Loading alone leaves an unusable file in place. It is moved only when the add below has
        // something new to write.
        EXPECT_EQ(read_file(path_), content);
        s.add("a@x.cz", "p");
        EXPECT_EQ(on_disk()["accounts"].size(), 1u) << content;
        // The unusable file is moved aside before the new one is written, never just overwritten.
        set_aside.push_back(content);
        auto kept = test::sibling_contents(path_, ".damaged-");
        std::sort(kept.begin(), kept.end());
        auto expected = set_aside;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(kept, expected) << content;
    }
    // Missing version / active_id are added; entries that are not objects are dropped.
    write_file(path_, R"({"accounts": [5, {"id": "k", "email": "k@x.cz"}, "x"]})");
    auto s = store();
    ASSERT_EQ(s.list_accounts().size(), 1u);
    EXPECT_TRUE(s.set_active("k"));
    // Missing keys are appended after those the file already had, which is why accounts comes
    // first here.
    EXPECT_EQ(keys_of(on_disk()), (std::vector<std::string>{"accounts", "version", "active_id"}));
}

// A selection belongs to an account. Calls without an id work on the active account, and calls
// with one work on that account, active or not.
TEST_F(AccountStoreTest, SelectionOperations) {
    auto s = store();
    EXPECT_EQ(s.load(), std::nullopt);
    s.save(1, 2, 3);  // no active account: nothing
    EXPECT_FALSE(std::filesystem::exists(path_));

    std::string a = s.add("a@x.cz", "p")["id"];
    std::string b = s.add("b@x.cz", "p")["id"];
    // Goes to the second account, active because it was added last. The two names left empty are
    // stored as empty text, not as null.
    s.save(10, "c-20", 30,
           {.season_name = "2025/26", .competition_name = {}, .competition_short = "1.KL", .match_label = {}});
    EXPECT_EQ(*s.load(), Json::parse(R"({"season_id": 10, "season_name": "2025/26", "competition_id": "c-20",
        "competition_name": "", "competition_short": "1.KL", "match_id": 30, "match_label": ""})"));
    EXPECT_EQ(s.get(b)->at("season_id"), 10);
    EXPECT_EQ(s.get(a)->at("season_id"), Json());

    // Every key is applied: the ones not given become null / empty.
    s.save_selection(Json{{"match_id", 99}, {"match_label", "Domácí – Hosté"}}, a);
    auto sel_a = *s.load_selection(a);
    EXPECT_EQ(sel_a["match_id"], 99);
    EXPECT_EQ(sel_a["match_label"], "Domácí – Hosté");
    EXPECT_EQ(sel_a["season_id"], Json());
    EXPECT_EQ(sel_a["season_name"], "");
    EXPECT_EQ(on_disk()["accounts"][0]["match_label"], "Domácí – Hosté");

    // Resets the selection of the active account only; the account itself stays, and so does the
    // selection of the other one.
    s.clear();
    EXPECT_EQ(*s.load(), Json::parse(R"({"season_id": null, "season_name": "", "competition_id": null,
        "competition_name": "", "competition_short": "", "match_id": null, "match_label": ""})"));
    EXPECT_EQ(s.load_selection(a)->at("match_id"), 99);
    EXPECT_EQ(s.load_selection(std::string("nobody")), std::nullopt);
    // Saving or clearing with an unknown id does nothing. In particular it does not fall back to
    // the active account.
    std::string before = read_file(path_);
    s.save_selection(Json{{"season_id", 1}}, std::string("nobody"));
    s.clear_selection(std::string("nobody"));
    EXPECT_EQ(read_file(path_), before);
}

// The byte 0xF8 never occurs in UTF-8, so this name cannot be written as it stands. The add must
// still succeed, and the rest of the account, such as the email, must come through intact.
TEST_F(AccountStoreTest, SecondWriteEscapesWhatTheFirstCannotWrite) {
    auto s = store();
    // Not UTF-8 (a Windows-1250 name): the as-is form fails, the escaped form is written.
    auto account = s.add("a@x.cz", "p", std::string("Ji\xF8\xED"));
    auto text = read_file(path_);
    auto disk = json_parse(text);
    ASSERT_TRUE(disk);
    EXPECT_EQ((*disk)["accounts"][0]["email"], "a@x.cz");
    // Looks for the six ASCII characters of the escape, not for the replacement character itself.
    EXPECT_NE(text.find("\\ufffd"), std::string::npos);
    // Ordinary non-ASCII text is written as is.
    s.update(account["id"].get<std::string>(), std::nullopt, std::nullopt, std::string("Jiří"));
    // The escaped form is chosen for each write anew: once the name is valid text again, the file
    // goes back to unescaped characters.
    EXPECT_NE(read_file(path_).find("\"Jiří\""), std::string::npos);
}

TEST_F(AccountStoreTest, WriteFailureReachesTheCaller) {
    // A regular file takes the place of the parent directory, so neither the directory nor the
    // file below it can be created.
    write_file(dir_ / "blocker", "x");
    AccountStore s(dir_ / "blocker" / "accounts.json", test::test_protection(dir_.path()));
    EXPECT_THROW(s.add("a@x.cz", "p"), std::exception);
    // What did not reach the disk is not listed either.
    EXPECT_TRUE(s.list_accounts().empty());
    EXPECT_FALSE(s.get_active());
}

// A protection that cannot seal (no keyring, no writable key file); opens nothing either.
class BrokenProtection : public PasswordProtection {
public:
    // An empty result is how a failure to seal is reported. The store has to turn it into an
    // exception rather than store the password in another form.
    std::optional<std::string> protect(std::string_view) const override { return std::nullopt; }
    std::optional<std::string> unprotect(std::string_view) const override { return std::nullopt; }
};

TEST_F(AccountStoreTest, ProtectionThatCannotSealThrowsAndWritesNothingReadable) {
    auto broken = std::make_shared<BrokenProtection>();
    // A fresh store: nothing is written at all.
    AccountStore fresh(dir_ / "fresh" / "accounts.json", broken);
    EXPECT_THROW(fresh.add("a@x.cz", "Tajné-1"), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "fresh" / "accounts.json"));
    EXPECT_TRUE(fresh.list_accounts().empty());

    // A stored account: neither a new account nor a new password reaches the file.
    std::string id = store().add("b@x.cz", "staré")["id"];
    std::string before = read_file(path_);
    // Opens the file written with the working protection. Listing accounts needs no password
    // opened, so loading succeeds even though this protection cannot open anything.
    AccountStore s(path_, broken);
    EXPECT_THROW(s.add("c@x.cz", "Tajné-2"), std::runtime_error);
    EXPECT_THROW(s.update(id, std::string("d@x.cz"), std::string("Tajné-3")), std::runtime_error);
    EXPECT_EQ(read_file(path_), before);
    ASSERT_EQ(s.list_accounts().size(), 1u);
    EXPECT_EQ(s.get(id)->at("email"), "b@x.cz");
    // This write goes through because the password of the only account is already sealed, so the
    // protection has nothing to seal.
    s.save_selection(Json{{"season_id", 9}});  // a later write holds no clear password either
    std::string text = read_file(path_);
    for (std::string clear : {"Tajné-2", "Tajné-3"})
        for (std::string form : {clear, base64_encode(clear)}) EXPECT_EQ(text.find(form), std::string::npos) << form;
    EXPECT_EQ(text.find("password_b64"), std::string::npos);
}

TEST_F(AccountStoreTest, NeverWritesAFileItsOwnLoaderRefuses) {
    auto s = store();
    std::string id = s.add("a@x.cz", "p")["id"];
    std::string before = read_file(path_);
    // Largest that fits: written, and read back whole by a new store.
    std::string fits(MAX_JSON_FILE_BYTES - 4096, 'x');
    // The 4096 bytes held back from the limit leave room for the JSON around the name, including
    // the other account.
    std::string big_id = s.add("big@x.cz", "p", fits)["id"];
    EXPECT_LE(std::filesystem::file_size(path_), MAX_JSON_FILE_BYTES);
    ASSERT_EQ(store().list_accounts().size(), 2u);
    // The deleted account was the active one, so the role returns to the first account. The file
    // is then the same as the text read earlier, which the loop below relies on.
    ASSERT_TRUE(s.delete_account(big_id));

    // Too large, also when only the indented text is: refused with a clear error, nothing written,
    // and the store stays as it was, so later changes still reach the file.
    std::string too_large(MAX_JSON_FILE_BYTES - 100, 'y');
    // The first round fails in add, the second in update. The name alone is 100 bytes under the
    // limit, but the keys and the id around it take more than that, so the whole text is over it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (attempt == 0)
                s.add("huge@x.cz", "p", too_large);
            else
                s.update(id, std::nullopt, std::nullopt, too_large);
            ADD_FAILURE() << "no failure " << attempt;
        } catch (const JsonFileTooLarge& e) {
            EXPECT_NE(std::string(e.what()).find("8 MB"), std::string::npos) << e.what();
        }
        EXPECT_EQ(read_file(path_), before) << attempt;
        ASSERT_EQ(s.list_accounts().size(), 1u) << attempt;
        EXPECT_EQ(s.get(id)->at("name"), "a@x.cz") << attempt;
        // The failed add must not leave the active mark on an account that was never stored.
        EXPECT_EQ(s.get_active()->at("id"), id) << attempt;
    }
    // Shows that the refused text did not linger in memory, where it would have made this small
    // change too large to write as well.
    s.update(id, std::nullopt, std::nullopt, std::string("Jana"));
    EXPECT_EQ(store().get(id)->at("name"), "Jana");
}

// Each store cleans up only the temporary files named after its own file, so two stores can share
// a directory.
TEST_F(AccountStoreTest, StaleTemporaryFilesAreRemovedOnLoad) {
    std::filesystem::create_directories(path_.parent_path());
    // The leftovers are dated two hours back, an age at which this test expects them to count as
    // abandoned.
    const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
    for (const char* name : {".accounts.json.tmp-00112233aabb", ".settings.json.tmp-00112233aabb"}) {
        write_file(path_.parent_path() / name, "sealed leftovers");
        std::filesystem::last_write_time(path_.parent_path() / name, old_time);
    }
    write_file(path_.parent_path() / "notes.tmp-00112233aabb", "not ours");
    EXPECT_TRUE(store().list_accounts().empty());
    EXPECT_FALSE(std::filesystem::exists(path_.parent_path() / ".accounts.json.tmp-00112233aabb"));
    // The account store has loaded by now and must have left the temporary file of the settings
    // alone; it goes only once the settings store reads its own file.
    EXPECT_TRUE(std::filesystem::exists(path_.parent_path() / ".settings.json.tmp-00112233aabb"));
    SettingsStore settings(path_.parent_path() / "settings.json");
    EXPECT_FALSE(settings.autostart());
    EXPECT_FALSE(std::filesystem::exists(path_.parent_path() / ".settings.json.tmp-00112233aabb"));
    EXPECT_TRUE(std::filesystem::exists(path_.parent_path() / "notes.tmp-00112233aabb"));
}

// The legacy single-account files, on the default path in the data directory.
class LegacyMigration : public testing::Test {
protected:
    // Deletes the whole configured data directory, so the configuration must point to a directory
    // meant for tests when these run.
    void SetUp() override { std::filesystem::remove_all(config().DATA_DIR); }
    void TearDown() override { std::filesystem::remove_all(config().DATA_DIR); }
    // The empty path selects the default one, which migration depends on. The protection gets a
    // directory of its own instead of the data directory, so the stores of one test can open each
    // other's passwords.
    AccountStore default_store() { return AccountStore({}, test::test_protection(keys_.path())); }
    TempDir keys_;
};

TEST_F(LegacyMigration, CreatesOneActiveAccountAndRemovesTheClearPassword) {
    write_file(config().CREDENTIALS_FILE, R"({"email": " kapitan@tj.cz ", "password_b64": ")" +
                                              base64_encode("staré heslo") + R"(", "remember": true})");
    write_file(config().SELECTION_FILE, R"({"season_id": 5, "competition_id": "c7", "match_id": 11, "x": 1})");
    LogCapture log;
    auto s = default_store();
    auto accounts = s.list_accounts();
    ASSERT_EQ(accounts.size(), 1u);
    auto& a = accounts[0];
    EXPECT_EQ(a["email"], "kapitan@tj.cz");
    EXPECT_EQ(a["name"], "kapitan@tj.cz");
    EXPECT_EQ(a["season_id"], 5);
    EXPECT_EQ(a["competition_id"], "c7");
    EXPECT_EQ(a["match_id"], 11);
    // Names missing from the old selection file become empty text, as they do in an account added
    // without a selection.
    EXPECT_EQ(a["season_name"], "");
    EXPECT_EQ(a["match_label"], "");
    EXPECT_EQ(s.get_active()->at("id"), a["id"]);
    EXPECT_EQ(s.get_password(a), "staré heslo");
    EXPECT_TRUE(log.contains("[ZBL] AccountStore: migrován legacy účet kapitan@tj.cz"));
    EXPECT_EQ(json_parse(read_file(config().ACCOUNTS_FILE))->at("accounts").size(), 1u);

    // No clear copy stays behind; the other keys do.
    EXPECT_EQ(*json_parse(read_file(config().CREDENTIALS_FILE)),
              Json::parse(R"({"email": " kapitan@tj.cz ", "remember": true})"));
    EXPECT_TRUE(std::filesystem::exists(config().SELECTION_FILE));

    // Deleting the account does not bring the legacy one back.
    s.delete_account(a["id"].get<std::string>());
    // The accounts file is empty again, but the old credentials no longer hold a password, and
    // without one there is nothing to migrate.
    EXPECT_TRUE(default_store().list_accounts().empty());
}

// Migration has two writes: first the new account, then the removal of the clear password from the
// old file. If the second fails the account must remain, and a later start has to finish the
// removal without migrating again.
TEST_F(LegacyMigration, TheScrubIsRetriedAtEveryStartUntilItSucceeds) {
    const std::string password = "staré heslo";
    write_file(config().CREDENTIALS_FILE,
               R"({"email": "kapitan@tj.cz", "password_b64": ")" + base64_encode(password) + R"("})");
#ifndef _WIN32
    ::chmod(config().CREDENTIALS_FILE.c_str(), 0644);
#endif
    LogCapture log;
    {
        // The rewrite of credentials.json fails once, as an I/O error would.
        set_atomic_write_hook([](AtomicWriteStep step, const std::filesystem::path& path) {
            // Fails only the replacement of credentials.json, so the write of accounts.json in the
            // same run still succeeds.
            return step == AtomicWriteStep::replace && path.filename() == "credentials.json"
                       ? std::make_error_code(std::errc::io_error)
                       : std::error_code();
        });
        auto s = default_store();
        auto accounts = s.list_accounts();
        // Cleared only after the list has been read, so the failure covers the whole first start.
        // Left set, it would make the second start fail too.
        set_atomic_write_hook({});
        EXPECT_EQ(accounts.size(), 1u);
    }
    EXPECT_TRUE(json_parse(read_file(config().CREDENTIALS_FILE))->contains("password_b64"));
    EXPECT_TRUE(log.contains("nelze odstranit heslo z credentials.json")) << log.text();

    // The next start finds the account stored and the clear password still there: scrubbed now.
    auto s = default_store();
    // Still one account: the second start recognises the stored one and does not add it again.
    EXPECT_EQ(s.list_accounts().size(), 1u);
    EXPECT_EQ(*json_parse(read_file(config().CREDENTIALS_FILE)), Json::parse(R"({"email": "kapitan@tj.cz"})"));
    EXPECT_TRUE(log.contains("[ZBL] AccountStore: heslo účtu kapitan@tj.cz odstraněno z credentials.json"))
        << log.text();
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat(config().CREDENTIALS_FILE.c_str(), &st), 0);
    // The file was given mode 0644 above, so this shows that the rewrite narrows it to its owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
    for (const std::string& secret : {password, base64_encode(password)})
        EXPECT_EQ(log.text().find(secret), std::string::npos) << secret;

    // A clear password of an account the accounts file does not hold is its only copy: kept.
    std::string other = R"({"email": "jiny@tj.cz", "password_b64": ")" + base64_encode("jiné") + R"("})";
    write_file(config().CREDENTIALS_FILE, other);
    EXPECT_EQ(default_store().list_accounts().size(), 1u);
    EXPECT_EQ(read_file(config().CREDENTIALS_FILE), other);
}

TEST_F(LegacyMigration, StopsOnUnusableCredentials) {
    // In order: no password, no email, a blank email, invalid base64, an empty password, a
    // password that decodes to bytes that are not UTF-8, a list instead of an object, and broken
    // JSON. In each case no accounts file appears and the old file stays unchanged.
    for (std::string credentials :
         {std::string(R"({"email": "a@x.cz"})"), R"({"password_b64": ")" + base64_encode("p") + "\"}",
          R"({"email": "  ", "password_b64": ")" + base64_encode("p") + "\"}",
          std::string(R"({"email": "a@x.cz", "password_b64": "%%%"})"),
          std::string(R"({"email": "a@x.cz", "password_b64": ""})"),
          R"({"email": "a@x.cz", "password_b64": ")" + base64_encode("\xE8\xE1") + "\"}", std::string("[\"a@x.cz\"]"),
          std::string("{broken")}) {
        // Starts each round from an empty directory, so a file left by one case cannot decide the
        // next.
        std::filesystem::remove_all(config().DATA_DIR);
        write_file(config().CREDENTIALS_FILE, credentials);
        auto s = default_store();
        EXPECT_TRUE(s.list_accounts().empty()) << credentials;
        EXPECT_FALSE(std::filesystem::exists(config().ACCOUNTS_FILE)) << credentials;
        EXPECT_EQ(read_file(config().CREDENTIALS_FILE), credentials);
    }
}

TEST_F(LegacyMigration, RunsOnlyOnTheDefaultPathAndAnEmptyStore) {
    write_file(config().CREDENTIALS_FILE, R"({"email": "a@x.cz", "password_b64": ")" + base64_encode("p") + "\"}");
    TempDir elsewhere;
    AccountStore other(elsewhere / "accounts.json", test::test_protection(keys_.path()));
    // The store on another path leaves the old credentials alone, so they are still there for the
    // next one to migrate.
    EXPECT_TRUE(other.list_accounts().empty());
    // The same default path written another way still counts.
    AccountStore spelled(config().DATA_DIR / "." / "accounts.json", test::test_protection(keys_.path()));
    // The extra "." makes the path text differ from the default, so a plain text comparison would
    // miss the match and skip the migration.
    EXPECT_EQ(spelled.list_accounts().size(), 1u);
    // A store that already holds accounts does not migrate.
    write_file(config().CREDENTIALS_FILE, R"({"email": "b@x.cz", "password_b64": ")" + base64_encode("q") + "\"}");
    EXPECT_EQ(default_store().list_accounts().size(), 1u);
    // A list instead of an object counts as empty.
    write_file(config().ACCOUNTS_FILE, "[]");
    auto migrated = default_store().list_accounts();
    ASSERT_EQ(migrated.size(), 1u);
    EXPECT_EQ(migrated[0]["email"], "b@x.cz");
}

}  // namespace
}  // namespace zbl

namespace zbl {
namespace {

// Every change that cannot be written leaves the store as the file is: the memory after the failed
// call equals a fresh store's reading of the untouched file.
TEST_F(AccountStoreTest, AChangeThatCannotBeWrittenLeavesMemoryAsTheFileIs) {
    // One store goes through all the changes. Each must fail and be undone completely, or the next
    // one would start from a state that differs from the file.
    auto s = store();
    const std::string a = s.add("a@x.cz", "Tajné-1", std::string("A"))["id"].get<std::string>();
    const std::string b = s.add("b@x.cz", "Tajné-2", std::string("B"))["id"].get<std::string>();
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"set_active", [&] { s.set_active(a); }},
        {"clear active", [&] { s.set_active(""); }},
        {"update", [&] { s.update(b, std::string("c@x.cz"), std::string("Nové-3"), std::string("C")); }},
        {"delete", [&] { s.delete_account(b); }},
        {"save_selection", [&] { s.save(Json(7), Json(8), Json(9)); }},
        {"clear_selection", [&] { s.clear(); }},
        {"add", [&] { s.add("d@x.cz", "Tajné-4"); }},
    };
    // Gives the active account b a selection, so that both saving 7, 8, 9 and clearing would
    // really change something.
    s.save(Json(1), Json(2), Json(3));
    const std::string file = read_file(path_);
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Set anew in each round and cleared after the call. The error strikes when the finished
        // text is to replace accounts.json, so the old file is still whole.
        set_atomic_write_hook([](AtomicWriteStep step, const std::filesystem::path& path) {
            return step == AtomicWriteStep::replace && path.filename() == "accounts.json"
                       ? std::make_error_code(std::errc::no_space_on_device)
                       : std::error_code();
        });
        try {
            change();
            ADD_FAILURE() << "no failure";
        } catch (const StoreWriteError& e) {
            // The error carries two texts: a fixed one for the user, and what(), which names the
            // file that could not be written.
            EXPECT_EQ(e.user_message(), ACCOUNTS_WRITE_FAILED_TEXT);
            EXPECT_NE(std::string(e.what()).find("accounts.json"), std::string::npos) << e.what();
        }
        set_atomic_write_hook({});
        EXPECT_EQ(read_file(path_), file);
        auto fresh = store();
        EXPECT_EQ(s.list_accounts(), fresh.list_accounts());
        EXPECT_EQ(s.get_active(), fresh.get_active());
        // The update case tries to set another password for b, so the old one has to open again
        // after the failure.
        EXPECT_EQ(s.get_password(s.get(b)), "Tajné-2");
    }
}

}  // namespace
}  // namespace zbl

namespace zbl {
namespace {

TEST_F(AccountStoreTest, ARewriteKeepsNumbersItDoesNotUseExactlyAsTheFileHadThem) {
    // "eA==" is the legacy form of "x": the next write seals it and rewrites the file.
    write_file(path_, R"({"version": 1, "active_id": null, "accounts": [{"id": "a1", "name": "A", "email": "a@x.cz",)"
                      R"( "password_b64": "eA==", "season_id": 123456789012345678901234567890,)"
                      R"( "competition_id": 1e2, "extra": [0.10000000000000000001, -0.0]}]})");
    auto s = store();
    // Changes nothing but the active account, yet the whole file is rewritten, so each number in
    // it passes through the writer.
    ASSERT_TRUE(s.set_active("a1"));
    std::string text = read_file(path_);
    EXPECT_EQ(text.find("password_b64"), std::string::npos) << "sealed";
    // The original spelling is checked because parsing and printing would change it: 1e2 could
    // come out as 100.0, and 0.10000000000000000001 is just 0.1 as a double. The line break after
    // -0.0 fits the last entry of an indented list.
    for (const char* kept : {": 123456789012345678901234567890", ": 1e2", " 0.10000000000000000001,", " -0.0\n"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << "\n" << text;
    // A 30-digit integer exceeds 64 bits. Kept as a double it would be printed with the exponent
    // e+29 and lose its last digits.
    EXPECT_EQ(text.find("e+29"), std::string::npos) << text;
    EXPECT_TRUE(json_parse(text)) << "still JSON";

    // A value the program changed is written as it is now; the others stay as read.
    s.save(Json(5), Json(), Json());
    // The save replaced the season and competition ids of a1, so their old spellings are gone. The
    // numbers under "extra" were not part of it and must keep theirs through this second rewrite.
    text = read_file(path_);
    EXPECT_EQ(on_disk()["accounts"][0]["season_id"], 5);
    EXPECT_NE(text.find(" 0.10000000000000000001,"), std::string::npos) << text;
}

}  // namespace
}  // namespace zbl
