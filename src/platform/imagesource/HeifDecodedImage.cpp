#include "platform/imagesource/HeifDecodedImage.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace sorvela::HeifDecodedImage {
namespace {

// What libheif holds of an 8-bit photo without alpha, bytes a pixel: what the budget of
// one decode is set by.
constexpr int eightBitOpaqueBytes = 7;

}  // namespace

qint64 pixelLimit(int bitsPerSample, bool hasAlpha) {
    // libheif 1.15 builds its picture as a plane per channel, two bytes a sample past
    // 8 bits, and converts that to the interleaved result (through an 8-bit copy when
    // deeper), holding them all at once: 7 bytes a pixel for an 8-bit photo, 13 for a
    // 10-bit one (825 MB and 1.5 GB measured for 120 megapixels). HEVC images come at
    // 8 bits whatever their coded depth (HevcDecoder), and their boxes say so: what their
    // pictures hold at their coded depth is counted by hevcHeldPixels; deeper images are
    // those of other codecs. An 8-bit photo gets the whole budget; deeper ones, and those
    // with alpha, what that memory holds.
    const int channels = hasAlpha ? 4 : 3;
    const bool deep = bitsPerSample > 8 || bitsPerSample <= 0;
    const int heldBytes = channels * (deep ? 2 : 1) + (deep ? channels : 0) + 4;
    return ImageSource::decodedPixelBudget * eightBitOpaqueBytes / heldBytes;
}

qint64 hevcHeldPixels(qint64 pixels, int bitsPerSample, int chromaFormat, qint64 codedBytes) {
    // libde265 holds the picture's planes, two bytes a sample past 8 bits, while
    // HevcDecoder copies them to 8 bits; libheif then converts that copy to the
    // interleaved result (a grid's tile is pasted into its canvas instead, which is
    // counted with the canvas: the conversion is then counted twice, a few megabytes).
    // Counted together, as a quarter of a byte a pixel: a sample a pixel in luma, and in
    // chroma none, a half, one or two by the chroma format.
    constexpr int quartersOfSamples[] = {4, 6, 8, 12};
    const int samples = quartersOfSamples[std::clamp(chromaFormat, 0, 3)];
    const qint64 heldQuarters = samples * (bitsPerSample > 8 ? 2 : 1) + samples + 4 * 4;
    constexpr qint64 largest = std::numeric_limits<qint64>::max() / 64;
    const qint64 bytes =
        std::min(pixels, largest) * heldQuarters / 4 + 2 * std::min(codedBytes, largest);
    return (bytes + eightBitOpaqueBytes - 1) / eightBitOpaqueBytes;
}

std::optional<QImage> take(heif_image* decoded, QSize declared, bool hasAlpha) {
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(decoded, heif_channel_interleaved, &stride);
    const QSize size(heif_image_get_width(decoded, heif_channel_interleaved),
                     heif_image_get_height(decoded, heif_channel_interleaved));
    if (!plane || size.isEmpty() || stride < size.width() * 4 || stride % 4 != 0) {
        heif_image_release(decoded);
        return std::nullopt;
    }
    const QSize shown = declared.isEmpty() ? size : size.boundedTo(declared);
    // Each pixel's RGBA bytes become Qt's 32-bit value in place; the image then owns
    // libheif's memory, which a copy would double for a large photo.
    for (int y = 0; y < shown.height(); ++y) {
        uint8_t* pixel = plane + qsizetype(y) * stride;
        for (int x = 0; x < shown.width(); ++x, pixel += 4) {
            const QRgb rgba = qRgba(pixel[0], pixel[1], pixel[2], hasAlpha ? pixel[3] : 255);
            const QRgb value = hasAlpha ? qPremultiply(rgba) : rgba;
            std::memcpy(pixel, &value, sizeof value);
        }
    }
    QImage image(
        plane, shown.width(), shown.height(), stride,
        hasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32,
        [](void* image) { heif_image_release(static_cast<heif_image*>(image)); }, decoded);
    if (image.isNull()) {
        heif_image_release(decoded);
        return std::nullopt;
    }
    return image;
}

}  // namespace sorvela::HeifDecodedImage
