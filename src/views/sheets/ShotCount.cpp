/*
 * Filters items down to still photos by the kind read from each path. It counts shots by
 * collapsing photos that share a sidecar URL, so paired files count once.
 */
#include "views/sheets/ShotCount.h"

#include <QSet>

#include "models/FileURL.h"
#include "models/MediaKind.h"

namespace sorvela {

QList<PhotoItem> stillPhotos(const QList<PhotoItem>& items) {
    QList<PhotoItem> photos;
    for (const PhotoItem& item : items) {
        const auto kind = MediaKinds::ofPath(item.url);
        // Files of unknown kind are dropped as well as videos.
        if (kind && *kind != MediaKind::video) {
            photos.append(item);
        }
    }
    return photos;
}

int shotCount(const QList<PhotoItem>& items) {
    QSet<QString> shots;
    for (const PhotoItem& photo : stillPhotos(items)) {
        // Two files with the same sidecar URL add one entry, so together they count 1.
        shots.insert(FileURL::sidecarURL(photo.url));
    }
    return static_cast<int>(shots.size());
}

}  // namespace sorvela
