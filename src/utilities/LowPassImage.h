#pragma once

#include <QImage>

#include <optional>
#include <vector>

namespace sorvela {

// The low-pass half of a local-contrast step: the source reduced by radius / 8 (never
// enlarged), then blurred with a Gaussian of standard deviation radius / reduction.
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
    // Interleaved red, green, blue floats in 0…1, row after row.
    const float* pixels() const { return pixels_.data(); }
    const float* row(int y) const { return pixels_.data() + std::size_t(y) * width_ * 3; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<float> pixels_;
};

}  // namespace sorvela
