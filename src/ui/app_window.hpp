#pragma once
// The program's one window: title, start size, clear colour, the screen manager as its content,
// and the guarded close. Every close request opens the quit confirmation; only "Přesto vypnout"
// lets the window close. UI thread only.

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>

#include "ui/dialogs.hpp"

namespace zbl::ui {

class ScreenManager;

inline constexpr const char* WINDOW_TITLE = "Lumora by Tavrix- ZBL propojení";
inline constexpr int WINDOW_WIDTH = 720;
inline constexpr int WINDOW_HEIGHT = 780;
// The least the window asks for; the screens scroll below their natural height.
inline constexpr int WINDOW_MIN_WIDTH = 360;
inline constexpr int WINDOW_MIN_HEIGHT = 420;

// The client size the window takes on a screen whose available area is `available` and whose
// window frame adds `frame`: the wanted size, cut to what fits.
QSize fitted_window_size(QSize wanted, QSize available, QSize frame = {});

class AppWindow : public QWidget {
    Q_OBJECT
public:
    explicit AppWindow(QWidget* parent = nullptr);
    ~AppWindow() override;

    ScreenManager* screens() const { return screens_; }

    // Run after "Přesto vypnout" before the window closes: stops the live upload.
    void set_before_quit(std::function<void()> before_quit) { before_quit_ = std::move(before_quit); }

    // Fits the start size, frame included, to the available area of the window's screen and keeps
    // the window inside it. Called once the window is shown; fits again when a window manager
    // adds its frame later (X11 tells the frame only after the window is mapped).
    void fit_to_screen();
    // What the frame adds to the client size: measured once known, else the system's figure.
    QSize frame_size() const;
    // Brings the window to the front, restoring it when minimised: a second start asks for it.
    void bring_to_front();
    // On Windows, shortly after start, forces the classic frame back on (see platform/window_fix);
    // elsewhere nothing is scheduled. Returns whether a step was scheduled.
    bool schedule_frame_fix(double delay_sec);

    bool close_allowed() const { return allow_close_; }
    bool quit_dialog_open() const { return quit_dialog_open_; }
    QuitConfirmDialog* quit_dialog() const { return quit_dialog_; }

signals:
    // The window closed for good, after "Přesto vypnout".
    void quit_confirmed();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void on_quit();
    void on_minimize();

    ScreenManager* screens_;
    std::function<void()> before_quit_;
    bool fitted_ = false;
    QSize fitted_frame_;
    bool allow_close_ = false;
    bool quit_dialog_open_ = false;
    QPointer<QuitConfirmDialog> quit_dialog_;
};

}  // namespace zbl::ui
