#pragma once

#include <QImage>

#include <array>
#include <optional>

namespace sorvela {

// The colour counts of an image reduced to a small sample, for the histogram drawing
// of the edit inspector (red, green, blue) and for automatic tone (luminance).
struct Histogram {
    using Bins = std::array<double, 256>;

    // Counts per 8-bit level, divided by the largest count of levels 1…254 of any of
    // the three channels (at least 1). Levels 0 and 255 stay out of that maximum, so a
    // clipped image keeps a readable curve; their values may exceed 1.
    Bins red{};
    Bins green{};
    Bins blue{};
    // The share of sample pixels at each luma level, (77 R + 150 G + 29 B) >> 8; the
    // 256 shares sum to 1.
    Bins luminance{};

    // Samples `image` at most `sampleSize` pixels on its long side (never enlarged).
    // Nothing when the image is empty and no sample can be made.
    static std::optional<Histogram> make(const QImage& image, int sampleSize);
};

}  // namespace sorvela
