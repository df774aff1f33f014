#include "ui/toolkit_settings.hpp"

#include <QByteArray>
#include <QSurfaceFormat>

namespace zbl::ui {

void apply_toolkit_settings() {
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSamples(0);
    format.setSwapInterval(1);
    QSurfaceFormat::setDefaultFormat(format);
#ifdef _WIN32
    // Qt's GDI engine draws the kit's application faces but maps some weights wrongly (the status
    // chips' bold text comes out regular); FreeType draws them from their bytes, as on Linux.
    // A platform the user set still wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArray("windows:fontengine=freetype"));
#endif
}

}  // namespace zbl::ui
