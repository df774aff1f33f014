/*
 * Turns mouse and key presses into one guarded action, and tracks whether the keyboard or the
 * mouse was used last. Both event handlers end in `press`, which runs the subclass hook and then
 * emits `activated`. An application-wide event filter keeps the shared input state that, with each
 * button's own `keyboard_focus_`, decides on the focus ring.
 */
#include "ui/pressable.hpp"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include "ui/accessibility.hpp"
#include "ui/guarded_edge.hpp"

namespace zbl::ui {

bool is_activation_key(const QKeyEvent* event) {
    return event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

namespace {
// Follows the last kind of input the program got: a key shows the focus ring wherever the focus
// is (also after a dialog hands it back), a mouse press hides it.
class InputModality : public QObject {
public:
    bool keyboard = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        bool now = keyboard;
        switch (event->type()) {
            case QEvent::KeyPress: now = true; break;
            case QEvent::MouseButtonPress:
            case QEvent::TouchBegin: now = false; break;
            default: break;
        }
        if (now != keyboard) {
            keyboard = now;
            // The focused widget gets no event of its own when the input kind flips, so it is told
            // to repaint its ring.
            if (QWidget* focused = QApplication::focusWidget()) focused->update();
        }
        return QObject::eventFilter(watched, event);
    }
};

InputModality* modality() {
    // Created once, on first use. The application must exist by then, or the filter is not
    // installed and `keyboard` stays false.
    static InputModality* instance = [] {
        auto* m = new InputModality;
        if (QCoreApplication* app = QCoreApplication::instance()) {
            m->setParent(app);
            app->installEventFilter(m);
        }
        return m;
    }();
    return instance;
}
}  // namespace

bool Pressable::keyboard_in_use() { return modality()->keyboard; }

Pressable::Pressable(QWidget* parent) : QPushButton(parent) {
    // Tab reaches every pressable; a mouse press does not move the focus ring around.
    setFocusPolicy(Qt::TabFocus);
    modality();
    install_kit_accessibility();
}

void Pressable::press() {
    // The hook may destroy the button; the guarded pointer then turns null and the signal is
    // skipped.
    QPointer<Pressable> self(this);
    guarded("press", [&] {
        on_press();
        if (self) emit activated();
    });
}

void Pressable::mousePressEvent(QMouseEvent* event) {
    // The base class goes first because it sets the down state tested next.
    QPushButton::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && isDown()) press();
}

void Pressable::focusInEvent(QFocusEvent* event) {
    keyboard_focus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QPushButton::focusInEvent(event);
}

void Pressable::focusOutEvent(QFocusEvent* event) {
    keyboard_focus_ = false;
    QPushButton::focusOutEvent(event);
}

void Pressable::keyPressEvent(QKeyEvent* event) {
    if (!keyboard_focus_) {
        keyboard_focus_ = true;
        update();
    }
    if (!is_activation_key(event)) {
        QPushButton::keyPressEvent(event);
        return;
    }
    event->accept();
    // A held key acts once: its repeats are accepted but ignored.
    if (event->isAutoRepeat()) return;
    // Set before `press`, since handlers may delete the button and nothing may touch it
    // afterwards.
    setDown(true);
    press();
}

void Pressable::keyReleaseEvent(QKeyEvent* event) {
    if (!is_activation_key(event)) {
        QPushButton::keyReleaseEvent(event);
        return;
    }
    event->accept();
    // Some systems send a release with each repeat; only the real one lifts the button.
    if (!event->isAutoRepeat()) setDown(false);
}

}  // namespace zbl::ui
