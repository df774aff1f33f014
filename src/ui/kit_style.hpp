#pragma once
// The kit's one style sheet: the look of the stock widgets the kit is made of (buttons, inputs,
// scroll bars), written from the theme's tokens, the application's.

#include <QString>

namespace zbl::ui {

QString kit_style_sheet();

// Sets the kit's style sheet on the application the first time a kit widget is made (one sheet
// parsed once; a sheet on each widget would cost a parsed copy each); any later call does nothing.
void install_kit_style();

}  // namespace zbl::ui
