/*
 * Reads a file's stamp with stat, which follows links, and gives none when the call fails or the
 * path is not a regular file.
 */
#include "platform/ThumbnailDiskCache.h"

#include <QFile>

#include <sys/stat.h>

namespace sorvela {

std::optional<FileStamp> FileStamp::of(const QString& path) {
    struct stat facts {};
    if (::stat(QFile::encodeName(path).constData(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
        return std::nullopt;
    }
    return FileStamp{qint64(facts.st_size), qint64(facts.st_mtim.tv_sec)};
}

}  // namespace sorvela
