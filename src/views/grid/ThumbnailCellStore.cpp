/*
 * Keeps one Cell per on-screen tile in a hash keyed by url. setOnScreen drops cells no longer
 * listed, seeds new ones from the caches and starts their loads; load callbacks write into the
 * Cell and emit cellChanged, and the view then repaints through drawnTile. drawnTile combines
 * state(), scaledThumbnail() and ThumbnailCell::paint, and keeps the finished pixmap in the Cell
 * under a key of everything it depends on. Photos not on screen are answered from the caches at
 * each call and nothing is kept for them.
 */
#include "views/grid/ThumbnailCellStore.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QSet>

#include <cmath>

#include "models/MediaKind.h"
#include "services/MetadataService.h"

namespace sorvela {

ThumbnailCellStore::ThumbnailCellStore(ThumbnailService& thumbnails, QObject* parent)
    : QObject(parent), thumbnails_(thumbnails) {}

ThumbnailCellStore::~ThumbnailCellStore() = default;

void ThumbnailCellStore::setOnScreen(const QStringList& urls, int pixelSize) {
    const QSet<QString> wanted(urls.begin(), urls.end());
    // erase returns the next iterator, so the loop advances only when the cell is kept; dropping a
    // cell's last shared_ptr destroys it along with its load.
    for (auto it = cells_.begin(); it != cells_.end();) {
        it = wanted.contains(it.key()) ? std::next(it) : cells_.erase(it);
    }
    for (const QString& url : urls) {
        // operator[] inserts an empty pointer for a url seen for the first time, which the check
        // below fills.
        auto& cell = cells_[url];
        if (!cell) {
            cell = std::make_shared<Cell>(this);
            cell->state = seeded(url, pixelSize);
        }
        // Runs for every listed tile, new or not; startLoad goes on only when the load accepts the
        // (url, bucket) key.
        startLoad(url, *cell, pixelSize);
    }
}

ThumbnailCellStore::State ThumbnailCellStore::state(const QString& url, int pixelSize) const {
    // Does not insert into cells_, so asking about an off-screen photo creates no state.
    if (const auto cell = cells_.value(url)) {
        return cell->state;
    }
    return seeded(url, pixelSize);
}

QPixmap ThumbnailCellStore::scaledThumbnail(const QString& url, QSize pixelSize,
                                            qreal devicePixelRatio) {
    const auto cell = cells_.value(url);
    // The off-screen path scales again on every call; the cache lookup uses the larger side as its
    // pixel size.
    if (!cell) {
        // Not on screen (a tile painted outside a view, or before the view listed it):
        // scale the cached image this once.
        const QImage image = seeded(url, qMax(pixelSize.width(), pixelSize.height())).image;
        if (image.isNull() || pixelSize.isEmpty()) {
            return {};
        }
        QPixmap pixmap = QPixmap::fromImage(
            image.scaled(pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        pixmap.setDevicePixelRatio(devicePixelRatio);
        return pixmap;
    }
    const QImage& image = cell->state.image;
    if (image.isNull() || pixelSize.isEmpty()) {
        return {};
    }
    // Scales again when the image was replaced (its cache key differs), the size changed or the
    // screen's ratio changed; otherwise the kept pixmap is returned.
    if (cell->scaledFrom != image.cacheKey() || cell->scaled.size() != pixelSize ||
        cell->scaled.devicePixelRatio() != devicePixelRatio) {
        cell->scaled = QPixmap::fromImage(
            image.scaled(pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        cell->scaled.setDevicePixelRatio(devicePixelRatio);
        cell->scaledFrom = image.cacheKey();
    }
    return cell->scaled;
}

QPixmap ThumbnailCellStore::drawnTile(ThumbnailCell cell, qreal devicePixelRatio) {
    // State is looked up at the truncated device size while the pixmap below uses the rounded-up
    // size, e.g. side 100.3 at ratio 1.5 gives 150 and 151.
    const State shown = state(cell.url, int(std::trunc(cell.side * devicePixelRatio)));
    cell.exif = shown.exif;
    cell.isUnreadable = shown.isUnreadable;
    const auto onScreen = cells_.value(cell.url);
    // The key holds the whole cell with its loading state filled in, so a change in EXIF,
    // readability, marking, focus, hover, rating, size, image, ratio or palette forces a redraw.
    const DrawnTileKey key{cell, shown.image.cacheKey(), devicePixelRatio,
                           qint64(QGuiApplication::palette().cacheKey())};
    if (onScreen && onScreen->drawnFrom == key) {
        return onScreen->drawn;
    }
    const int pixels = qMax(1, int(std::ceil(cell.side * devicePixelRatio)));
    QPixmap drawn(pixels, pixels);
    drawn.setDevicePixelRatio(devicePixelRatio);
    // Filled with transparency so the area outside the rounded corners shows what lies behind the
    // tile.
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    cell.paint(painter, QPointF(0, 0),
               scaledThumbnail(cell.url, cell.fittedPixelSize(shown.image.size(), devicePixelRatio),
                               devicePixelRatio));
    // The painter ends before the pixmap is kept or returned.
    painter.end();
    // Off-screen tiles are drawn fresh each time and not kept.
    if (onScreen) {
        onScreen->drawn = drawn;
        onScreen->drawnFrom = key;
    }
    return drawn;
}

ThumbnailCellStore::State ThumbnailCellStore::seeded(const QString& url, int pixelSize) const {
    State state;
    // A cached thumbnail for this size comes first, then the cached embedded one.
    state.image = thumbnails_.cachedThumbnail(url, pixelSize);
    if (state.image.isNull()) {
        state.image = thumbnails_.cachedQuickThumbnail(url);
    }
    state.exif = MetadataService::shared().cachedExif(url);
    return state;
}

void ThumbnailCellStore::startLoad(const QString& url, Cell& cell, int pixelSize) {
    if (!cell.load.restart(LoadKey{url, ThumbnailService::bucket(pixelSize)})) {
        return;
    }
    const std::optional<MediaKind> kind = MediaKinds::ofPath(url);
    // Unknown kinds load nothing, the same as videos.
    if (!kind || *kind == MediaKind::video) {
        return;  // nothing to decode; the tile keeps its placeholder
    }
    KeyedTask<LoadKey>& load = cell.load;
    Cell* target = &cell;  // results reach it only while its load is current
    // Requested up front so the bucket's thumbnail is under way while the embedded one loads.
    const QFuture<QImage> bucket = thumbnails_.thumbnail(url, pixelSize, load.token());
    // EXIF is fetched only when the caches had none; the callback keeps the first result and
    // ignores empty ones.
    if (!cell.state.exif) {
        load.deliver(MetadataService::shared().exif(url, load.token()),
                     [this, url, target](std::optional<ExifInfo> exif) {
                         if (exif && !target->state.exif) {
                             target->state.exif = std::move(exif);
                             emit cellChanged(url);
                         }
                     });
    }
    // A null result marks the tile unreadable only when it shows no image yet, so a tile that got
    // its embedded thumbnail keeps it.
    auto showBucket = [this, url, target](QImage image) {
        if (!image.isNull()) {
            showImage(url, *target, image);
        } else if (target->state.image.isNull() && !target->state.isUnreadable) {
            target->state.isUnreadable = true;
            emit cellChanged(url);
        }
    };
    // A tile that already shows an image skips the embedded thumbnail and waits only for the
    // bucket's.
    if (!cell.state.image.isNull()) {
        load.deliver(bucket, std::move(showBucket));
        return;
    }
    // The embedded thumbnail goes first, even when the bucket's finishes before it, so a
    // sharper image is never replaced by a coarser one.
    load.deliver(thumbnails_.quickThumbnail(url, load.token()),
                 [this, url, target, bucket, showBucket](QImage quick) mutable {
                     if (!quick.isNull()) {
                         showImage(url, *target, quick);
                     }
                     // The bucket's delivery is attached only after the embedded result has been
                     // shown, which gives the ordering described above.
                     target->load.deliver(bucket, std::move(showBucket));
                 });
}

void ThumbnailCellStore::showImage(const QString& url, Cell& cell, const QImage& image) {
    // The new image has a new cache key, which makes both the scaled pixmap and the drawn tile out
    // of date.
    cell.state.image = image;
    emit cellChanged(url);
}

}  // namespace sorvela
