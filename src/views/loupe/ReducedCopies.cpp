/*
 * The constructor builds the chain of halved copies once, each made from the one before, and
 * forScale walks that chain to pick the copy for a drawing scale. halved does the 2×2 averaging
 * over 4-byte pixels, splitting the rows across parallelFor.
 */
#include "views/loupe/ReducedCopies.h"

#include <QColorSpace>

#include <algorithm>
#include <cstdint>

#include "platform/ParallelFor.h"

namespace sorvela {

namespace {

// Formats with four one-byte channels per pixel, which halved's byte arithmetic needs.
bool isFourBytesPerPixel(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGBX8888 ||
           format == QImage::Format_RGBA8888 || format == QImage::Format_RGBA8888_Premultiplied;
}

}  // namespace

ReducedCopies::ReducedCopies(const QImage& image) : sourceKey_(image.cacheKey()) {
    QImage level = image;
    // Stops when the next long side would fall below 256. A 6000×4000 image gives levels at 3000,
    // 1500, 750 and 375, since 187 is below 256.
    while (std::max(level.width(), level.height()) / 2 >= smallestLongSide) {
        level = halved(level);
        // A null result, from a failed allocation or a zero side, ends the chain with the levels
        // made so far.
        if (level.isNull()) {
            break;
        }
        levels_.append(level);
    }
}

QImage ReducedCopies::forScale(const QImage& source, double scale) const {
    QImage chosen = source;
    double levelScale = 1.0;
    // Each level is half the scale of the one before. For scale 0.3, the half copy (0.5) is kept
    // and the quarter (0.25) breaks the loop; any scale above 0.5 returns the source.
    for (const QImage& level : levels_) {
        levelScale /= 2.0;
        if (levelScale < scale) {
            break;
        }
        chosen = level;
    }
    return chosen;
}

QImage ReducedCopies::halved(const QImage& image) {
    const QImage source = isFourBytesPerPixel(image.format())
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // An odd side drops its last row or column: a width of 5 gives 2.
    const int width = source.width() / 2;
    const int height = source.height() / 2;
    if (width < 1 || height < 1) {
        return {};
    }
    QImage result(width, height, source.format());
    if (result.isNull()) {
        return {};
    }
    result.setColorSpace(source.colorSpace());
    // Each call writes only its own output rows, reading two source rows per output row.
    parallelFor(height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const auto* top = source.constScanLine(2 * y);
            const auto* bottom = source.constScanLine(2 * y + 1);
            auto* out = result.scanLine(y);
            for (int x = 0; x < width; ++x) {
                for (int channel = 0; channel < 4; ++channel) {
                    // i is a channel byte of source pixel 2x, and i + 4 is the same channel of
                    // pixel 2x + 1.
                    const int i = 8 * x + channel;
                    const int sum = top[i] + top[i + 4] + bottom[i] + bottom[i + 4];
                    // Adding 2 rounds the mean to nearest: 10, 11, 11 and 11 sum to 43, which
                    // gives 45 / 4 = 11.
                    out[4 * x + channel] = static_cast<uint8_t>((sum + 2) / 4);
                }
            }
        }
    });
    return result;
}

}  // namespace sorvela
