/*
 * Classifies a file by its extension using four fixed extension sets, each built once on first
 * use. fromExtension lowercases the extension and checks the sets in the order raw, JPEG, HEIF,
 * video; ofPath only extracts the extension and defers to it.
 */
#include "models/MediaKind.h"

#include "models/FileURL.h"

namespace sorvela::MediaKinds {

// The sets are never destroyed: decodes still running on pool threads while the process
// exits ask for kinds too.

const QSet<QString>& rawExtensions() {
    static const auto* set =
        new QSet<QString>{"nef", "nrw", "cr2", "cr3", "crw", "arw", "srf", "sr2", "raf", "orf",
                          "rw2", "pef", "srw", "3fr", "fff", "iiq", "rwl", "x3f", "dng"};
    return *set;
}

const QSet<QString>& jpegExtensions() {
    static const auto* set = new QSet<QString>{"jpg", "jpeg"};
    return *set;
}

const QSet<QString>& heifExtensions() {
    static const auto* set = new QSet<QString>{"heic", "heif", "hif"};
    return *set;
}

const QSet<QString>& videoExtensions() {
    static const auto* set = new QSet<QString>{"mp4", "mov", "m4v", "avi", "mts", "m2ts"};
    return *set;
}

std::optional<MediaKind> fromExtension(QStringView extension) {
    // No listed extension is longer than four characters, so empty or longer input is refused
    // before any copy is made.
    if (extension.isEmpty() || extension.size() > 4) {
        return std::nullopt;
    }
    // Lowercasing makes "CR2" and "Cr2" both match "cr2" and give raw.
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
