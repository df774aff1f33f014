#include "ui/app_window.hpp"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "base/console_log.hpp"
#include "platform/window_fix.hpp"
#include "platform/window_frame.hpp"
#include "ui/dialogs.hpp"
#include "ui/screen_manager.hpp"
#include "ui/theme.hpp"

namespace zbl::ui {

QSize fitted_window_size(QSize wanted, QSize available, QSize frame) {
    if (available.isEmpty()) return wanted;
    const int width = std::min(wanted.width(), available.width() - frame.width());
    const int height = std::min(wanted.height(), available.height() - frame.height());
    return {std::max(width, 1), std::max(height, 1)};
}

AppWindow::AppWindow(QWidget* parent) : QWidget(parent), screens_(new ScreenManager(this)) {
    setWindowTitle(QString::fromUtf8(WINDOW_TITLE));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, rgba(Theme::BG));
    setPalette(palette);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(screens_);
    // The screens' own minimums never push the window past a small screen: they scroll instead.
    screens_->setMinimumSize(WINDOW_MIN_WIDTH, WINDOW_MIN_HEIGHT);
    setMinimumSize(WINDOW_MIN_WIDTH, WINDOW_MIN_HEIGHT);
    resize(WINDOW_WIDTH, WINDOW_HEIGHT);
}

AppWindow::~AppWindow() = default;

QSize AppWindow::frame_size() const {
    const QSize measured = frameGeometry().size() - geometry().size();
    if (!measured.isEmpty()) return measured;
    // Not mapped yet: the system's own figure where it has one (in its pixels, Qt's are scaled).
    const std::optional<FrameExtents> standard = standard_window_frame();
    if (!standard) return {};
    const qreal ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    return {qRound(standard->width() / ratio), qRound(standard->height() / ratio)};
}

void AppWindow::fit_to_screen() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    fitted_ = true;
    const QRect available = screen->availableGeometry();
    const QSize frame = frame_size();
    fitted_frame_ = frame;
    const QSize size = fitted_window_size({WINDOW_WIDTH, WINDOW_HEIGHT}, available.size(), frame);
    // A minimum above the area would keep the window bigger than the screen.
    setMinimumSize(std::min(WINDOW_MIN_WIDTH, size.width()), std::min(WINDOW_MIN_HEIGHT, size.height()));
    screens_->setMinimumSize(minimumSize());
    resize(size);
    // Keep the whole frame inside the area.
    QRect outer(frameGeometry().topLeft(), size + frame);
    if (outer.right() > available.right()) outer.moveRight(available.right());
    if (outer.bottom() > available.bottom()) outer.moveBottom(available.bottom());
    if (outer.left() < available.left()) outer.moveLeft(available.left());
    if (outer.top() < available.top()) outer.moveTop(available.top());
    if (outer.topLeft() != frameGeometry().topLeft()) move(outer.topLeft());
}

bool AppWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate:
            // A window manager adds its frame once the window is mapped; fit again with it.
            if (fitted_ && windowState() == Qt::WindowNoState && frame_size() != fitted_frame_) fit_to_screen();
            break;
        default: break;
    }
    return handled;
}

void AppWindow::bring_to_front() {
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    zbl_log("window raised on request of a second start");
}

bool AppWindow::schedule_frame_fix(double delay_sec) {
    if (!has_window_frame_fix()) return false;
    QElapsedTimer since;
    since.start();
    QTimer::singleShot(static_cast<int>(delay_sec * 1000), this, [this, since] {
        // Qt's raster surface does not show the white-window fault, so the full-screen kick is
        // left out; only the frame is forced. The client area keeps its (fitted) size and the
        // system adds the frame as it counts it (Qt's count differs under Wine: no sizing border).
        const qreal ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
        const QSize client(qRound(width() * ratio), qRound(height() * ratio));
        if (!force_window_frame(windowTitle().toStdString(), client.width(), client.height())) return;
        zbl_log("window frame forced after {0} ms: client area {1}x{2}", since.elapsed(), client.width(),
                client.height());
        if (isFullScreen()) showNormal();
        if (windowFlags() & Qt::FramelessWindowHint) {
            setWindowFlag(Qt::FramelessWindowHint, false);
            show();  // changing the flags hides a window
        }
    });
    return true;
}

void AppWindow::closeEvent(QCloseEvent* event) {
    if (allow_close_) {
        event->accept();
        return;
    }
    event->ignore();
    if (quit_dialog_open_) return;  // the confirmation is already up
    quit_dialog_open_ = true;
    quit_dialog_ = show_quit_confirm(
        this, [this] { on_quit(); }, [this] { on_minimize(); }, [this] { quit_dialog_open_ = false; });
}

void AppWindow::on_quit() {
    quit_dialog_open_ = false;
    allow_close_ = true;
    if (before_quit_) {
        try {
            before_quit_();
        } catch (...) {
            // Stopping on exit never keeps the window open.
        }
    }
    close();
    emit quit_confirmed();
}

void AppWindow::on_minimize() {
    quit_dialog_open_ = false;
    showMinimized();
}

}  // namespace zbl::ui
