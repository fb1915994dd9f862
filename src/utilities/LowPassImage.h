#pragma once

#include <QImage>

#include <memory>
#include <optional>
#include <vector>

#include "utilities/Float4.h"

namespace sorvela {

// The low-pass half of a local-contrast step: the source reduced by radius / 8 (never
// enlarged), then blurred with a Gaussian of standard deviation radius / reduction
// (three box filters in each direction, whose cost does not grow with the radius).
// Working on the reduced copy makes the blur cost the same for every image size; the
// fused pixel pass reads it back at full size by bilinear interpolation.
class LowPassImage {
public:
    // `source` is Format_RGB32 or Format_RGBX64. Nothing when the radius is below 0.5
    // or not a number: so small a blur would change nothing visible.
    static std::optional<LowPassImage> make(const QImage& source, double radius);

    // The factor by which a blur of `radius` full-size pixels reduces the source:
    // the larger of radius / 8 and 1.
    static double reductionFor(double radius);
    // The reduced size of `length` pixels: rounded to nearest, at least 1.
    static int reducedLength(int length, double factor);

    int width() const { return width_; }
    int height() const { return height_; }
    // Red, green, blue and a spare lane per pixel, in 0…1, row after row.
    const Float4* row(int y) const { return pixels_.get() + std::size_t(y) * width_; }

private:
    int width_ = 0;
    int height_ = 0;
    // Left uninitialised when made: every pixel is written before it is read.
    std::shared_ptr<Float4[]> pixels_;
};

}  // namespace sorvela
