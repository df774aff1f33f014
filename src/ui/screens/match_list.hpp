#pragma once
// The dashboard's match list: a list view over MatchListModel whose delegate paints the kit's
// rows, so a redraw costs the rows in view, not the rows loaded. A row acts when pressed (mouse
// press, or Return, Enter or Space on the current row); Tab enters the list once and the arrows
// move between the matches, past the section caption.

#include <QListView>

#include "ui/screens/match_row_delegate.hpp"

namespace zbl::ui {

class MatchListModel;

class MatchList : public QListView {
    Q_OBJECT
public:
    explicit MatchList(QWidget* parent = nullptr);

    MatchListModel& list_model() const { return *model_; }
    MatchRowDelegate& delegate() const { return *delegate_; }

    // The item held down by the mouse, or -1.
    int pressed_item() const { return pressed_; }
    // The item that shows the keyboard-focus ring, or -1.
    int focus_ring_item() const;
    // Where the item of the match at `match_index` is drawn, in viewport coordinates; empty when
    // it is not in the list.
    QRect match_rect(size_t match_index) const;

signals:
    // A match row was pressed: its index into the loaded list.
    void match_pressed(size_t match_index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    void press(const QModelIndex& index);
    void set_pressed(int item);
    // With no match current, the first match in view (the highlighted one when it is in view).
    void pick_current();
    // The nearest match item from `item` in `step` direction (itself included), or -1.
    int match_item_from(int item, int step) const;

    MatchListModel* model_;
    MatchRowDelegate* delegate_;
    int pressed_ = -1;
    bool keyboard_focus_ = false;
};

}  // namespace zbl::ui
