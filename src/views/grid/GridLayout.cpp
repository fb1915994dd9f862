/*
 * Turns a grid width and thumbnail size into a column count and a whole-point cell edge.
 */
#include "views/grid/GridLayout.h"

#include <cmath>
#include <limits>

namespace sorvela {

GridLayout GridLayout::forWidth(qreal width, double thumbnailSize) {
    if (!(width > 0) || !std::isfinite(width)) {
        return {};
    }
    int columns = 1;
    const bool sizeInRange =
        thumbnailSize >= smallestThumbnail && thumbnailSize <= largestThumbnail;
    if (sizeInRange) {
        // Each column after the first needs a thumbnail plus one spacing, so one spacing is added
        // back. For example, width 600 and size 180 give (600 - 24 + 8) / 188 ≈ 3.1, which is 3
        // columns, and a side of floor((576 - 16) / 3) = 186.
        const double quotient = (width - 2 * padding + spacing) / (thumbnailSize + spacing);
        if (std::isfinite(quotient) && quotient >= 1 &&
            quotient < double(std::numeric_limits<int>::max())) {
            columns = int(std::trunc(quotient));
        }
    }
    const double side = std::floor((width - 2 * padding - (columns - 1) * spacing) / columns);
    return {columns, int(std::max(1.0, side))};
}

int GridLayout::pixelSize(qreal devicePixelRatio) const {
    return int(std::trunc(devicePixelRatio * side));
}

}  // namespace sorvela
