#pragma once

#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <optional>

#include "models/ExifInfo.h"
#include "models/Rating.h"

class QPainter;

namespace sorvela {

// One photo drawn as a square tile: the thumbnail or a placeholder on a rounded
// background (tinted when the photo is marked), the focus ring, the mark toggle, and on
// large tiles the file-type badge and an information bar with stars, name and capture
// summary. The grid and the filmstrip paint every tile through this one value; it reads
// no model and owns no loading (ThumbnailCellStore does that).
struct ThumbnailCell {
    // Tiles at least this many points wide show the badge and the information bar when
    // the "gridShowsInfo" setting allows it.
    static constexpr qreal largeSide = 120;
    static constexpr qreal cornerRadius = 6;

    QString url;
    qreal side = 0;
    bool isChecked = false;
    bool isFocused = false;
    Rating rating;
    bool showsInfoOverlay = true;
    bool isHovering = false;

    // What the cell's load has produced so far.
    std::optional<ExifInfo> exif;
    bool isUnreadable = false;

    bool isLarge() const { return side >= largeSide && showsInfoOverlay; }
    bool showsMarkToggle() const { return isChecked || isHovering; }
    bool isVideo() const;

    // Where the parts sit inside a tile whose top-left corner is at `origin`.
    struct Geometry {
        QRectF tile;
        QRectF imageArea;
        QRectF markToggle;              // the toggle's hit area, also when hidden
        std::optional<QRectF> badge;    // large tiles only
        std::optional<QRectF> infoBar;  // large tiles only
    };
    Geometry geometry(QPointF origin = {}) const;

    // The size, in device pixels, of an image of `imageSize` fitted into the image area on
    // a screen of `devicePixelRatio`; the thumbnail is scaled to it once and then reused.
    QSize fittedPixelSize(QSize imageSize, qreal devicePixelRatio) const;

    // Paints the tile at `origin`. `thumbnail` is the image already scaled to
    // fittedPixelSize (its device pixel ratio set), or a null pixmap for a placeholder.
    void paint(QPainter& painter, QPointF origin, const QPixmap& thumbnail) const;

    // The texts that go with the tile.
    QString fileName() const;
    QString accessibleValue() const;
    QString markToggleToolTip() const;  // "Mark for copy (S)" / "Unmark for copy (S)"
    QString markActionName() const;     // "Mark for Copy" / "Unmark for Copy"
    QString unreadableToolTip() const;  // "Can't read IMG_1.JPG. The file may be ..."

    bool operator==(const ThumbnailCell&) const = default;
};

}  // namespace sorvela
