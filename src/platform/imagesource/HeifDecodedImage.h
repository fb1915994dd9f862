#pragma once

#include "platform/imagesource/ImageSource.h"

#include <QImage>
#include <QSize>

#include <optional>

struct heif_image;

namespace sorvela::HeifDecodedImage {

// The most pixels a decode of an image of this depth may hold at once for libheif's
// decode of it to stay within the memory of one decode.
qint64 pixelLimit(int bitsPerSample, bool hasAlpha);

// What decoding one HEVC-coded picture of `pixels` pixels holds, counted in pixels of an
// 8-bit photo (what pixelLimit weighs): our HEVC decoder hands libheif its samples at 8
// bits whatever their depth, but holds them at that depth until then. `bitsPerSample` and
// `chromaFormat` (HEVC's, 0 to 3) are those its stream declares; `codedBytes`, its coded
// data, which libheif and the decoder each hold a copy of while it decodes.
qint64 hevcHeldPixels(qint64 pixels, int bitsPerSample, int chromaFormat, qint64 codedBytes);

// The most pixels a single coded picture may have, by the size its stream declares:
// the largest any level of HEVC allows (8192 × 4352), as of AV1. Each picture is decoded
// on one thread (a grid's tiles on several at once): at this size, a 10-bit 4:4:4 photo
// coded as cameras code theirs (2 bits a pixel) takes about 5 s on one core of an EPYC
// server, and the same coded from noise (13 bits a pixel, 58 MB) 14 s, within the 20 s a
// read may take. Cameras write larger photos as grids; the largest picture of its own
// they write is Sony's 7008 × 4672.
constexpr qint64 codedPicturePixelLimit = 35'651'584;

// The most pixels one decode may decode in all. A grid's tiles pad its canvas out to whole
// tiles on its right and bottom edges, which costs time but is never held whole: a few
// percent of a photo of the whole budget in 512-pixel tiles, more in larger ones.
constexpr qint64 decodedPixelLimit = ImageSource::decodedPixelBudget * 5 / 4;

// Takes over `decoded`, libheif's interleaved 8-bit RGBA, as an image of Qt's own
// (RGB32, or premultiplied ARGB32 with alpha) over the same memory, cut to `declared`:
// libheif gives some cameras' items at their coded size, rows and columns of padding
// past the image the item declares. None when `decoded` holds no such pixels.
std::optional<QImage> take(heif_image* decoded, QSize declared, bool hasAlpha);

}  // namespace sorvela::HeifDecodedImage
