#include "models/VolumeInfo.h"

#include <sys/stat.h>

#include "models/FileURL.h"

namespace sorvela {

QString VolumeInfo::preferredSourceURL() const {
    const QString candidate = FileURL::appending(url, QStringLiteral("DCIM"));
    // Any kind of entry counts, even a plain file named DCIM; the file system decides
    // whether other letter cases match.
    struct stat info {};
    if (lstat(candidate.toUtf8().constData(), &info) == 0) {
        return candidate;
    }
    return url;
}

}  // namespace sorvela
