/*
 * Lays out and paints the surfaces that screens are built from. Card and InsetPanel each have a
 * box layout that callers fill through box(), and draw their rounded background in paintEvent from
 * stored colours, so a colour change just stores the value and asks for a repaint. ScrollArea and
 * its content are left unfilled, so what lies below shows through.
 */
#include "ui/containers.hpp"

#include <QPainter>

#include "ui/kit_style.hpp"
#include "ui/painting.hpp"
#include "ui/theme.hpp"

namespace zbl::ui {

Card::Card(QWidget* parent)
    : QWidget(parent), box_(new QVBoxLayout(this)), border_(color(Theme::BORDER)), fill_(color(Theme::SURFACE)) {
    set_padding(Theme::SPACE_LG);
    set_spacing(Theme::SPACE_MD);
}

void Card::set_padding(int padding) { box_->setContentsMargins(padding, padding, padding, padding); }

void Card::set_spacing(int spacing) { box_->setSpacing(spacing); }

void Card::set_colors(const QColor& border, const QColor& fill) {
    border_ = border;
    fill_ = fill;
    update();
}

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_bordered_surface(painter, QRectF(rect()), Theme::RADIUS_LG, border_, fill_);
}

// An invalid colour, which the default argument gives, means SURFACE_ALT; set_bg_color has no such
// fallback and stores what it gets.
InsetPanel::InsetPanel(Qt::Orientation orientation, const QColor& bg_color, QWidget* parent)
    : QWidget(parent),
      box_(new QBoxLayout(orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this)),
      bg_(bg_color.isValid() ? bg_color : color(Theme::SURFACE_ALT)) {
    box_->setContentsMargins(Theme::SPACE_MD, Theme::SPACE_MD, Theme::SPACE_MD, Theme::SPACE_MD);
    box_->setSpacing(Theme::SPACE_SM);
}

void InsetPanel::set_bg_color(const QColor& bg_color) {
    bg_ = bg_color;
    update();
}

void InsetPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(bg_);
    painter.drawRoundedRect(QRectF(rect()), Theme::RADIUS_MD, Theme::RADIUS_MD);
}

void apply_screen_background(QWidget* screen) {
    QPalette palette = screen->palette();
    palette.setColor(QPalette::Window, color(Theme::BG));
    screen->setPalette(palette);
    // A child widget fills itself with its Window colour only when this is on.
    screen->setAutoFillBackground(true);
}

ScrollArea::ScrollArea(QWidget* parent) : QScrollArea(parent) {
    install_kit_style();
    setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width; if its minimum width is larger, the excess is cut
    // off, as there is no horizontal bar.
    setWidgetResizable(true);
    // Not a Tab stop of its own: Tab goes to the controls inside, and the area scrolls to them.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

// The area takes ownership of the content and deletes the one set before.
void ScrollArea::set_content(QWidget* content) {
    setWidget(content);
    // setWidget switches the content's background fill on.
    content->setAutoFillBackground(false);
}

}  // namespace zbl::ui
