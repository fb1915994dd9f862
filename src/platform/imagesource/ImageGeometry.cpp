#include "platform/imagesource/ImageGeometry.h"

#include "platform/imagesource/AreaReduction.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace sorvela::ImageGeometry {

QSize fitted(QSize size, std::optional<int> maxPixelSize) {
    const int longSide = std::max(size.width(), size.height());
    if (!maxPixelSize || *maxPixelSize <= 0 || longSide <= *maxPixelSize) {
        return size;
    }
    const double scale = double(*maxPixelSize) / double(longSide);
    const auto scaled = [&](int side) { return std::max(1, int(std::lround(side * scale))); };
    if (size.width() >= size.height()) {
        return {*maxPixelSize, std::min(size.height(), scaled(size.height()))};
    }
    return {std::min(size.width(), scaled(size.width())), *maxPixelSize};
}

QImage downscaled(const QImage& image, QSize size) {
    if (image.size() == size || size.isEmpty()) {
        return image;
    }
    if (AreaReduction::handles(image, size)) {
        return AreaReduction::reduced(image, size);
    }
    // Qt's smooth scaling averages every covered source pixel when it shrinks, i.e. it
    // is an area filter too, for the pixel formats ours does not take.
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage upright(const QImage& image, std::optional<int> orientation) {
    if (!orientation) {
        return image;
    }
    // Qt turns clockwise for positive angles, as the image's y axis points down.
    const auto turned = [](const QImage& source, int degrees) {
        return source.transformed(QTransform().rotate(degrees));
    };
    switch (*orientation) {
        case 2:
            return image.mirrored(true, false);
        case 3:
            return turned(image, 180);
        case 4:
            return image.mirrored(false, true);
        case 5:
            return turned(image.mirrored(true, false), 270);
        case 6:
            return turned(image, 90);
        case 7:
            return turned(image.mirrored(true, false), 90);
        case 8:
            return turned(image, 270);
        default:
            return image;
    }
}

bool swapsAxes(std::optional<int> orientation) {
    return orientation && *orientation >= 5 && *orientation <= 8;
}

}  // namespace sorvela::ImageGeometry
