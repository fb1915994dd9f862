#include "utilities/LowPassImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/ParallelFor.h"

namespace sorvela {

namespace {

// Adds the colours of source row `y`, columns [x0, x1), to `sum`.
void addRun(const QImage& source, int y, int x0, int x1, float sum[3]) {
    if (source.format() == QImage::Format_RGBX64) {
        const auto* p = reinterpret_cast<const std::uint16_t*>(source.constScanLine(y)) + x0 * 4;
        constexpr float scale = 1.0f / 65535.0f;
        for (int x = x0; x < x1; ++x, p += 4) {
            sum[0] += p[0] * scale;
            sum[1] += p[1] * scale;
            sum[2] += p[2] * scale;
        }
    } else {
        const auto* p = reinterpret_cast<const std::uint32_t*>(source.constScanLine(y)) + x0;
        constexpr float scale = 1.0f / 255.0f;
        for (int x = x0; x < x1; ++x, ++p) {
            sum[0] += float((*p >> 16) & 0xff) * scale;
            sum[1] += float((*p >> 8) & 0xff) * scale;
            sum[2] += float(*p & 0xff) * scale;
        }
    }
}

// Where each of `reduced` cells begins along `length` source pixels; every cell
// covers at least one pixel.
std::vector<int> cellBounds(int length, int reduced) {
    std::vector<int> bounds(reduced + 1);
    for (int i = 0; i <= reduced; ++i) {
        bounds[i] = int((std::int64_t(i) * length) / reduced);
    }
    for (int i = 1; i <= reduced; ++i) {
        bounds[i] = std::max(bounds[i], bounds[i - 1] + 1);
    }
    bounds[reduced] = length;
    return bounds;
}

// Averages the source over cells: the box reduction is exact for whole factors and
// weighs every source pixel once, so no detail aliases into the low-pass.
void reduce(const QImage& source, int width, int height, float* out) {
    const std::vector<int> columns = cellBounds(source.width(), width);
    const std::vector<int> rows = cellBounds(source.height(), height);
    parallelFor(height, [&](int begin, int end) {
        for (int oy = begin; oy < end; ++oy) {
            float* target = out + std::size_t(oy) * width * 3;
            const int y0 = rows[oy], y1 = rows[oy + 1];
            for (int ox = 0; ox < width; ++ox) {
                float sum[3] = {0, 0, 0};
                for (int y = y0; y < y1; ++y) {
                    addRun(source, y, columns[ox], columns[ox + 1], sum);
                }
                const float count = float((y1 - y0) * (columns[ox + 1] - columns[ox]));
                target[ox * 3 + 0] = sum[0] / count;
                target[ox * 3 + 1] = sum[1] / count;
                target[ox * 3 + 2] = sum[2] / count;
            }
        }
    });
}

std::vector<float> gaussianKernel(double sigma) {
    const int half = std::max(1, int(std::ceil(sigma * 3.0)));
    std::vector<float> weights(2 * half + 1);
    double total = 0;
    for (int k = -half; k <= half; ++k) {
        const double w = std::exp(-double(k * k) / (2.0 * sigma * sigma));
        weights[k + half] = float(w);
        total += w;
    }
    for (float& w : weights) {
        w = float(w / total);
    }
    return weights;
}

// A separable Gaussian blur in place; pixels past the edges repeat the edge pixel.
void blur(std::vector<float>& pixels, int width, int height, double sigma) {
    const std::vector<float> kernel = gaussianKernel(sigma);
    const int half = int(kernel.size() / 2);
    std::vector<float> across(pixels.size());
    const std::size_t rowFloats = std::size_t(width) * 3;

    parallelFor(height, [&](int begin, int end) {
        std::vector<float> padded((width + 2 * half) * 3);
        for (int y = begin; y < end; ++y) {
            const float* in = pixels.data() + y * rowFloats;
            for (int x = -half; x < width + half; ++x) {
                const int source = std::clamp(x, 0, width - 1);
                std::copy_n(in + source * 3, 3, padded.data() + (x + half) * 3);
            }
            float* out = across.data() + y * rowFloats;
            for (int x = 0; x < width; ++x) {
                float r = 0, g = 0, b = 0;
                const float* p = padded.data() + x * 3;
                for (std::size_t k = 0; k < kernel.size(); ++k, p += 3) {
                    r += kernel[k] * p[0];
                    g += kernel[k] * p[1];
                    b += kernel[k] * p[2];
                }
                out[x * 3 + 0] = r;
                out[x * 3 + 1] = g;
                out[x * 3 + 2] = b;
            }
        }
    });
    parallelFor(height, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            float* out = pixels.data() + y * rowFloats;
            std::fill_n(out, rowFloats, 0.0f);
            for (int k = -half; k <= half; ++k) {
                const float w = kernel[k + half];
                const float* in = across.data() + std::clamp(y + k, 0, height - 1) * rowFloats;
                for (std::size_t i = 0; i < rowFloats; ++i) {
                    out[i] += w * in[i];
                }
            }
        }
    });
}

}  // namespace

double LowPassImage::reductionFor(double radius) { return std::max(radius * 0.125, 1.0); }

int LowPassImage::reducedLength(int length, double factor) {
    return std::max(1, int(std::lround(double(length) / factor)));
}

std::optional<LowPassImage> LowPassImage::make(const QImage& source, double radius) {
    if (!(radius >= 0.5) || source.isNull()) {
        return std::nullopt;
    }
    const double factor = reductionFor(radius);
    LowPassImage result;
    result.width_ = factor > 1.0 ? reducedLength(source.width(), factor) : source.width();
    result.height_ = factor > 1.0 ? reducedLength(source.height(), factor) : source.height();
    result.pixels_.resize(std::size_t(result.width_) * result.height_ * 3);
    reduce(source, result.width_, result.height_, result.pixels_.data());
    blur(result.pixels_, result.width_, result.height_, radius / factor);
    return result;
}

}  // namespace sorvela
