#pragma once

#include <QtGlobal>

namespace sorvela {

// How the photo grid divides its width: as many columns of at least the thumbnail size
// as fit, 8 points apart inside a 12-point margin, with the cells grown to fill the row.
struct GridLayout {
    static constexpr qreal spacing = 8;
    static constexpr qreal padding = 12;
    // The thumbnail sizes the size slider offers.
    static constexpr double smallestThumbnail = 100;
    static constexpr double largestThumbnail = 420;
    static constexpr double defaultThumbnail = 180;

    int columnCount = 1;
    int side = 1;  // every cell's edge, in points

    // The layout for a grid `width` points wide showing thumbnails of `thumbnailSize`.
    // Before the width is known (0) it is one column of side 1. A thumbnail size outside
    // the slider's range (only an edited settings file holds one) or one that makes the
    // column count meaningless gives a single column.
    static GridLayout forWidth(qreal width, double thumbnailSize);

    // The cell edge in device pixels on a screen of `devicePixelRatio`.
    int pixelSize(qreal devicePixelRatio) const;

    bool operator==(const GridLayout&) const = default;
};

}  // namespace sorvela
