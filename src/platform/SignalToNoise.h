#pragma once

#include <QImage>

namespace sorvela {

// The peak signal-to-noise ratio of `coded` against `original` in decibels, over the red,
// green and blue samples at 8 bits (alpha is left out): how closely a lossy file read
// back keeps the image it was written from. Infinite when they are equal, NaN when their
// sizes differ.
double peakSignalToNoise(const QImage& original, const QImage& coded);

}  // namespace sorvela
