#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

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

    // Evaluates `transform` at every grid colour, spread over the shared executor.
    // `transform` is called from several threads at once.
    static std::shared_ptr<const ColorCube> build(const Transform& transform);

    // The entry number of grid indices (r, g, b).
    static constexpr int index(int r, int g, int b) {
        return r + dimension * g + dimension * dimension * b;
    }

    // The four floats of entry `index`.
    const float* entry(int index) const { return data_.data() + index * floatsPerEntry; }
    // All 143,748 floats in entry order.
    const std::vector<float>& data() const { return data_; }

    // Looks a colour up by tetrahedral interpolation between the four grid entries
    // around it. Components are clamped to 0…1 first; NaN counts as 0.
    inline void lookup(const float in[3], float out[3]) const;

private:
    explicit ColorCube(std::vector<float> data) : data_(std::move(data)) {}

    std::vector<float> data_;
};

inline void ColorCube::lookup(const float in[3], float out[3]) const {
    constexpr int last = dimension - 1;
    int base[3];
    float f[3];
    for (int c = 0; c < 3; ++c) {
        const float v = in[c] > 0.0f ? (in[c] < 1.0f ? in[c] : 1.0f) : 0.0f;
        const float position = v * float(last);
        int i = int(position);
        i = i < last ? i : last - 1;
        base[c] = i;
        f[c] = position - float(i);
    }
    constexpr int stepR = floatsPerEntry;
    constexpr int stepG = floatsPerEntry * dimension;
    constexpr int stepB = floatsPerEntry * dimension * dimension;
    const float* c000 = data_.data() + index(base[0], base[1], base[2]) * floatsPerEntry;
    const float* c111 = c000 + stepR + stepG + stepB;
    // The cell splits into six tetrahedra along its grey diagonal; the order of the
    // three fractions names the one holding the colour, and its four corners suffice.
    const float fr = f[0], fg = f[1], fb = f[2];
    const float *a, *b;
    float w0, w1, w2, w3;
    if (fr > fg) {
        if (fg > fb) {  // r > g > b
            a = c000 + stepR, b = c000 + stepR + stepG;
            w0 = 1 - fr, w1 = fr - fg, w2 = fg - fb, w3 = fb;
        } else if (fr > fb) {  // r > b >= g
            a = c000 + stepR, b = c000 + stepR + stepB;
            w0 = 1 - fr, w1 = fr - fb, w2 = fb - fg, w3 = fg;
        } else {  // b >= r > g
            a = c000 + stepB, b = c000 + stepR + stepB;
            w0 = 1 - fb, w1 = fb - fr, w2 = fr - fg, w3 = fg;
        }
    } else {
        if (fb > fg) {  // b > g >= r
            a = c000 + stepB, b = c000 + stepG + stepB;
            w0 = 1 - fb, w1 = fb - fg, w2 = fg - fr, w3 = fr;
        } else if (fb > fr) {  // g >= b > r
            a = c000 + stepG, b = c000 + stepG + stepB;
            w0 = 1 - fg, w1 = fg - fb, w2 = fb - fr, w3 = fr;
        } else {  // g >= r >= b
            a = c000 + stepG, b = c000 + stepR + stepG;
            w0 = 1 - fg, w1 = fg - fr, w2 = fr - fb, w3 = fb;
        }
    }
    for (int c = 0; c < 3; ++c) {
        out[c] = w0 * c000[c] + w1 * a[c] + w2 * b[c] + w3 * c111[c];
    }
}

}  // namespace sorvela
