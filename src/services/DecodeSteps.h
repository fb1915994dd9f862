#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

#include "platform/reading/CardReads.h"
#include "utilities/ImageDecoder.h"

namespace sorvela {

// The decoder operations the thumbnail and preview services call. They read the file in a
// reader process (CardReads) unless a caller wraps them, as tests do to watch which files
// are decoded when and how many at once.
struct DecodeSteps {
    std::function<std::optional<QImage>(const QString& path, std::optional<int> maxPixelSize)>
        decodeOriginal = [](const QString& path, std::optional<int> maxPixelSize) {
            return CardReads::decodeOriginal(path, maxPixelSize);
        };
    std::function<std::optional<QImage>(const QString& path)> embeddedThumbnail =
        [](const QString& path) -> std::optional<QImage> {
        const std::optional<QImage> stored = CardReads::storedThumbnail(path);
        return stored ? std::optional<QImage>(ImageDecoder::prepareForDisplay(*stored))
                      : std::nullopt;
    };
    std::function<bool(const QString& path, int maxPixelSize)> previewCostsFullDecode =
        [](const QString& path, int maxPixelSize) {
            return CardReads::previewCostsFullDecode(path, maxPixelSize);
        };
    std::function<QImage(const QImage&)> prepareForDisplay = [](const QImage& image) {
        return ImageDecoder::prepareForDisplay(image);
    };

    // The display-ready image of `path` at most `maxPixelSize` long, or a null image.
    QImage displayImage(const QString& path, std::optional<int> maxPixelSize) const {
        const std::optional<QImage> decoded = decodeOriginal(path, maxPixelSize);
        return decoded ? prepareForDisplay(*decoded) : QImage();
    }
};

}  // namespace sorvela
