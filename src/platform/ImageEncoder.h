#pragma once

#include <QImage>
#include <QString>

#include <optional>

#include "platform/ContentDigest.h"
#include "platform/ExportMetadataWriter.h"

namespace sorvela {

// Writes one image into a new JPEG, HEIC or PNG file with the ICC profile of its colour
// space (sRGB when it has none) and the given metadata blocks. A profile libpng refuses
// is stated in a PNG as what it describes (PngColorProfile).
namespace ImageEncoder {

enum class Type { jpeg, heic, png };

// The type's identifier as the image writer's errors name it ("public.jpeg").
QString typeIdentifier(Type type);

// Whether a file of `type` can be written on this system (HEIC needs an HEVC encoder,
// which is a separate plugin of the HEIF library).
bool canWrite(Type type);

struct Options {
    // 0 to 1. JPEG and HEIC map it onto their 1–100 scales; PNG is lossless.
    double quality = 0.9;
    ExportMetadata metadata;
};

// Writes `image` into `fd`, an open, empty file (an AtomicFileWriter's, which flushes it
// to the device and names it). Sixteen bits per channel are written only for PNG and only
// when the image has them; JPEG and HEIC are written with eight. Every byte written is
// checked, and added to `digest` when given; on failure the reason is returned.
std::optional<QString> write(const QImage& image, int fd, Type type, const Options& options,
                             ContentDigest* digest = nullptr);

}  // namespace ImageEncoder
}  // namespace sorvela
