#include "platform/imagesource/FileBytes.h"

#include <QFile>

namespace sorvela {

std::shared_ptr<const FileBytes> FileBytes::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    auto bytes = std::make_shared<FileBytes>();
    bytes->path_ = path;
    bytes->bytes_ = file.readAll();
    if (bytes->bytes_.isEmpty() || file.error() != QFileDevice::NoError) {
        return nullptr;
    }
    return bytes;
}

}  // namespace sorvela
