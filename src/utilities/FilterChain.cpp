/*
 * Runs a develop chain of texture and clarity unsharp masks, a colour-cube lookup, an elliptical
 * vignette and hash-based grain as one fused pass per pixel. The constructor converts the source
 * to one of two readable layouts, builds the low-pass copies and fills Tables with per-column taps
 * and constants. render splits the requested rows over parallelFor and picks the renderRows
 * instantiation that matches the 8- or 16-bit input and output. Each chunk owns its UpsampledRows
 * caches and grain buffer, so threads share only read-only state, and every value depends on
 * coordinates and the source rather than on the chunk.
 */
#include "utilities/FilterChain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/ParallelFor.h"
#include "utilities/Float4.h"

namespace sorvela {

namespace {

// Where full-size pixel `i` of `full` falls between two pixels of a copy `reduced`
// wide, pixel centres aligned: the two neighbours and the weight of the second.
struct Tap {
    int first = 0;
    int second = 0;
    float weight = 0;
};

// Maps the centre of pixel i into the reduced copy's pixel coordinates: i = 5, full = 8, reduced =
// 4 gives s = 5.5 × 0.5 − 0.5 = 2.25, so pixels 2 and 3 with weight 0.25 on pixel 3.
Tap tapFor(int i, int full, int reduced) {
    const double s = (i + 0.5) * double(reduced) / double(full) - 0.5;
    // Centres before the first reduced pixel or past the last repeat that edge pixel with zero
    // weight, so indices stay in 0…reduced − 1; in the example, i = 0 gives s = −0.25 and pixel 0.
    if (s <= 0) {
        return {0, 0, 0.0f};
    }
    if (s >= reduced - 1) {
        return {reduced - 1, reduced - 1, 0.0f};
    }
    const int first = int(s);
    return {first, first + 1, float(s - first)};
}

// A well-mixed 32-bit hash: neighbouring coordinates give unrelated values.
inline std::uint32_t mix(std::uint32_t x) {
    // Alternates xor-shifts with multiplications by odd constants; each step is invertible on 32
    // bits, so distinct inputs give distinct outputs.
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// Scrambles the row into a seed that noise then combines with the column, so the noise varies down
// the image as well as across it.
inline std::uint32_t rowSeed(std::int32_t y) { return mix(std::uint32_t(y) * 0x9e3779b1u); }

// Uniform noise in 0…1 at one grain cell.
inline float noise(std::int32_t x, std::uint32_t seed) {
    // Keeps the top 24 bits of the hash and scales them by 2⁻²⁴, giving values from 0 up to but
    // excluding 1, each exactly representable as a float.
    return float(mix(std::uint32_t(x) ^ seed) >> 8) * (1.0f / 16777216.0f);
}

// Handles one Format_RGB32 pixel as a single 32-bit word, hence a stride of one word; write clamps
// to 0…1 before scaling to byte levels.
struct Pixel8 {
    using Type = std::uint32_t;
    static Float4 read(const Type* p) { return fromBGRX(p) * (1.0f / 255.0f); }
    static void write(Type* p, Float4 v) { toBGRX(p, clamp01(v) * 255.0f); }
    static constexpr int stride = 1;
};

// A Format_RGBX64 pixel is four 16-bit units, hence a stride of four.
struct Pixel16 {
    using Type = std::uint16_t;
    static Float4 read(const Type* p) {
        return Float4{float(p[0]), float(p[1]), float(p[2]), 0.0f} * (1.0f / 65535.0f);
    }
    static void write(Type* p, Float4 v) {
        // Adding 0.5 before the truncating conversion rounds to nearest: 0.5 becomes 32767.5 + 0.5
        // = 32768.
        const Float4 level = clamp01(v) * 65535.0f + 0.5f;
        p[0] = Type(level[0]);
        p[1] = Type(level[1]);
        p[2] = Type(level[2]);
        p[3] = 0xffff;
    }
    static constexpr int stride = 4;
};

}  // namespace

// Everything that depends only on the column, computed once per image so the pixel
// loop reads it instead of recomputing it per pixel.
struct FilterChain::Tables {
    // Per-column taps into the texture and clarity low-pass copies, filled only when that copy
    // exists.
    std::vector<Tap> textureColumns;
    std::vector<Tap> clarityColumns;
    std::vector<float> vignetteDx2;  // squared horizontal distance, in gradient units
    std::vector<Tap> grainColumns;
    // Vignette constants.
    float vignetteInner = 0;
    // The reciprocal of outer − inner radius, so the ramp costs a multiplication per pixel instead
    // of a division.
    float vignetteInverseSpan = 0;
    float vignetteFrom = 0;
    float vignetteTo = 0;
    bool vignetteDarkens = false;
    // Grain constants.
    double grainCell = 1;
    float grainStrength = 0;
};

QImage::Format FilterChain::outputFormat(bool sixteenBit) {
    return sixteenBit ? QImage::Format_RGBX64 : QImage::Format_RGB32;
}

// Ten-bit, 16-bit and floating-point formats count as deep; such sources are converted to
// Format_RGBX64 so their extra precision reaches the chain.
bool FilterChain::isDeep(const QImage& image) {
    switch (image.format()) {
        case QImage::Format_RGBX64:
        case QImage::Format_RGBA64:
        case QImage::Format_RGBA64_Premultiplied:
        case QImage::Format_Grayscale16:
        case QImage::Format_BGR30:
        case QImage::Format_A2BGR30_Premultiplied:
        case QImage::Format_RGB30:
        case QImage::Format_A2RGB30_Premultiplied:
        case QImage::Format_RGBX16FPx4:
        case QImage::Format_RGBA16FPx4:
        case QImage::Format_RGBA16FPx4_Premultiplied:
        case QImage::Format_RGBX32FPx4:
        case QImage::Format_RGBA32FPx4:
        case QImage::Format_RGBA32FPx4_Premultiplied:
            return true;
        default:
            return false;
    }
}

FilterChain::VignetteGeometry FilterChain::vignetteGeometry(const Vignette& vignette,
                                                            int height) {
    // Equals the distance from the centre to a corner once horizontal distances are scaled by
    // height / width.
    const double reach = double(height) * 0.5 * 1.4142135623730951;
    // For example, height 1000, midpoint 0.5 and feather 0.5 give reach ≈ 707.1 and k = 0.55, so
    // inner ≈ 0.7 × 0.55 × 707.1 ≈ 272.2 and outer ≈ 0.865 × 707.1 ≈ 611.7.
    const double k = vignette.midpoint * 0.6 + 0.25;
    VignetteGeometry geometry;
    geometry.innerRadius = (1.0 - vignette.feather * 0.6) * k * reach;
    // The max keeps the ramp at least one pixel wide, so the constructor's reciprocal of the span
    // never divides by zero or by a negative number.
    geometry.outerRadius = std::max(geometry.innerRadius + 1.0,
                                    (k * (1.0 + vignette.feather * 0.6) + 0.15) * reach);
    // Only the magnitude counts here; the sign chooses darkening or lightening in the constructor.
    // The cap at 1 keeps a darkened edge from going below black.
    geometry.strength = std::min(std::abs(vignette.amount) * 0.85, 1.0);
    return geometry;
}

FilterChain::GrainGeometry FilterChain::grainGeometry(const Grain& grain, int longSide) {
    GrainGeometry geometry;
    // The cell scales with the long side relative to 4000 pixels: size 0.5 on 4000 pixels gives
    // 1.4, and size 0 on 2000 pixels gives 0.3. Cells under a pixel also weaken the strength, by
    // √0.3 ≈ 0.548 in the second case.
    geometry.cellSize = (grain.size * 1.6 + 0.6) * double(longSide) / 4000.0;
    // A negative size (no real preset has one) would take the root of a negative
    // number and turn every pixel NaN, which writes as black: no grain instead.
    geometry.strength = geometry.cellSize > 0
                            ? grain.amount * 0.14 * std::min(std::sqrt(geometry.cellSize), 1.0)
                            : 0.0;
    // Catches an infinite or NaN amount, which would otherwise reach every pixel.
    if (!std::isfinite(geometry.strength)) {
        geometry.strength = 0;
    }
    return geometry;
}

// Deep sources become Format_RGBX64 and all others Format_RGB32, the two layouts that the Pixel16
// and Pixel8 readers in renderRows handle.
FilterChain::FilterChain(const QImage& source, Settings settings)
    : source_(source.convertToFormat(isDeep(source) ? QImage::Format_RGBX64
                                                    : QImage::Format_RGB32)),
      settings_(std::move(settings)),
      tables_(std::make_unique<Tables>()) {
    const int w = source_.width();
    const int h = source_.height();
    // Nothing is prepared for an empty source, including one whose conversion failed.
    if (w <= 0 || h <= 0) {
        return;
    }
    // A zero amount makes no low-pass copy, and its absence is how renderRows knows to skip the
    // step.
    if (settings_.texture.amount != 0) {
        textureLowPass_ = LowPassImage::make(source_, settings_.texture.radius);
    }
    if (settings_.clarity.amount != 0) {
        clarityLowPass_ = LowPassImage::make(source_, settings_.clarity.radius);
    }
    Tables& t = *tables_;
    // Columns are mapped once here, not per row, because UpsampledRows reads them for every
    // reduced row it fills.
    if (textureLowPass_) {
        t.textureColumns.resize(w);
        for (int x = 0; x < w; ++x) {
            t.textureColumns[x] = tapFor(x, w, textureLowPass_->width());
        }
    }
    if (clarityLowPass_) {
        t.clarityColumns.resize(w);
        for (int x = 0; x < w; ++x) {
            t.clarityColumns[x] = tapFor(x, w, clarityLowPass_->width());
        }
    }
    if (settings_.vignette) {
        const VignetteGeometry g = vignetteGeometry(*settings_.vignette, h);
        t.vignetteInner = float(g.innerRadius);
        // This reciprocal is safe because vignetteGeometry keeps the span at least 1.
        t.vignetteInverseSpan = float(1.0 / (g.outerRadius - g.innerRadius));
        t.vignetteDarkens = settings_.vignette->amount < 0;
        // Darkening multiplies from white at the centre to grey 1 − s at the edge;
        // lightening screens from black to grey s.
        t.vignetteFrom = t.vignetteDarkens ? 1.0f : 0.0f;
        // With amount −0.5, strength 0.425 gives an edge multiplier of 0.575; with amount 0.5, the
        // edge is screened toward grey 0.425.
        t.vignetteTo = float(t.vignetteDarkens ? 1.0 - g.strength : g.strength);
        // The gradient is stretched across by width / height, so distances across
        // shrink by height / width: the ellipse takes the image's proportions.
        t.vignetteDx2.resize(w);
        const double across = double(h) / double(w);
        for (int x = 0; x < w; ++x) {
            const double dx = (x + 0.5 - w * 0.5) * across;
            t.vignetteDx2[x] = float(dx * dx);
        }
    }
    if (settings_.grain) {
        const GrainGeometry g = grainGeometry(*settings_.grain, std::max(w, h));
        // Cells smaller than a pixel are treated as one pixel, so the smoothed path runs only for
        // cells wider than a pixel.
        t.grainCell = std::max(g.cellSize, 1.0);
        t.grainStrength = float(g.strength);
        t.grainColumns.resize(w);
        for (int x = 0; x < w; ++x) {
            // Uses the same centre alignment as tapFor but without clamping, so indices can go
            // negative. With cell 2.5, x = 0 gives cells −1 and 0 with weight 0.7, and x = 3 gives
            // cells 0 and 1 with weight 0.9.
            const double s = (x + 0.5) / t.grainCell - 0.5;
            const double first = std::floor(s);
            t.grainColumns[x] = {int(first), int(first) + 1, float(s - first)};
        }
    }
}

FilterChain::~FilterChain() = default;

int FilterChain::width() const { return source_.width(); }
int FilterChain::height() const { return source_.height(); }

// Grain counts only when its strength is nonzero; a zero-amount texture or clarity has no low-pass
// copy and so does not count.
bool FilterChain::hasEffect() const {
    return textureLowPass_ || clarityLowPass_ || settings_.cube || settings_.vignette ||
           (settings_.grain && tables_->grainStrength != 0.0f);
}

void FilterChain::render(QImage& target, int firstRow, int rowCount) const {
    // Rows past the bottom are dropped; an empty range or a target of another size draws nothing.
    const int end = std::min(firstRow + rowCount, height());
    if (firstRow >= end || target.size() != source_.size()) {
        return;
    }
    const bool deepIn = source_.format() == QImage::Format_RGBX64;
    // Any target format other than Format_RGBX64 is written as 32-bit BGRX words.
    const bool deepOut = target.format() == QImage::Format_RGBX64;
    // The bounds handed to the lambda are offsets into the requested range, hence the shift by
    // firstRow.
    parallelFor(end - firstRow, [&](int begin, int stop) {
        begin += firstRow;
        stop += firstRow;
        // Four instantiations cover every pairing of input and output depth, so the pixel loop
        // tests no format.
        if (deepIn && deepOut) {
            renderRows<Pixel16, Pixel16>(target, begin, stop);
        } else if (deepIn) {
            renderRows<Pixel16, Pixel8>(target, begin, stop);
        } else if (deepOut) {
            renderRows<Pixel8, Pixel16>(target, begin, stop);
        } else {
            renderRows<Pixel8, Pixel8>(target, begin, stop);
        }
    });
}

namespace {

// A low-pass copy read back at full size: each of its rows interpolated across to the
// image's width once, then every output row a blend of two such rows. Rows of a
// reduced copy serve several output rows each (three for texture on a 24-megapixel
// photo, fifteen for clarity), so the pass does one blend per pixel instead of three.
class UpsampledRows {
public:
    UpsampledRows(const LowPassImage* lowPass, const std::vector<Tap>* columns, int width,
                  int height)
        : lowPass_(lowPass), columns_(columns), width_(width), height_(height) {
        // Only a reduced copy needs the two row buffers; a copy at full size is read in place.
        fullSize_ = lowPass_ && lowPass_->width() == width && lowPass_->height() == height;
        if (lowPass_ && !fullSize_) {
            top_.resize(width);
            bottom_.resize(width);
        }
    }

    bool active() const { return lowPass_ != nullptr; }

    // Prepares the blend for full-size row `y`.
    void select(int y) {
        if (!lowPass_) {
            return;
        }
        if (fullSize_) {
            // Without reduction the low-pass is aligned with the image: nothing to blend.
            direct_ = lowPass_->row(y);
            return;
        }
        // Places the output row among the copy's rows, clamped at the top and bottom edges like
        // the columns.
        row_ = tapFor(y, height_, lowPass_->height());
        // Stepping down one reduced row turns the old bottom row into the new top, so only the
        // bottom is refilled. The second test skips the swap when the top already holds that row,
        // as at a clamped edge.
        if (row_.first == bottomIndex_ && row_.first != topIndex_) {
            std::swap(top_, bottom_);
            std::swap(topIndex_, bottomIndex_);
        }
        // Rows are refilled only when the tap moves, so output rows that share reduced rows cost
        // one blend per pixel in at.
        if (row_.first != topIndex_) {
            fill(top_, row_.first);
            topIndex_ = row_.first;
        }
        if (row_.second != bottomIndex_) {
            fill(bottom_, row_.second);
            bottomIndex_ = row_.second;
        }
    }

    Float4 at(int x) const {
        if (direct_) {
            return direct_[x];
        }
        // Blends the two prepared rows by the row weight; select must already have run for the
        // current row.
        return top_[x] + (bottom_[x] - top_[x]) * row_.weight;
    }

private:
    // Interpolates one reduced row out to full width through the precomputed column taps.
    void fill(std::vector<Float4>& line, int lowPassRow) const {
        const Float4* source = lowPass_->row(lowPassRow);
        const Tap* columns = columns_->data();
        for (int x = 0; x < width_; ++x) {
            const Tap& c = columns[x];
            line[x] = source[c.first] + (source[c.second] - source[c.first]) * c.weight;
        }
    }

    const LowPassImage* lowPass_;
    const std::vector<Tap>* columns_;
    int width_;
    int height_;
    bool fullSize_ = false;
    const Float4* direct_ = nullptr;
    Tap row_;
    std::vector<Float4> top_, bottom_;
    // −1 matches no reduced row, so the first select fills both buffers.
    int topIndex_ = -1;
    int bottomIndex_ = -1;
};

}  // namespace

template <class In, class Out>
void FilterChain::renderRows(QImage& target, int begin, int end) const {
    // Each call renders rows [begin, end) with its own UpsampledRows and grain buffer, so
    // concurrent chunks share only the read-only source, settings and tables.
    const Tables& t = *tables_;
    const int w = width();
    const int h = height();
    // In preview, the texture result is clamped to 0…1 before clarity reads it; in export, it
    // keeps its overshoot.
    const bool clampSteps = settings_.precision == Precision::preview;
    const float textureAmount = float(settings_.texture.amount);
    const float clarityAmount = float(settings_.clarity.amount);
    const ColorCube* cube = settings_.cube.get();
    const bool vignette = settings_.vignette.has_value();
    // Grain with zero strength is skipped entirely, noise included.
    const bool grain = settings_.grain.has_value() && t.grainStrength != 0.0f;
    const bool smoothGrain = t.grainCell > 1.0;

    UpsampledRows texture(textureLowPass_ ? &*textureLowPass_ : nullptr, &t.textureColumns, w, h);
    UpsampledRows clarity(clarityLowPass_ ? &*clarityLowPass_ : nullptr, &t.clarityColumns, w, h);
    // Smooth grain: the noise of the grain cells along the row, already blended between
    // the two rows of cells around it, so each pixel blends only two values across.
    int firstCell = 0;
    // Holds one blended noise value per grain cell the row touches, indexed from firstCell, which
    // can be −1 as the constructor's taps show.
    std::vector<float> cellNoise;
    if (grain && smoothGrain) {
        firstCell = t.grainColumns.front().first;
        cellNoise.resize(std::size_t(t.grainColumns.back().second - firstCell + 1));
    }

    for (int y = begin; y < end; ++y) {
        const auto* in = reinterpret_cast<const typename In::Type*>(source_.constScanLine(y));
        auto* out = reinterpret_cast<typename Out::Type*>(target.scanLine(y));
        texture.select(y);
        clarity.select(y);
        float dy2 = 0;
        if (vignette) {
            const float dy = float(y) + 0.5f - float(h) * 0.5f;
            dy2 = dy * dy;
        }
        std::uint32_t grainSeed = 0;
        if (grain && smoothGrain) {
            // Maps rows to cells exactly as columns are mapped, and blends the two cell rows once
            // per output row rather than once per pixel.
            const double s = (y + 0.5) / t.grainCell - 0.5;
            const double first = std::floor(s);
            const std::uint32_t seedTop = rowSeed(std::int32_t(first));
            const std::uint32_t seedBottom = rowSeed(std::int32_t(first) + 1);
            const float rowWeight = float(s - first);
            for (std::size_t i = 0; i < cellNoise.size(); ++i) {
                const std::int32_t cell = firstCell + std::int32_t(i);
                const float top = noise(cell, seedTop);
                cellNoise[i] = top + (noise(cell, seedBottom) - top) * rowWeight;
            }
        } else if (grain) {
            // Without smoothing, each pixel is its own cell, seeded by its row and hashed with its
            // column.
            grainSeed = rowSeed(y);
        }

        for (int x = 0; x < w; ++x, in += In::stride, out += Out::stride) {
            Float4 p = In::read(in);
            if (texture.active()) {
                // Unsharp mask against the upsampled low-pass: amount 0.5 moves a pixel at 0.6
                // over a low-pass of 0.4 to 0.7.
                p += textureAmount * (p - texture.at(x));
                if (clampSteps) {
                    p = clamp01(p);
                }
            }
            if (clarity.active()) {
                p += clarityAmount * (p - clarity.at(x));
            }
            if (cube) {
                // The lookup clamps its input, so overshoot from the contrast steps ends here.
                p = cube->lookup(p);
            }
            if (vignette) {
                const float d = std::sqrt(t.vignetteDx2[x] + dy2);
                // The ramp is 0 inside the inner radius, 1 beyond the outer and linear between,
                // with dx already scaled to the image's proportions.
                const float ramp = std::clamp((d - t.vignetteInner) * t.vignetteInverseSpan, 0.0f, 1.0f);
                const float g = t.vignetteFrom + (t.vignetteTo - t.vignetteFrom) * ramp;
                // Darkening multiplies by g; lightening screens with p + g − p·g, which equals 1 −
                // (1 − p)(1 − g) and so stays in 0…1 when p and g do.
                p = t.vignetteDarkens ? p * g : p + g - p * g;
            }
            if (grain) {
                float n;
                if (smoothGrain) {
                    const Tap& column = t.grainColumns[x];
                    const float a = cellNoise[std::size_t(column.first - firstCell)];
                    const float b = cellNoise[std::size_t(column.second - firstCell)];
                    // This column blend over row-blended cell values makes the grain bilinear
                    // between cell centres.
                    n = a + (b - a) * column.weight;
                } else {
                    n = noise(x, grainSeed);
                }
                // 2n − 1 spreads the noise over −1…1, so every lane moves by the same amount, at
                // most the grain strength.
                p += t.grainStrength * (2.0f * n - 1.0f);
            }
            // Out::write clamps, so vignette and grain overshoot saturate at the output.
            Out::write(out, p);
        }
    }
}

}  // namespace sorvela
