#pragma once
// The four button styles: stock push buttons in the kit's style sheet (a rounded rectangle in the
// style's fill, a darker fill while held down, bold FONT_BODY text). Fixed height BUTTON_HEIGHT
// unless the caller sets another.

#include <QColor>

#include "ui/pressable.hpp"

namespace zbl::ui {

class StyledButton : public Pressable {
    Q_OBJECT
public:
    QColor fill_color() const;  // the fill drawn now (normal or held down), as the style sheet has it
    void set_font_size(int px);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    StyledButton(const QString& text, const QColor& normal_color, const QColor& down_color, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

private:
    QColor normal_;
    QColor down_;
};

// PRIMARY, white text.
class PrimaryButton : public StyledButton {
    Q_OBJECT
public:
    explicit PrimaryButton(const QString& text, QWidget* parent = nullptr);
};

// SURFACE_ALT, TEXT_PRIMARY text.
class SecondaryButton : public StyledButton {
    Q_OBJECT
public:
    explicit SecondaryButton(const QString& text, QWidget* parent = nullptr);
};

// PRIMARY_LIGHT, PRIMARY while held down, PRIMARY_DARK text.
class GhostButton : public StyledButton {
    Q_OBJECT
public:
    explicit GhostButton(const QString& text, QWidget* parent = nullptr);
};

// ERROR, white text.
class DangerButton : public StyledButton {
    Q_OBJECT
public:
    explicit DangerButton(const QString& text, QWidget* parent = nullptr);
};

}  // namespace zbl::ui
