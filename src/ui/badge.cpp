#include "ui/badge.hpp"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "base/text.hpp"
#include "ui/theme.hpp"

namespace zbl::ui {

namespace {
constexpr int BADGE_PADDING_H = 8;
constexpr int PADDING_H_TIGHT = 3;

// The width rule counts characters, but a wide font needs more room than 7.5 px for some letters:
// the text goes condensed, then closer to the edges, then one pixel smaller before it is shortened.
struct Fit {
    QFont font;
    int padding;
};

Fit fit_text(const QString& text, int width) {
    QFont condensed = ui::font(Theme::FONT_SMALL, true);
    condensed.setStretch(QFont::Condensed);
    QFont smaller = condensed;
    smaller.setPixelSize(Theme::FONT_SMALL - 1);
    const Fit tries[] = {{ui::font(Theme::FONT_SMALL, true), BADGE_PADDING_H},
                         {condensed, BADGE_PADDING_H},
                         {condensed, PADDING_H_TIGHT},
                         {smaller, PADDING_H_TIGHT}};
    for (const Fit& fit : tries)
        if (QFontMetrics(fit.font).horizontalAdvance(text) <= width - 2 * fit.padding) return fit;
    return tries[3];
}
}  // namespace

std::pair<QColor, QColor> badge_colors(std::string_view tone) {
    if (tone == "success") return {color(Theme::SUCCESS), Qt::white};
    if (tone == "primary") return {color(Theme::PRIMARY_LIGHT), color(Theme::PRIMARY_DARK)};
    if (tone == "warning") return {rgba_soft(color(Theme::WARNING)), color(Theme::WARNING)};
    if (tone == "error") return {rgba_soft(color(Theme::ERROR)), color(Theme::ERROR)};
    return {color(Theme::SURFACE_ALT), color(Theme::TEXT_SECONDARY)};
}

double badge_width(const QString& text) {
    const auto chars = static_cast<double>(utf8_length(text.toStdString()));
    return std::max(56.0, chars * 7.5 + 16.0);
}

SoftBadge::SoftBadge(const QString& text, std::string_view tone, QWidget* parent) : QWidget(parent), text_(text) {
    std::tie(background_, text_color_) = badge_colors(tone);
    // Whole pixels: the fractional width of the rule is rounded up so the text never gets less.
    setFixedSize(static_cast<int>(std::ceil(badge_width(text))), HEIGHT);
    const Fit fit = fit_text(text, width());
    setFont(fit.font);
    padding_ = fit.padding;
    setAccessibleName(text);
}

void SoftBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background_);
    painter.drawRoundedRect(QRectF(rect()), Theme::RADIUS_SM, Theme::RADIUS_SM);
    painter.setPen(text_color_);
    painter.setFont(font());
    const QRect area = rect().adjusted(padding_, 0, -padding_, 0);
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine,
                     QFontMetrics(font()).elidedText(text_, Qt::ElideRight, area.width()));
}

}  // namespace zbl::ui
