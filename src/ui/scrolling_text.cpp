#include "ui/scrolling_text.hpp"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTextDocumentFragment>

#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "ui/kit_style.hpp"

namespace zbl::ui {

ScrollingText::ScrollingText(const QColor& text_color, int font_px, QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The keyboard selects without a blinking caret in a text that cannot be edited.
    setCursorWidth(0);
    // Tab leaves the text as it leaves any other control.
    setTabChangesFocus(true);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    setFont(ui::font(font_px));
    viewport()->setAutoFillBackground(false);
    install_kit_style();
    QPalette p = palette();
    p.setColor(QPalette::Text, text_color);
    setPalette(p);
}

void ScrollingText::set_text(const QString& text) {
    if (text == toPlainText()) return;
    // A body that changes while it is read stays where the reader was.
    const int at = verticalScrollBar()->value();
    setPlainText(text);
    verticalScrollBar()->setValue(at);
}

void ScrollingText::set_right_padding(int padding) { setViewportMargins(0, 0, padding, 0); }

int ScrollingText::text_height(int width) const {
    // Line by line as the view lays its blocks out, so a text of this height shows without a bar.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qreal height = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1, width));
            height += line.height();
        }
        layout.endLayout();
    }
    return static_cast<int>(std::ceil(height));
}

void ScrollingText::copy_to_clipboard() {
    const QTextCursor cursor = textCursor();
    const QString chosen = cursor.hasSelection() ? cursor.selection().toPlainText() : toPlainText();
    QGuiApplication::clipboard()->setText(chosen);
}

void ScrollingText::contextMenuEvent(QContextMenuEvent* event) {
    // The toolkit's own menu speaks English; this one offers what a read-only text needs.
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("Kopírovat"), this, &QPlainTextEdit::copy);
    copy->setEnabled(textCursor().hasSelection());
    menu.addAction(QStringLiteral("Vybrat vše"), this, &QPlainTextEdit::selectAll);
    menu.exec(event->globalPos());
}

}  // namespace zbl::ui
