#pragma once

#include <QByteArray>
#include <QColorSpace>

namespace sorvela {

// How a PNG file states the colour space of its pixels. libpng refuses some profiles that
// JPEG and HEIC files carry without complaint (HP's sRGB profile with a known fault in its
// header, a profile followed by stray bytes); a file with such a profile is written as
// what the profile describes, never with the profile left out and the colours shifted.
namespace PngColorProfile {

struct Statement {
    // The profile of the iCCP chunk; empty when the file says sRGB by its sRGB chunk.
    QByteArray icc;
    // Whether the pixels are to be converted into sRGB first, as for display: the profile
    // is refused, does not describe sRGB and is not mended by cutting it to its length.
    bool convertsToSRgb = false;
};

// The statement for pixels in `space`, whose ICC profile is `icc`.
Statement forProfile(const QByteArray& icc, const QColorSpace& space);

}  // namespace PngColorProfile
}  // namespace sorvela
