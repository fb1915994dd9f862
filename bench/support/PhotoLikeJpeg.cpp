/*
 * Draws a seeded RGB32 image from three wave gradients, one per channel, with the seed shifting
 * the red and green waves, adds grain, and saves it as a quality-90 JPEG.
 */
#include "support/PhotoLikeJpeg.h"

#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace sorvela::bench {

void writePhotoLikeJpeg(const QString& path, int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The same noise value goes into all three channels, so the grain is grey; one seed
            // always gives the same picture.
            const int noise = int(random.bounded(24));
            const int r = int(127 + 100 * std::sin((x + seed * 50) / 300.0)) + noise;
            const int g = int(127 + 100 * std::cos(y / (150.0 + seed))) + noise;
            const int b = int(127 + 100 * std::sin((x + y) / 500.0)) + noise;
            row[x] = qRgb(std::min(r, 255), std::min(g, 255), std::min(b, 255));
        }
    }
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    writer.write(image);
}

}  // namespace sorvela::bench
