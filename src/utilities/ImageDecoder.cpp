#include "utilities/ImageDecoder.h"

#include "models/MediaKind.h"
#include "platform/CurrentTask.h"
#include "platform/PixelMemory.h"
#include "platform/imagesource/ColorTransform.h"
#include "platform/imagesource/ImageSource.h"
#include "utilities/DisplayColorSpace.h"
#include "utilities/LetterboxCrop.h"

#include <algorithm>

namespace sorvela {
namespace {

// The stored thumbnail of a JPEG or HEIF file is a placeholder; 512 pixels is as large
// as one is ever drawn.
constexpr int embeddedThumbnailMaximum = 512;

// The share of the wanted size an embedded RAW preview must reach to be used instead
// of decoding the raw data, which is many times slower.
constexpr double acceptablePreviewShare = 0.9;

bool isRaw(const QString& path) {
    return MediaKinds::ofPath(path) == MediaKind::raw;
}

// Drops alpha the way drawing into an opaque bitmap that starts black does.
QImage opaque(const QImage& image) {
    if (image.format() == QImage::Format_RGB32) {
        return image;
    }
    if (image.hasAlphaChannel() && image.format() != QImage::Format_ARGB32_Premultiplied) {
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
            .convertToFormat(QImage::Format_RGB32);
    }
    return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

std::optional<int> ImageDecoder::longestSide(const ImageSource& source) {
    const ImageSourceProperties properties = source.properties();
    if (!properties.pixelWidth || !properties.pixelHeight) {
        return std::nullopt;
    }
    return std::max(*properties.pixelWidth, *properties.pixelHeight);
}

std::optional<QImage> ImageDecoder::thumbnail(ImageSource& source, std::optional<int> maxPixelSize,
                                              bool decodeFullImage) {
    auto image = source.thumbnail(
        decodeFullImage ? ThumbnailSource::decodedImage : ThumbnailSource::storedIfPresent,
        maxPixelSize);
    if (image && image->isNull()) {
        return std::nullopt;
    }
    return image;
}

std::optional<QImage> ImageDecoder::decodeOriginal(const QString& path,
                                                   std::optional<int> maxPixelSize) {
    return decodeOriginal(path, maxPixelSize, {});
}

std::optional<QImage> ImageDecoder::decodeOriginal(const QString& path,
                                                   std::optional<int> maxPixelSize,
                                                   const DeclaredPixels& opened) {
    const auto source = ImageSource::open(path);
    if (!source) {
        return std::nullopt;
    }
    if (opened) {
        const ImageSourceProperties properties = source->properties();
        opened(properties.pixelWidth && properties.pixelHeight
                   ? qint64(*properties.pixelWidth) * *properties.pixelHeight
                   : 0);
    }
    std::optional<int> target = longestSide(*source);
    if (maxPixelSize) {
        target = target ? std::min(*target, *maxPixelSize) : *maxPixelSize;
    }
    std::optional<QImage> smallPreview;
    if (isRaw(path)) {
        // The preview is asked for at the caller's maximum, then judged by the target.
        if (auto preview = thumbnail(*source, maxPixelSize, false)) {
            if (!target) {
                return preview;
            }
            const int previewLongSide = std::max(preview->width(), preview->height());
            if (previewLongSide >= acceptablePreviewShare * *target) {
                return preview;
            }
            smallPreview = std::move(preview);
        }
    }
    if (CurrentTask::isCancelled()) {
        return std::nullopt;
    }
    auto decoded = thumbnail(*source, target, true);
    if (!decoded && smallPreview && !CurrentTask::isCancelled()) {
        // LibRaw does not know every camera's raw data (newer models, new compressions);
        // the camera's own preview, though smaller than wanted, beats showing nothing.
        return smallPreview;
    }
    return decoded;
}

bool ImageDecoder::previewCostsFullDecode(const QString& path, int maxPixelSize) {
    // A RAW file is read for its preview first; only a camera's too small preview leads
    // to its raw data, decoded at half size where that is enough.
    if (isRaw(path)) {
        return false;
    }
    const auto source = ImageSource::open(path);
    return source && source->costsFullDecodeAt(maxPixelSize);
}

std::optional<QImage> ImageDecoder::embeddedThumbnail(const QString& path) {
    const std::optional<QImage> stored = storedThumbnail(path);
    return stored ? std::optional<QImage>(prepareForDisplay(*stored)) : std::nullopt;
}

std::optional<QImage> ImageDecoder::storedThumbnail(const QString& path) {
    // RAW files get their thumbnails from their large previews instead.
    if (isRaw(path)) {
        return std::nullopt;
    }
    const auto source = ImageSource::open(path);
    if (!source) {
        return std::nullopt;
    }
    auto stored = source->thumbnail(ThumbnailSource::storedOnly, embeddedThumbnailMaximum);
    if (!stored || stored->isNull()) {
        return std::nullopt;
    }
    return cropLetterbox(*stored, *source).value_or(*stored);
}

std::optional<QImage> ImageDecoder::cropLetterbox(const QImage& thumbnail,
                                                  const ImageSource& source) {
    const ImageSourceProperties properties = source.properties();
    if (!properties.pixelWidth || !properties.pixelHeight) {
        return std::nullopt;
    }
    const auto crop = LetterboxCrop::rect(thumbnail.size(),
                                          QSize(*properties.pixelWidth, *properties.pixelHeight),
                                          properties.orientation);
    if (!crop || !thumbnail.rect().contains(*crop)) {
        return std::nullopt;
    }
    if (*crop == thumbnail.rect()) {
        return thumbnail;
    }
    return thumbnail.copy(*crop);
}

QImage ImageDecoder::prepareForDisplay(const QImage& image) {
    if (CurrentTask::isCancelled() || image.isNull()) {
        return image;
    }
    const QColorSpace display = DisplayColorSpace::current();
    const QByteArray sourceProfile = ColorTransform::profileOf(image.colorSpace());
    const QByteArray displayProfile = ColorTransform::profileOf(display);
    if (sourceProfile == displayProfile) {
        if (image.format() == QImage::Format_RGB32) {
            return image;
        }
        QImage converted = opaque(image);
        if (converted.isNull()) {
            return image;
        }
        converted.setColorSpace(display);
        return converted;
    }
    const QImage pixels = opaque(image);
    QImage converted = PixelMemory::image(image.width(), image.height(), QImage::Format_RGB32);
    if (pixels.isNull() || converted.isNull() ||
        !ColorTransform::convert(sourceProfile, ColorTransform::PixelLayout::bgrx,
                                 pixels.constBits(), pixels.bytesPerLine(), displayProfile,
                                 converted.bits(), converted.bytesPerLine(), image.width(),
                                 image.height())) {
        return image;
    }
    converted.setColorSpace(display);
    return converted;
}

}  // namespace sorvela
