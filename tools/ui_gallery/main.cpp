// zbl-screenshots: renders every registered scene into <out>/<scene>.png at the window's size.
// Usage: zbl-screenshots --out DIR [scene...]   (no scene names: all of them)

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>

#include "scene_registry.hpp"
#include "ui/containers.hpp"
#include "ui/theme.hpp"
#include "ui/toolkit_settings.hpp"

namespace {
constexpr int WINDOW_WIDTH = 720;
constexpr int WINDOW_HEIGHT = 780;

void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}
}  // namespace

int main(int argc, char** argv) {
    // The error box writes the error log: keep it away from the user's real data folder.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
#ifndef _WIN32
    // The Windows build has no offscreen plugin: it draws on the windows platform, as the program.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    zbl::ui::apply_toolkit_settings();
    QApplication app(argc, argv);

    QString out = QStringLiteral("screenshots");
    QStringList wanted;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--out") && i + 1 < args.size())
            out = args[++i];
        else
            wanted.append(args[i]);
    }
    QDir().mkpath(out);
    const QFontInfo info(zbl::ui::font(zbl::ui::Theme::FONT_BODY));
    std::printf("font: %s\n", info.family().toUtf8().constData());

    zbl::gallery::SceneRegistry registry;
    zbl::gallery::add_kit_scenes(registry);
    zbl::gallery::add_dialog_scenes(registry);
    zbl::gallery::add_shell_scenes(registry);
    zbl::gallery::add_account_scenes(registry);
    zbl::gallery::add_screen_scenes(registry);
    zbl::gallery::add_dashboard_scenes(registry);
    zbl::gallery::add_live_scenes(registry);
    int written = 0;
    for (const auto& scene : registry.scenes()) {
        if (!wanted.isEmpty() && !wanted.contains(scene.name)) continue;
        QWidget window;
        window.setWindowTitle(QStringLiteral("Lumora by Tavrix- ZBL propojení"));
        window.resize(WINDOW_WIDTH, WINDOW_HEIGHT);
        zbl::ui::apply_screen_background(&window);
        scene.build(window);
        window.show();
        settle();
        const QString path = QDir(out).filePath(scene.name + QStringLiteral(".png"));
        if (!window.grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", path.toUtf8().constData());
            return 1;
        }
        std::printf("%s\n", path.toUtf8().constData());
        ++written;
    }
    if (written == 0) {
        std::fprintf(stderr, "no scene matched\n");
        return 1;
    }
    return 0;
}
