#pragma once
// The design tokens every screen and dialog draws with. Sizes are Qt device-independent pixels,
// font sizes are pixel sizes.

#include <QColor>
#include <QFont>
#include <QString>
#include <string_view>

namespace zbl::ui {

// "#RRGGBB" (any number of leading '#', or none) to a colour with the given alpha. A malformed
// text gives opaque black.
QColor rgba(std::string_view hex_color, double alpha = 1.0);
// R, G and B times `factor`, alpha kept: the pressed fill of the styled buttons.
QColor darken(const QColor& color, double factor = 0.88);
// The same colour at another alpha: the warning and error badge fills.
QColor rgba_soft(const QColor& color, double alpha = 0.16);

namespace Theme {
inline constexpr std::string_view PRIMARY = "#1D4ED8";
inline constexpr std::string_view PRIMARY_DARK = "#1E3A8A";
inline constexpr std::string_view PRIMARY_LIGHT = "#BFDBFE";
inline constexpr std::string_view BG = "#F8FAFC";
inline constexpr std::string_view SURFACE = "#FFFFFF";
inline constexpr std::string_view SURFACE_ALT = "#F1F5F9";
inline constexpr std::string_view TEXT_PRIMARY = "#0F172A";
inline constexpr std::string_view TEXT_SECONDARY = "#475569";
inline constexpr std::string_view TEXT_MUTED = "#94A3B8";
inline constexpr std::string_view BORDER = "#E2E8F0";
inline constexpr std::string_view SUCCESS = "#059669";
inline constexpr std::string_view ERROR = "#DC2626";
inline constexpr std::string_view WARNING = "#D97706";
inline constexpr std::string_view HOME = "#1D4ED8";
inline constexpr std::string_view AWAY = "#0F766E";

inline constexpr int FONT_TITLE = 22;
inline constexpr int FONT_SUBTITLE = 16;
inline constexpr int FONT_BODY = 15;
inline constexpr int FONT_CAPTION = 13;
inline constexpr int FONT_SMALL = 12;

inline constexpr int SPACE_XS = 4;
inline constexpr int SPACE_SM = 8;
inline constexpr int SPACE_MD = 12;
inline constexpr int SPACE_LG = 16;
inline constexpr int SPACE_XL = 24;

inline constexpr int RADIUS_SM = 8;
inline constexpr int RADIUS_MD = 12;
inline constexpr int RADIUS_LG = 16;

inline constexpr int HEADER_HEIGHT = 56;
inline constexpr int BUTTON_HEIGHT = 48;
inline constexpr int INPUT_HEIGHT = 48;
inline constexpr int LIST_ITEM_HEIGHT = 72;
// The title line of every dialog card.
inline constexpr int DIALOG_TITLE_HEIGHT = 28;

// The family every kit text is set in; DejaVu Sans has every Czech letter.
inline constexpr const char* FONT_FAMILY = "DejaVu Sans";
}  // namespace Theme

// A token colour, e.g. color(Theme::PRIMARY).
inline QColor color(std::string_view token) { return rgba(token); }

// The kit's font at a pixel size.
QFont font(int pixel_size, bool bold = false);

}  // namespace zbl::ui
