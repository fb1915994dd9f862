#include "utilities/PresetFileContents.h"

#include <QFile>

namespace sorvela {

PresetFileReadResult readPresetFile(const QString& path, const QString& fileName,
                                    PresetBytesParser parse) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return PresetLoadError::unreadable(fileName);
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return PresetLoadError::unreadable(fileName);
    }
    return parse(bytes, fileName);
}

}  // namespace sorvela
