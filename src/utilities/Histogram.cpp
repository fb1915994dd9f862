/*
 * Counts the colour levels of an image for histogram drawing and automatic tone. The image is
 * reduced by nearest pixel to at most sampleSize on its long side and converted to a 4-byte RGBX
 * layout. Each sample pixel then adds one to its red, green, blue and luma level. Channel counts
 * are divided by their peak over levels 1 to 254, and luma counts by the pixel number.
 */
#include "utilities/Histogram.h"

#include <algorithm>
#include <cstdint>

namespace sorvela {

std::optional<Histogram> Histogram::make(const QImage& image, int sampleSize) {
    if (image.isNull() || sampleSize <= 0) {
        return std::nullopt;
    }
    // A 4000×3000 image at sampleSize 256 gives a scale of 0.064 and a 256×192 sample. A smaller
    // image is capped at scale 1, so it is never enlarged.
    const double scale = std::min(double(sampleSize) / std::max(image.width(), image.height()), 1.0);
    const int width = std::max(1, int(image.width() * scale));
    const int height = std::max(1, int(image.height() * scale));
    // Nearest-pixel reduction: the counts need a fair sample, not a smooth picture.
    // The sample keeps the image's own colour space, as the counts describe the
    // colours as stored.
    QImage sample = (width == image.width() && height == image.height())
                        ? image
                        : image.scaled(width, height, Qt::IgnoreAspectRatio,
                                       Qt::FastTransformation);
    // In RGBX8888 the bytes lie in memory as R, G, B, X on any byte order, which is what the
    // loop's p[0..2] reads and its step of 4 rely on.
    sample = sample.convertToFormat(QImage::Format_RGBX8888);
    if (sample.isNull() || sample.width() != width || sample.height() != height) {
        return std::nullopt;
    }

    std::array<std::uint64_t, 256> red{}, green{}, blue{}, luma{};
    for (int y = 0; y < height; ++y) {
        const uchar* p = sample.constScanLine(y);
        for (int x = 0; x < width; ++x, p += 4) {
            ++red[p[0]];
            ++green[p[1]];
            ++blue[p[2]];
            // The weights sum to 256, so white gives (256 × 255) >> 8 = 255 and the index stays
            // within 0…255.
            ++luma[(77u * p[0] + 150u * p[1] + 29u * p[2]) >> 8];
        }
    }
    std::uint64_t peak = 0;
    for (int i = 1; i <= 254; ++i) {
        peak = std::max({peak, red[i], green[i], blue[i]});
    }
    // When every pixel sits at level 0 or 255, the peak is 0 and the raw counts are kept.
    const double divisor = peak < 1 ? 1.0 : double(peak);
    const double pixels = double(width) * double(height);
    Histogram histogram;
    for (int i = 0; i < 256; ++i) {
        histogram.red[i] = double(red[i]) / divisor;
        histogram.green[i] = double(green[i]) / divisor;
        histogram.blue[i] = double(blue[i]) / divisor;
        histogram.luminance[i] = double(luma[i]) / pixels;
    }
    return histogram;
}

}  // namespace sorvela
