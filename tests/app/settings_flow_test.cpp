// The settings flows through a recording window: the form on entry (the update address put back
// first), the save of the six keys in one write, autostart where it exists and when it fails, the
// interval line, and the manual update check against the stand-in's manifest.

#include <gtest/gtest.h>

#include <system_error>

#include "app/settings_flow.hpp"
#include "app_fixture.hpp"
#include "config/config.hpp"
#include "services/update_check.hpp"

namespace zbl::test {
namespace {

// What the settings screen is shown, while it is the flow's view.
class RecordingSettingsView : public SettingsView {
public:
    // Registers itself with the flow for exactly its own lifetime, so the flow never keeps a
    // pointer to a destroyed view. The flow has to outlive the view, because the destructor still
    // calls it; the tests get this by declaring the flow first.
    explicit RecordingSettingsView(SettingsFlow& flow) : flow_(flow) { flow_.set_view(this); }
    ~RecordingSettingsView() override { flow_.set_view(nullptr); }
    void show_form(const SettingsForm& form) override { forms.push_back(form); }
    // Asks the flow at the moment of the call instead of just counting calls. A recorded true then
    // false therefore also shows that the flow had changed its own state before it told the view.
    void update_check_changed() override { checks.push_back(flow_.update_check_running()); }
    std::vector<SettingsForm> forms;
    std::vector<bool> checks;  // running, at each change

private:
    SettingsFlow& flow_;
};

// Gives the flow an autostart and a page opener that only record, so no test touches the real
// system. The lambdas keep a pointer to the fixture, which outlives the flows since those are
// locals of the test bodies.
class SettingsFlowTest : public AppFlowTest {
protected:
    SettingsFlowOptions options_with(bool autostart_exists) {
        SettingsFlowOptions o;
        o.built_in_update_url = stub.root_url("/pinotek/version.json");
        o.can_autostart = [autostart_exists] { return autostart_exists; };
        o.set_autostart = [this](bool enabled) {
            // Recorded before the throw, so a failing attempt counts as made and a test can tell
            // it from one that was never tried.
            autostart_calls.push_back(enabled);
            if (autostart_fails) throw std::system_error(std::make_error_code(std::errc::permission_denied), "Run");
            return true;
        };
        o.open_page = [this](const UpdateInfo& info) { opened.push_back(info.version); };
        return o;
    }
    // Reads the disk and not the store's memory. After a save or an entry, call settle() first, or
    // the file may still hold the older text.
    Json stored_file() const { return Json::parse(read_file(dir / "settings.json")); }
    // The writes run on workers: their answers delivered.
    void settle() {
        // The order matters: a worker posts its answer as it ends, so running the posted work
        // before all are idle could miss one. A failed ASSERT here leaves only this helper, and
        // the test goes on with the failure recorded.
        ASSERT_TRUE(wait_idle());
        clock.run_posted();
    }

    std::vector<bool> autostart_calls;
    bool autostart_fails = false;
    std::vector<std::string> opened;
};

TEST(SettingsLines, IntervalInGeneralFormAndTheVersion) {
    EXPECT_EQ(interval_line(std::nullopt), "Interval načítání CSV: — s");
    EXPECT_EQ(interval_line(4.0), "Interval načítání CSV: 4 s");
    EXPECT_EQ(interval_line(2.5), "Interval načítání CSV: 2.5 s");
    // General form keeps six significant digits: 0.1234567 rounds to 0.123457, and 12345678
    // becomes 1.23457e+07 because its exponent no longer fits those digits. Trailing zeros go too,
    // hence 4 and not 4.0 above.
    EXPECT_EQ(interval_line(0.1234567), "Interval načítání CSV: 0.123457 s");
    EXPECT_EQ(interval_line(12345678.0), "Interval načítání CSV: 1.23457e+07 s");
    EXPECT_EQ(version_line(), "Verze " + current_version());
}

TEST_F(SettingsFlowTest, EnteringPutsBackTheUpdateAddressAndShowsTheStoredForm) {
    SettingsFlow flow(context, ui, options_with(false));
    SettingsStore& settings = context.settings_store();
    // Each value is chosen to be recognisable in the form, and the update address differs from the
    // built-in one, so putting it back is a visible change.
    settings.update({{"update_url", "https://jinde.example/version.json"},
                     {"csv_directory", "/srv/Kuželky Žďár"},
                     {"load_all_accounts", false},
                     {"autostart", true},
                     {"check_updates_on_start", false},
                     {"csv_poll_interval_sec", 2.5}});
    RecordingSettingsView view(flow);
    flow.enter();
    // Checked before settle(): the form has to be shown by the time enter() returns, without
    // waiting for any worker's answer.
    ASSERT_EQ(view.forms.size(), 1u);
    const SettingsForm form = view.forms.front();
    settle();
    EXPECT_EQ(stored_file()["update_url"], flow.update_url());
    EXPECT_EQ(form.text("csv_directory"), "/srv/Kuželky Žďár");
    EXPECT_FALSE(form.flag("load_all_accounts"));
    EXPECT_TRUE(form.flag("autostart"));
    EXPECT_FALSE(form.flag("check_updates_on_start"));
    EXPECT_EQ(flow.interval_text(), "Interval načítání CSV: 2.5 s");
    EXPECT_EQ(ui.statuses.back(), std::make_pair(Screen::settings, "Verze " + current_version()));
    // The row's text follows can_autostart, not the stored flag, which is true here.
    EXPECT_EQ(flow.autostart_row_text(), "Spouštět po startu (jen Windows)");
}

TEST_F(SettingsFlowTest, ByDefaultTheBuiltInAddressIsTheConfiguredOne) {
    SettingsFlow flow(context, ui);
    EXPECT_EQ(flow.update_url(), config().DEFAULT_UPDATE_URL);
}

TEST_F(SettingsFlowTest, AHandEditedFileWithWrongTypesStillGivesAForm) {
    write_file(dir / "settings.json",
               R"({"csv_directory": ["x"], "update_url": 7, "load_all_accounts": "", "autostart": {},
                   "csv_poll_interval_sec": "rychle", "check_updates_on_start": null})");
    SettingsFlow flow(context, ui, options_with(false));
    RecordingSettingsView view(flow);
    flow.enter();
    ASSERT_EQ(view.forms.size(), 1u);
    const SettingsForm form = view.forms.front();
    settle();
    // An empty string, an empty object and null, in that order of the three flags, all read as
    // false, and the text in place of the interval gives 4 s. None of them may throw or keep the
    // form from showing.
    EXPECT_FALSE(form.flag("load_all_accounts"));
    EXPECT_FALSE(form.flag("autostart"));
    EXPECT_FALSE(form.flag("check_updates_on_start"));
    EXPECT_EQ(flow.interval_text(), "Interval načítání CSV: 4 s");
    // Replaced although the stored value read as text would not have differed in kind.
    EXPECT_EQ(stored_file()["update_url"], flow.update_url());
}

TEST_F(SettingsFlowTest, SavingWritesTheSixKeysOnceAndAnEmptyFolderAsEmptyText) {
    SettingsFlow flow(context, ui, options_with(false));
    // Starts from values the save must change: without "/old" and the true flag, the empty folder
    // and the false below could pass with nothing written.
    context.settings_store().update({{"csv_directory", "/old"}, {"simulate_zbl_upload", true}});
    SettingsForm form;
    form.set("csv_directory", "   ");
    form.set("load_all_accounts", false);
    form.set("autostart", true);
    form.set("check_updates_on_start", false);
    ASSERT_TRUE(flow.save(form));
    settle();
    const Json file = stored_file();
    EXPECT_EQ(file["csv_directory"], "");
    EXPECT_EQ(file["players_export_dir"], "");
    EXPECT_EQ(file["load_all_accounts"], false);
    EXPECT_EQ(file["autostart"], true);  // stored although this system has no autostart
    EXPECT_EQ(file["check_updates_on_start"], false);
    EXPECT_EQ(file["simulate_zbl_upload"], false);
    // The form asks for autostart, but with can_autostart false the setter is not called at all;
    // only the wish is stored.
    EXPECT_TRUE(autostart_calls.empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages.front().title, "Nastavení");
    EXPECT_EQ(ui.messages.front().message, "Uloženo.");
}

// The form and the save follow the settings table: its form keys are the form's, a kept key
// stays as stored, a following key takes its source's value, a reset one its default.
TEST_F(SettingsFlowTest, TheFormAndTheSaveFollowTheSettingsTable) {
    SettingsFlow flow(context, ui, options_with(false));
    context.settings_store().update(
        {{"csv_directory", "/srv/dumpy"}, {"csv_poll_interval_sec", 2.5}, {"simulate_zbl_upload", true}});
    SettingsForm form = flow.stored_form();
    std::vector<std::string> form_keys, table_form_keys;
    for (const auto& [key, value] : form.values().items()) form_keys.push_back(key);
    for (const SettingDefault& setting : SettingsStore::table())
        if (setting.on_save == SettingOnSave::from_form) table_form_keys.push_back(setting.key);
    // Compares order as well as names, so a table entry marked from_form that the form lacks, or
    // an extra form key, fails here.
    EXPECT_EQ(form_keys, table_form_keys);
    EXPECT_EQ(form.text("csv_directory"), "/srv/dumpy");

    form.set("csv_directory", " /srv/nové ");
    ASSERT_TRUE(flow.save(form));
    settle();
    const Json file = stored_file();
    for (const SettingDefault& setting : SettingsStore::table()) {
        SCOPED_TRACE(setting.key);
        switch (setting.on_save) {
            // This compares the file with the store after the save, so it shows that the two
            // agree. That a kept value did not change is shown by the fixed 2.5 after the loop.
            case SettingOnSave::kept: EXPECT_EQ(file[setting.key], context.settings_store().get(setting.key)); break;
            case SettingOnSave::from_form:
                // The folder is the one form value that the save alters: " /srv/nové " loses its
                // outer blanks. The rest must arrive as the form holds them.
                EXPECT_EQ(file[setting.key],
                          setting.key == std::string("csv_directory") ? Json("/srv/nové") : form.values()[setting.key]);
                break;
            case SettingOnSave::follows: EXPECT_EQ(file[setting.key], file[setting.follows]); break;
            case SettingOnSave::reset: EXPECT_EQ(file[setting.key], setting.value); break;
        }
    }
    // Fixed values beside the loop, which takes its expectations from the table itself and would
    // still pass if an entry there were given another on_save.
    EXPECT_EQ(file["csv_poll_interval_sec"], 2.5);
    EXPECT_EQ(file["players_export_dir"], "/srv/nové");
    EXPECT_EQ(file["simulate_zbl_upload"], false);
}

TEST_F(SettingsFlowTest, AFolderWithCzechLettersAndBlanksIsStoredTrimmedAsTyped) {
    SettingsFlow flow(context, ui, options_with(true));
    SettingsForm form;
    // Two blanks on each side go, while those inside "Kuželky Žďár" and "výsledky ligy" stay, as
    // do the backslashes.
    form.set("csv_directory", "  C:\\Kuželky Žďár\\výsledky ligy  ");
    ASSERT_TRUE(flow.save(form));
    settle();
    EXPECT_EQ(stored_file()["csv_directory"], "C:\\Kuželky Žďár\\výsledky ligy");
    EXPECT_EQ(stored_file()["players_export_dir"], "C:\\Kuželky Žďár\\výsledky ligy");
    // The form never set the autostart flag, and an unset one counts as false. Where autostart
    // exists the setter is still called, once, so that saving also switches it off.
    EXPECT_EQ(autostart_calls, std::vector<bool>{false});
    EXPECT_EQ(flow.autostart_row_text(), "Spouštět po startu Windows");
}

TEST_F(SettingsFlowTest, AFailingAutostartSavesNothing) {
    SettingsFlow flow(context, ui, options_with(true));
    context.settings_store().set("csv_directory", "/old");
    // The whole text is kept, so a change to any key shows, not just one to the folder.
    const std::string before = read_file(dir / "settings.json");
    autostart_fails = true;
    SettingsForm form;
    form.set("csv_directory", "/new");
    form.set("autostart", true);
    EXPECT_FALSE(flow.save(form));
    // Autostart is tried before the settings are written; in the reverse order "/new" would
    // already be on disk when the setter throws.
    EXPECT_EQ(autostart_calls, std::vector<bool>{true});
    EXPECT_EQ(read_file(dir / "settings.json"), before);
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors.front().box.title, "Autostart");
    EXPECT_EQ(ui.errors.front().box.message, "Nepodařilo se nastavit autostart.");
    EXPECT_NE(ui.errors.front().box.technical.find("[autostart]"), std::string::npos)
        << ui.errors.front().box.technical;
    EXPECT_TRUE(ui.errors.front().logged_before);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(SettingsFlowTest, TheManualCheckUsesTheBuiltInAddressAndReportsEachOutcome) {
    SettingsFlow flow(context, ui, options_with(false));
    context.settings_store().set("update_url", stub.root_url("/jinde/version.json"));
    const std::string version_status = "Verze " + current_version();
    struct Case {
        const char* manifest;
        std::string expect;  // the event that ends the check
    };
    // One manifest for each outcome: a higher version is offered, 0.2.1 is not newer and gives the
    // up-to-date message, and an array is valid JSON but no manifest, so it ends in the error box.
    const Case cases[] = {
        {R"({"version": "9.1.0", "notes": "Rychlejší seznam."})", "offer Nová verze 9.1.0"},
        {R"({"version": "0.2.1"})", "message Aktualizace"},
        {"[1, 2]", "error Aktualizace"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest);
        stub.set_static_file("/pinotek/version.json", c.manifest);
        // Only the events start afresh in each round. Messages, errors and offers pile up over the
        // loop, which is why they are checked after it.
        ui.events.clear();
        RecordingSettingsView view(flow);
        ASSERT_TRUE(flow.check_for_update());
        EXPECT_FALSE(flow.check_for_update());  // one at a time
        EXPECT_TRUE(flow.update_check_running());
        EXPECT_EQ(view.checks, std::vector<bool>{true});
        ASSERT_TRUE(pump_until(clock, [&] { return view.checks.size() == 2; }));
        EXPECT_EQ(view.checks, (std::vector<bool>{true, false})) << "told once it started and once it answered";
        EXPECT_FALSE(flow.update_check_running());
        // The whole list is compared, so the order counts: the version line is back in the status
        // before the box or offer opens, and nothing else happens in between.
        EXPECT_EQ(ui.events, (std::vector<std::string>{"status settings: Kontroluji aktualizace…",
                                                       "status settings: " + version_status, c.expect}));
    }
    EXPECT_EQ(ui.messages.back().message, "Máte aktuální verzi (" + current_version() + ").");
    EXPECT_EQ(ui.errors.back().box.title, "Aktualizace");
    EXPECT_EQ(ui.offers.front().message,
              "Rychlejší seznam.\n\nOtevřít stránku ke stažení?\n" + config().UPDATE_DOWNLOAD_PAGE_URL);
    ui.offers.front().on_open();
    EXPECT_EQ(opened, std::vector<std::string>{"9.1.0"});
    // Three rounds make three requests, so the refused second call in each round sent none.
    EXPECT_EQ(stub.count("GET", "/pinotek/version.json"), 3u);
    EXPECT_EQ(stub.count("GET", "/jinde/version.json"), 0u);
}

TEST_F(SettingsFlowTest, BackGoesToTheDashboard) {
    SettingsFlow flow(context, ui, options_with(false));
    flow.go_back();
    EXPECT_EQ(ui.screens, std::vector<Screen>{Screen::menu});
}

}  // namespace
}  // namespace zbl::test
