#include "loupe/LoupeFixtures.h"

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>

#include <gtest/gtest.h>

#include "services/MetadataService.h"

namespace sorvela::test {

void writeJpeg(const QString& path, int width, int height, std::optional<int> orientation) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[x] = qRgb(x * 255 / width, y * 255 / height, 128);
        }
    }
    QImageWriter writer(path, "jpeg");
    writer.setQuality(80);
    ASSERT_TRUE(writer.write(image)) << path.toStdString();
    if (orientation) {
        const int exit = QProcess::execute(
            QStringLiteral("exiftool"),
            {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-n"),
             QStringLiteral("-Orientation=%1").arg(*orientation), path});
        ASSERT_EQ(exit, 0) << "exiftool could not tag " << path.toStdString();
    }
}

CountedServices::CountedServices(bool failsFullDecodes)
    : thumbnails_(std::make_unique<ThumbnailService>(steps(failsFullDecodes))),
      previews_(std::make_unique<PreviewService>(*thumbnails_, steps(failsFullDecodes))) {}

LoupeServices CountedServices::services() {
    return {*thumbnails_, *previews_, MetadataService::shared()};
}

QStringList CountedServices::fullDecodes() const {
    QMutexLocker lock(&mutex_);
    return fullDecodes_;
}

QStringList CountedServices::thumbnailDecodes() const {
    QMutexLocker lock(&mutex_);
    return thumbnailDecodes_;
}

DecodeSteps CountedServices::steps(bool failsFullDecodes) {
    DecodeSteps steps;
    steps.decodeOriginal = [this, failsFullDecodes](const QString& path,
                                                    std::optional<int> maxPixelSize) {
        {
            QMutexLocker lock(&mutex_);
            (maxPixelSize ? thumbnailDecodes_ : fullDecodes_).append(QFileInfo(path).fileName());
        }
        if (!maxPixelSize && failsFullDecodes) {
            return std::optional<QImage>();
        }
        return ImageDecoder::decodeOriginal(path, maxPixelSize);
    };
    return steps;
}

}  // namespace sorvela::test
