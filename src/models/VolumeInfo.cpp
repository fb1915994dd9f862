#include "models/VolumeInfo.h"

#include <sys/stat.h>

#include "models/FileURL.h"

namespace sorvela {

QString VolumeInfo::preferredSourceURL() const {
    const QString candidate = FileURL::appending(url, QStringLiteral("DCIM"));
    // Any kind of entry counts, even a plain file named DCIM; the file system decides
    // whether other letter cases match. A link counts by what it points to, so a
    // dangling "DCIM" link leaves the volume's root as the source.
    struct stat info {};
    if (stat(candidate.toUtf8().constData(), &info) == 0) {
        return candidate;
    }
    return url;
}

}  // namespace sorvela
