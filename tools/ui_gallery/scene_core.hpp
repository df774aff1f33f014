#pragma once
// What a screen's scene runs on: the application core over the stand-in service (in-process, on
// loopback), its own data folder, the Qt clock, and a window interface that opens the real
// dialogs. Lives as long as the scene's window; the screens it was given go first.

#include <QObject>
#include <QPointer>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "app/app_core.hpp"
#include "ui/screen.hpp"

namespace zbl::stub {
class StubServer;
}

namespace zbl::ui {
class QtUiClock;
}

namespace zbl::gallery {

class SceneCore : public QObject {
    Q_OBJECT
public:
    // `fixture` may change the stand-in's data before it starts, e.g. point clubs at logos it
    // puts on `logos`, a second stand-in that serves only files.
    using Fixture = std::function<void(Json& data, stub::StubServer& logos)>;
    explicit SceneCore(QWidget& window, const Fixture& fixture = {}, AppCoreOptions core_options = {});
    ~SceneCore() override;

    stub::StubServer& stub() { return *stub_; }
    // The present moment of the core (the dashboard's countdown); the system's until set.
    void set_now(double seconds);
    AppContext& context() { return *context_; }
    AppCore& core() { return *core_; }
    const QTemporaryDir& folder() const { return folder_; }

    // The scene's screen: shown full-size in the window, its status lines routed to it.
    void add_screen(Screen name, ui::ScreenBase* screen);
    // Runs the event loop until `done` holds or `seconds` passed.
    static bool wait_until(const std::function<bool()>& done, double seconds = 20.0);

private:
    class WindowUi;
    class SceneClock;

    QWidget& window_;
    QTemporaryDir folder_;
    std::unique_ptr<stub::StubServer> logos_;
    std::unique_ptr<stub::StubServer> stub_;
    std::unique_ptr<SceneClock> wall_clock_;
    std::unique_ptr<ui::QtUiClock> clock_;
    std::unique_ptr<ThreadRunner> runner_;
    std::unique_ptr<AppContext> context_;
    std::unique_ptr<WindowUi> ui_;
    std::unique_ptr<AppCore> core_;
    std::vector<QPointer<ui::ScreenBase>> screens_;
};

}  // namespace zbl::gallery
