#pragma once

#include <QImage>

struct heif_image;

namespace sorvela::HeifPlanes {

// `pixels` (`Format_RGB888`, or `Format_RGBA8888` with its alpha) as a libheif image of
// 8-bit YCbCr 4:2:0 planes for the HEVC encoder: the very samples and colour description
// libheif would make of the RGB image itself (full-range BT.601, each chroma sample from
// the mean of its 2×2 pixels), so that the file is the same byte for byte, but converted
// on several threads where libheif converts on one. The caller releases the image; null
// when libheif cannot make it.
heif_image* imageOf(const QImage& pixels);

}  // namespace sorvela::HeifPlanes
