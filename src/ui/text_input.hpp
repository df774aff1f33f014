#pragma once
// The kit's single-line text input: a stock line edit in the kit's style sheet, FONT_BODY on
// SURFACE_ALT, INPUT_HEIGHT high, the text 16 px in, a PRIMARY line while it has the focus; masking
// and hint text are the caller's.

#include <QLineEdit>

namespace zbl::ui {

class StyledTextInput : public QLineEdit {
    Q_OBJECT
public:
    explicit StyledTextInput(const QString& hint = {}, bool masked = false, QWidget* parent = nullptr);

    void set_masked(bool masked);
    bool masked() const { return echoMode() == QLineEdit::Password; }
};

}  // namespace zbl::ui
