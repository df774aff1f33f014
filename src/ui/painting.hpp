#pragma once
// Shapes the kit draws with.

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace zbl::ui {

// The border colour over the whole rectangle and the fill inset by 1 px on every side (never a
// negative size), both with the same corner radius.
void paint_bordered_surface(QPainter& painter, const QRectF& rect, qreal radius, const QColor& border,
                            const QColor& fill);

// The rectangle the inner fill of a bordered surface takes.
QRectF inner_fill_rect(const QRectF& rect);

// The WCAG contrast ratio of two opaque colours (1 to 21).
double contrast_ratio(const QColor& a, const QColor& b);
// The ring colour on a control filled with `fill`: PRIMARY_DARK on light fills, white on dark ones,
// whichever stands out more (at least 3:1 on every fill of the kit).
QColor focus_ring_color(const QColor& fill);
// How far inside the control's edge the ring runs: on the fill, clear of the border.
inline constexpr qreal FOCUS_RING_INSET = 3;
// The keyboard-focus ring inside a control filled with `fill`.
void paint_focus_ring(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill);

}  // namespace zbl::ui
