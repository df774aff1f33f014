#pragma once
// The toolkit's graphics settings of the program entry, in Qt's terms. Call before the
// QApplication exists: Qt reads the default surface format when it first makes a window.
//
// multisampling 0   -> QSurfaceFormat samples 0
// vertical sync on  -> QSurfaceFormat swap interval 1
// fullscreen off, borderless off, resizable, 720 x 780 -> the window itself (ui/app_window)
// Windows: the FreeType font engine, unless QT_QPA_PLATFORM is set

namespace zbl::ui {

void apply_toolkit_settings();

}  // namespace zbl::ui
