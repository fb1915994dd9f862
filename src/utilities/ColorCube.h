#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "utilities/Float4.h"

namespace sorvela {

// A 33 × 33 × 33 colour lookup table: for each grid colour (r/32, g/32, b/32) in
// sRGB-encoded units, the colour a look turns it into. The whole per-colour part of a
// look is evaluated 35,937 times while the table is built and never per pixel.
//
// Entries hold four 32-bit floats (red, green, blue, alpha = 1) with red varying
// fastest, then green, then blue, the layout colour-cube filters take.
class ColorCube {
public:
    static constexpr int dimension = 33;
    static constexpr int entryCount = dimension * dimension * dimension;  // 35,937
    static constexpr int floatsPerEntry = 4;

    using Color = std::array<double, 3>;
    using Transform = std::function<Color(const Color&)>;

    // How many grid colours `build` evaluates. `coarse` evaluates every other grid line
    // (17 × 17 × 17, an eighth of the work) and fills the lines between by interpolation:
    // enough for small previews, where the table costs more than the pixels it maps.
    enum class Resolution { full, coarse };

    // Evaluates `transform` at every grid colour (or, coarse, every other one), spread
    // over the shared executor. `transform` is called from several threads at once.
    static std::shared_ptr<const ColorCube> build(const Transform& transform,
                                                  Resolution resolution = Resolution::full);

    // The entry number of grid indices (r, g, b).
    static constexpr int index(int r, int g, int b) {
        return r + dimension * g + dimension * dimension * b;
    }

    // The four floats of entry `index`.
    const float* entry(int index) const { return data_.data() + index * floatsPerEntry; }
    // All 143,748 floats in entry order.
    const std::vector<float>& data() const { return data_; }

    // Looks a colour (red, green, blue lanes) up by tetrahedral interpolation between
    // the four grid entries around it. Components are clamped to 0…1 first; NaN
    // counts as 0. The spare lane of the result is 1.
    inline Float4 lookup(Float4 in) const;

private:
    explicit ColorCube(std::vector<float> data) : data_(std::move(data)) {}

    std::vector<float> data_;
};

// The look-up reads entries as Float4, which needs the 16-byte alignment that every
// allocation of the standard library gives on the machines we build for.
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= alignof(Float4));

inline Float4 ColorCube::lookup(Float4 in) const {
    constexpr float last = dimension - 1;
    // The cell's corner and the fractions within it, all three channels at once; the
    // top grid line belongs to the cell below it.
    const Float4 position = clamp01(in) * last;
    Float4 base = __builtin_convertvector(__builtin_convertvector(position, Int4), Float4);
    base = base < last - 1 ? base : splat(last - 1);
    const Float4 f = position - base;
    const Float4 offsets = base * Float4{1, dimension, dimension * dimension, 0};
    const int corner = int(offsets[0] + offsets[1] + offsets[2]);
    constexpr int stepR = 1, stepG = dimension, stepB = dimension * dimension;
    const Float4* cells = reinterpret_cast<const Float4*>(data_.data());
    const Float4* c000 = cells + corner;
    // The cell splits into six tetrahedra along its grey diagonal. The colour lies in
    // the one whose path from the black corner steps first along the axis with the
    // largest fraction, then the middle one: choosing the steps by selection rather
    // than by branches keeps the loop free of mispredictions on real photos.
    const float fr = f[0], fg = f[1], fb = f[2];
    const bool rg = fr > fg, gb = fg > fb, rb = fr > fb;
    const int largest = rg ? (rb ? stepR : stepB) : (gb ? stepG : stepB);
    const int smallest = rg ? (gb ? stepB : stepG) : (rb ? stepB : stepR);
    const int middle = stepR + stepG + stepB - largest - smallest;
    const float high = rg ? (rb ? fr : fb) : (gb ? fg : fb);
    const float low = rg ? (gb ? fb : fg) : (rb ? fb : fr);
    const float mid = fr + fg + fb - high - low;
    return c000[0] * (1.0f - high) + c000[largest] * (high - mid) +
           c000[largest + middle] * (mid - low) + c000[stepR + stepG + stepB] * low;
}

}  // namespace sorvela
