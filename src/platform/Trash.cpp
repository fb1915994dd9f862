#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace sorvela::Trash {

QString homeTrashFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Trash"));
}

std::optional<QString> moveToTrash(const QString& path) {
    const QDir trash(homeTrashFolder());
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    for (const char* sub : {"files", "info"}) {
        const QString folder = trash.filePath(QLatin1String(sub));
        if (!QDir().mkpath(folder)) {
            return std::nullopt;
        }
        QFile::setPermissions(folder, ownerOnly);
    }
    QFile::setPermissions(trash.path(), ownerOnly);

    QString inTrash;
    if (!QFile::moveToTrash(path, &inTrash)) {
        return std::nullopt;
    }
    if (QFileInfo(inTrash).isRelative()) {
        // Qt could not find a trash after all and moved the file into the working
        // directory; put it back rather than pretend it was trashed.
        QFile::rename(inTrash, path);
        return std::nullopt;
    }
    return inTrash;
}

}  // namespace sorvela::Trash
