#pragma once
// The frame of every dialog: a child widget over the whole window that dims it, takes all input
// and hosts one Card of the dialog's size, centred.

#include <QPointer>
#include <QWidget>
#include <functional>

namespace zbl::ui {

class Card;

class DialogOverlay : public QWidget {
    Q_OBJECT
public:
    // The dim colour: TEXT_PRIMARY at this alpha.
    static constexpr double DIM_ALPHA = 0.48;
    // The least room kept around the card in a window smaller than the dialog.
    static constexpr int WINDOW_MARGIN = 8;

    // Covers `host`'s window. `closes_on_outside`: a press outside the card closes the dialog
    // without any callback; otherwise such a press does nothing.
    DialogOverlay(QWidget* host, int card_width, int card_height, bool closes_on_outside);

    Card* card() const { return card_; }
    int card_width() const { return card_width_; }
    int card_height() const { return card_height_; }
    void set_card_height(int height);
    bool closes_on_outside() const { return closes_on_outside_; }
    // A lighter dim for windows that watch the screen below (the upload preview).
    void set_dim_alpha(double alpha);
    double dim_alpha() const { return dim_alpha_; }

    // What Escape does: the dialog's "Zrušit" where it has one; without one, what a press outside
    // the card does (close without a callback, or nothing).
    void set_escape(std::function<void()> action) { escape_ = std::move(action); }
    void press_escape();

    // Shows the dialog over the window and gives `focus` (or the first focusable child) the focus.
    // Closing hands the focus back to the control that had it, or to the current screen's first.
    void open(QWidget* focus = nullptr);
    // Hides and schedules deletion; returns at once. Safe to call twice.
    void close_dialog();
    // Closes, then runs `callback` (if any): what every dialog button does.
    void close_then(const std::function<void()>& callback);
    bool is_closed() const { return closed_; }

    // The open dialogs over `host`'s window, bottom first.
    static QList<DialogOverlay*> open_dialogs(QWidget* host);

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void give_focus_back();
    void focus_first();

    Card* card_;
    int card_width_;
    int card_height_;
    bool closes_on_outside_;
    double dim_alpha_ = DIM_ALPHA;
    bool closed_ = false;
    std::function<void()> escape_;
    QPointer<QWidget> previous_focus_;
};

}  // namespace zbl::ui
