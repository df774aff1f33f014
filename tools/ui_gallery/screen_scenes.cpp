// The screens over the application core and the stand-in: the settings and the in-app folder
// chooser (the dashboard comes with the logos).

#include <QDir>
#include <QFileSystemModel>
#include <QLayout>
#include <QListView>
#include <filesystem>

#include "base/utf8_path.hpp"
#include "scene_core.hpp"
#include "scene_registry.hpp"
#include "stub_api/stub_server.hpp"
#include "ui/folder_picker.hpp"
#include "ui/screens/settings_screen.hpp"

namespace zbl::gallery {

using namespace zbl::ui;

namespace {

// A console folder with Czech letters and blanks, a few sibling folders beside it. The names are
// UTF-8 (a narrow path means the ANSI code page on Windows).
std::filesystem::path console_folder(const QTemporaryDir& root) {
    const std::filesystem::path base = path_from_utf8(root.path().toStdString()) / path_from_utf8("Kuželky Žďár");
    for (const char* name : {"Kolvar výsledky", "Archiv 2025", "Zálohy dráhy", "Soupisky", "Turnaj mládeže"})
        std::filesystem::create_directories(base / path_from_utf8(name));
    return base / path_from_utf8("Kolvar výsledky");
}

// The core of a settings scene: the built-in update address as the release has it.
SceneCore* settings_core(QWidget& window) {
    AppCoreOptions options;
    options.settings.built_in_update_url = "https://www.tavrix.cz/pinotek/version.json";
    return new SceneCore(window, {}, std::move(options));
}

SettingsScreen* settings_screen(QWidget& window, SceneCore& core) {
    auto* screen = new SettingsScreen(core.core().settings_flow());
    core.add_screen(Screen::settings, screen);
    window.layout()->activate();
    return screen;
}

}  // namespace

void add_screen_scenes(SceneRegistry& registry) {
    registry.add(QStringLiteral("screen_settings"), [](QWidget& window) {
        auto* core = settings_core(window);
        const auto folder = console_folder(core->folder());
        core->context().settings_store().update(
            {{"csv_directory", path_to_utf8(folder)}, {"csv_poll_interval_sec", 2.5}, {"autostart", false}});
        settings_screen(window, *core)->on_enter();
    });
#ifndef _WIN32
    // Windows opens the system's folder dialog instead of this chooser (and waits until it closes).
    registry.add(QStringLiteral("folder_chooser"), [](QWidget& window) {
        auto* core = settings_core(window);
        const auto folder = console_folder(core->folder());
        core->context().settings_store().set("csv_directory", path_to_utf8(folder / "vyst_a.csv"));
        SettingsScreen* screen = settings_screen(window, *core);
        screen->on_enter();
        window.show();
        FolderChooser* chooser = screen->on_browse_csv_dir();
        if (!chooser) return;
        chooser->browse_to(QString::fromStdString(path_to_utf8(folder.parent_path())));
        const QString chosen = QString::fromStdString(path_to_utf8(folder));
        SceneCore::wait_until([&] { return chooser->model()->rowCount(chooser->list_view()->rootIndex()) >= 5; });
        chooser->select_path(chosen);
    });
#endif
}

}  // namespace zbl::gallery
