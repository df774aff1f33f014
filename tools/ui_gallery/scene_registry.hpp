#pragma once
// Named scenes of the screenshot program: each builds its content into a fresh window of the
// program's size. Screens add their own scenes through one add_*_scenes function each.

#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace zbl {
class PasswordProtection;
}

namespace zbl::gallery {

struct Scene {
    QString name;  // also the PNG's file name
    std::function<void(QWidget& window)> build;
};

class SceneRegistry {
public:
    void add(const QString& name, std::function<void(QWidget& window)> build);
    const std::vector<Scene>& scenes() const { return scenes_; }

private:
    std::vector<Scene> scenes_;
};

// The stored passwords' protection of a scene's data folder: the program's own on Windows (DPAPI),
// a key file in the folder elsewhere (no desktop keyring is asked).
std::shared_ptr<const PasswordProtection> scene_protection(const std::filesystem::path& folder);

void add_kit_scenes(SceneRegistry& registry);
void add_dialog_scenes(SceneRegistry& registry);
void add_shell_scenes(SceneRegistry& registry);
void add_account_scenes(SceneRegistry& registry);
void add_screen_scenes(SceneRegistry& registry);
void add_dashboard_scenes(SceneRegistry& registry);
void add_live_scenes(SceneRegistry& registry);

}  // namespace zbl::gallery
