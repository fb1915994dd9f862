#pragma once

#include <QImage>
#include <QSize>

#include <optional>

namespace sorvela::ImageGeometry {

// `size` scaled so that its long side is at most `maxPixelSize`, keeping the aspect
// ratio (the short side rounded, never below 1); unchanged when it already fits or
// when there is no maximum. Never larger than `size`.
QSize fitted(QSize size, std::optional<int> maxPixelSize);

// `image` reduced to exactly `size` by averaging the source pixels each target pixel
// covers (a box filter), which is what a thumbnail wants: no ringing, no aliasing.
// Returns the image itself when it already has that size.
QImage downscaled(const QImage& image, QSize size);

// `image` turned upright according to an EXIF orientation (1 to 8); other values leave
// it as it is.
QImage upright(const QImage& image, std::optional<int> orientation);

// True for the orientations that swap width and height (5 to 8).
bool swapsAxes(std::optional<int> orientation);

}  // namespace sorvela::ImageGeometry
