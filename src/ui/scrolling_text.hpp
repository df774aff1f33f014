#pragma once
// A long text that scrolls and can be selected and copied (mouse, keyboard, Ctrl+C, "Kopírovat"
// in its menu): the log, the journal, the upload's body, the error's detail. A read-only
// QPlainTextEdit in the kit's look, so only the lines in view are laid out and painted, however
// long the text grows.

#include <QColor>
#include <QPlainTextEdit>

#include "ui/theme.hpp"

namespace zbl::ui {

class ScrollingText : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ScrollingText(const QColor& text_color, int font_px = Theme::FONT_SMALL, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    // Replaces the text (nothing happens when it is the same), scrolled as far as before.
    void set_text(const QString& text);
    // Keeps `padding` free at the right of the text.
    void set_right_padding(int padding);
    // Height of the whole text wrapped at `width`, as this view lays it out.
    int text_height(int width) const;
    // The selection, or the whole text when nothing is selected, to the clipboard.
    void copy_to_clipboard();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace zbl::ui
