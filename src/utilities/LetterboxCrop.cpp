/*
 * Fits the photo's upright aspect ratio inside the thumbnail and returns the centred rectangle
 * that cuts away bars at the sides or at the top and bottom.
 */
#include "utilities/LetterboxCrop.h"

#include <cmath>

namespace sorvela::LetterboxCrop {

std::optional<QRect> rect(QSize thumbnail, QSize storedPhoto, std::optional<int> orientation) {
    if (storedPhoto.width() < 1 || storedPhoto.height() < 1 || thumbnail.isEmpty()) {
        return std::nullopt;
    }
    double photoWidth = storedPhoto.width();
    double photoHeight = storedPhoto.height();
    if (orientation && *orientation >= 5 && *orientation <= 8) {
        std::swap(photoWidth, photoHeight);
    }
    const double aspect = photoWidth / photoHeight;
    const double width = thumbnail.width();
    const double height = thumbnail.height();
    QRect crop;
    // A 160×120 thumbnail of a 6000×4000 photo: 1.333 is below 1.5, so the height shrinks to
    // floor(160 / 1.5) = 106 and starts at ceil(14 / 2) = 7.
    if (width / height >= aspect) {
        const double newWidth = std::floor(aspect * height);
        crop = QRect(int(std::ceil((width - newWidth) / 2)), 0, int(newWidth), int(height));
    } else {
        const double newHeight = std::floor(width / aspect);
        crop = QRect(0, int(std::ceil((height - newHeight) / 2)), int(width), int(newHeight));
    }
    if (crop.isEmpty()) {
        return std::nullopt;
    }
    return crop;
}

}  // namespace sorvela::LetterboxCrop
