#include "platform/video/HdrToneMap.h"

extern "C" {
#include <libavutil/csp.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <array>
#include <cmath>

namespace sorvela {
namespace {

using Vector = std::array<double, 3>;
using Matrix = std::array<Vector, 3>;

// Diffuse white, where HDR video puts the white of paper and of SDR pictures.
constexpr double diffuseWhite = 203.0;
// The display HLG is graded for, and the brightest PQ highlight kept apart from white.
constexpr double peakLuminance = 1000.0;
// Below this share of SDR white colours stay as they are; above, they roll off towards it.
constexpr double knee = 0.8;

Vector times(const Matrix& m, const Vector& v) {
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
            m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

Matrix times(const Matrix& a, const Matrix& b) {
    Matrix product{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            for (int k = 0; k < 3; ++k) {
                product[row][column] += a[row][k] * b[k][column];
            }
        }
    }
    return product;
}

Matrix inverse(const Matrix& m) {
    const double determinant = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix result{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // The cofactor of the transposed entry.
            const int r0 = (column + 1) % 3, r1 = (column + 2) % 3;
            const int c0 = (row + 1) % 3, c1 = (row + 2) % 3;
            result[row][column] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / determinant;
        }
    }
    return result;
}

Vector xyzOf(const AVCIExy& chromaticity) {
    const double x = av_q2d(chromaticity.x), y = av_q2d(chromaticity.y);
    return {x / y, 1.0, (1.0 - x - y) / y};
}

// From linear RGB of `primaries` to CIE XYZ; BT.2020's for primaries libavutil does not know.
Matrix toXyz(int primaries) {
    const AVColorPrimariesDesc* description =
        av_csp_primaries_desc_from_id(AVColorPrimaries(primaries));
    if (!description) {
        description = av_csp_primaries_desc_from_id(AVCOL_PRI_BT2020);
    }
    const Vector r = xyzOf(description->prim.r), g = xyzOf(description->prim.g),
                 b = xyzOf(description->prim.b);
    const Matrix unscaled{{{r[0], g[0], b[0]}, {r[1], g[1], b[1]}, {r[2], g[2], b[2]}}};
    const Vector scale = times(inverse(unscaled), xyzOf(description->wp));
    Matrix result = unscaled;
    for (auto& row : result) {
        for (int column = 0; column < 3; ++column) {
            row[column] *= scale[column];
        }
    }
    return result;
}

// SMPTE ST 2084: a signal to cd/m².
double pqToLuminance(double signal) {
    constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    const double power = std::pow(signal, 1.0 / m2);
    return 10000.0 * std::pow(std::max(power - c1, 0.0) / (c2 - c3 * power), 1.0 / m1);
}

// ARIB STD-B67 (BT.2100 HLG): a signal to the scene's light, 0…1.
double hlgToScene(double signal) {
    constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
    return signal <= 0.5 ? signal * signal / 3 : (std::exp((signal - c) / a) + b) / 12;
}

// Highlights past the knee are brought under white, the peak to white itself; a colour's
// channels are scaled together, so that it keeps its hue and saturation.
double rolledOff(double level) {
    constexpr double room = 1.0 - knee;
    constexpr double peak = (peakLuminance / diffuseWhite - knee) / room;
    if (level <= knee) {
        return level;
    }
    const double over = (level - knee) / room;
    return knee + room * over * (1 + over / (peak * peak)) / (1 + over);
}

double srgbEncoded(double linear) {
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// sRGB's transfer at 4,096 steps, looked up between them: a table of a quarter of a
// million entries is built in a few milliseconds, not in the time of a power each.
class SrgbEncoding {
public:
    SrgbEncoding() {
        for (int step = 0; step <= steps; ++step) {
            levels_[step] = srgbEncoded(double(step) / steps);
        }
    }
    double operator()(double linear) const {
        const double position = std::clamp(linear, 0.0, 1.0) * steps;
        const int below = std::min(int(position), steps - 1);
        const double fraction = position - below;
        return levels_[below] + (levels_[below + 1] - levels_[below]) * fraction;
    }

private:
    static constexpr int steps = 4096;
    std::array<double, steps + 1> levels_;
};

// Entries and their fractions: a 16-bit sample's top six bits pick the cell, the other
// ten place it within.
constexpr int fractionBits = 10;
constexpr int wholeFraction = 1 << fractionBits;
constexpr int entryScale = 255 * 256;

}  // namespace

std::optional<HdrToneMap::Transfer> HdrToneMap::transferOf(const AVFrame* picture) {
    switch (picture->color_trc) {
        case AVCOL_TRC_ARIB_STD_B67:
            return Transfer::hlg;
        case AVCOL_TRC_SMPTE2084:
            return Transfer::pq;
        default:
            return std::nullopt;
    }
}

HdrToneMap::HdrToneMap(Transfer transfer, int primaries)
    : transfer_(transfer), primaries_(primaries) {
    static_assert((dimension - 1) << fractionBits == 1 << 16);
    const Matrix fromStream = toXyz(primaries);
    const Matrix toDisplay = times(inverse(toXyz(AVCOL_PRI_BT709)), fromStream);
    const Vector& luma = fromStream[1];
    // Each channel has the same transfer: the light of every grid line, once. PQ's is the
    // display's light; HLG's the scene's, which its display brightens by a power of the
    // scene's luminance, 1.2 at 1000 cd/m².
    std::array<double, dimension> lineLight;
    for (int line = 0; line < dimension; ++line) {
        const double signal = line / double(dimension - 1);
        lineLight[line] = transfer == Transfer::pq ? pqToLuminance(signal) / diffuseWhite
                                                   : hlgToScene(signal);
    }
    const SrgbEncoding encoded;
    entries_.resize(std::size_t(dimension * dimension * dimension) * 4);
    std::uint16_t* entry = entries_.data();
    for (int b = 0; b < dimension; ++b) {
        for (int g = 0; g < dimension; ++g) {
            for (int r = 0; r < dimension; ++r, entry += 4) {
                Vector light{lineLight[r], lineLight[g], lineLight[b]};
                if (transfer == Transfer::hlg) {
                    const double luminance =
                        luma[0] * light[0] + luma[1] * light[1] + luma[2] * light[2];
                    const double gain =
                        peakLuminance / diffuseWhite * std::pow(std::max(luminance, 0.0), 0.2);
                    light = {gain * light[0], gain * light[1], gain * light[2]};
                }
                light = times(toDisplay, light);
                // Colours past BT.709's gamut are clipped to its edge.
                for (double& channel : light) {
                    channel = std::max(channel, 0.0);
                }
                const double level = std::max({light[0], light[1], light[2]});
                const double scale = level > knee ? rolledOff(level) / level : 1.0;
                for (int channel = 0; channel < 3; ++channel) {
                    entry[channel] =
                        std::uint16_t(std::lround(encoded(light[channel] * scale) * entryScale));
                }
            }
        }
    }
}

void HdrToneMap::map(const std::uint16_t* source, qsizetype sourceStride, uchar* target,
                     qsizetype targetStride, int width, int rows) const {
    constexpr int stepR = 4, stepG = 4 * dimension, stepB = 4 * dimension * dimension;
    constexpr int roundingShift = fractionBits + 8;
    for (int y = 0; y < rows; ++y) {
        const std::uint16_t* in = reinterpret_cast<const std::uint16_t*>(
            reinterpret_cast<const uchar*>(source) + y * sourceStride);
        uchar* out = target + y * targetStride;
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            const int fr = in[0] & (wholeFraction - 1), fg = in[1] & (wholeFraction - 1),
                      fb = in[2] & (wholeFraction - 1);
            const std::uint16_t* c000 = entries_.data() + (in[0] >> fractionBits) * stepR +
                                        (in[1] >> fractionBits) * stepG +
                                        (in[2] >> fractionBits) * stepB;
            // The cell's tetrahedron that holds the colour: its path from the cell's first
            // corner steps along the axes from the largest fraction to the smallest.
            const bool rg = fr > fg, gb = fg > fb, rb = fr > fb;
            const int largest = rg ? (rb ? stepR : stepB) : (gb ? stepG : stepB);
            const int smallest = rg ? (gb ? stepB : stepG) : (rb ? stepB : stepR);
            const int second = largest + (stepR + stepG + stepB - largest - smallest);
            const int high = rg ? (rb ? fr : fb) : (gb ? fg : fb);
            const int low = rg ? (gb ? fb : fg) : (rb ? fb : fr);
            const int mid = fr + fg + fb - high - low;
            const int w0 = wholeFraction - high, w1 = high - mid, w2 = mid - low;
            const std::uint16_t* c1 = c000 + largest;
            const std::uint16_t* c2 = c000 + second;
            const std::uint16_t* c3 = c000 + stepR + stepG + stepB;
            for (int channel = 0; channel < 3; ++channel) {
                const int sum = c000[channel] * w0 + c1[channel] * w1 + c2[channel] * w2 +
                                c3[channel] * low;
                // BGRA in memory.
                out[2 - channel] = uchar((sum + (1 << (roundingShift - 1))) >> roundingShift);
            }
            out[3] = uchar(in[3] >> 8);
        }
    }
}

}  // namespace sorvela
