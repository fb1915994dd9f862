/*
 * Checks the tone sliders, the HSV conversions, the hue band weights and the whole PresetLook
 * transform against worked numbers. Most cases are tables that pair PresetSettings with an input
 * colour and an expected output, run through PresetLook(settings).apply. The static helpers hsv,
 * rgb, hueWeights and samples are also checked on their own. Later tests cover saturation,
 * vibrance and band adjustments, and the identity test over the fixed samples. The last test
 * checks that one const look, applied from several threads at once, agrees with its serial
 * results.
 */
#include <gtest/gtest.h>

#include "models/PresetLook.h"
#include "utilities/ToneSliders.h"

#include <cmath>
#include <thread>
#include <vector>

namespace sorvela {
namespace {

using Band = size_t;
// Band indices into PresetLook::BandValues. Only the bands used below are named, and magenta sits
// at index 7.
constexpr Band red = 0, orange = 1, yellow = 2, green = 3, magenta = 7;

// Compares each channel separately, so a failure names both the case and the channel.
void expectNear(RGBColor actual, RGBColor expected, double tolerance, const char* name) {
    EXPECT_NEAR(actual.red, expected.red, tolerance) << name;
    EXPECT_NEAR(actual.green, expected.green, tolerance) << name;
    EXPECT_NEAR(actual.blue, expected.blue, tolerance) << name;
}

TEST(ToneSliders, WorkedValues) {
    const struct {
        const char* name;
        ToneSliders sliders;
        double x;
        double expected;
        double tolerance;
    } cases[] = {
        {"contrast darkens quarter tones", {.contrast = 1}, 0.25, 0.15450703414486278, 1e-12},
        {"contrast brightens three-quarter tones",
         {.contrast = 1},
         0.75,
         0.8454929658551372,
         1e-12},
        {"contrast keeps the middle", {.contrast = 1}, 0.5, 0.5, 1e-15},
        {"highlights peak", {.highlights = 1}, 0.7, 0.88, 1e-12},
        {"highlights leave shadows", {.highlights = 1}, 0.35, 0.35, 0},
        {"highlights leave deep shadows", {.highlights = 1}, 0.1, 0.1, 0},
        {"shadows peak", {.shadows = 1}, 0.275, 0.455, 1e-12},
        {"shadows leave highlights", {.shadows = 1}, 0.8, 0.8, 0},
        {"whites lift white past 1", {.whites = 1}, 1, 1.12, 1e-15},
        {"whites leave the middle", {.whites = 1}, 0.45, 0.45, 0},
        {"blacks lift black", {.blacks = 1}, 0, 0.12, 1e-15},
        {"blacks leave the middle", {.blacks = 1}, 0.55, 0.55, 0},
        {"no sliders", {}, 0.3, 0.3, 0},
    };
    // Contrast bends tones symmetrically about 0.5: 0.25 falls by about 0.0955 to 0.1545, 0.75
    // rises by the same amount to 0.8455, and 0.5 stays put. Highlights at 1 add 0.18 at 0.7, and
    // shadows at 1 add 0.18 at 0.275. Whites and blacks each add 0.12 at their own end. Cases with
    // tolerance 0 require a slider to leave tones outside its zone exactly unchanged.
    for (const auto& c : cases) {
        EXPECT_NEAR(c.sliders(c.x), c.expected, c.tolerance) << c.name;
    }
}

TEST(PresetLook, HsvAndRgbConversions) {
    const struct {
        RGBColor color;
        HSVColor hsv;
    } cases[] = {
        {{1, 0.5, 0}, {30, 1, 1}},          {{0, 0, 1}, {240, 1, 1}},
        {{1, 0, 0.5}, {330, 1, 1}},         {{0.5, 0.5, 0.5}, {0, 0, 0.5}},
        {{0.2, 0.4, 0.2}, {120, 0.5, 0.4}},
    };
    for (const auto& c : cases) {
        // Grey has zero saturation and hue 0. For (0.2, 0.4, 0.2), green is the maximum at 0.4,
        // which gives value 0.4, hue 120 and saturation (0.4 − 0.2) / 0.4 = 0.5.
        const HSVColor hsv = PresetLook::hsv(c.color);
        EXPECT_NEAR(hsv.hue, c.hsv.hue, 1e-12);
        EXPECT_NEAR(hsv.saturation, c.hsv.saturation, 1e-15);
        EXPECT_NEAR(hsv.value, c.hsv.value, 1e-15);
        // rgb must invert hsv within 1e-15 for every case in the table.
        expectNear(PresetLook::rgb(c.hsv.hue, c.hsv.saturation, c.hsv.value), c.color, 1e-15,
                   "round trip");
    }
    const struct {
        double hue;
        RGBColor color;
    } hues[] = {
        {-30, {1, 0, 0.5}},
        {390, {1, 0.5, 0}},
        {720, {1, 0, 0}},
        {-720.5, {1, 0, 1.0 / 120}},
    };
    // Hues outside 0 … 360 wrap: -30 acts as 330, 390 as 30, 720 as 0, and -720.5 as 359.5. That
    // last one is half a degree short of red, so blue is 0.5 / 60 = 1/120.
    for (const auto& c : hues) {
        expectNear(PresetLook::rgb(c.hue, 1, 1), c.color, 1e-12, "hue wraps");
    }
}

TEST(PresetLook, HueWeights) {
    const struct {
        double hue;
        std::vector<std::pair<Band, double>> weights;
    } cases[] = {
        {0, {{red, 1}}},
        {15, {{red, 0.5}, {orange, 0.5}}},
        {30, {{orange, 1}}},
        {90, {{yellow, 0.5}, {green, 0.5}}},
        {330, {{magenta, 0.5}, {red, 0.5}}},
        {300, {{magenta, 1}}},
        {-10, {{magenta, 1}}},
    };
    // A hue on a band centre gives that band the whole weight, and a hue midway between two
    // centres gives each of them half; 15 lies halfway between red at 0 and orange at 30. Unlike
    // rgb, a hue of -10 is expected to give magenta the whole weight rather than wrap towards red.
    for (const auto& c : cases) {
        PresetLook::BandValues expected{};
        for (const auto& [band, weight] : c.weights) {
            expected[band] = weight;
        }
        const PresetLook::BandValues weights = PresetLook::hueWeights(c.hue);
        double sum = 0;
        for (size_t i = 0; i < PresetLook::bandCount; ++i) {
            EXPECT_NEAR(weights[i], expected[i], 1e-15) << c.hue << " band " << i;
            sum += weights[i];
        }
        // The weights over all bands must sum to 1 for every hue in the table.
        EXPECT_NEAR(sum, 1, 1e-15) << c.hue;
    }
}

TEST(PresetLook, AppliesWorkedExamples) {
    // Greyscale keeps black at black, and the red channel curve then maps 0 to 40. So only red is
    // lifted, to 40/255, which tints the monochrome result.
    PresetSettings redCurve{{"ConvertToGrayscale", true},
                            {"ToneCurvePV2012Red", std::vector<double>{0, 40, 255, 255}}};
    const struct {
        const char* name;
        PresetSettings settings;
        RGBColor input;
        RGBColor expected;
        double tolerance;
    } cases[] = {
        {"monochrome luma",
         {{"ConvertToGrayscale", true}},
         {1, 0, 0},
         {0.299, 0.299, 0.299},
         1e-12},
        {"monochrome with red mix",
         {{"ConvertToGrayscale", true}, {"GrayMixerRed", 100.0}},
         {1, 0, 0},
         {0.649, 0.649, 0.649},
         1e-12},
        {"monochrome tinted by a channel curve", redCurve, {0, 0, 0}, {40.0 / 255, 0, 0}, 1e-12},
        {"contrast through the transform",
         {{"Contrast2012", 100.0}},
         {0.25, 0.5, 0.75},
         {0.15450703414486278, 0.5, 0.8454929658551372},
         1e-12},
        {"whites clamp at 1", {{"Whites2012", 100.0}}, {1, 1, 1}, {1, 1, 1}, 0},
        {"saturation 0 gives luma grey",
         {{"Saturation", -100.0}, {"ConvertToGrayscale", false}},
         {0.8, 0.4, 0.2},
         {0.4968, 0.4968, 0.4968},
         1e-12},
        {"global grade adds luminance",
         {{"ColorGradeGlobalLum", 20.0}},
         {0.3, 0.5, 0.7},
         {0.34, 0.54, 0.74},
         1e-12},
        {"shadows grade leaves highlights",
         {{"ColorGradeShadowLum", 50.0}},
         {0.9, 0.9, 0.9},
         {0.9, 0.9, 0.9},
         1e-12},
        {"inputs above 1 come out clamped",
         {{"Exposure2012", 1.0}},
         {1.2, -0.1, 0.5},
         {1, 0, 0.6858},
         0.001},
    };
    // Greyscale red gives its luma weight 0.299, and GrayMixerRed 100 adds 0.35 to reach 0.649.
    // Saturation -100 on (0.8, 0.4, 0.2) gives the luma 0.8·0.299 + 0.4·0.587 + 0.2·0.114 =
    // 0.4968. A global grade luminance of 20 adds 0.04 to each channel. Output channels are
    // clamped to 0 … 1, so whites pushed past 1 and out-of-range inputs both end at the limits.
    for (const auto& c : cases) {
        expectNear(PresetLook(c.settings).apply(c.input), c.expected, c.tolerance, c.name);
    }
}

TEST(PresetLook, SaturationAndVibrance) {
    // Pure red is fully saturated: vibrance leaves it alone, and full saturation pins it.
    const PresetLook both({{"Saturation", 0.0}, {"Vibrance", 100.0}});
    // Saturation 0 is neutral, and vibrance changes nothing on red that is already fully
    // saturated.
    expectNear(both.apply({1, 0, 0}), {1, 0, 0}, 1e-12, "pure red");

    const PresetLook vibrant({{"Vibrance", 100.0}});
    const RGBColor dull{0.5, 0.45, 0.4};
    const HSVColor before = PresetLook::hsv(dull);
    const HSVColor after = PresetLook::hsv(vibrant.apply(dull));
    // Only the direction is checked: vibrance must raise the saturation of a dull colour.
    EXPECT_GT(after.saturation, before.saturation);

    // A grey has no colour to shift, saturate or make vibrant.
    const PresetLook colourful({{"Saturation", 60.0},
                                {"Vibrance", 40.0},
                                {"HueAdjustmentRed", 50.0},
                                {"SaturationAdjustmentRed", 50.0},
                                {"LuminanceAdjustmentRed", 50.0}});
    // All five adjustments together must leave a neutral grey exactly as it was.
    expectNear(colourful.apply({0.4, 0.4, 0.4}), {0.4, 0.4, 0.4}, 1e-12, "grey");
}

TEST(PresetLook, BandShiftsActOnTheirHues) {
    // An orange hue shift of +100 turns pure orange by 30 degrees, to yellow.
    const PresetLook hue({{"HueAdjustmentOrange", 100.0}});
    expectNear(hue.apply({1, 0.5, 0}), {1, 1, 0}, 1e-12, "orange to yellow");
    // A blue band change leaves red untouched.
    const PresetLook blue({{"SaturationAdjustmentBlue", -100.0}, {"HueAdjustmentBlue", 60.0}});
    expectNear(blue.apply({1, 0, 0}), {1, 0, 0}, 1e-12, "red untouched");
    // Desaturating the red band fully turns red into its value grey.
    const PresetLook desaturated({{"SaturationAdjustmentRed", -100.0}});
    // Band desaturation keeps the HSV value, so (0.8, 0.2, 0.2) becomes grey 0.8. Global
    // Saturation -100, by contrast, lands on luma.
    expectNear(desaturated.apply({0.8, 0.2, 0.2}), {0.8, 0.8, 0.8}, 1e-12, "red to grey");
}

TEST(PresetLook, IdentityTestUsesTheFixedSamples) {
    // The indices show blue stepping fastest, then green every 5 entries, then red every 25, in
    // steps of 0.2, with the list ending at white.
    const auto& samples = PresetLook::samples();
    EXPECT_EQ(samples.front(), (RGBColor{0, 0, 0}));
    EXPECT_EQ(samples[1], (RGBColor{0, 0, 0.2}));
    EXPECT_EQ(samples[5], (RGBColor{0, 0.2, 0}));
    EXPECT_EQ(samples[25], (RGBColor{0.2, 0, 0}));
    EXPECT_EQ(samples.back(), (RGBColor{1, 1, 1}));
    // A default look must map every sample to itself, while even a small Blacks2012 shift must
    // fail the identity test.
    EXPECT_TRUE(PresetLook().passesIdentityTest());
    EXPECT_FALSE(PresetLook({{"Blacks2012", 10.0}}).passesIdentityTest());
}

TEST(PresetLook, ManyThreadsApplyOneLookAlike) {
    const PresetLook look({{"Contrast2012", 30.0},
                           {"ToneCurvePV2012", std::vector<double>{0, 10, 128, 140, 255, 250}},
                           {"HueAdjustmentRed", 20.0},
                           {"ColorGradeShadowSat", 25.0}});
    std::vector<RGBColor> expected;
    for (const RGBColor& sample : PresetLook::samples()) {
        // Serial results from the same look serve as the reference for the threaded runs.
        expected.push_back(look.apply(sample));
    }
    std::vector<std::vector<RGBColor>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        // Each thread writes only to its own result vector while all of them share one const look.
        // Any shared state that apply changes would therefore show up as differing output.
        threads.emplace_back([&look, &result] {
            for (const RGBColor& sample : PresetLook::samples()) {
                result.push_back(look.apply(sample));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& result : results) {
        EXPECT_EQ(result, expected);
    }
}

}  // namespace
}  // namespace sorvela
