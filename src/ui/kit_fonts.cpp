#include "ui/kit_fonts.hpp"

#include <QFile>
#include <QFontDatabase>
#include <QResource>

#include "base/console_log.hpp"

namespace zbl::ui {

namespace {

// The face's bytes: in place when the resource is stored uncompressed (the build does so), so no
// copy of the 0.7 MB faces is made; else read out.
QByteArray face_data(const QString& path) {
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression)
        return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                       static_cast<qsizetype>(resource.size()));
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

const QStringList& register_kit_fonts() {
    static const QStringList families = [] {
        QStringList found;
        for (const char* file : KIT_FONT_FILES) {
            const int id = QFontDatabase::addApplicationFontFromData(face_data(QString::fromLatin1(file)));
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
