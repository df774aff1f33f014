/*
 * Builds Qt mouse and key events by hand and sends them synchronously, so their handlers have run
 * when a helper returns. A press or click first goes through `pointer_window`, which checks that
 * the point can be reached and turns it into window coordinates for `send_mouse`. Keys go through
 * `stroke`, which checks the focus and then sends modifiers, key and releases in keyboard order. A
 * failed check adds a test failure at the caller's line and sends nothing. Since any handler may
 * delete widgets or close windows, objects used again after an event are held in `QPointer`.
 */
#include "ui/user_input.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QThread>
#include <QWindow>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "ui/labels.hpp"

namespace zbl::test {

namespace {

// Names an object in failure messages by class, object name and visible text, for example
// `QPushButton ok "OK"`. Null is accepted, so a window's focus object can be passed as it is. The
// title is searched among all descendants, so any container holding one is named by it.
std::string describe(const QObject* object) {
    if (!object) return "nothing";
    std::string out = object->metaObject()->className();
    if (!object->objectName().isEmpty()) out += " " + object->objectName().toStdString();
    if (const auto* b = qobject_cast<const QAbstractButton*>(object); b && !b->text().isEmpty())
        out += " \"" + b->text().toStdString() + "\"";
    // A dialog by its title.
    if (const auto* w = qobject_cast<const QWidget*>(object))
        if (const auto* title = w->findChild<const ui::TitleLabel*>())
            out += " \"" + title->text().toStdString() + "\"";
    return out;
}

// Input events carry the time they happened, as the platform's do.
ulong now_ms() {
    // One clock for all events, started at the first call, so the timestamps of mouse and key
    // events can be compared with each other.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<ulong>(clock.elapsed());
}

// The window showing `widget`, with `at` turned into window coordinates; null (and a test
// failure) when the user could not reach that point of it.
QWindow* pointer_window(QWidget* widget, QPoint& at, const CallSite& where) {
    if (!widget) {
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << "a press on no widget";
        return nullptr;
    }
    // The platform's events come after what is already posted (layouts, queued shows): the user
    // presses what is on the screen by then.
    QPointer<QWidget> guard(widget);
    QCoreApplication::sendPostedEvents();
    // A handler run just above may have deleted the widget, so `widget` must not be touched before
    // this check.
    if (!guard) {
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << "the widget was deleted before the press";
        return nullptr;
    }
    // A `QPoint` is null when both coordinates are 0, so an explicit (0, 0) also means the centre.
    if (at.isNull()) at = widget->rect().center();
    QWidget* top = widget->window();
    if (!widget->isVisible() || !top->windowHandle()) {
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
            << describe(widget) << " is not on the screen";
        return nullptr;
    }
    // The user scrolls to it first.
    for (QWidget* w = widget->parentWidget(); w && w != top; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget() && area->widget()->isAncestorOf(widget))
            area->ensureWidgetVisible(widget, 0, 0);
    // Mapped only after the scrolling, which may have moved the widget within its window.
    const QPoint in_window = widget->mapTo(top, at);
    // `childAt` gives the deepest visible child at the point, or null where only the window itself
    // lies.
    QWidget* hit = top->childAt(in_window);
    if (!hit) hit = top;
    // A hit on a descendant counts, such as a label inside a clickable row. Any other widget there
    // would receive the press instead.
    if (hit != widget && !widget->isAncestorOf(hit)) {
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
            << describe(widget) << " is covered by " << describe(hit) << " at " << at.x() << "," << at.y();
        return nullptr;
    }
    // From here on the caller's `at` is in window coordinates, no longer in the widget's.
    at = in_window;
    return top->windowHandle();
}

// The button that changed is always the left one. `buttons` is what is held after the event, as Qt
// expects: left for a press, none for a release.
void send_mouse(QWindow* window, QEvent::Type type, QPoint in_window, Qt::MouseButtons buttons,
                Qt::KeyboardModifiers modifiers) {
    const QPointF local(in_window);
    QMouseEvent event(type, local, local, QPointF(window->mapToGlobal(in_window)), Qt::LeftButton, buttons, modifiers);
    event.setTimestamp(now_ms());
    QCoreApplication::sendEvent(window, &event);
}

// Modifiers are pressed in this order and released in the reverse one.
constexpr std::array<std::pair<Qt::KeyboardModifier, Qt::Key>, 4> MODIFIER_KEYS{{
    {Qt::ShiftModifier, Qt::Key_Shift},
    {Qt::ControlModifier, Qt::Key_Control},
    {Qt::AltModifier, Qt::Key_Alt},
    {Qt::MetaModifier, Qt::Key_Meta},
}};

// The text a keyboard reports with the key: none while Ctrl, Alt or Meta is held.
QString key_text(int key, Qt::KeyboardModifiers modifiers) {
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return {};
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return QStringLiteral("\r");
        case Qt::Key_Tab: return QStringLiteral("\t");
        case Qt::Key_Backspace: return QStringLiteral("\b");
        case Qt::Key_Escape: return QStringLiteral("\x1b");
        case Qt::Key_Delete: return QStringLiteral("\x7f");
        default: break;
    }
    // Qt's codes for function and arrow keys lie above 0xFFFF and stand for no character, so they
    // report no text.
    if (key < 0x20 || key > 0xFFFF || !QChar(key).isPrint()) return {};
    const QChar c(key);
    // Qt's letter codes are those of the capitals: `Key_A` is 0x41, giving "a" alone and "A" with
    // Shift.
    return QString(modifiers & Qt::ShiftModifier ? c : c.toLower());
}

void send_key(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent event(type, key, modifiers, text);
    event.setTimestamp(now_ms());
    QCoreApplication::sendEvent(window, &event);
}

// One key with its modifiers, from the first press to the last release. The window routes each
// event to whatever has the focus by then (Tab moves it between the press and the release).
// False (and a test failure) when `focused` could not take it.
bool stroke(QWidget* focused, int key, Qt::KeyboardModifiers modifiers, const CallSite& where,
            std::optional<QString> typed = {}) {
    if (!focused) {
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << "a key on no widget";
        return false;
    }
    QPointer<QWidget> guard(focused);
    QCoreApplication::sendPostedEvents();
    if (!guard) {
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << "the widget was deleted before the key";
        return false;
    }
    // Any of the events below may close the window, as Escape does with a dialog. The pointer then
    // turns null and the remaining events are dropped.
    QPointer<QWindow> window = focused->window()->windowHandle();
    if (!focused->isVisible() || !window) {
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
            << describe(focused) << " is not on the screen";
        return false;
    }
    // The window would pass the keys to whatever has the focus, so without this check they could
    // silently reach another widget.
    if (window->focusObject() != focused) {
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
            << describe(focused) << " has not the keyboard focus (" << describe(window->focusObject()) << " has)";
        return false;
    }
    // The platforms report Shift+Tab as Backtab.
    if (key == Qt::Key_Tab && (modifiers & Qt::ShiftModifier)) key = Qt::Key_Backtab;
    const QString text = typed ? *typed : key_text(key, modifiers);
    // The modifiers down so far. For Ctrl+Shift+S, Shift goes down with Shift held, Ctrl with
    // both, S with both; then Ctrl is released with Shift left, and Shift with none.
    Qt::KeyboardModifiers held;
    for (const auto& [modifier, modifier_key] : MODIFIER_KEYS) {
        if (!(modifiers & modifier) || !window) continue;
        held |= modifier;
        send_key(window, QEvent::KeyPress, modifier_key, held, {});
    }
    if (window) send_key(window, QEvent::KeyPress, key, held, text);
    if (window) send_key(window, QEvent::KeyRelease, key, held, text);
    for (auto it = MODIFIER_KEYS.rbegin(); it != MODIFIER_KEYS.rend(); ++it) {
        if (!(modifiers & it->first) || !window) continue;
        held &= ~it->first;
        send_key(window, QEvent::KeyRelease, it->second, held, {});
    }
    return true;
}

}  // namespace

// Leaves the button down; `mouse_release` ends the press. `pointer_window` rewrites `at` into
// window coordinates before it is sent.
void mouse_press(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers, CallSite where) {
    if (QWindow* window = pointer_window(widget, at, where))
        send_mouse(window, QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
}

// Unlike a press, this runs no posted events, does not scroll and does not check whether the
// widget is visible or covered.
void mouse_release(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers, CallSite where) {
    // The release goes to the widget the press went to, wherever it is by then (a press may
    // close its dialog or cover its button); only a window is needed.
    if (!widget) {
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << "a release on no widget";
        return;
    }
    if (at.isNull()) at = widget->rect().center();
    QWidget* top = widget->window();
    if (QWindow* window = top->windowHandle())
        send_mouse(window, QEvent::MouseButtonRelease, widget->mapTo(top, at), Qt::NoButton, modifiers);
    else
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << describe(widget) << " has no window";
}

// Both events use the window point found before the press, even if the press moves the widget. If
// the press destroys the window, no release is sent.
void mouse_click(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers, CallSite where) {
    QPoint in_window = at;
    QPointer<QWindow> window = pointer_window(widget, in_window, where);
    if (!window) return;
    send_mouse(window, QEvent::MouseButtonPress, in_window, Qt::LeftButton, modifiers);
    if (window) send_mouse(window, QEvent::MouseButtonRelease, in_window, Qt::NoButton, modifiers);
}

// Skips `pointer_window` on purpose of the case it plays: that check would refuse a hidden or
// covered widget. No release follows.
void late_press(QWidget* widget, CallSite where) {
    if (!widget) {
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << "a press on no widget";
        return;
    }
    const QPointF at(widget->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapTo(widget->window(), at.toPoint()),
                      widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    press.setTimestamp(now_ms());
    QApplication::sendEvent(widget, &press);
}

void key_click(QWidget* focused, Qt::Key key, Qt::KeyboardModifiers modifiers, CallSite where) {
    stroke(focused, key, modifiers, where);
}

void type_text(QWidget* focused, const QString& text, CallSite where) {
    // The key code comes from the capital and the text from the character itself: "a" is sent as
    // `Key_A` with text "a", "A" as the same key with Shift. Focus is checked anew for each
    // character, and the first failure ends the typing, so it is reported once.
    for (const QChar c : text)
        if (!stroke(focused, c.toUpper().unicode(), c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, where,
                    QString(c)))
            return;
}

bool pump_until(const std::function<bool()>& done, int bound_ms) {
    QElapsedTimer elapsed;
    elapsed.start();
    // The condition is tested before the time, so one that already holds returns true without
    // running any events.
    while (!done()) {
        if (elapsed.elapsed() > bound_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // `processEvents` returns at once when nothing is pending; the short sleep keeps the loop
        // from spinning and leaves time to other threads.
        QThread::msleep(1);
    }
    return true;
}

}  // namespace zbl::test
