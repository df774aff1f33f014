#pragma once
// What every button and pressable row of the kit shares: it acts when pressed (mouse press, or
// Enter/Return/Space when it has the keyboard focus), not on release, and shows the held-down state.
// A stock push button underneath: the kit's buttons take their look from the kit's style sheet.

#include <QPushButton>

class QKeyEvent;

namespace zbl::ui {

// Space, Return or Enter: the keys that press what has the focus.
bool is_activation_key(const QKeyEvent* event);

class Pressable : public QPushButton {
    Q_OBJECT
public:
    explicit Pressable(QWidget* parent = nullptr);

    // Whether the focus ring is drawn: the focus came from the keyboard (Tab, Backtab), or the
    // last input anywhere in the program was a key rather than a press of the mouse.
    bool shows_focus_ring() const { return hasFocus() && (keyboard_focus_ || keyboard_in_use()); }
    static bool keyboard_in_use();
    // The press as a screen reader's action asks for it.
    void trigger() { press(); }

signals:
    // The press: every action of the program is bound to this.
    void activated();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Subclasses react to the press before the signal goes out (a check row toggles).
    virtual void on_press() {}

private:
    void press();
    bool keyboard_focus_ = false;
};

}  // namespace zbl::ui
