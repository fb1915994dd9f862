#include "loupe/LoupeFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>

#include <gtest/gtest.h>

#include "services/MetadataService.h"

namespace sorvela::test {

void spin(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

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
    : thumbnails_(std::make_unique<ThumbnailService>(steps(record_, failsFullDecodes))),
      previews_(std::make_unique<PreviewService>(*thumbnails_, steps(record_, failsFullDecodes))) {}

CountedServices::~CountedServices() {
    releaseFullDecodes();
}

void CountedServices::holdFullDecodes() {
    QMutexLocker lock(&record_->mutex);
    record_->holdsFullDecodes = true;
}

void CountedServices::releaseFullDecodes() {
    {
        QMutexLocker lock(&record_->mutex);
        record_->holdsFullDecodes = false;
    }
    record_->released.wakeAll();
}

LoupeServices CountedServices::services() {
    return {*thumbnails_, *previews_, MetadataService::shared()};
}

QStringList CountedServices::fullDecodes() const {
    QMutexLocker lock(&record_->mutex);
    return record_->fullDecodes;
}

QStringList CountedServices::thumbnailDecodes() const {
    QMutexLocker lock(&record_->mutex);
    return record_->thumbnailDecodes;
}

DecodeSteps CountedServices::steps(std::shared_ptr<Record> record, bool failsFullDecodes) {
    DecodeSteps steps;
    steps.decodeOriginal = [record, failsFullDecodes](const QString& path,
                                                      std::optional<int> maxPixelSize) {
        {
            QMutexLocker lock(&record->mutex);
            (maxPixelSize ? record->thumbnailDecodes : record->fullDecodes)
                .append(QFileInfo(path).fileName());
            while (!maxPixelSize && record->holdsFullDecodes) {
                record->released.wait(&record->mutex);
            }
        }
        if (!maxPixelSize && failsFullDecodes) {
            return std::optional<QImage>();
        }
        return ImageDecoder::decodeOriginal(path, maxPixelSize);
    };
    return steps;
}

}  // namespace sorvela::test
