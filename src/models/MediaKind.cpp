#include "models/MediaKind.h"

#include "models/FileURL.h"

namespace sorvela::MediaKinds {

const QSet<QString>& rawExtensions() {
    static const QSet<QString> set{"nef", "nrw", "cr2", "cr3", "crw", "arw", "srf",
                                   "sr2", "raf", "orf", "rw2", "pef", "srw", "3fr",
                                   "fff", "iiq", "rwl", "x3f", "dng"};
    return set;
}

const QSet<QString>& jpegExtensions() {
    static const QSet<QString> set{"jpg", "jpeg"};
    return set;
}

const QSet<QString>& heifExtensions() {
    static const QSet<QString> set{"heic", "heif", "hif"};
    return set;
}

const QSet<QString>& videoExtensions() {
    static const QSet<QString> set{"mp4", "mov", "m4v", "avi", "mts", "m2ts"};
    return set;
}

std::optional<MediaKind> fromExtension(QStringView extension) {
    if (extension.isEmpty() || extension.size() > 4) {
        return std::nullopt;
    }
    const QString lower = extension.toString().toLower();
    if (rawExtensions().contains(lower)) {
        return MediaKind::raw;
    }
    if (jpegExtensions().contains(lower)) {
        return MediaKind::jpeg;
    }
    if (heifExtensions().contains(lower)) {
        return MediaKind::heif;
    }
    if (videoExtensions().contains(lower)) {
        return MediaKind::video;
    }
    return std::nullopt;
}

std::optional<MediaKind> ofPath(QStringView path) {
    return fromExtension(FileURL::pathExtension(path));
}

}  // namespace sorvela::MediaKinds
