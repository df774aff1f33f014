#pragma once
// What runs around the screens: the UI clock and the background runner, the shared context, the
// window with its screens, the window's UI interface, the application core (its flows and the logo
// cache) and the logo cache's Qt side.
// `start` shows the window and schedules the start-up timers; `shutdown` (also run by the destructor) stops the live
// upload, asks every background task to stop and waits only for those that do not answer. No task's callback runs after
// that. While it lives, a failure caught at the edge between Qt and the core shows the error box
// "Neočekávaná chyba" (one at a time). UI thread only.

#include <memory>

#include "app/app_context.hpp"
#include "app/app_core.hpp"
#include "async/background_runner.hpp"
#include "logos/logo_cache.hpp"
#include "ui/guarded_edge.hpp"
#include "ui/qt_ui_clock.hpp"
#include "ui/qt_ui_port.hpp"

namespace zbl::ui {

class AppWindow;
class LogoSupport;

// The error box of a failure caught at the edge between Qt and the core (ui/guarded_edge.hpp).
inline constexpr const char* EDGE_ERROR_TITLE = "Neočekávaná chyba";
inline constexpr const char* EDGE_ERROR_MESSAGE =
    "Došlo k neočekávané chybě. Program běží dál, podrobnosti jsou v Detailu.";

// The window fix comes before the automatic sign-in at 0.7 s.
inline constexpr double FRAME_FIX_DELAY_SEC = 0.2;

struct ShellOptions {
    AppContextOptions context;  // default: the configured API and the data folder's stores
    PageOpener open_page;       // default: the web browser
    // The API client refuses requests started on the UI thread (they would freeze the window).
    bool forbid_ui_thread_requests = true;
    // The stores refuse a write, and the account store a keyring call, started on the UI thread
    // (the tests switch it on, so a slip fails them loudly). The selection writes of the dashboard
    // and the live mode are left out while they still run there.
    bool forbid_ui_thread_store_work = false;
    LogoCacheOptions logos;  // default: the data folder's logo cache, rsvg-convert from PATH
};

class Shell {
public:
    // Builds the context, the window and its screens; the accounts screen is current (and has
    // listed the accounts) when this returns. Nothing is shown and no timer runs yet.
    explicit Shell(ShellOptions options = {});
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Shows the window fitted to the screen, schedules the frame fix (Windows), the automatic
    // sign-in and the update check.
    void start();
    // Idempotent; see above.
    void shutdown();

    AppWindow& window() { return *window_; }
    AppContext& context() { return context_; }
    AppCore& core() { return *core_; }
    QtUiPort& ui() { return *port_; }
    BackgroundRunner& runner() { return runner_; }
    QtUiClock& clock() { return clock_; }
    LogoCache& logos() { return core_->logos(); }

private:
    QtUiClock clock_;
    ThreadRunner runner_;  // after the clock: its workers post into it until joined
    AppContext context_;
    std::unique_ptr<AppWindow> window_;
    std::unique_ptr<QtUiPort> port_;
    std::unique_ptr<AppCore> core_;
    std::unique_ptr<LogoSupport> logo_support_;  // before the screens: every TeamLogo uses it
    EdgeFailureHandler previous_edge_handler_;
    bool shut_down_ = false;
};

}  // namespace zbl::ui
