#include "ui/screens/match_list.hpp"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>

#include "ui/kit_style.hpp"
#include "ui/pressable.hpp"
#include "ui/screens/match_list_model.hpp"

namespace zbl::ui {

MatchList::MatchList(QWidget* parent)
    : QListView(parent), model_(new MatchListModel(this)), delegate_(new MatchRowDelegate(*this, this)) {
    setModel(model_);
    setItemDelegate(delegate_);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(20);
    install_kit_style();
    // Nothing the user does selects (selectionCommand); a selection comes only from a screen
    // reader's action on an item, and it presses that match as Enter would.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(false);
    setMouseTracking(false);
    // Like every pressable of the kit: Tab reaches it, a mouse press does not move the focus.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    viewport()->setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Zápasy"));
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this](const QItemSelection& chosen) {
        if (chosen.indexes().isEmpty()) return;
        const QModelIndex index = chosen.indexes().front();
        // Cleared first: pressing may reload the list under this very call.
        selectionModel()->clearSelection();
        press(index);
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        pressed_ = -1;
        // A list reloaded under the focus keeps a current match: Enter opens it, and a screen
        // reader says which one it is.
        if (hasFocus()) pick_current();
    });
}

int MatchList::focus_ring_item() const {
    if (!hasFocus() || !keyboard_focus_ || !currentIndex().isValid()) return -1;
    return currentIndex().row();
}

QRect MatchList::match_rect(size_t match_index) const {
    const int item = model_->item_of_match(match_index);
    return item < 0 ? QRect() : visualRect(model_->index(item)).adjusted(0, 0, 0, -MatchRowDelegate::GAP);
}

int MatchList::match_item_from(int item, int step) const {
    for (int i = item; i >= 0 && i < model_->rowCount(); i += step)
        if (model_->kind(i) == MatchListModel::Kind::match) return i;
    return -1;
}

void MatchList::set_pressed(int item) {
    if (item == pressed_) return;
    pressed_ = item;
    viewport()->update();
}

void MatchList::press(const QModelIndex& index) {
    const MatchRow* row = model_->match_row(index.row());
    if (!row) return;
    // Opening the match may redraw the list under this very call.
    emit match_pressed(row->match_index);
}

void MatchList::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid() || !model_->match_row(index.row())) {
        event->accept();
        return;
    }
    event->accept();
    setCurrentIndex(index);
    set_pressed(index.row());
    press(index);
}

void MatchList::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    set_pressed(-1);
}

QItemSelectionModel::SelectionFlags MatchList::selectionCommand(const QModelIndex&, const QEvent*) const {
    return QItemSelectionModel::NoUpdate;
}

// No drag selection, no rubber band: a row is a button.
void MatchList::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void MatchList::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void MatchList::keyPressEvent(QKeyEvent* event) {
    if (!keyboard_focus_) {
        keyboard_focus_ = true;
        viewport()->update();
    }
    if (!is_activation_key(event)) {
        QListView::keyPressEvent(event);
        return;
    }
    event->accept();
    if (event->isAutoRepeat() || !currentIndex().isValid()) return;
    press(currentIndex());
}

void MatchList::focusInEvent(QFocusEvent* event) {
    keyboard_focus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    pick_current();
    QListView::focusInEvent(event);
    viewport()->update();
}

void MatchList::pick_current() {
    if (model_->match_row(currentIndex().row())) return;
    // Reading order: the first match in view (the highlighted one when it is in view).
    const QModelIndex top = indexAt(QPoint(1, 1));
    int item = match_item_from(top.isValid() ? top.row() : 0, 1);
    for (int i = item; i >= 0 && i < model_->rowCount(); ++i) {
        const QRect r = visualRect(model_->index(i));
        if (r.top() >= viewport()->height()) break;
        if (const MatchRow* row = model_->match_row(i); row && row->highlighted) {
            item = i;
            break;
        }
    }
    if (item >= 0) setCurrentIndex(model_->index(item));
}

void MatchList::focusOutEvent(QFocusEvent* event) {
    keyboard_focus_ = false;
    QListView::focusOutEvent(event);
    viewport()->update();
}

QModelIndex MatchList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const int from = currentIndex().row();
    const QModelIndex to = QListView::moveCursor(action, modifiers);
    if (!to.isValid()) return to;
    // Past the caption, in the direction moved; at either end the nearest match.
    const int step = to.row() < from ? -1 : 1;
    int item = match_item_from(to.row(), step);
    if (item < 0) item = match_item_from(to.row(), -step);
    return item < 0 ? currentIndex() : model_->index(item);
}

}  // namespace zbl::ui
