#pragma once

#include <QRect>
#include <QSize>

#include <optional>

namespace sorvela::LetterboxCrop {

// The part of an upright stored thumbnail of size `thumbnail` that shows the photo
// itself, cutting away the bars a fixed-shape thumbnail puts around a photo of
// another shape. `storedPhoto` is the photo's stored pixel size and `orientation` its
// EXIF orientation (5 to 8 turn it by a quarter). Centred; the kept side is rounded
// down and the offset up, so a thumbnail already of the photo's shape keeps its size
// or loses at most one pixel. None when the photo size is unknown or the rectangle
// comes out empty.
std::optional<QRect> rect(QSize thumbnail, QSize storedPhoto, std::optional<int> orientation);

}  // namespace sorvela::LetterboxCrop
