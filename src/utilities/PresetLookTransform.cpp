// The per-colour transform of a preset look and its colour helpers. This runs for every
// colour of a 33 × 33 × 33 cube, so it is straight scalar arithmetic with no allocation.
#include "models/PresetLook.h"
#include "utilities/UnitInterval.h"

#include <cmath>

namespace sorvela {

namespace {

// The sRGB transfer function to linear light: a linear segment below 0.04045 and a 2.4 power above
// it.
double decodeSRGB(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The inverse of decodeSRGB; the exponent is 1 / 2.4.
double encodeSRGB(double linear) {
    return linear <= 0.0031308 ? linear * 12.92
                               : std::pow(linear, 0.4166666666666667) * 1.055 - 0.055;
}

// The gain scales linear light rather than the encoded value; the result is encoded again and
// clamped to 0 … 1.
double applyGain(double c, double gain) {
    return clampToUnit(encodeSRGB(decodeSRGB(c) * gain));
}

// A weighted sum over the hue bands; weights from hueWeights are non-zero for at most two bands.
double bandSum(const PresetLook::BandValues& weights, const PresetLook::BandValues& values) {
    double sum = 0;
    for (size_t i = 0; i < PresetLook::bandCount; ++i) {
        sum = sum + weights[i] * values[i];
    }
    return sum;
}

// Five levels per channel give 5 × 5 × 5 = 125 colours, red varying slowest: sample index = red
// level × 25 + green level × 5 + blue level.
constexpr std::array<RGBColor, 125> makeSamples() {
    constexpr double levels[5] = {0, 0.2, 0.45, 0.7, 1};
    std::array<RGBColor, 125> samples{};
    size_t next = 0;
    for (double red : levels) {
        for (double green : levels) {
            for (double blue : levels) {
                samples[next++] = RGBColor{red, green, blue};
            }
        }
    }
    return samples;
}

// Made at compile time, so concurrent first uses need no guard.
constexpr std::array<RGBColor, 125> identitySamples = makeSamples();

}  // namespace

const std::array<RGBColor, 125>& PresetLook::samples() {
    return identitySamples;
}

// Steps in order: channel gain, grey mix for monochrome looks, point curve, parametric curve,
// master then channel curves, HSL and saturation/vibrance for colour looks, grades, and a final
// clamp.
RGBColor PresetLook::apply(RGBColor color) const {
    double r = color.red;
    double g = color.green;
    double b = color.blue;

    const RGBColor gain = linearGain_;
    // A gain of exactly 1 on all three channels skips the decode, encode and clamp, saving two pow
    // calls per channel.
    if (!(gain.red == 1 && gain.green == 1 && gain.blue == 1)) {
        r = applyGain(r, gain.red);
        g = applyGain(g, gain.green);
        b = applyGain(b, gain.blue);
    }

    if (isMonochrome_) {
        const HSVColor hsvColor = hsv({r, g, b});
        const double mix = bandSum(hueWeights(hsvColor.hue), grayMix_);
        // The grey is the 0.299/0.587/0.114 luma plus a hue-dependent term scaled by saturation,
        // so the mix sliders move only coloured pixels; a grey input keeps its luma.
        const double grey =
            ((0.299 * r + 0.587 * g) + 0.114 * b) + (hsvColor.saturation * mix) * 0.35;
        r = g = b = grey;
    }

    r = tone_(r);
    g = tone_(g);
    b = tone_(b);

    r = parametric_(r);
    g = parametric_(g);
    b = parametric_(b);

    // The channel curves run after the grey mix, which is how a monochrome look is tinted.
    r = clampToUnit(red_(master_(r)));
    g = clampToUnit(green_(master_(g)));
    b = clampToUnit(blue_(master_(b)));

    if (!isMonochrome_) {
        if (hasHSL_) {
            const RGBColor shifted = adjustHSL({r, g, b});
            r = shifted.red;
            g = shifted.green;
            b = shifted.blue;
        }
        if (saturation_ != 1 || vibrance_ != 0) {
            const double mx = std::fmax(r, std::fmax(g, b));
            const double mn = std::fmin(r, std::fmin(g, b));
            const double luma = 0.114 * b + (0.299 * r + 0.587 * g);
            // Vibrance acts most on dull colours and not at all on fully saturated ones.
            double factor = saturation_ * (vibrance_ * ((mn - mx) + 1) + 1);
            // Written this way so that a NaN factor fails the test as well as a negative one; a
            // factor of 0 turns the colour into its luma.
            if (!(factor > 0)) {
                factor = 0;
            }
            // The luma weights sum to 1, so scaling each channel's distance from luma changes
            // chroma and leaves luma where it was.
            r = luma + (r - luma) * factor;
            g = luma + (g - luma) * factor;
            b = luma + (b - luma) * factor;
        }
    }

    // Grades run for monochrome looks too: that is how black and white gets split toning.
    if (gradeCount_ > 0) {
        const RGBColor graded = applyGrades({r, g, b});
        r = graded.red;
        g = graded.green;
        b = graded.blue;
    }

    return {clampToUnit(r), clampToUnit(g), clampToUnit(b)};
}

RGBColor PresetLook::adjustHSL(RGBColor color) const {
    const HSVColor hsvColor = hsv(color);
    // Greys and near-greys have no hue to shift.
    if (!(hsvColor.saturation > 0.001)) {
        return color;
    }
    const BandValues weights = hueWeights(hsvColor.hue);
    // A band hue shift of 1 turns the hue by 30 degrees; rgb wraps any result outside 0 … 360.
    const double hue = hsvColor.hue + bandSum(weights, hueShift_) * 30;
    double saturation = hsvColor.saturation * (bandSum(weights, saturationShift_) + 1);
    if (saturation > 1) {
        saturation = 1;
    }
    // The luminance shift scales with the new saturation, so weak colours move little.
    const double luminance = bandSum(weights, luminanceShift_) * 0.5;
    // With saturation 0.5 and a band luminance shift of 0.4 (halved to 0.2), the value grows by a
    // factor of 0.5 × 0.2 + 1 = 1.1.
    double value = hsvColor.value * (saturation * luminance + 1);
    if (value > 1) {
        value = 1;
    }
    return rgb(hue, saturation, value);
}

RGBColor PresetLook::applyGrades(RGBColor color) const {
    // Every grade uses the luma and masks of the incoming colour.
    const double l = (0.299 * color.red + 0.587 * color.green) + 0.114 * color.blue;
    // Balance moves the crossover between shadows and highlights: balance 0 centres it at luma
    // 0.5, balance 1 at 0.2. Blending widens the transition from 0.15 up to 0.85.
    const double centre = gradeBalance_ * -0.3 + 0.5;
    const double width = gradeBlending_ * 0.7 + 0.15;
    const double lower = centre - width * 0.5;
    const double upper = centre + width * 0.5;
    // e is 0 below the transition and 1 above it. Shadows take 1 − e and highlights take e, so
    // those two masks always sum to 1.
    const double e = smoothstep(clampToUnit((l - lower) / (upper - lower)));

    double r = color.red;
    double g = color.green;
    double b = color.blue;
    for (size_t i = 0; i < gradeCount_; ++i) {
        const Grade& grade = grades_[i];
        double mask = 1;
        switch (grade.range) {
            case Grade::Range::shadows:
                mask = 1 - e;
                break;
            case Grade::Range::midtones:
                // 4l(1 − l) peaks at 1 for luma 0.5 and is 0 at pure black and at pure white.
                mask = (l * 4) * (1 - l);
                break;
            case Grade::Range::highlights:
                mask = e;
                break;
            case Grade::Range::global:
                mask = 1;
                break;
        }
        const double sat = grade.saturation;
        const double lum = grade.luminance;
        // Luminance lifts all three channels alike, by 0.2 per unit, and saturation pushes each
        // channel along the tint, by 0.3 per unit. The sums may leave 0 … 1; apply clamps them
        // afterwards.
        r = r + ((lum * mask) * 0.2 + ((sat * grade.tint.red) * mask) * 0.3);
        g = g + (((sat * grade.tint.green) * mask) * 0.3 + (lum * mask) * 0.2);
        b = b + (((sat * grade.tint.blue) * mask) * 0.3 + (lum * mask) * 0.2);
    }
    return {r, g, b};
}

HSVColor PresetLook::hsv(RGBColor color) {
    const double r = color.red;
    const double g = color.green;
    const double b = color.blue;
    const double mx = std::fmax(r, std::fmax(g, b));
    const double mn = std::fmin(r, std::fmin(g, b));
    const double d = mx - mn;
    // When max equals min, black included where mx is 0, both divisions below are skipped, and the
    // colour is reported with hue 0 and saturation 0.
    if (!(d > 0)) {
        return {0, 0, mx};
    }
    double hue;
    // The largest channel picks the sector, in units of 60 degrees: red 0, green 2, blue 4. (1,
    // 0.5, 0) gives 0.5 × 60 = 30 degrees.
    if (mx == r) {
        hue = (g - b) / d;
    } else if (mx == g) {
        hue = (b - r) / d + 2;
    } else {
        hue = (r - g) / d + 4;
    }
    hue *= 60;
    if (hue < 0) {
        hue += 360;
    }
    return {hue, d / mx, mx};
}

RGBColor PresetLook::rgb(double hue, double saturation, double value) {
    // The double fmod maps any finite hue into 0 … 360, so −30 becomes 330.
    const double h = std::fmod(std::fmod(hue, 360) + 360, 360);
    const double p = h / 60;
    const double chroma = saturation * value;
    // x is the middle component: chroma × (1 − |p mod 2 − 1|), which rises and falls across each
    // pair of sectors.
    const double x = chroma * (1 - std::fabs(std::fmod(p, 2) - 1));
    // A hue that is not finite has no sector; it takes the last case rather than an
    // undefined integer conversion.
    const int sector = p >= 0 && p < 6 ? static_cast<int>(p) : 5;
    RGBColor c;
    switch (sector) {
        case 0:
            c = {chroma, x, 0};
            break;
        case 1:
            c = {x, chroma, 0};
            break;
        case 2:
            c = {0, chroma, x};
            break;
        case 3:
            c = {0, x, chroma};
            break;
        case 4:
            c = {x, 0, chroma};
            break;
        default:
            c = {chroma, 0, x};
            break;
    }
    // Adding value − chroma raises the smallest channel from 0 to that level, so the largest
    // channel ends at value.
    const double lift = value - chroma;
    return {c.red + lift, c.green + lift, c.blue + lift};
}

PresetLook::BandValues PresetLook::hueWeights(double hue) {
    BandValues weights{};
    // Hues of 300 or more, and negative hues, keep these defaults: the segment from band 7's
    // centre up to 360, where band 7 fades into band 0.
    size_t lowerBand = 7;
    size_t upperBand = 0;
    double lowerCentre = hueCenters[7];
    double upperCentre = 360;
    if (!(hue >= 300 || hue < 0)) {
        lowerBand = 0;
        // Finds the last centre at or below the hue among bands 0 … bandCount − 2, so upperBand
        // never runs past the last band.
        for (size_t i = 1; i < bandCount - 1; ++i) {
            if (hueCenters[i] <= hue) {
                lowerBand = i;
            }
        }
        upperBand = lowerBand + 1;
        lowerCentre = hueCenters[lowerBand];
        upperCentre = hueCenters[upperBand];
    }
    // e goes from 0 at the lower centre to 1 at the upper one, so the two weights always sum to 1.
    const double e = smoothstep(clampToUnit((hue - lowerCentre) / (upperCentre - lowerCentre)));
    weights[lowerBand] = 1 - e;
    weights[upperBand] = weights[upperBand] + e;
    return weights;
}

bool PresetLook::passesIdentityTest() const {
    // The tolerance is half of one 8-bit level, in 0 … 1 units.
    constexpr double halfLevel = 0.5 / 255;
    for (const RGBColor& sample : samples()) {
        const RGBColor result = apply(sample);
        const double difference = std::fmax(std::fabs(result.red - sample.red),
                                            std::fmax(std::fabs(result.green - sample.green),
                                                      std::fabs(result.blue - sample.blue)));
        // Written as a negation so that a NaN difference also fails the test.
        if (!(difference < halfLevel)) {
            return false;
        }
    }
    return true;
}

}  // namespace sorvela
