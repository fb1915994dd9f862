#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace sorvela::test {

// The colour chunks of a PNG file as libpng reads them.
struct PngColorChunks {
    bool sRGB = false;  // an sRGB chunk
    QByteArray icc;     // the profile of an iCCP chunk
};
PngColorChunks pngColorChunks(const QString& path);

// The image of `path` as Qt's own readers give it (with the colour space its profile or
// colour chunk states), converted into sRGB at 8 bits; `ignoringProfile` reads the
// pixels as sRGB whatever the file states. Null when it cannot be read.
QImage readAsSRgb(const QString& path, bool ignoringProfile = false);

// How far the colours of two images of one size lie apart: the mean absolute difference
// of the red, green and blue averages (0–255) of their 8 × 8 blocks, which JPEG's loss of
// detail within a block barely moves and a shift of colour does. Infinite when their sizes
// differ.
double colorDifference(const QImage& a, const QImage& b);

}  // namespace sorvela::test
