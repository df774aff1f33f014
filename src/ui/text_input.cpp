#include "ui/text_input.hpp"

#include <QPainter>

#include "ui/theme.hpp"

namespace zbl::ui {

namespace {
constexpr int INPUT_PADDING_H = 16;
}

StyledTextInput::StyledTextInput(const QString& hint, bool masked, QWidget* parent) : QLineEdit(parent) {
    setFont(ui::font(Theme::FONT_BODY));
    setFrame(false);
    setFixedHeight(Theme::INPUT_HEIGHT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // QLineEdit adds 2 px of its own on each side; the text is centred in the 48 px height.
    setTextMargins(INPUT_PADDING_H - 2, 0, INPUT_PADDING_H - 2, 0);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, color(Theme::TEXT_PRIMARY));
    p.setColor(QPalette::PlaceholderText, color(Theme::TEXT_MUTED));
    p.setColor(QPalette::Highlight, color(Theme::PRIMARY_LIGHT));
    p.setColor(QPalette::HighlightedText, color(Theme::PRIMARY_DARK));
    setPalette(p);
    setPlaceholderText(hint);
    setAccessibleName(hint);
    set_masked(masked);
}

void StyledTextInput::set_masked(bool masked) { setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal); }

void StyledTextInput::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(color(Theme::SURFACE_ALT));
        painter.setPen(hasFocus() ? QPen(color(Theme::PRIMARY), 1.5) : Qt::NoPen);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), Theme::RADIUS_SM, Theme::RADIUS_SM);
    }
    QLineEdit::paintEvent(event);
}

}  // namespace zbl::ui
