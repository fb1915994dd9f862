#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "models/ExifInfo.h"
#include "services/ThumbnailService.h"
#include "views/common/KeyedTask.h"
#include "views/grid/ThumbnailCell.h"

namespace sorvela {

// The loading state of the tiles a view has on screen: each tile's thumbnail, capture
// summary and unreadable flag, and the load that fills them in.
//
// A tile's state is seeded from the caches when it comes on screen, so a photo seen before
// shows its image on the first frame. Its load is keyed by (photo, size bucket): JPEG and
// HEIF tiles with nothing cached show the file's embedded thumbnail first, then the
// bucket's thumbnail; RAW tiles wait for the bucket's; videos load nothing. A tile that
// leaves the screen cancels its load and drops its state. Marking, focusing, rating or a
// size within the same bucket never restart a load.
//
// Also keeps each tile's thumbnail scaled to the tile, so painting a frame never scales.
// Main thread only.
class ThumbnailCellStore : public QObject {
    Q_OBJECT

public:
    struct State {
        QImage image;
        std::optional<ExifInfo> exif;
        bool isUnreadable = false;
    };

    explicit ThumbnailCellStore(ThumbnailService& thumbnails = ThumbnailService::shared(),
                                QObject* parent = nullptr);
    ~ThumbnailCellStore() override;

    // Makes `urls` the tiles on screen, at `pixelSize` device pixels: tiles new on screen
    // are seeded and start loading, tiles no longer listed stop and are forgotten, and
    // tiles whose bucket changed load the new bucket's thumbnail over the old image.
    void setOnScreen(const QStringList& urls, int pixelSize);
    bool isOnScreen(const QString& url) const { return cells_.contains(url); }

    // The state of a tile on screen; for any other photo, what the caches hold now.
    State state(const QString& url, int pixelSize) const;

    // The tile's thumbnail scaled to `pixelSize` (device pixels, from
    // ThumbnailCell::fittedPixelSize) with `devicePixelRatio`; scaled once per image and
    // size, then reused. A null pixmap when the tile has no image.
    QPixmap scaledThumbnail(const QString& url, QSize pixelSize, qreal devicePixelRatio);

    // The whole tile drawn for `cell` (whose loading state it fills in) on a screen of
    // `devicePixelRatio`. A tile on screen is drawn again only when something it shows
    // changed, so a frame mostly copies finished tiles.
    QPixmap drawnTile(ThumbnailCell cell, qreal devicePixelRatio);

    ThumbnailService& thumbnails() { return thumbnails_; }

signals:
    // A tile's state changed; its view repaints it.
    void cellChanged(const QString& url);

private:
    struct LoadKey {
        QString url;
        int bucket = 0;
        bool operator==(const LoadKey&) const = default;
    };
    // Everything a drawn tile depends on.
    struct DrawnTileKey {
        ThumbnailCell cell;
        qint64 image = 0;
        qreal devicePixelRatio = 1;
        qint64 palette = 0;
        bool operator==(const DrawnTileKey&) const = default;
    };
    struct Cell {
        explicit Cell(QObject* owner) : load(owner) {}
        State state;
        KeyedTask<LoadKey> load;
        QPixmap scaled;
        qint64 scaledFrom = 0;  // the cache key of the image `scaled` was made from
        QPixmap drawn;
        std::optional<DrawnTileKey> drawnFrom;
    };

    State seeded(const QString& url, int pixelSize) const;
    void startLoad(const QString& url, Cell& cell, int pixelSize);
    void showImage(const QString& url, Cell& cell, const QImage& image);

    ThumbnailService& thumbnails_;
    QHash<QString, std::shared_ptr<Cell>> cells_;
};

}  // namespace sorvela
