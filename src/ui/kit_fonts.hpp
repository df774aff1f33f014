#pragma once
// The kit's face, DejaVu Sans regular and bold, built into the program as a Qt resource, so every
// platform (and every screenshot) sets the text in the same font whatever the system has.

#include <QStringList>

namespace zbl::ui {

// The resource paths of the faces and of their licence text.
inline constexpr const char* KIT_FONT_FILES[] = {":/fonts/DejaVuSans.ttf", ":/fonts/DejaVuSans-Bold.ttf"};
inline constexpr const char* KIT_FONT_LICENSE = ":/fonts/DejaVu-LICENSE";

// Adds the faces to the application's font database, once; later calls only return the answer of
// the first. Needs the QGuiApplication. Returns the families registered (empty when a face could
// not be read, and the system's fonts then stand in).
const QStringList& register_kit_fonts();

}  // namespace zbl::ui
