/*
 * Tests PresetLook, which turns a PresetSettings key/value map into derived values and an apply()
 * function on RGBColor. The derived values are a linear gain, tone values, point curves,
 * eight-band colour shifts, colour grades and spatial effects. Most percentages are divided by
 * 100, and a value of the wrong type or a non-finite number counts as absent. isIdentity() ignores
 * changes too small to see. For extreme settings, apply() always returns channels within 0 to 1.
 */
#include <gtest/gtest.h>

#include "models/PresetLook.h"

#include <cmath>
#include <limits>

namespace sorvela {
namespace {

using Range = PresetLook::Grade::Range;

// Shared non-finite inputs for the monochrome case and the robustness test.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Empty settings must give neutral values everywhere. The neutral gain is compared exactly against
// the double shown, not against 1. Each curve is the two-point line from (0, 0) to (1, 1), and the
// grade blending defaults to 0.5.
TEST(PresetLook, EmptySettingsGiveTheIdentityLook) {
    const PresetLook look{PresetSettings{}};
    EXPECT_FALSE(look.isMonochrome());
    EXPECT_EQ(look.linearGain(),
              (RGBColor{1.0000000000000002, 1.0000000000000002, 1.0000000000000002}));
    EXPECT_EQ(look.contrast(), 0);
    EXPECT_EQ(look.highlights(), 0);
    EXPECT_EQ(look.shadows(), 0);
    EXPECT_EQ(look.whites(), 0);
    EXPECT_EQ(look.blacks(), 0);
    EXPECT_TRUE(look.parametric().zones().empty());
    for (const PointCurve* curve : {&look.master(), &look.red(), &look.green(), &look.blue()}) {
        EXPECT_EQ(curve->xs(), (std::vector<double>{0, 1}));
        EXPECT_EQ(curve->ys(), (std::vector<double>{0, 1}));
    }
    const PresetLook::BandValues zeros{};
    EXPECT_EQ(look.grayMix(), zeros);
    EXPECT_EQ(look.hueShift(), zeros);
    EXPECT_EQ(look.saturationShift(), zeros);
    EXPECT_EQ(look.luminanceShift(), zeros);
    EXPECT_FALSE(look.hasHSL());
    EXPECT_EQ(look.saturation(), 1);
    EXPECT_EQ(look.vibrance(), 0);
    EXPECT_TRUE(look.grades().empty());
    EXPECT_EQ(look.gradeBalance(), 0);
    EXPECT_EQ(look.gradeBlending(), 0.5);
    EXPECT_EQ(look.vignette(), std::nullopt);
    EXPECT_EQ(look.grain(), std::nullopt);
    EXPECT_EQ(look.clarity(), 0);
    EXPECT_EQ(look.texture(), 0);
    EXPECT_TRUE(look.isIdentity());
    EXPECT_TRUE(PresetLook().isIdentity());

    // The built-in samples must pass through within 1e-15 per channel.
    for (const RGBColor& sample : PresetLook::samples()) {
        const RGBColor result = look.apply(sample);
        EXPECT_NEAR(result.red, sample.red, 1e-15);
        EXPECT_NEAR(result.green, sample.green, 1e-15);
        EXPECT_NEAR(result.blue, sample.blue, 1e-15);
    }
}

// Saturation is 1 + value / 100 with no clamping: -100 gives 0, -150 gives -0.5, and -99 gives
// about 0.01. The look is monochrome at -100 or below, or when the grayscale flag is the Boolean
// true. A text "True" does not count. The vivid profile gives 1.12, dehaze 50 gives 1.1, and a NaN
// saturation stays at 1.
TEST(PresetLook, MonochromeAndSaturation) {
    const struct {
        const char* name;
        PresetSettings settings;
        bool monochrome;
        double saturation;
    } cases[] = {
        {"saturation -100", {{"Saturation", -100.0}}, true, 0},
        {"saturation below -100", {{"Saturation", -150.0}}, true, -0.5},
        {"saturation -99", {{"Saturation", -99.0}}, false, 0.010000000000000009},
        {"flag with saturation", {{"ConvertToGrayscale", true}, {"Saturation", 20.0}}, true, 1.2},
        {"flag false", {{"ConvertToGrayscale", false}}, false, 1},
        {"flag as text", {{"ConvertToGrayscale", QStringLiteral("True")}}, false, 1},
        {"vivid profile", {{"CameraProfile", QStringLiteral("Adobe Vivid")}}, false, 1.12},
        {"other profile", {{"CameraProfile", QStringLiteral("Adobe Standard")}}, false, 1},
        {"dehaze", {{"Dehaze", 50.0}}, false, 1.1},
        {"saturation not a number", {{"Saturation", nan}}, false, 1},
    };
    for (const auto& c : cases) {
        const PresetLook look(c.settings);
        EXPECT_EQ(look.isMonochrome(), c.monochrome) << c.name;
        EXPECT_NEAR(look.saturation(), c.saturation, 1e-15) << c.name;
    }
}

// Exposure 1 doubles the gain. The other cases leave it neutral: a list-valued exposure is
// ignored, as shot white balance ignores the temperature, custom 5500 K is neutral within 1e-15,
// and a temperature with no white balance key is ignored.
TEST(PresetLook, WhiteBalanceAndExposureGains) {
    const double neutral = 1.0000000000000002;
    const struct {
        const char* name;
        PresetSettings settings;
        RGBColor gain;
        double tolerance;
    } cases[] = {
        {"exposure 1",
         {{"Exposure2012", 1.0}},
         {2.0000000000000004, 2.0000000000000004, 2.0000000000000004},
         0},
        {"exposure as list",
         {{"Exposure2012", std::vector<double>{1}}},
         {neutral, neutral, neutral},
         0},
        {"as shot ignores temperature",
         {{"WhiteBalance", QStringLiteral("As Shot")}, {"Temperature", 3000.0}},
         {neutral, neutral, neutral},
         0},
        {"custom 5500 K is neutral",
         {{"WhiteBalance", QStringLiteral("Custom")}, {"Temperature", 5500.0}, {"Tint", 0.0}},
         {neutral, neutral, neutral},
         1e-15},
        {"temperature without white balance",
         {{"Temperature", 7500.0}},
         {neutral, neutral, neutral},
         0},
    };
    for (const auto& c : cases) {
        const RGBColor gain = PresetLook(c.settings).linearGain();
        EXPECT_NEAR(gain.red, c.gain.red, c.tolerance) << c.name;
        EXPECT_NEAR(gain.green, c.gain.green, c.tolerance) << c.name;
        EXPECT_NEAR(gain.blue, c.gain.blue, c.tolerance) << c.name;
    }

    // A custom 7500 K raises red and lowers blue, so the look is no longer the identity.
    const PresetLook warm({{"WhiteBalance", QStringLiteral("Custom")}, {"Temperature", 7500.0}});
    EXPECT_GT(warm.linearGain().red, 1.01);
    EXPECT_LT(warm.linearGain().blue, 0.99);
    EXPECT_FALSE(warm.isIdentity());

    // Temperature 0 is ignored, the tint still counts: it lowers green.
    const PresetLook tinted(
        {{"WhiteBalance", QStringLiteral("Custom")}, {"Temperature", 0.0}, {"Tint", 20.0}});
    // The tint moves green against red and blue equally, so red and blue stay identical.
    EXPECT_EQ(tinted.linearGain().red, tinted.linearGain().blue);
    EXPECT_LT(tinted.linearGain().green, 1);
    const double luma = 0.299 * tinted.linearGain().red + 0.587 * tinted.linearGain().green +
                        0.114 * tinted.linearGain().blue;
    EXPECT_NEAR(luma, 1, 1e-15);  // the balance keeps the luma of white
}

// The 2012 sliders divide by 100 without clamping, so contrast 300 gives 3. The vivid profile adds
// contrast 0.1. Dehaze 50 gives contrast 0.175 and blacks -0.15. Keys without the 2012 suffix are
// ignored and leave the identity.
TEST(PresetLook, ToneFieldsFromSettings) {
    const struct {
        const char* name;
        PresetSettings settings;
        double contrast, highlights, shadows, whites, blacks;
        bool identity;
    } cases[] = {
        {"vivid", {{"CameraProfile", QStringLiteral("Adobe Vivid")}}, 0.1, 0, 0, 0, 0, false},
        {"dehaze", {{"Dehaze", 50.0}}, 0.175, 0, 0, 0, -0.15, false},
        {"sliders",
         {{"Contrast2012", 25.0},
          {"Highlights2012", -40.0},
          {"Shadows2012", 60.0},
          {"Whites2012", 10.0},
          {"Blacks2012", -5.0}},
         0.25,
         -0.4,
         0.6,
         0.1,
         -0.05,
         false},
        {"not clamped", {{"Contrast2012", 300.0}}, 3, 0, 0, 0, 0, false},
        {"old process keys ignored", {{"Contrast", 50.0}, {"Exposure", 1.0}}, 0, 0, 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        const PresetLook look(c.settings);
        EXPECT_NEAR(look.contrast(), c.contrast, 1e-15) << c.name;
        EXPECT_NEAR(look.highlights(), c.highlights, 1e-15) << c.name;
        EXPECT_NEAR(look.shadows(), c.shadows, 1e-15) << c.name;
        EXPECT_NEAR(look.whites(), c.whites, 1e-15) << c.name;
        EXPECT_NEAR(look.blacks(), c.blacks, 1e-15) << c.name;
        EXPECT_EQ(look.isIdentity(), c.identity) << c.name;
    }
}

// Curve settings are flat x, y pairs on 0 to 255, scaled to 0 to 1: {0, 20, 255, 235} gives ys
// 20/255 and 235/255. The red list has three points, and the scalar blue setting falls back to the
// default line. Band values divide by 100, with red at index 0, aqua at 4, purple at 6 and magenta
// at 7.
TEST(PresetLook, CurvesAndBandsFromSettings) {
    const PresetLook look({
        {"ToneCurvePV2012", std::vector<double>{0, 20, 255, 235}},
        {"ToneCurvePV2012Red", std::vector<double>{0, 0, 128, 140, 255, 255}},
        {"ToneCurvePV2012Blue", 12.0},
        {"ParametricLights", 30.0},
        {"GrayMixerRed", 100.0},
        {"HueAdjustmentAqua", -20.0},
        {"SaturationAdjustmentPurple", 40.0},
        {"LuminanceAdjustmentMagenta", 10.0},
    });
    EXPECT_EQ(look.master().ys(), (std::vector<double>{20.0 / 255, 235.0 / 255}));
    EXPECT_EQ(look.red().xs().size(), 3u);
    EXPECT_EQ(look.green().xs(), (std::vector<double>{0, 1}));
    EXPECT_EQ(look.blue().xs(), (std::vector<double>{0, 1}));
    ASSERT_EQ(look.parametric().zones().size(), 1u);
    EXPECT_EQ(look.grayMix(), (PresetLook::BandValues{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(look.hueShift(), (PresetLook::BandValues{0, 0, 0, 0, -0.2, 0, 0, 0}));
    EXPECT_EQ(look.saturationShift(), (PresetLook::BandValues{0, 0, 0, 0, 0, 0, 0.4, 0}));
    EXPECT_EQ(look.luminanceShift(), (PresetLook::BandValues{0, 0, 0, 0, 0, 0, 0, 0.1}));
    EXPECT_TRUE(look.hasHSL());

    // The grey mix alone does not count as a colour shift.
    EXPECT_FALSE(PresetLook({{"GrayMixerGreen", 50.0}}).hasHSL());
}

// Saturation, balance and blending divide by 100. Split toning counts only when no colour-grade
// key makes a grade. Grades come out in shadows, midtones, highlights, global order whatever the
// key order. A grade needs a non-zero saturation or luminance, so a hue alone makes none.
TEST(PresetLook, ColorGradesAndSplitToning) {
    const double redLuma = 0.299;
    const struct {
        const char* name;
        PresetSettings settings;
        std::vector<std::pair<Range, double>> grades;  // range and saturation
        double balance;
        double blending;
    } cases[] = {
        {"midtone luminance", {{"ColorGradeMidtoneLum", 20.0}}, {{Range::midtones, 0}}, 0, 0.5},
        {"split toning",
         {{"SplitToningShadowSaturation", 30.0},
          {"SplitToningShadowHue", 220.0},
          {"SplitToningBalance", 40.0}},
         {{Range::shadows, 0.3}},
         0.4,
         0.5},
        {"split toning ignored once a grade exists",
         {{"SplitToningShadowSaturation", 30.0},
          {"SplitToningShadowHue", 220.0},
          {"SplitToningBalance", 40.0},
          {"ColorGradeGlobalSat", 10.0}},
         {{Range::global, 0.1}},
         0,
         0.5},
        {"both split-toning wheels",
         {{"SplitToningShadowSaturation", 30.0},
          {"SplitToningHighlightSaturation", 50.0},
          {"SplitToningHighlightHue", 45.0},
          {"ColorGradeBlending", 80.0}},
         {{Range::shadows, 0.3}, {Range::highlights, 0.5}},
         0,
         0.8},
        {"all four grades in region order",
         {{"ColorGradeGlobalLum", 5.0},
          {"ColorGradeHighlightSat", 5.0},
          {"ColorGradeMidtoneSat", 5.0},
          {"ColorGradeShadowSat", 5.0},
          {"ColorGradeBalance", -20.0}},
         {{Range::shadows, 0.05},
          {Range::midtones, 0.05},
          {Range::highlights, 0.05},
          {Range::global, 0}},
         -0.2,
         0.5},
        {"hue alone makes no grade", {{"ColorGradeShadowHue", 200.0}}, {}, 0, 0.5},
    };
    for (const auto& c : cases) {
        const PresetLook look(c.settings);
        ASSERT_EQ(look.grades().size(), c.grades.size()) << c.name;
        for (size_t i = 0; i < c.grades.size(); ++i) {
            EXPECT_EQ(look.grades()[i].range, c.grades[i].first) << c.name;
            EXPECT_NEAR(look.grades()[i].saturation, c.grades[i].second, 1e-15) << c.name;
            const RGBColor tint = look.grades()[i].tint;
            // Every tint has zero luma under the 0.299/0.587/0.114 weights, so a grade shifts
            // colour without changing brightness.
            EXPECT_NEAR(0.299 * tint.red + 0.587 * tint.green + 0.114 * tint.blue, 0, 1e-15)
                << c.name;
        }
        EXPECT_NEAR(look.gradeBalance(), c.balance, 1e-15) << c.name;
        EXPECT_NEAR(look.gradeBlending(), c.blending, 1e-15) << c.name;
    }

    // Luminance 20 becomes 0.2. With no hue key given, the tint is pure red minus its luma of
    // 0.299.
    const PresetLook midtone({{"ColorGradeMidtoneLum", 20.0}});
    EXPECT_EQ(midtone.grades()[0].luminance, 0.2);
    const RGBColor tint = midtone.grades()[0].tint;  // pure red minus its luma
    EXPECT_NEAR(tint.red, 1 - redLuma, 1e-15);
    EXPECT_NEAR(tint.green, -redLuma, 1e-15);
    EXPECT_NEAR(tint.blue, -redLuma, 1e-15);
}

TEST(PresetLook, SpatialEffects) {
    // An amount of -20 becomes -0.2; the other two vignette fields are 0.5.
    const PresetLook vignette({{"PostCropVignetteAmount", -20.0}});
    ASSERT_TRUE(vignette.vignette().has_value());
    EXPECT_EQ(*vignette.vignette(), (PresetLook::Vignette{-0.2, 0.5, 0.5}));
    EXPECT_FALSE(vignette.isIdentity());

    // Grain is made only for a positive amount. An amount of 25 gives 0.25 in both grain fields.
    EXPECT_EQ(PresetLook({{"GrainAmount", 0.0}}).grain(), std::nullopt);
    EXPECT_EQ(PresetLook({{"GrainAmount", -10.0}}).grain(), std::nullopt);
    const PresetLook grain({{"GrainAmount", 25.0}});
    ASSERT_TRUE(grain.grain().has_value());
    EXPECT_EQ(*grain.grain(), (PresetLook::Grain{0.25, 0.25}));

    const PresetLook texture({{"Texture", 10.0}});
    EXPECT_EQ(texture.texture(), 0.1);
    EXPECT_FALSE(texture.isIdentity());
    const PresetLook clarity({{"Clarity2012", -30.0}});
    EXPECT_EQ(clarity.clarity(), -0.3);
    EXPECT_FALSE(clarity.isIdentity());
}

TEST(PresetLook, TinyChangesStayIdentity) {
    // Half an 8-bit level is the line: a nudge below it changes nothing visible.
    EXPECT_TRUE(PresetLook({{"Exposure2012", 0.001}}).isIdentity());
    EXPECT_FALSE(PresetLook({{"Exposure2012", 0.05}}).isIdentity());
    EXPECT_FALSE(PresetLook({{"CameraProfile", QStringLiteral("Adobe Vivid")}}).isIdentity());
}

// Overflowing, tiny and non-finite settings must never produce a non-finite gain or curve value.
// They also must never produce an output channel outside 0 to 1.
TEST(PresetLook, NonFiniteSettingsNeverReachPixels) {
    const struct {
        const char* name;
        PresetSettings settings;
    } cases[] = {
        {"exposure nan", {{"Exposure2012", nan}}},
        {"exposure inf", {{"Exposure2012", inf}}},
        {"exposure overflowing", {{"Exposure2012", 2000.0}}},
        {"exposure underflowing", {{"Exposure2012", -2000.0}}},
        {"temperature overflowing", {{"IncrementalTemperature", 1e6}}},
        {"tint overflowing", {{"IncrementalTint", -1e6}, {"Exposure2012", 1500.0}}},
        {"custom temperature tiny",
         {{"WhiteBalance", QStringLiteral("Custom")}, {"Temperature", 1e-300}}},
        {"contrast huge", {{"Contrast2012", 1e308}, {"Whites2012", -1e308}}},
        {"curve points not finite",
         {{"ToneCurvePV2012", std::vector<double>{0, nan, 128, inf, 255, 255, -inf, 0}}}},
        {"hue shift huge", {{"HueAdjustmentRed", 1e308}, {"SaturationAdjustmentRed", -1e308}}},
        {"saturation huge", {{"Saturation", 1e308}, {"Vibrance", -1e308}}},
        {"grade huge",
         {{"ColorGradeGlobalSat", 1e308},
          {"ColorGradeGlobalHue", 1e308},
          {"ColorGradeBlending", -30.0}}},
        {"mono mix huge", {{"ConvertToGrayscale", true}, {"GrayMixerRed", -1e308}}},
    };
    for (const auto& c : cases) {
        const PresetLook look(c.settings);
        const RGBColor gain = look.linearGain();
        EXPECT_TRUE(std::isfinite(gain.red) && std::isfinite(gain.green) &&
                    std::isfinite(gain.blue))
            << c.name;
        for (const PointCurve* curve : {&look.master(), &look.red(), &look.green(), &look.blue()}) {
            for (double value : curve->m()) {
                EXPECT_TRUE(std::isfinite(value)) << c.name;
            }
        }
        // A grid of 21 by 5 inputs, 105 colours in all. Red rises in steps of 1/20 while blue
        // falls by the same step, and green takes quarter steps.
        for (int i = 0; i <= 20; ++i) {
            for (int j = 0; j <= 4; ++j) {
                const RGBColor input{i / 20.0, j / 4.0, 1 - i / 20.0};
                const RGBColor out = look.apply(input);
                for (double value : {out.red, out.green, out.blue}) {
                    EXPECT_TRUE(value >= 0 && value <= 1) << c.name << " " << value;
                }
            }
        }
    }

    // A non-finite number counts as absent: the look is the identity.
    EXPECT_TRUE(PresetLook({{"Exposure2012", nan}, {"Contrast2012", inf}}).isIdentity());
    // An absurd exposure saturates: black stays black, everything else goes white.
    const PresetLook blownOut({{"Exposure2012", 2000.0}});
    // Zero stays zero under any gain, so black survives even an exposure of 2000.
    EXPECT_EQ(blownOut.apply({0, 0, 0}), (RGBColor{0, 0, 0}));
    // Every non-black input, down to 0.01 red, saturates to white.
    EXPECT_EQ(blownOut.apply({0.01, 0.5, 1}), (RGBColor{1, 1, 1}));
}

}  // namespace
}  // namespace sorvela
