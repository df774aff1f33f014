/*
 * Checks how the upload simulation switch and the resolved configuration depend on environment
 * variables, a settings store and a home path. Both inputs are in-memory fakes passed in as
 * arguments, so no case reads the real environment or a real store. The switch tests cover the
 * order of precedence: a set variable first, then the store.
 */
#include "app/config.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace zbl {
namespace {

// The lambda keeps its own copy of the map, so the reader outlives the argument. An absent name
// gives nullopt, which differs from a variable set to an empty string.
EnvReader fake_env(std::map<std::string, std::string> vars) {
    return [vars](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

class FakeSettings : public SettingsSource {
public:
    explicit FakeSettings(Json value, bool throws = false) : value_(std::move(value)), throws_(throws) {}
    Json get_setting(std::string_view key) const override {
        if (throws_) throw std::runtime_error("broken store");
        // Any other key yields a null Json, so asking for a wrong key cannot pick up the value.
        return key == "simulate_zbl_upload" ? value_ : Json();
    }

private:
    Json value_;
    bool throws_;
};

TEST(SimulateSwitch, EnvironmentFlagRule) {
    struct Case {
        const char* value;
        bool simulate;
    };
    const Case cases[] = {{"1", true},      {"true", true},   {" Yes ", true}, {"ON", true},  {"maybe", true},
                          {"0", false},     {"false", false}, {"No", false},   {"off", false}, {"", false},
                          {"  \t ", false}};
    // The store says true throughout, so each false result must come from the variable. Even an
    // empty or blank value counts as set, while "maybe" turns simulation on.
    FakeSettings settings_true(true);
    for (const auto& c : cases)
        EXPECT_EQ(is_simulate_zbl_upload(&settings_true, fake_env({{"ZBL_SIMULATE_UPLOAD", c.value}})), c.simulate)
            << "'" << c.value << "'";
}

TEST(SimulateSwitch, SettingsDecideWhenEnvironmentIsUnset) {
    // `broken` holds true but throws before returning it, so a false result shows the value was
    // not used.
    FakeSettings on(true), off(false), broken(true, true);
    auto env = fake_env({});
    EXPECT_TRUE(is_simulate_zbl_upload(&on, env));
    EXPECT_FALSE(is_simulate_zbl_upload(&off, env));
    // A failing store is ignored and the start-up default (unset here: false) is used.
    EXPECT_FALSE(is_simulate_zbl_upload(&broken, env));
    EXPECT_FALSE(is_simulate_zbl_upload(nullptr, env));
}

TEST(Config, EnvironmentOverridesAndDataPaths) {
    auto c = resolve_config(fake_env({{"ZBL_API_BASE_URL", "http://127.0.0.1:9/api/v1/"},
                                      {"ZBL_UPDATE_URL", "http://u/version.json"},
                                      {"ZBL_SIMULATE_UPLOAD", "yes"}}),
                            "/home/karel");
    EXPECT_EQ(c.API_BASE_URL, "http://127.0.0.1:9/api/v1/");
    EXPECT_EQ(c.DEFAULT_UPDATE_URL, "http://u/version.json");
    EXPECT_TRUE(c.SIMULATE_ZBL_UPLOAD);
    EXPECT_EQ(c.DATA_DIR, std::filesystem::path("/home/karel/.zbl_api"));
    EXPECT_EQ(c.ACCOUNTS_FILE, std::filesystem::path("/home/karel/.zbl_api/accounts.json"));
    EXPECT_EQ(c.SETTINGS_FILE.filename(), "settings.json");

    auto defaults = resolve_config(fake_env({}), "/home/karel");
    EXPECT_EQ(defaults.API_BASE_URL, defaults.PROD_API_BASE_URL);
    EXPECT_FALSE(defaults.SIMULATE_ZBL_UPLOAD);
    EXPECT_TRUE(defaults.PROD_API_BASE_URL.ends_with("/api/v1/"));
    // Unlike the production address, this one has no trailing slash.
    EXPECT_TRUE(defaults.DEV_API_BASE_URL.ends_with("/api/v1"));
    EXPECT_TRUE(defaults.DEFAULT_UPDATE_URL.ends_with("/pinotek/version.json"));
    EXPECT_TRUE(defaults.UPDATE_DOWNLOAD_PAGE_URL.ends_with("/pinotek/"));
}

}  // namespace
}  // namespace zbl
