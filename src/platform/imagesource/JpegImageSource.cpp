/*
 * Opening reads only the header segments, and the constructor takes the EXIF orientation from them
 * once. A thumbnail comes either from the EXIF-stored JPEG or from a full decode of the file at
 * the wanted size. Both paths are turned upright with that orientation.
 */
#include "platform/imagesource/JpegImageSource.h"

#include "platform/imagesource/ExifBlock.h"
#include "platform/imagesource/FileBytes.h"
#include "platform/imagesource/ImageGeometry.h"
#include "platform/imagesource/JpegSegments.h"

namespace sorvela {

std::unique_ptr<ImageSource> JpegImageSource::open(std::shared_ptr<const FileReader> reader) {
    auto header = JpegSegments::readHeader(*reader);
    if (!header) {
        return nullptr;
    }
    return std::unique_ptr<ImageSource>(new JpegImageSource(std::move(reader), std::move(*header)));
}

JpegImageSource::JpegImageSource(std::shared_ptr<const FileReader> reader,
                                 JpegDecoding::Header header)
    : reader_(std::move(reader)), header_(std::move(header)) {
    orientation_ = ExifBlock::parse(QByteArrayView(header_.exifTiff)).orientation;
}

ImageSourceProperties JpegImageSource::properties() const {
    return {header_.width, header_.height, orientation_};
}

std::optional<QImage> JpegImageSource::storedThumbnail(std::optional<int> maxPixelSize) const {
    const ExifBlock exif = ExifBlock::parse(QByteArrayView(header_.exifTiff));
    const QByteArrayView jpeg = exif.plausibleThumbnailJpeg();
    if (jpeg.isEmpty()) {
        return std::nullopt;
    }
    auto image = JpegDecoding::decode(jpeg, maxPixelSize);
    if (!image) {
        return std::nullopt;
    }
    // The thumbnail is stored the way the main image is, so it takes its orientation.
    return ImageGeometry::upright(*image, orientation_);
}

std::optional<QImage> JpegImageSource::thumbnail(ThumbnailSource from,
                                                 std::optional<int> maxPixelSize) {
    // Any source but decodedImage tries the stored thumbnail first; storedOnly stops there, the
    // others fall back to decoding the file.
    if (from != ThumbnailSource::decodedImage) {
        if (auto stored = storedThumbnail(maxPixelSize)) {
            return stored;
        }
        if (from == ThumbnailSource::storedOnly) {
            return std::nullopt;
        }
    }
    // The product is taken in qint64 since two 16-bit frame sizes, such as 65535 × 65535 ≈ 4.29e9,
    // overflow int. The check comes before the file is read, so an oversized image costs no read.
    if (qint64(header_.width) * header_.height > maximumPixelCount) {
        return std::nullopt;
    }
    const auto bytes = FileBytes::read(*reader_);
    if (!bytes) {
        return std::nullopt;
    }
    // The view points into `bytes`, which stays alive until decode returns.
    auto image = JpegDecoding::decode(QByteArrayView(bytes->bytes()), maxPixelSize);
    if (!image) {
        return std::nullopt;
    }
    return ImageGeometry::upright(*image, orientation_);
}

}  // namespace sorvela
