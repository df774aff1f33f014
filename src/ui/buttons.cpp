#include "ui/buttons.hpp"

#include <QPainter>

#include "ui/painting.hpp"
#include "ui/theme.hpp"

namespace zbl::ui {

namespace {
constexpr int TEXT_PADDING = 16;
}

StyledButton::StyledButton(const QString& text, const QColor& normal_color, const QColor& down_color,
                           const QColor& text_color, int radius, QWidget* parent)
    : Pressable(parent),
      normal_(normal_color),
      down_(down_color.isValid() ? down_color : darken(normal_color)),
      text_color_(text_color),
      radius_(radius < 0 ? Theme::RADIUS_MD : radius) {
    setText(text);
    setFont(ui::font(Theme::FONT_BODY, true));
    setFixedHeight(Theme::BUTTON_HEIGHT);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QColor StyledButton::fill_color() const { return isDown() ? down_ : normal_; }

void StyledButton::set_colors(const QColor& normal_color, const QColor& down_color, const QColor& text_color) {
    normal_ = normal_color;
    down_ = down_color.isValid() ? down_color : darken(normal_color);
    text_color_ = text_color;
    update();
}

void StyledButton::set_radius(int radius) {
    radius_ = radius;
    update();
}

void StyledButton::set_font_size(int px) {
    QFont f = font();
    f.setPixelSize(px);
    setFont(f);
    updateGeometry();
}

QSize StyledButton::sizeHint() const {
    return {QFontMetrics(font()).horizontalAdvance(text()) + 2 * TEXT_PADDING, Theme::BUTTON_HEIGHT};
}

QSize StyledButton::minimumSizeHint() const { return {2 * TEXT_PADDING, Theme::BUTTON_HEIGHT}; }

void StyledButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_color());
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
    if (shows_focus_ring()) paint_focus_ring(painter, QRectF(rect()), radius_, fill_color());
    painter.setPen(isEnabled() ? text_color_ : rgba_soft(text_color_, 0.5));
    painter.setFont(font());
    const QRect text_area = rect().adjusted(TEXT_PADDING / 2, 0, -TEXT_PADDING / 2, 0);
    painter.drawText(text_area, Qt::AlignCenter | Qt::TextSingleLine,
                     QFontMetrics(font()).elidedText(text(), Qt::ElideRight, text_area.width()));
}

PrimaryButton::PrimaryButton(const QString& text, QWidget* parent)
    : StyledButton(text, color(Theme::PRIMARY), {}, Qt::white, -1, parent) {}

SecondaryButton::SecondaryButton(const QString& text, QWidget* parent)
    : StyledButton(text, color(Theme::SURFACE_ALT), {}, color(Theme::TEXT_PRIMARY), -1, parent) {}

GhostButton::GhostButton(const QString& text, QWidget* parent)
    : StyledButton(text, color(Theme::PRIMARY_LIGHT), color(Theme::PRIMARY), color(Theme::PRIMARY_DARK), -1, parent) {}

DangerButton::DangerButton(const QString& text, QWidget* parent)
    : StyledButton(text, color(Theme::ERROR), {}, Qt::white, -1, parent) {}

}  // namespace zbl::ui
