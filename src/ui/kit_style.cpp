#include "ui/kit_style.hpp"

#include <QApplication>

#include "ui/rows.hpp"
#include "ui/theme.hpp"

namespace zbl::ui {

namespace {

// A colour as the style sheet spells it, alpha included.
QString css(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

constexpr int INPUT_PADDING_H = 16;

// `top` at `alpha` over the opaque `below`.
QColor over(const QColor& top, const QColor& below, double alpha) {
    const auto mix = [alpha](double t, double b) { return static_cast<float>(t * alpha + b * (1 - alpha)); };
    return QColor::fromRgbF(mix(top.redF(), below.redF()), mix(top.greenF(), below.greenF()),
                            mix(top.blueF(), below.blueF()));
}

struct ButtonLook {
    const char* name;
    QColor normal;
    QColor down;
    QColor text;
};

}  // namespace

QString kit_style_sheet() {
    // No outline: the kit paints its own focus ring, and only for the keyboard; the platform's
    // dotted focus frame (Windows) would mark the button that got the focus with the window.
    QString sheet = QStringLiteral(
                        "zbl--ui--StyledButton { border: none; border-radius: %1px; padding: 0 %2px;"
                        " outline: none; }")
                        .arg(Theme::RADIUS_MD)
                        .arg(Theme::SPACE_SM);
    const ButtonLook buttons[] = {
        {"PrimaryButton", color(Theme::PRIMARY), darken(color(Theme::PRIMARY)), Qt::white},
        {"SecondaryButton", color(Theme::SURFACE_ALT), darken(color(Theme::SURFACE_ALT)), color(Theme::TEXT_PRIMARY)},
        {"GhostButton", color(Theme::PRIMARY_LIGHT), color(Theme::PRIMARY), color(Theme::PRIMARY_DARK)},
        {"DangerButton", color(Theme::ERROR), darken(color(Theme::ERROR)), Qt::white},
    };
    for (const ButtonLook& b : buttons) {
        const QString type = QStringLiteral("zbl--ui--") + QLatin1String(b.name);
        sheet += QStringLiteral(
                     "%1 { background: %2; color: %3; } %1:pressed { background: %4; }"
                     " %1:disabled { color: %5; }")
                     .arg(type, css(b.normal), css(b.text), css(b.down), css(rgba_soft(b.text, 0.5)));
    }
    // The pressable rows' box: 1 px border, the fill inside it; the check rows on SURFACE_ALT. A
    // disabled check row is drawn at DISABLED_OPACITY over the white card it sits in: its border
    // layer, then its fill over that (the mark and the text are painted at that opacity too).
    const QColor card = color(Theme::SURFACE), surface_alt = color(Theme::SURFACE_ALT), border = color(Theme::BORDER);
    const double opacity = SettingsCheckRow::DISABLED_OPACITY;
    const QColor faded_border = over(border, card, opacity);
    sheet += QStringLiteral(
                 "zbl--ui--RoundedPressable { background: %1; border: 1px solid %2; border-radius: %3px; }"
                 " zbl--ui--RoundedPressable:pressed { background: %4; border-color: %4; }"
                 " zbl--ui--SettingsCheckRow { background: %5; }"
                 " zbl--ui--SettingsCheckRow:pressed { background: %2; border-color: %4; }"
                 " zbl--ui--SettingsCheckRow:disabled { background: %6; border-color: %7; }")
                 .arg(css(card), css(border))
                 .arg(Theme::RADIUS_MD)
                 .arg(css(color(Theme::PRIMARY_LIGHT)), css(surface_alt), css(over(surface_alt, faded_border, opacity)),
                      css(faded_border));
    // QLineEdit keeps 2 px of its own inside the padding: the text starts 16 px in. The border is
    // there unfocused too, transparent, so the text does not move when the focus comes.
    sheet += QStringLiteral(
                 "zbl--ui--StyledTextInput { background: %1; border: 2px solid transparent;"
                 " border-radius: %2px; padding: 0 %3px; selection-background-color: %4;"
                 " selection-color: %5; } zbl--ui--StyledTextInput:focus { border-color: %6; }")
                 .arg(css(color(Theme::SURFACE_ALT)))
                 .arg(Theme::RADIUS_SM)
                 .arg(INPUT_PADDING_H - 4)
                 .arg(css(color(Theme::PRIMARY_LIGHT)), css(color(Theme::PRIMARY_DARK)), css(color(Theme::PRIMARY)));
    // The vertical bar of every scrolling view of the kit: BAR_WIDTH wide, BAR_GAP from the content.
    const int bar = 6, gap = 4;
    const QString bars[] = {QStringLiteral("zbl--ui--ScrollArea"), QStringLiteral("zbl--ui--ScrollingText"),
                            QStringLiteral("zbl--ui--MatchList")};
    for (const QString& view : bars)
        sheet += QStringLiteral(
                     "%1 QScrollBar:vertical { width: %2px; background: transparent; margin: 0 0 0 %3px; }"
                     " %1 QScrollBar::handle:vertical { background: %4; border-radius: %5px;"
                     " min-height: 24px; }"
                     " %1 QScrollBar::add-line:vertical, %1 QScrollBar::sub-line:vertical { height: 0; }"
                     " %1 QScrollBar::add-page:vertical, %1 QScrollBar::sub-page:vertical"
                     " { background: none; }")
                     .arg(view)
                     .arg(bar + gap)
                     .arg(gap)
                     .arg(css(color(Theme::TEXT_MUTED)))
                     .arg(bar / 2);
    // The long texts: transparent over their surface, the selection in the kit's light blue.
    sheet += QStringLiteral(
                 "zbl--ui--ScrollingText { background: transparent; border: none;"
                 " selection-background-color: %1; selection-color: %2; }")
                 .arg(css(color(Theme::PRIMARY_LIGHT)), css(color(Theme::PRIMARY_DARK)));
    return sheet;
}

void install_kit_style() {
    static const bool installed = [] {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!app) return false;
        app->setStyleSheet(kit_style_sheet());
        return true;
    }();
    (void)installed;
}

}  // namespace zbl::ui
