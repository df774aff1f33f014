#include "ui/overlay.hpp"

#include <QApplication>
#include <algorithm>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/accessibility.hpp"
#include "ui/containers.hpp"
#include "ui/screen_manager.hpp"
#include "ui/theme.hpp"

namespace zbl::ui {

DialogOverlay::DialogOverlay(QWidget* host, int card_width, int card_height, bool closes_on_outside)
    : QWidget(host->window()),
      card_(new Card(this)),
      card_width_(card_width),
      card_height_(card_height),
      closes_on_outside_(closes_on_outside) {
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
    install_kit_accessibility();
    parentWidget()->installEventFilter(this);
    hide();
    place();
}

void DialogOverlay::set_card_height(int height) {
    card_height_ = height;
    place();
}

void DialogOverlay::place() {
    setGeometry(parentWidget()->rect());
    // A window smaller than the dialog (a small screen, a large scale) gets the dialog cut to it:
    // its list or text scrolls, its buttons stay in view.
    const int w = std::max(0, std::min(card_width_, width() - 2 * WINDOW_MARGIN));
    const int h = std::max(0, std::min(card_height_, height() - 2 * WINDOW_MARGIN));
    card_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void DialogOverlay::open(QWidget* focus) {
    // The window's own record: it holds even while the window is not the active one.
    previous_focus_ = parentWidget()->focusWidget();
    if (previous_focus_ && card_->isAncestorOf(previous_focus_)) previous_focus_ = nullptr;
    place();
    show();
    raise();
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
    else
        focus_first();
}

void DialogOverlay::close_dialog() {
    if (closed_) return;
    closed_ = true;
    hide();
    parentWidget()->removeEventFilter(this);
    give_focus_back();
    emit closed();
    deleteLater();
}

void DialogOverlay::give_focus_back() {
    // A hidden window needs no focus; one being destroyed must not be searched.
    if (!parentWidget()->isVisible()) return;
    // A dialog still open below this one keeps the focus inside itself.
    const QList<DialogOverlay*> open = open_dialogs(parentWidget());
    if (!open.isEmpty()) {
        DialogOverlay* below = open.back();
        if (previous_focus_ && below->card()->isAncestorOf(previous_focus_) && previous_focus_->isVisible())
            previous_focus_->setFocus(Qt::OtherFocusReason);
        else
            below->focus_first();
        return;
    }
    if (previous_focus_ && previous_focus_->isVisible() && previous_focus_->isEnabled()) {
        previous_focus_->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The control that opened the dialog is gone (a list rebuilt, a page left).
    if (auto* screens = parentWidget()->findChild<ScreenManager*>()) screens->focus_current();
}

void DialogOverlay::focus_first() {
    for (QWidget* w : card_->findChildren<QWidget*>()) {
        if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void DialogOverlay::press_escape() {
    if (closed_) return;
    if (escape_) {
        const std::function<void()> run = escape_;
        run();
    } else if (closes_on_outside_) {
        close_dialog();
    }
}

void DialogOverlay::close_then(const std::function<void()>& callback) {
    if (closed_) return;
    // A copy: the callback may outlive the dialog's own storage once deletion runs.
    const std::function<void()> run = callback;
    close_dialog();
    if (run) run();
}

QList<DialogOverlay*> DialogOverlay::open_dialogs(QWidget* host) {
    QList<DialogOverlay*> open;
    for (DialogOverlay* d : host->window()->findChildren<DialogOverlay*>(Qt::FindDirectChildrenOnly))
        if (!d->is_closed()) open.append(d);
    return open;
}

void DialogOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), rgba(Theme::TEXT_PRIMARY, dim_alpha_));
}

void DialogOverlay::set_dim_alpha(double alpha) {
    dim_alpha_ = alpha;
    update();
}

void DialogOverlay::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (closes_on_outside_ && !card_->geometry().contains(event->position().toPoint())) close_dialog();
}

void DialogOverlay::keyPressEvent(QKeyEvent* event) {
    // Keys never reach the screen below.
    event->accept();
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) press_escape();
}

bool DialogOverlay::focusNextPrevChild(bool next) {
    // Tab cycles inside the card only.
    QList<QWidget*> chain;
    for (QWidget* w : card_->findChildren<QWidget*>())
        if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) chain.append(w);
    if (chain.isEmpty()) return true;
    // In reading order: top to bottom, then left to right.
    std::stable_sort(chain.begin(), chain.end(), [this](QWidget* a, QWidget* b) {
        const QPoint pa = a->mapTo(this, QPoint(0, 0));
        const QPoint pb = b->mapTo(this, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    int index = static_cast<int>(chain.indexOf(QApplication::focusWidget()));
    if (index < 0) index = next ? -1 : 0;
    index = (index + (next ? 1 : -1) + static_cast<int>(chain.size())) % static_cast<int>(chain.size());
    chain[index]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool DialogOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

}  // namespace zbl::ui
