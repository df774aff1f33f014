#include "ui/text_input.hpp"

#include "ui/kit_style.hpp"
#include "ui/theme.hpp"

namespace zbl::ui {

StyledTextInput::StyledTextInput(const QString& hint, bool masked, QWidget* parent) : QLineEdit(parent) {
    install_kit_style();
    setFont(ui::font(Theme::FONT_BODY));
    setFixedHeight(Theme::INPUT_HEIGHT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A text colour in the style sheet would set the hint's too (at half alpha): both come from here.
    QPalette p = palette();
    p.setColor(QPalette::Text, color(Theme::TEXT_PRIMARY));
    p.setColor(QPalette::PlaceholderText, color(Theme::TEXT_MUTED));
    setPalette(p);
    setPlaceholderText(hint);
    setAccessibleName(hint);
    set_masked(masked);
}

void StyledTextInput::set_masked(bool masked) { setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal); }

}  // namespace zbl::ui
