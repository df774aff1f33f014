#pragma once
// A user's mouse and keyboard for the UI suites, on any Qt platform (the Windows build has no Qt
// Test). Events go to the widget's window, as the platform hands them in: Qt picks the widget
// under the pointer (covered widgets never get the press), gives the focus as a click does,
// delivers keys to the focus widget and tries shortcuts first. A widget inside a scroll area is
// scrolled into view first. A target that is not on the screen, is covered, or (for keys) has not
// the focus is a test failure, reported at the caller's line.

#include <QObject>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>
#include <vector>

namespace zbl::test {

// Where a helper was called from, for its failures: our own, as clang 14 (the TSan build's
// compiler) has no CallSite over GCC 12's library.
class CallSite {
public:
    static constexpr CallSite current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
        return CallSite(file, line);
    }
    constexpr const char* file_name() const { return file_; }
    constexpr unsigned line() const { return line_; }

private:
    constexpr CallSite(const char* file, unsigned line) : file_(file), line_(line) {}
    const char* file_;
    unsigned line_;
};

// `at` is in the widget's coordinates; none: its centre.
void mouse_press(QWidget* widget, QPoint at = {}, Qt::KeyboardModifiers modifiers = {},
                 CallSite where = CallSite::current());
void mouse_release(QWidget* widget, QPoint at = {}, Qt::KeyboardModifiers modifiers = {},
                   CallSite where = CallSite::current());
void mouse_click(QWidget* widget, QPoint at = {}, Qt::KeyboardModifiers modifiers = {},
                 CallSite where = CallSite::current());
// A press the user made just as the widget went out of reach (hidden, or covered by a dialog
// opening), which reaches it after that: delivered to the widget itself.
void late_press(QWidget* widget, CallSite where = CallSite::current());

// A key pressed and released with `modifiers` held (each pressed before it and released after
// it, as on a keyboard), on `focused`, which must have the keyboard focus of its window.
void key_click(QWidget* focused, Qt::Key key, Qt::KeyboardModifiers modifiers = {},
               CallSite where = CallSite::current());
// Each character typed as a key (Shift held for capitals), on the focused `focused`.
void type_text(QWidget* focused, const QString& text, CallSite where = CallSite::current());

// Runs the event loop until `done` holds; false after `bound_ms`, which only keeps a broken build
// from hanging the suite.
bool pump_until(const std::function<bool()>& done, int bound_ms = 30000);

// Records every emission of one signal with its arguments (direct connection: the emitting thread).
template <typename... Args>
class SignalLog {
public:
    using Call = std::tuple<std::decay_t<Args>...>;
    template <typename Sender, typename Owner>
    SignalLog(const Sender* sender, void (Owner::*signal)(Args...)) {
        QObject::connect(
            sender, signal, &receiver_, [this](Args... args) { calls_.emplace_back(args...); }, Qt::DirectConnection);
    }
    int count() const { return static_cast<int>(calls_.size()); }
    const Call& at(std::size_t i) const { return calls_.at(i); }
    const Call& front() const { return calls_.front(); }

private:
    QObject receiver_;
    std::vector<Call> calls_;
};
template <typename Sender, typename Owner, typename... Args>
SignalLog(const Sender*, void (Owner::*)(Args...)) -> SignalLog<Args...>;

}  // namespace zbl::test
