#pragma once
// The edge between Qt and the core: every place where Qt calls into the program (the clock's
// timers and posts, the kit's presses, any other event through GuardedApplication::notify) runs
// through `guarded`. A failure that escapes the core there is logged and handed to the installed
// handler (the shell's: the error box) instead of ending the process, and the program goes on.
//
// Thread rules: UI thread only.

#include <QApplication>
#include <exception>
#include <functional>
#include <string_view>

namespace zbl::ui {

using EdgeFailureHandler = std::function<void(std::string_view where, const std::exception_ptr& failure)>;

// Replaces the handler (an empty one removes it); returns the previous one.
EdgeFailureHandler set_edge_failure_handler(EdgeFailureHandler handler);

// Logs the failure and hands it to the handler; never throws. A failure while the handler runs
// (the error box itself failing) is only logged.
void report_edge_failure(std::string_view where, const std::exception_ptr& failure) noexcept;

// Runs `fn`; a failure escaping it goes to report_edge_failure. False when it failed.
template <typename Fn>
bool guarded(std::string_view where, Fn&& fn) noexcept {
    try {
        fn();
        return true;
    } catch (...) {
        report_edge_failure(where, std::current_exception());
        return false;
    }
}

// The application object of the program and of the UI suites: every event handler runs guarded.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace zbl::ui
