#include "services/ShotOwnership.h"

#include <QSet>

#include <sys/stat.h>

#include "models/FileURL.h"
#include "models/MediaKind.h"
#include "platform/FileOperations.h"

namespace sorvela::ShotOwnership {

namespace {

// The file a path names, so that one file found under two spellings (a file system that
// ignores letter case) is judged once, and the copy's own name is told apart.
std::optional<std::pair<quint64, quint64>> identity(const QString& path) {
    struct stat facts {};
    if (::lstat(path.toUtf8().constData(), &facts) != 0) {
        return std::nullopt;
    }
    return std::pair<quint64, quint64>(facts.st_dev, facts.st_ino);
}

}  // namespace

bool anotherShotsRawBeside(const QString& destination, const QString& source,
                           const std::stop_token& stop) {
    const QString folder = FileURL::folder(destination);
    const QString base = FileURL::baseName(destination);
    const QString sourceFolder = FileURL::folder(source);
    const QString sourceBase = FileURL::baseName(source);
    const auto own = identity(destination);
    QSet<std::pair<quint64, quint64>> judged;
    // Names are looked up rather than the folder listed: a destination may hold thousands
    // of files, and this runs for every RAW copy.
    for (const QString& lower : MediaKinds::rawExtensions()) {
        for (const QString& extension : {lower, lower.toUpper()}) {
            const QString path = FileURL::appending(folder, base + u'.' + extension);
            const auto found = identity(path);
            if (!found || found == own || judged.contains(*found)) {
                continue;
            }
            judged.insert(*found);
            const QString sibling = FileURL::appending(sourceFolder, sourceBase + u'.' + extension);
            if (!FileOperations::exists(sibling)) {
                return true;
            }
            const qint64 size = FileOperations::sizeOf(path).value_or(-1);
            if (!FileOperations::haveEqualContentsOrThrow(sibling, path, size, stop)) {
                return true;
            }
        }
    }
    return false;
}

bool isCopyOfSidecar(const QString& sidecar, const std::optional<QString>& sourceSidecar,
                     const std::stop_token& stop) {
    if (!sourceSidecar) {
        return false;
    }
    const auto size = FileOperations::sizeOf(*sourceSidecar);
    return size && FileOperations::haveEqualContentsOrThrow(*sourceSidecar, sidecar, *size, stop);
}

}  // namespace sorvela::ShotOwnership
