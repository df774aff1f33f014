#include "ui/kit_style.hpp"

#include <QApplication>

#include "ui/theme.hpp"

namespace zbl::ui {

namespace {

// A colour as the style sheet spells it, alpha included.
QString css(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

constexpr int INPUT_PADDING_H = 16;

struct ButtonLook {
    const char* name;
    QColor normal;
    QColor down;
    QColor text;
};

}  // namespace

QString kit_style_sheet() {
    QString sheet = QStringLiteral("zbl--ui--StyledButton { border: none; border-radius: %1px; padding: 0 %2px; }")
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
