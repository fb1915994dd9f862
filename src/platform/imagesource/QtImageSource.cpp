#include "platform/imagesource/QtImageSource.h"

#include "platform/CardFile.h"
#include "platform/CurrentTask.h"
#include "platform/imagesource/FileBytes.h"
#include "platform/imagesource/ImageGeometry.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace sorvela {
namespace {

// The handlers Qt reads these formats with decode every pixel before any scaling, so an
// image past the budget is refused rather than decoded. What Qt allocates for one is held
// to the budget's pixels at four bytes each: deeper pixels (16 bits a channel) get fewer.
constexpr qint64 megabyte = 1024 * 1024;
constexpr int allocationLimitMegabytes =
    int((ImageSource::decodedPixelBudget * 4 + megabyte - 1) / megabyte);

}  // namespace

std::unique_ptr<ImageSource> QtImageSource::open(std::shared_ptr<const FileReader> reader) {
    // The header alone tells the format and the size; the file is read whole only when
    // it is decoded. A file opened from its descriptor has no name for the reader to take
    // the format's hint from: it is handed the extension as a name would have.
    QFile file;
    if (!openCardFile(reader->path(), file)) {
        return nullptr;
    }
    QImageReader header(&file, QFileInfo(reader->path()).suffix().toLower().toLatin1());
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
    if (size_.isValid() && qint64(size_.width()) * size_.height() > decodedPixelBudget) {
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
