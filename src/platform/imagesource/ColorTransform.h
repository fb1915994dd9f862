#pragma once

#include <QByteArray>
#include <QColorSpace>
#include <QImage>

namespace sorvela::ColorTransform {

// How the source pixels of a conversion are laid out, 8 bits a component.
enum class PixelLayout {
    gray,          // one byte a pixel
    bgrx,          // QImage::Format_RGB32 in memory
    cmyk,          // four bytes, 0 is no ink
    invertedCmyk,  // four bytes, 255 is no ink (what Adobe writes into JPEGs)
};

// Converts `width` × `height` pixels from the colour space of ICC profile
// `sourceProfile` (empty: sRGB) into `targetProfile` (empty: sRGB), writing
// `Format_RGB32` rows (B, G, R, 0xFF) to `target`. Transforms are built with lcms2
// once per pair of profiles and reused. Returns false when lcms2 cannot use a profile.
bool convert(const QByteArray& sourceProfile, PixelLayout layout, const uchar* source,
             qsizetype sourceStride, const QByteArray& targetProfile, uchar* target,
             qsizetype targetStride, int width, int height);

// The ICC profile that stands for `space` in a conversion: empty for sRGB (and for
// no colour space at all, which we read as sRGB), else its profile bytes.
QByteArray profileOf(const QColorSpace& space);

}  // namespace sorvela::ColorTransform
