#include "platform/imagesource/QtImageSource.h"

#include "platform/CurrentTask.h"
#include "platform/imagesource/FileBytes.h"
#include "platform/imagesource/ImageGeometry.h"

#include <QBuffer>
#include <QImageReader>

namespace sorvela {
namespace {

// Qt refuses images above 256 MB by default; our own pixel cap is the limit instead.
constexpr int allocationLimitMegabytes = int(ImageSource::maximumPixelCount * 8 / (1024 * 1024));

}  // namespace

std::unique_ptr<ImageSource> QtImageSource::open(std::shared_ptr<const FileReader> reader) {
    // The header alone tells the format and the size; the file is read whole only when
    // it is decoded.
    QImageReader header(reader->path());
    if (!header.canRead()) {
        return nullptr;
    }
    const QSize size = header.size();
    return std::unique_ptr<ImageSource>(new QtImageSource(std::move(reader), size));
}

QtImageSource::QtImageSource(std::shared_ptr<const FileReader> reader, QSize size)
    : reader_(std::move(reader)), size_(size) {}

ImageSourceProperties QtImageSource::properties() const {
    ImageSourceProperties properties;
    if (size_.isValid()) {
        properties.pixelWidth = size_.width();
        properties.pixelHeight = size_.height();
    }
    return properties;
}

std::optional<QImage> QtImageSource::thumbnail(ThumbnailSource from,
                                               std::optional<int> maxPixelSize) {
    if (from == ThumbnailSource::storedOnly || CurrentTask::isCancelled()) {
        return std::nullopt;
    }
    if (size_.isValid() && qint64(size_.width()) * size_.height() > maximumPixelCount) {
        return std::nullopt;
    }
    const auto bytes = FileBytes::read(*reader_);
    if (!bytes) {
        return std::nullopt;
    }
    QBuffer buffer;
    buffer.setData(bytes->bytes());
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(allocationLimitMegabytes);
    QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    return ImageGeometry::downscaled(image, ImageGeometry::fitted(image.size(), maxPixelSize));
}

}  // namespace sorvela
