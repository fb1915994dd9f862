#pragma once

#include <QImage>
#include <QSize>

#include <optional>

struct heif_image;

namespace sorvela::HeifDecodedImage {

// The most pixels an image of this depth may have for libheif's decode of it to stay
// within the memory of one decode.
qint64 pixelLimit(int bitsPerSample, bool hasAlpha);

// Takes over `decoded`, libheif's interleaved 8-bit RGBA, as an image of Qt's own
// (RGB32, or premultiplied ARGB32 with alpha) over the same memory, cut to `declared`:
// libheif gives some cameras' items at their coded size, rows and columns of padding
// past the image the item declares. None when `decoded` holds no such pixels.
std::optional<QImage> take(heif_image* decoded, QSize declared, bool hasAlpha);

}  // namespace sorvela::HeifDecodedImage
