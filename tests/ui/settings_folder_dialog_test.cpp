// The settings screen's "Vybrat" on Windows: the system's folder dialog over the real window
// (Qt's Windows platform), answered from a thread of the test as a user would. A cancel leaves
// the folder input and the stored settings as they were; a chosen folder replaces the input and
// is stored only by "Uložit nastavení".
#include <gtest/gtest.h>

#include "app/app_core.hpp"
#include "app/recording_ui.hpp"
#include "support/manual_clock.hpp"
#include "support/test_support.hpp"
#include "ui/buttons.hpp"
#include "ui/containers.hpp"
#include "ui/folder_picker.hpp"
#include "ui/native_folder_dialog.hpp"
#include "ui/qt_app.hpp"
#include "ui/screens/settings_screen.hpp"
#include "ui/text_input.hpp"
#include "ui/user_input.hpp"

namespace zbl::ui {
namespace {

// The answering helper finds the system dialog by this exact title, so it has to stay equal to the
// title the settings screen gives its folder dialog.
const char* const TITLE = "Složka Kolvar (vyst_a / vyst_b / hraci.dtb)";

QString qpath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

class SettingsFolderDialog : public testing::Test {
protected:
    // The order matters: the folders exist and the stored path is written before the screen is
    // built and entered, because entering fills the folder input from the store. Both tests start
    // from that state.
    SettingsFolderDialog() {
        AppContextOptions o;
        o.base_url = "http://127.0.0.1:9/api/v1";  // never called
        o.accounts_file = dir / "accounts.json";
        o.settings_file = dir / "settings.json";
        o.protection = test::test_password_protection(dir.path());
        context = std::make_unique<AppContext>(clock, runner, o);
        AppCoreOptions core_options;
        // A fixed answer keeps the autostart row independent of the machine the test runs on.
        core_options.settings.can_autostart = [] { return false; };
        core = std::make_unique<AppCore>(*context, ui, core_options);
        // Czech letters and blanks on the way to the console's folders.
        console = dir / "Kuželky Žďár" / "výsledky 2026";
        other = dir / "Kuželky Žďár" / "výsledky 2027";
        std::filesystem::create_directories(console);
        std::filesystem::create_directories(other);
        context->settings_store().update({{"csv_directory", console.string()}});
        window = test::make_window();
        screen = new SettingsScreen(core->settings_flow(), window.get());
        screen->resize(window->size());
        screen->show();
        screen->on_enter();
        test::process_events();
    }
    // The window goes first, while the core whose flow the screen uses is still alive. Pending Qt
    // events are then drained, and the workers are shut down before the stores and the temporary
    // folder are destroyed.
    ~SettingsFolderDialog() override {
        window.reset();
        test::process_events();
        runner.shutdown();
    }
    std::string stored() const { return test::read_file(dir / "settings.json"); }
    // Asking for winId() makes Qt create the native window if there is none yet, so the result can
    // be compared with what the system reports.
    unsigned long long handle() const { return static_cast<unsigned long long>(window->winId()); }

    test::TempDir dir;
    test::ManualClock clock;
    ThreadRunner runner;
    test::RecordingUi ui;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<AppCore> core;
    std::filesystem::path console;
    std::filesystem::path other;
    std::unique_ptr<QWidget> window;
    SettingsScreen* screen = nullptr;
};

TEST_F(SettingsFolderDialog, CancelLeavesTheInputAndTheSettingsAsTheyWere) {
    const std::string before = stored();
    ASSERT_EQ(screen->folder_input()->text(), qpath(console));
    {
        // The helper must exist before the click: the click blocks inside the modal dialog, so
        // only another thread can answer it. An empty path stands for a cancel.
        test::FolderDialogAnswer cancel(TITLE, {}, handle());
        test::mouse_click(screen->browse_button());
        const test::SeenFolderDialog seen = cancel.result();
        ASSERT_TRUE(seen.seen) << "no visible dialog titled " << TITLE;
        EXPECT_TRUE(seen.on_screen);
        EXPECT_TRUE(seen.over_window);
        EXPECT_TRUE(seen.window_disabled);
        EXPECT_TRUE(seen.owner_hidden_topmost);
    }
    test::process_events();
    EXPECT_EQ(screen->folder_input()->text(), qpath(console));
    EXPECT_TRUE(DialogOverlay::open_dialogs(window.get()).isEmpty()) << "a cancel opens no other chooser";
    // The dialog disabled its owner while it was open, as checked above. An owner left disabled
    // would take no more input.
    EXPECT_TRUE(test::native_window_enabled(handle()));
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(context->settings_store().get("csv_directory"), Json(console.string()));
}

TEST_F(SettingsFolderDialog, AChosenFolderReplacesTheInputAndIsStoredOnlyBySaving) {
    const std::string before = stored();
    {
        test::FolderDialogAnswer choose(TITLE, other.string(), handle());
        test::mouse_click(screen->browse_button());
        ASSERT_TRUE(choose.result().seen);
    }
    test::process_events();
    EXPECT_EQ(screen->folder_input()->text(), normalise_folder(qpath(other)));
    EXPECT_EQ(stored(), before) << "nothing is saved before Uložit nastavení";
    test::mouse_click(screen->save_button());
    // Saving has two halves: a worker writes the file, then its answer waits in the manual clock.
    // Without run_posted() the message list would stay empty even after the write has ended.
    EXPECT_TRUE(test::pump_until([&] { return runner.running() == 0; }, 60'000)) << "the write never ended";
    clock.run_posted();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].message, "Uloženo.");
    EXPECT_EQ(context->settings_store().get("csv_directory"), Json(normalise_folder(qpath(other)).toStdString()));
}

}  // namespace
}  // namespace zbl::ui
