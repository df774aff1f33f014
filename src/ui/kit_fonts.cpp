#include "ui/kit_fonts.hpp"

#include <QFontDatabase>

#include "base/console_log.hpp"

namespace zbl::ui {

const QStringList& register_kit_fonts() {
    static const QStringList families = [] {
        QStringList found;
        for (const char* file : KIT_FONT_FILES) {
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
            if (id < 0) {
                zbl_log("kit font not loaded: {0}", file);
                continue;
            }
            for (const QString& family : QFontDatabase::applicationFontFamilies(id))
                if (!found.contains(family)) found.append(family);
        }
        return found;
    }();
    return families;
}

}  // namespace zbl::ui
