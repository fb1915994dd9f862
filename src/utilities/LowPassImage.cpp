#include "utilities/LowPassImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "platform/ParallelFor.h"
#include "platform/PixelMemory.h"

namespace sorvela {

namespace {

// Source row `y` as floats in 0…1.
void readRow(const QImage& source, int y, Float4* out) {
    const int width = source.width();
    if (source.format() == QImage::Format_RGBX64) {
        const auto* p = reinterpret_cast<const std::uint16_t*>(source.constScanLine(y));
        for (int x = 0; x < width; ++x, p += 4) {
            out[x] = Float4{float(p[0]), float(p[1]), float(p[2]), 0.0f} * (1.0f / 65535.0f);
        }
        return;
    }
    const auto* p = reinterpret_cast<const std::uint32_t*>(source.constScanLine(y));
    for (int x = 0; x < width; ++x) {
        out[x] = fromBGRX(p + x) * (1.0f / 255.0f);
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

// Averages the source over cells: the box reduction weighs every source pixel once,
// so no detail aliases into the low-pass.
void reduce(const QImage& source, int width, int height, Float4* out) {
    const std::vector<int> columns = cellBounds(source.width(), width);
    const std::vector<int> rows = cellBounds(source.height(), height);
    parallelFor(height, [&](int begin, int end) {
        std::vector<Float4> line(source.width());
        std::vector<Float4> sums(width);
        for (int oy = begin; oy < end; ++oy) {
            std::fill(sums.begin(), sums.end(), splat(0.0f));
            const int y0 = rows[oy], y1 = rows[oy + 1];
            for (int y = y0; y < y1; ++y) {
                readRow(source, y, line.data());
                for (int ox = 0; ox < width; ++ox) {
                    for (int x = columns[ox]; x < columns[ox + 1]; ++x) {
                        sums[ox] += line[x];
                    }
                }
            }
            Float4* target = out + std::size_t(oy) * width;
            for (int ox = 0; ox < width; ++ox) {
                target[ox] = sums[ox] / float((y1 - y0) * (columns[ox + 1] - columns[ox]));
            }
        }
    });
}

// The widths of three box filters whose succession approximates a Gaussian of
// standard deviation `sigma` (each box adds (width² − 1) / 12 to the variance).
std::array<int, 3> boxWidthsFor(double sigma) {
    constexpr int boxes = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / boxes + 1.0);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    const double m = (12.0 * sigma * sigma - boxes * lower * lower - 4.0 * boxes * lower -
                      3.0 * boxes) /
                     (-4.0 * lower - 4.0);
    const int lowerCount = int(std::lround(m));
    std::array<int, 3> widths{};
    for (int i = 0; i < boxes; ++i) {
        widths[i] = i < lowerCount ? lower : upper;
    }
    return widths;
}

// One box filter of `radius` over `count` values, from `in` to `out`;
// values past the ends repeat the end value. A running sum makes the cost independent
// of the radius.
inline void box(const Float4* in, Float4* __restrict out, int count, int radius) {
    const float scale = 1.0f / float(2 * radius + 1);
    const int last = count - 1;
    Float4 sum = splat(0.0f);
    for (int k = -radius; k <= radius; ++k) {
        sum += in[std::clamp(k, 0, last)];
    }
    // Only the ends need the repeated edge values; the stretch between reads plainly.
    const int plainBegin = std::min(radius, count);
    const int plainEnd = std::max(plainBegin, count - radius - 1);
    int i = 0;
    for (; i < plainBegin; ++i) {
        out[i] = sum * scale;
        sum += in[std::min(i + radius + 1, last)] - in[std::max(i - radius, 0)];
    }
    for (; i < plainEnd; ++i) {
        out[i] = sum * scale;
        sum += in[i + radius + 1] - in[i - radius];
    }
    for (; i < count; ++i) {
        out[i] = sum * scale;
        sum += in[std::min(i + radius + 1, last)] - in[std::max(i - radius, 0)];
    }
}

// The three box filters along one line held in `line`, using `scratch` of the same
// length; the result ends in `line`.
void boxes(Float4* line, Float4* scratch, int count, const std::array<int, 3>& radii) {
    Float4* from = line;
    Float4* to = scratch;
    for (const int radius : radii) {
        if (radius > 0) {
            box(from, to, count, radius);
            std::swap(from, to);
        }
    }
    if (from != line) {
        std::copy_n(from, count, line);
    }
}

// Blurs every row in place. Rows are short enough to stay in the core's cache for all
// three boxes, so the image is read and written once.
void blurAcross(Float4* pixels, int width, int height, const std::array<int, 3>& radii,
                const QImage* source) {
    parallelFor(height, [&](int begin, int end) {
        std::vector<Float4> scratch(width);
        for (int y = begin; y < end; ++y) {
            Float4* row = pixels + std::size_t(y) * width;
            if (source) {
                readRow(*source, y, row);
            }
            boxes(row, scratch.data(), width, radii);
        }
    });
}

// Blurs every column in place, a block of columns at a time: the block is gathered
// into a contiguous buffer that stays in the core's cache for all three boxes.
void blurDown(Float4* pixels, int width, int height, const std::array<int, 3>& radii) {
    constexpr int block = 16;
    const int blocks = (width + block - 1) / block;
    parallelFor(blocks, [&](int begin, int end) {
        // The block's columns one after another, each `height` long.
        std::vector<Float4> columns(std::size_t(block) * height), scratch(height);
        for (int b = begin; b < end; ++b) {
            const int first = b * block;
            const int count = std::min(block, width - first);
            for (int y = 0; y < height; ++y) {
                const Float4* row = pixels + std::size_t(y) * width + first;
                for (int c = 0; c < count; ++c) {
                    columns[std::size_t(c) * height + y] = row[c];
                }
            }
            for (int c = 0; c < count; ++c) {
                boxes(columns.data() + std::size_t(c) * height, scratch.data(), height, radii);
            }
            for (int y = 0; y < height; ++y) {
                Float4* row = pixels + std::size_t(y) * width + first;
                for (int c = 0; c < count; ++c) {
                    row[c] = columns[std::size_t(c) * height + y];
                }
            }
        }
    });
}

std::array<int, 3> boxRadiiFor(double sigma) {
    std::array<int, 3> radii{};
    const std::array<int, 3> widths = boxWidthsFor(sigma);
    for (int i = 0; i < 3; ++i) {
        radii[i] = (widths[i] - 1) / 2;
    }
    return radii;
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
    const std::size_t count = std::size_t(result.width_) * result.height_;
    result.pixels_ = std::shared_ptr<Float4[]>(
        reinterpret_cast<Float4*>(PixelMemory::bytes(count * sizeof(Float4)).release()),
        PixelMemory::FreeDeleter());
    if (!result.pixels_) {
        return std::nullopt;
    }
    // A Gaussian blur approximated by three box filters in each direction; pixels past
    // the edges repeat the edge pixel. Without reduction, the rows are read from the
    // source as they are blurred, saving a pass over the image.
    const std::array<int, 3> radii = boxRadiiFor(radius / factor);
    const bool reduced = factor > 1.0;
    if (reduced) {
        reduce(source, result.width_, result.height_, result.pixels_.get());
    }
    blurAcross(result.pixels_.get(), result.width_, result.height_, radii,
               reduced ? nullptr : &source);
    blurDown(result.pixels_.get(), result.width_, result.height_, radii);
    return result;
}

}  // namespace sorvela
