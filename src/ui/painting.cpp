/*
 * Draws the kit's bordered surfaces and focus rings, choosing the ring colour by its contrast with
 * the fill. Both painting functions save the painter's state first and restore it last, so the
 * caller's pen, brush and hints survive.
 */
#include "ui/painting.hpp"

#include <algorithm>
#include <cmath>

#include "ui/theme.hpp"

namespace zbl::ui {

QRectF inner_fill_rect(const QRectF& rect) {
    return {rect.x() + 1, rect.y() + 1, std::max<qreal>(0, rect.width() - 2), std::max<qreal>(0, rect.height() - 2)};
}

void paint_bordered_surface(QPainter& painter, const QRectF& rect, qreal radius, const QColor& border,
                            const QColor& fill) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(border);
    painter.drawRoundedRect(rect, radius, radius);
    const QRectF inner = inner_fill_rect(rect);
    // A rectangle 2 px or less in width or height has no inside left, so it shows the border
    // colour alone.
    if (!inner.isEmpty()) {
        painter.setBrush(fill);
        painter.drawRoundedRect(inner, radius, radius);
    }
    painter.restore();
}

namespace {
// Undoes the sRGB gamma, because luminance has to be summed over linear light: 0.5 becomes about
// 0.214.
double channel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double luminance(const QColor& c) {
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
}  // namespace

double contrast_ratio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor focus_ring_color(const QColor& fill) {
    const QColor dark = color(Theme::PRIMARY_DARK);
    const QColor light = Qt::white;
    return contrast_ratio(dark, fill) >= contrast_ratio(light, fill) ? dark : light;
}

void paint_focus_ring(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(focus_ring_color(fill), 2));
    // The pen's middle line: the 2 px ring covers FOCUS_RING_INSET to FOCUS_RING_INSET + 2.
    const qreal at = FOCUS_RING_INSET + 1;
    // The corner shrinks with the inset to stay concentric: radius 8 with `at` 4 gives 4, and
    // smaller radii stop at 0.
    const qreal r = std::max<qreal>(0, radius - at);
    painter.drawRoundedRect(rect.adjusted(at, at, -at, -at), r, r);
    painter.restore();
}

}  // namespace zbl::ui
