/*
 * Compiles a preset's settings into the fields that apply and the renderer read. The constructor
 * reads the keys group by group, then decides whether the look is an identity: white balance and
 * exposure become a per-channel linear gain, dehaze is folded into tone and saturation, and then
 * come curves, per-band HSL and gray mix, colour grades and spatial effects. Every read goes
 * through the PresetValues helpers, so a missing or mistyped key takes the default given at its
 * call.
 */
#include "models/PresetLook.h"

#include <cmath>
#include <limits>

namespace sorvela {

namespace {

using PresetValues::number;

constexpr double largestFinite = std::numeric_limits<double>::max();

// Reads a flattened x, y list under key; a missing key or a value of another case gives a
// default-constructed PointCurve.
PointCurve pointCurve(const PresetSettings& settings, const char* key) {
    if (const std::vector<double>* points = PresetValues::list(settings, key)) {
        return PointCurve(*points);
    }
    return PointCurve();
}

// The hue's fully saturated colour minus its own luma.
RGBColor gradeTint(double hue) {
    const RGBColor c = PresetLook::rgb(hue, 1, 1);
    // These Rec. 601 weights sum to 1, so the tint left after subtracting luma has a luma of zero
    // up to rounding.
    const double luma = 0.114 * c.blue + (0.299 * c.red + 0.587 * c.green);
    return {c.red - luma, c.green - luma, c.blue - luma};
}

struct GradeKeys {
    PresetLook::Grade::Range range;
    const char* hue;
    const char* saturation;
    const char* luminance;
};

constexpr GradeKeys gradeKeys[] = {
    {PresetLook::Grade::Range::shadows, "ColorGradeShadowHue", "ColorGradeShadowSat",
     "ColorGradeShadowLum"},
    {PresetLook::Grade::Range::midtones, "ColorGradeMidtoneHue", "ColorGradeMidtoneSat",
     "ColorGradeMidtoneLum"},
    {PresetLook::Grade::Range::highlights, "ColorGradeHighlightHue", "ColorGradeHighlightSat",
     "ColorGradeHighlightLum"},
    {PresetLook::Grade::Range::global, "ColorGradeGlobalHue", "ColorGradeGlobalSat",
     "ColorGradeGlobalLum"},
};

}  // namespace

PresetLook::PresetLook() : PresetLook(PresetSettings{}) {}

PresetLook::PresetLook(const PresetSettings& settings) {
    // Black and white: an explicit flag, or saturation pulled all the way down.
    if (PresetValues::flag(settings, "ConvertToGrayscale") == true) {
        isMonochrome_ = true;
    } else if (const auto saturation = number(settings, "Saturation")) {
        // A saturation of -100 or lower counts as monochrome, even when the flag is explicitly
        // false, because only true is tested above.
        isMonochrome_ = !(*saturation > -100);
    }

    const bool vivid =
        PresetValues::text(settings, "CameraProfile") == QStringLiteral("Adobe Vivid");

    // White balance as a shift in mireds relative to 5500 K, plus the tint.
    double temperature = number(settings, "IncrementalTemperature", 0) * 0.5;
    double tint = number(settings, "IncrementalTint", 0);
    const auto whiteBalance = PresetValues::text(settings, "WhiteBalance");
    // A missing WhiteBalance or "As Shot" keeps only the incremental values; any other text adds
    // the absolute temperature and tint.
    if (whiteBalance && *whiteBalance != QStringLiteral("As Shot")) {
        const auto kelvin = number(settings, "Temperature");
        if (kelvin && *kelvin > 0) {
            // Example: 5500 K adds -181.8 + 181.8 = 0, and 5000 K adds -200 + 181.8 = -18.2 to the
            // shift.
            temperature = temperature + ((-1000000 / *kelvin) + 181.8181818181818);
        }
        tint = tint + number(settings, "Tint", 0);
    }

    // Gains in linear light, normalised so the luma of white stays put.
    double wr = std::exp(temperature * 0.0035);
    // With no shift all three gains are 1 and luma is 1. A positive temperature raises red and
    // lowers blue, and the division by luma below keeps white's luma equal to the exposure gain.
    double wg = std::exp(tint * -0.0025);
    double wb = std::exp(temperature * -0.0035);
    double luma = 0.114 * wb + (0.587 * wg + 0.299 * wr);
    // !(luma > 0) also catches NaN. A kelvin just above zero sends red's exponential to 0 and
    // blue's to infinity, which lands here and resets every gain to 1.
    if (!std::isfinite(luma) || !(luma > 0) || !std::isfinite(wr) || !std::isfinite(wg) ||
        !std::isfinite(wb)) {
        // A white balance so extreme that it overflows carries no usable colour.
        wr = wg = wb = 1;
        luma = 0.114 * wb + (0.587 * wg + 0.299 * wr);
    }
    // An exposure far beyond any slider's reach overflows 2^x; saturating keeps black
    // black and everything else white instead of turning pixels into NaN.
    const double gain =
        std::fmin(std::pow(2.0, number(settings, "Exposure2012", 0)), largestFinite);
    // Example: an Exposure2012 of 1 with neutral white balance gives a gain of 2 on every channel.
    linearGain_ = {std::fmin((wr / luma) * gain, largestFinite),
                   std::fmin((wg / luma) * gain, largestFinite),
                   std::fmin((wb / luma) * gain, largestFinite)};

    // Dehaze has no field of its own: it feeds contrast, blacks and saturation.
    const double dehaze = number(settings, "Dehaze", 0) / 100;
    // Example: a Dehaze of 100 gives dehaze 1, which adds 0.35 to contrast, takes 0.3 from blacks
    // and multiplies saturation by 1.2 below.
    tone_.contrast =
        0.35 * dehaze + ((vivid ? 0.1 : 0) + number(settings, "Contrast2012", 0) / 100);
    tone_.highlights = number(settings, "Highlights2012", 0) / 100;
    tone_.shadows = number(settings, "Shadows2012", 0) / 100;
    tone_.whites = number(settings, "Whites2012", 0) / 100;
    tone_.blacks = number(settings, "Blacks2012", 0) / 100 + dehaze * -0.3;

    parametric_ = ParametricCurve(settings);
    master_ = pointCurve(settings, "ToneCurvePV2012");
    red_ = pointCurve(settings, "ToneCurvePV2012Red");
    green_ = pointCurve(settings, "ToneCurvePV2012Green");
    blue_ = pointCurve(settings, "ToneCurvePV2012Blue");

    // Keys are built from hueNames, so band 0 reads GrayMixerRed, HueAdjustmentRed and so on. Only
    // the three shifts set hasHSL_; gray mix does not.
    for (size_t band = 0; band < bandCount; ++band) {
        const QString name = QLatin1String(hueNames[band]);
        grayMix_[band] = number(settings, "GrayMixer" + name, 0) / 100;
        hueShift_[band] = number(settings, "HueAdjustment" + name, 0) / 100;
        saturationShift_[band] = number(settings, "SaturationAdjustment" + name, 0) / 100;
        luminanceShift_[band] = number(settings, "LuminanceAdjustment" + name, 0) / 100;
        hasHSL_ = hasHSL_ || hueShift_[band] != 0 || saturationShift_[band] != 0 ||
                  luminanceShift_[band] != 0;
    }

    // A missing Saturation gives 1; -50 gives 0.5, which becomes 0.5 × 1.12 = 0.56 with Adobe
    // Vivid.
    const double saturationSetting = number(settings, "Saturation").value_or(0) / 100 + 1;
    saturation_ = (dehaze * 0.2 + 1) * ((vivid ? 1.12 : 1) * saturationSetting);
    vibrance_ = number(settings, "Vibrance", 0) / 100;

    readColorGrades(settings);

    clarity_ = number(settings, "Clarity2012", 0) / 100;
    texture_ = number(settings, "Texture", 0) / 100;
    const double vignetteAmount = number(settings, "PostCropVignetteAmount", 0) / 100;
    // A zero amount leaves vignette_ empty, so a stored Vignette never has a zero amount; midpoint
    // and feather default to 0.5.
    if (vignetteAmount != 0) {
        vignette_ = Vignette{vignetteAmount, number(settings, "PostCropVignetteMidpoint", 50) / 100,
                             number(settings, "PostCropVignetteFeather", 50) / 100};
    }
    const double grainAmount = number(settings, "GrainAmount", 0) / 100;
    // A negative grain amount is dropped like zero; size defaults to 0.25.
    if (grainAmount > 0) {
        grain_ = Grain{grainAmount, number(settings, "GrainSize", 25) / 100};
    }

    // Last: spatial effects rule identity out at once; otherwise the colour transform
    // built above decides.
    const bool hasSpatialEffect = texture_ != 0 || clarity_ != 0 || vignette_ || grain_;
    // The && skips the 125-colour test whenever a spatial effect already rules identity out.
    isIdentity_ = !hasSpatialEffect && passesIdentityTest();
}

void PresetLook::readColorGrades(const PresetSettings& settings) {
    for (const GradeKeys& keys : gradeKeys) {
        // A wheel with zero saturation and zero luminance is skipped whatever its hue, so grades_
        // holds only active wheels and never more than four.
        const double sat = number(settings, keys.saturation, 0) / 100;
        const double lum = number(settings, keys.luminance, 0) / 100;
        if (sat == 0 && lum == 0) {
            continue;
        }
        // The hue stays in degrees.
        grades_[gradeCount_++] =
            Grade{keys.range, gradeTint(number(settings, keys.hue, 0)), sat, lum};
    }
    // One active wheel is enough to take the balance from ColorGradeBalance; otherwise it comes
    // from SplitToningBalance, even when no split toning is set.
    if (gradeCount_ > 0) {
        gradeBalance_ = number(settings, "ColorGradeBalance", 0) / 100;
    } else {
        // Older presets tone with split toning; it counts only when no colour grade exists.
        const double shadowSat = number(settings, "SplitToningShadowSaturation", 0) / 100;
        if (shadowSat != 0) {
            grades_[gradeCount_++] =
                Grade{Grade::Range::shadows, gradeTint(number(settings, "SplitToningShadowHue", 0)),
                      shadowSat, 0};
        }
        const double highlightSat = number(settings, "SplitToningHighlightSaturation", 0) / 100;
        if (highlightSat != 0) {
            grades_[gradeCount_++] =
                Grade{Grade::Range::highlights,
                      gradeTint(number(settings, "SplitToningHighlightHue", 0)), highlightSat, 0};
        }
        gradeBalance_ = number(settings, "SplitToningBalance", 0) / 100;
    }
    gradeBlending_ = number(settings, "ColorGradeBlending", 50) / 100;
}

}  // namespace sorvela
