#include <QColorSpace>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

#include "platform/AtomicFileWriter.h"
#include "platform/ImageEncoder.h"
#include "platform/SignalToNoise.h"
#include "utilities/ImageDecoder.h"

namespace sorvela {
namespace {

// A photo as a camera gives one, in small: a smooth sky, soft out-of-focus shapes, a ground
// of fine texture with sharp edges across it, and the sensor's noise over all. A flat or
// noise-only picture would say nothing of how either codec treats photos.
QImage photoLike(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height / 2.0);
    sky.setColorAt(0, QColor(70, 120, 190));
    sky.setColorAt(1, QColor(200, 215, 230));
    painter.fillRect(0, 0, width, height / 2, sky);
    QRandomGenerator random(82);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        const QPointF centre(random.bounded(width), random.bounded(height / 2));
        const double radius = 20 + random.bounded(60);
        QRadialGradient blur(centre, radius);
        blur.setColorAt(0, QColor(240, 230, 200, 200));
        blur.setColorAt(1, QColor(240, 230, 200, 0));
        painter.setBrush(blur);
        painter.drawEllipse(centre, radius, radius);
    }
    painter.end();
    for (int y = height / 2; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Grass and stones: texture at a few scales, and edges where a stripe turns.
            const double texture = 30 * std::sin(x * 0.31 + 3 * std::sin(y * 0.07)) +
                                   20 * std::sin(y * 0.53 + x * 0.05) +
                                   15 * std::sin((x + y) * 0.011);
            const int edge = ((x / 37 + y / 23) % 3 == 0) ? 40 : 0;
            const int green = std::clamp(int(110 + texture) + edge, 0, 255);
            row[x] = qRgb(std::clamp(green / 2 + 30, 0, 255), green, std::clamp(green / 3, 0, 255));
        }
    }
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = int(random.bounded(7)) - 3;
            const auto sample = [noise](int value) { return std::clamp(value + noise, 0, 255); };
            row[x] = qRgb(sample(qRed(row[x])), sample(qGreen(row[x])), sample(qBlue(row[x])));
        }
    }
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return image;
}

struct Written {
    qint64 bytes = 0;
    double decibels = 0;
};

Written writeAndReadBack(const QImage& image, ImageEncoder::Type type, double quality,
                         const QString& path) {
    ImageEncoder::Options options;
    options.quality = quality;
    AtomicFileWriter writer(path);
    const auto failure = ImageEncoder::write(image, writer.descriptor(), type, options);
    EXPECT_EQ(failure, std::nullopt);
    writer.commit(AtomicFileWriter::Naming::replace);
    const auto back = ImageDecoder::decodeOriginal(path);
    EXPECT_TRUE(back.has_value());
    return {QFileInfo(path).size(), back ? peakSignalToNoise(image, *back) : 0};
}

// The export sheet offers HEIF as "about half the size of a JPEG at the same quality": at
// each of its qualities the HEIF keeps as much of the photo as the JPEG does (its PSNR
// within a decibel of the JPEG's) in well under the JPEG's size.
TEST(HeifSize, IsWellUnderAJpegOfTheSameQualityAtEachQualityOfTheSheet) {
    if (!ImageEncoder::canWrite(ImageEncoder::Type::heic)) {
        GTEST_SKIP() << "no HEVC encoder is installed";
    }
    const QImage photo = photoLike(640, 480);
    QTemporaryDir dir;
    // The sheet's slider runs from 0.5 to 1 in steps of 0.01; 0.92 is its default. Above
    // 0.95 a JPEG of a photo keeps nearly all of it, which HEVC's 4:2:0 chroma, read back
    // without JPEG's smoothing, matches only at about the JPEG's own size.
    for (const int percent : {50, 55, 60, 65, 70, 75, 80, 85, 90, 92, 95}) {
        SCOPED_TRACE(percent);
        const double quality = percent / 100.0;
        const Written jpeg =
            writeAndReadBack(photo, ImageEncoder::Type::jpeg, quality, dir.filePath("p.jpg"));
        const Written heif =
            writeAndReadBack(photo, ImageEncoder::Type::heic, quality, dir.filePath("p.heic"));
        EXPECT_LT(heif.bytes, 0.75 * jpeg.bytes) << heif.bytes << " against " << jpeg.bytes;
        EXPECT_NEAR(heif.decibels, jpeg.decibels, 1.0);
    }
}

}  // namespace
}  // namespace sorvela
