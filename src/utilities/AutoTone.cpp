/*
 * Fits the light sliders to a photo's luminance histogram by building trial tone curves: each
 * curve runs 256 greys through the combined preset and adjustments, and the histogram's bins
 * weight the resulting levels. Exposure is solved first, by bisection toward middle grey, then
 * pulled back if it clips more than the preset alone. Contrast follows from the spread at that
 * exposure. Highlights, shadows, whites and blacks are then all read from one curve taken after
 * exposure and contrast, each from a clamped linear rule.
 */
#include "utilities/AutoTone.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "models/DevelopPreset.h"
#include "utilities/PresetColor.h"

namespace sorvela {

namespace {

using Slider = LightAdjustments::Slider;

// Exposure is searched between this floor and a ceiling of 0.7 or 1.5.
constexpr double exposureFloor = -1.5;
constexpr double middleGrey = 0.42;
// A curve value at or above this counts as clipped.
constexpr double clipLevel = 0.995;
// The clipping allowance never falls below this share, so a preset that clips nothing still leaves
// 0.5 % room.
constexpr double minimumClippedShare = 0.005;

double roundToHundredths(double value) { return std::round(value * 100.0) / 100.0; }

// The first level at which the running share reaches `share`, if any.
std::optional<int> levelOfShare(const Histogram::Bins& bins, double share) {
    // Gives nullopt only when the bins sum to less than `share`, as an all-zero histogram does.
    double sum = 0;
    for (int i = 0; i < 256; ++i) {
        sum += bins[i];
        if (sum >= share) {
            return i;
        }
    }
    return std::nullopt;
}

double shareWhere(const Histogram::Bins& bins, const AutoTone::Curve& curve,
                  const std::function<bool(double)>& test) {
    double share = 0;
    for (int i = 0; i < 256; ++i) {
        if (test(curve[i])) {
            share += bins[i];
        }
    }
    return share;
}

double clippedShare(const Histogram::Bins& bins, const AutoTone::Curve& curve) {
    return shareWhere(bins, curve, [](double v) { return v >= clipLevel; });
}

// Finds the exposure in [lo, hi] at which `measure` (rising with exposure) meets
// `target`, to 0.01.
double bisect(double lo, double hi, double target, const std::function<double(double)>& measure) {
    // Assumes measure(lo) < target <= measure(hi), which callers check first. It takes 8 halvings
    // for the 2.2-wide range and 9 for the 3.0-wide one, each building a full curve.
    while (hi - lo > 0.01) {
        const double mid = (lo + hi) / 2;
        if (measure(mid) < target) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return roundToHundredths((lo + hi) / 2);
}

}  // namespace

AutoTone::Curve AutoTone::curve(const std::optional<DevelopPreset>& preset,
                                const LightAdjustments& adjustments) {
    Curve curve{};
    const std::optional<DevelopPreset> combined = DevelopPreset::combining(preset, adjustments);
    // When combining yields nothing, the curve is the identity: level i maps to i / 255.
    if (!combined) {
        for (int i = 0; i < 256; ++i) {
            curve[i] = i / 255.0;
        }
        return curve;
    }
    for (int i = 0; i < 256; ++i) {
        const double v = i / 255.0;
        const RGBColor c = presetColor(*combined, RGBColor{v, v, v});
        // Rec. 601 luma weights reduce the graded grey to a single level.
        curve[i] = 0.299 * c.red + 0.587 * c.green + 0.114 * c.blue;
    }
    return curve;
}

// The bins are used as weights that sum to one; nothing is normalised here.
double AutoTone::standardDeviation(const Histogram::Bins& bins, const Curve& curve) {
    double mean = 0;
    for (int i = 0; i < 256; ++i) {
        mean += bins[i] * curve[i];
    }
    double variance = 0;
    for (int i = 0; i < 256; ++i) {
        variance += bins[i] * (curve[i] - mean) * (curve[i] - mean);
    }
    return std::sqrt(variance);
}

LightAdjustments AutoTone::adjustments(const Histogram& histogram,
                                       const std::optional<DevelopPreset>& preset) {
    const Histogram::Bins& bins = histogram.luminance;
    LightAdjustments values;
    const auto curveWithExposure = [&](double exposure) {
        LightAdjustments trial = values;
        trial.set(Slider::exposure, exposure);
        return curve(preset, trial);
    };

    // Exposure toward middle grey, gentler for very dark photos.
    const std::optional<int> median = levelOfShare(bins, 0.5);
    // An empty histogram has no median, so level 255 is used and `dark` stays false.
    const int m = median.value_or(255);
    const bool dark = median && *median < 40;
    const double ceiling = dark ? 0.7 : 1.5;
    const double weight = dark ? 0.35 : 0.7;
    const double start = curveWithExposure(0)[m];
    // Example: a photo that is not dark with start 0.2 gets target 0.2 + 0.7 × 0.22 = 0.354, 70 %
    // of the way to middle grey.
    const double target = start + weight * (middleGrey - start);
    const auto levelAt = [&](double exposure) { return curveWithExposure(exposure)[m]; };
    double exposure;
    // A target beyond what either end can reach takes that end, which keeps the bracket given to
    // bisect valid.
    if (target <= levelAt(exposureFloor)) {
        exposure = exposureFloor;
    } else if (levelAt(ceiling) <= target) {
        exposure = ceiling;
    } else {
        exposure = bisect(exposureFloor, ceiling, target, levelAt);
    }
    values.set(Slider::exposure, exposure);

    // Highlight guard: no more clipping than the preset alone gives (at least 0.5 %).
    const double allowed =
        std::max(minimumClippedShare, clippedShare(bins, curve(preset, LightAdjustments())));
    const auto clippedAt = [&](double e) { return clippedShare(bins, curveWithExposure(e)); };
    // Exposure only moves down here: the bracket is [floor, e], and the floor is taken when even
    // it clips at least the allowance.
    if (clippedShare(bins, curve(preset, values)) > allowed) {
        const double e = values[Slider::exposure];
        if (e == exposureFloor) {
            exposure = exposureFloor;
        } else if (allowed <= clippedAt(exposureFloor)) {
            exposure = exposureFloor;
        } else if (clippedAt(e) <= allowed) {
            exposure = e;
        } else {
            exposure = bisect(exposureFloor, e, allowed, clippedAt);
        }
        values.set(Slider::exposure, exposure);
    }

    const double spread = standardDeviation(bins, curve(preset, values));
    // Example: spread 0.15 gives (0.22 − 0.15) × 150 = 10.5. A spread above 0.22 lowers contrast,
    // down to −20 at about 0.353.
    values.set(Slider::contrast, std::clamp((0.22 - spread) * 150.0, -20.0, 30.0));

    const Curve c = curve(preset, values);
    const double bright = shareWhere(bins, c, [](double v) { return v > 0.85; });
    const double over = (bright - 0.05) * 300.0;
    // Highlights only go down: with 8 % above 0.85, over = 0.03 × 300 = 9, giving −9. Up to 5 %
    // leaves them at 0.
    values.set(Slider::highlights, over <= 0 ? 0.0 : std::clamp(-over, -60.0, 0.0));

    const double deep = shareWhere(bins, c, [](double v) { return v < 0.12; });
    // Shadows only lift, once more than 20 % lies below 0.12: a 30 % share gives 8.
    values.set(Slider::shadows, std::clamp((deep - 0.2) * 80.0, 0.0, 30.0));

    const std::optional<int> top = levelOfShare(bins, 0.995);
    // Top is the level below which 99.5 % lies. When it is missing or at least 254, whites stay 0;
    // otherwise a curve value of 0.85 there gives 15.
    values.set(Slider::whites, (!top || *top >= 254)
                                   ? 0.0
                                   : std::clamp((0.95 - c[*top]) * 150.0, -30.0, 30.0));

    const int bottom = levelOfShare(bins, 0.005).value_or(255);
    const double lift = (c[bottom] - 0.03) * 400.0;
    // Blacks only deepen, when the 0.5 % level maps above 0.03: at 0.08, lift is 20 and blacks
    // become −20.
    values.set(Slider::blacks, lift <= 0 ? 0.0 : std::clamp(-lift, -30.0, 0.0));

    // Whole numbers for everything but exposure; `set` drops what rounds to zero.
    for (const Slider slider :
         {Slider::contrast, Slider::highlights, Slider::shadows, Slider::whites, Slider::blacks}) {
        values.set(slider, std::clamp(std::round(values[slider]), -100.0, 100.0));
    }
    return values;
}

}  // namespace sorvela
