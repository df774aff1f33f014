// The settings screen and the in-app folder chooser offscreen: the rows filled on entry, a save
// from the widgets, the chooser's start folder and its "Vybrat" / "Zrušit" rules with Czech
// letters and blanks in the paths.

#include <gtest/gtest.h>

#include <QDir>
#include <QListView>
#include <stdexcept>

#include "screen_fixture.hpp"
#include "ui/buttons.hpp"
#include "ui/dialogs.hpp"
#include "ui/folder_picker.hpp"
#include "ui/labels.hpp"
#include "ui/rows.hpp"
#include "ui/screens/settings_screen.hpp"
#include "ui/text_input.hpp"
#include "ui/user_input.hpp"

namespace zbl::test {
namespace {

using ui::FolderChooser;
using ui::SettingsScreen;

QString qpath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

void press(QWidget* widget) { test::mouse_press(widget); }

class SettingsScreenTest : public ScreenTest {
protected:
    SettingsScreenTest()
        : ScreenTest([](stub::StubServer& stub) {
              AppCoreOptions options;
              // Autostart is reported as unavailable on every platform, which is why the tests
              // expect a disabled row.
              options.settings.can_autostart = [] { return false; };
              options.settings.built_in_update_url = stub.root_url("/pinotek/version.json");
              return options;
          }) {
        // Czech letters and blanks on the way to the console's folder.
        console = dir / "Kuželky Žďár" / "výsledky 2026";
        std::filesystem::create_directories(console / "starší dumpy");
        write_file(console / "vyst_a.csv", "");
        window = make_window();
        screen = new SettingsScreen(core.settings_flow(), window.get());
        screen->resize(window->size());
        screen->show();
        // Registers the screen with the recording window, which forwards status lines and
        // refreshes only to screens in this map. Without the entry the calls would be recorded but
        // the status text on screen would not change.
        ui.targets[Screen::settings] = screen;
    }
    // Reads the file itself and not the store, so a test sees what really reached the disk.
    Json stored_file() const { return Json::parse(read_file(dir / "settings.json")); }

    std::filesystem::path console;
    // Members of this class are destroyed before those of the base, so the window and the screen
    // in it are gone before the core whose flow they use.
    std::unique_ptr<QWidget> window;
    SettingsScreen* screen;
};

TEST_F(SettingsScreenTest, EnteringFillsTheRowsFromTheSettings) {
    // Before the first entry the interval has no value and shows a dash, while the switches
    // already show their defaults.
    EXPECT_EQ(screen->interval_label()->text(), QStringLiteral("Interval načítání CSV: — s"));
    EXPECT_TRUE(screen->all_accounts_row()->active());
    EXPECT_TRUE(screen->updates_row()->active());
    EXPECT_FALSE(screen->autostart_row()->active());
    // The store changes behind the back of a screen that is already built, and each value differs
    // from what was just checked. Only on_enter() can bring them to the rows.
    context.settings_store().update({{"csv_directory", console.string()},
                                     {"load_all_accounts", false},
                                     {"check_updates_on_start", false},
                                     {"autostart", true},
                                     {"csv_poll_interval_sec", 4.0}});
    screen->on_enter();
    EXPECT_EQ(screen->folder_input()->text(), qpath(console));
    EXPECT_EQ(screen->interval_label()->text(), QStringLiteral("Interval načítání CSV: 4 s"));
    EXPECT_FALSE(screen->all_accounts_row()->active());
    EXPECT_FALSE(screen->updates_row()->active());
    EXPECT_TRUE(screen->autostart_row()->active());
    EXPECT_EQ(screen->update_url_label()->text().toStdString(), screen->flow().update_url());
    EXPECT_EQ(screen->status_text().toStdString(), version_line());
    // Off Windows the autostart row is greyed out and says so.
    EXPECT_FALSE(screen->autostart_row()->isEnabled());
    EXPECT_EQ(screen->autostart_row()->text(), QStringLiteral("Spouštět po startu (jen Windows)"));
    // A press on the disabled row must not toggle it: the stored true stays visible although
    // autostart is unavailable here.
    press(screen->autostart_row());
    EXPECT_TRUE(screen->autostart_row()->active());
}

TEST_F(SettingsScreenTest, SaveWritesWhatTheRowsShow) {
    screen->on_enter();
    // The blanks around the path are there to be trimmed. The file must hold the bare path, while
    // the blanks inside the folder names survive.
    screen->folder_input()->setText(QStringLiteral("  ") + qpath(console) + QStringLiteral(" "));
    // Both rows start switched on, so one press each turns them off and the file must say false
    // for both.
    press(screen->all_accounts_row());
    press(screen->updates_row());
    press(screen->save_button());
    // The write runs on a worker, and its message arrives through the event loop. The file is read
    // only after that message, or it could still hold the old content.
    ASSERT_TRUE(wait_until([&] { return !ui.messages.empty(); }));
    const Json file = stored_file();
    EXPECT_EQ(file["csv_directory"], console.string());
    // Nothing on the screen sets this key in the test; saving the CSV folder fills it with the
    // same path.
    EXPECT_EQ(file["players_export_dir"], console.string());
    EXPECT_EQ(file["load_all_accounts"], false);
    EXPECT_EQ(file["check_updates_on_start"], false);
    EXPECT_EQ(file["autostart"], false);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages.front().message, "Uloženo.");
    // Entering again drops what was typed and not saved.
    screen->folder_input()->setText(QStringLiteral("/jinam"));
    screen->on_enter();
    EXPECT_EQ(screen->folder_input()->text(), qpath(console));
}

TEST_F(SettingsScreenTest, BackAndTheManualCheckGoThroughTheFlow) {
    stub.set_static_file("/pinotek/version.json", R"({"version": "0.0.1"})");
    screen->on_enter();
    press(screen->check_button());
    // The answer can arrive only once the event loop runs again, so the state right after the
    // press is stable: the button is disabled, which prevents a second check, and the status line
    // says that one is running.
    EXPECT_FALSE(screen->check_button()->isEnabled());
    EXPECT_EQ(screen->status_text(), QStringLiteral("Kontroluji aktualizace…"));
    // The button coming back marks the end of the check; by then the status line shows the version
    // again and the result has been announced.
    ASSERT_TRUE(wait_until([&] { return screen->check_button()->isEnabled(); }));
    EXPECT_EQ(screen->status_text().toStdString(), version_line());
    EXPECT_EQ(ui.events.back(), "message Aktualizace");
    screen->go_back();
    EXPECT_EQ(ui.screens.back(), Screen::menu);
}

TEST(FolderPickerStart, FirstRuleThatHolds) {
    TempDir dir;
    const auto folder = dir / "Kuželky Žďár" / "a b";
    std::filesystem::create_directories(folder);
    write_file(folder / "hraci.dtb", "");
    const QString home = ui::normalise_folder(QDir::homePath());
    struct Case {
        QString initial;
        QString start;
    };
    // Each row gives the text in the input and the folder the chooser opens in. In the second, the
    // outer blanks and the closing slash are dropped. In the last, "a b/./../a b" goes up one
    // level and back down, so it ends in the same folder.
    const Case cases[] = {
        {qpath(folder), qpath(folder)},
        {QStringLiteral("  ") + qpath(folder) + QStringLiteral("/ "), qpath(folder)},
        {qpath(folder / "hraci.dtb"), qpath(folder)},  // a file: its folder
        {qpath(folder / "chybí.csv"), qpath(folder)},  // missing, in an existing folder
        {qpath(folder / "chybí" / "x"), home},         // neither exists
        {QString(), home},
        {qpath(folder / "." / ".." / "a b"), qpath(folder)},  // normalised
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initial.toStdString());
        EXPECT_EQ(ui::folder_picker_start(c.initial), c.start);
    }
    // Traced through: the double slash collapses, "." disappears, "c/.." cancels itself and the
    // closing slash is dropped, which leaves /a/b/d. The separators are then the platform's own.
    EXPECT_EQ(ui::normalise_folder(QStringLiteral("/a//b/./c/../d/")), QDir::toNativeSeparators("/a/b/d"));
}

// Windows chooses with the system's folder dialog, which blocks until a person answers it; the
// in-app chooser below is the other systems'.
#ifdef _WIN32
#define SKIP_ON_WINDOWS_FOLDER_DIALOG() GTEST_SKIP() << "Windows uses the system's folder dialog"
#else
// Expands to a statement that does nothing, so tests can use the macro on every system. On Windows
// GTEST_SKIP returns from the enclosing function, so the macro belongs directly in a test body and
// not in a helper.
#define SKIP_ON_WINDOWS_FOLDER_DIALOG() static_cast<void>(0)
#endif

TEST_F(SettingsScreenTest, VybratWithoutASelectionTakesTheFolderShown) {
    SKIP_ON_WINDOWS_FOLDER_DIALOG();
    // The input names a file, so the chooser has to open in the folder that contains it.
    screen->folder_input()->setText(qpath(console / "vyst_a.csv"));
    FolderChooser* chooser = screen->on_browse_csv_dir();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(FolderChooser::open_dialogs(window.get()).size(), 1);
    EXPECT_EQ(chooser->card_width(), FolderChooser::WIDTH);
    EXPECT_FALSE(chooser->closes_on_outside());
    EXPECT_EQ(chooser->current_folder(), qpath(console));
    EXPECT_EQ(chooser->path_text(), qpath(console));
    EXPECT_TRUE(chooser->selected_path().isEmpty());
    // The input is overwritten while the chooser is open. The final check can then pass only if
    // the choice was really written back, not because the old text was still there.
    screen->folder_input()->setText(QStringLiteral("přepsáno"));
    press(chooser->choose_button());
    process_events();
    EXPECT_TRUE(FolderChooser::open_dialogs(window.get()).isEmpty());
    EXPECT_EQ(screen->folder_input()->text(), qpath(console));
}

TEST_F(SettingsScreenTest, VybratTakesTheSelectedFolderAndBrowsingFollowsThePathLine) {
    SKIP_ON_WINDOWS_FOLDER_DIALOG();
    // Starts one level above the console's folder, so that folder is itself an entry in the list
    // and can be selected.
    screen->folder_input()->setText(qpath(console.parent_path()));
    FolderChooser* chooser = screen->on_browse_csv_dir();
    ASSERT_NE(chooser, nullptr);
    // The list fills in the background; wait for the folder to be listed.
    ASSERT_TRUE(
        wait_until([&] { return chooser->select_path(qpath(console)) && !chooser->selected_path().isEmpty(); }));
    EXPECT_EQ(chooser->path_text(), qpath(console));
    chooser->browse_to(qpath(console));
    EXPECT_EQ(chooser->path_text(), qpath(console));
    const QString older = qpath(console / "starší dumpy");
    // After browsing, the new folder is listed in the background as well, so the selection is
    // retried until it takes hold.
    ASSERT_TRUE(wait_until([&] { return chooser->select_path(older) && !chooser->selected_path().isEmpty(); }));
    EXPECT_EQ(chooser->selected_path(), older);
    EXPECT_EQ(chooser->path_text(), older);
    press(chooser->choose_button());
    EXPECT_EQ(screen->folder_input()->text(), older);
}

TEST_F(SettingsScreenTest, ZrusitAndAPressOutsideChooseNothing) {
    SKIP_ON_WINDOWS_FOLDER_DIALOG();
    screen->folder_input()->setText(qpath(console));
    FolderChooser* chooser = screen->on_browse_csv_dir();
    ASSERT_NE(chooser, nullptr);
    test::mouse_press(chooser, QPoint(5, 5));  // outside the card
    EXPECT_FALSE(chooser->is_closed());
    press(chooser->cancel_button());
    EXPECT_TRUE(chooser->is_closed());
    EXPECT_EQ(screen->folder_input()->text(), qpath(console));
}

TEST_F(SettingsScreenTest, PickFolderNeedsACallback) {
    // Checked ahead of the skip, so the rule is tested on Windows too. The empty callback is
    // refused before a chooser or a system dialog can open.
    EXPECT_THROW(ui::pick_folder(window.get(), {}, {}, {}), std::invalid_argument);
    SKIP_ON_WINDOWS_FOLDER_DIALOG();
    int calls = 0;
    FolderChooser* chooser = ui::pick_folder(window.get(), {}, qpath(console), [&](const QString&) { ++calls; });
    ASSERT_NE(chooser, nullptr);
    press(chooser->choose_button());
    test::late_press(chooser->choose_button());  // a second press after closing answers nothing more
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace zbl::test
