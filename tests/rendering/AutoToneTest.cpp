/*
 * Tests AutoTone's proposed light adjustments for histograms of flat grey images, with and without
 * a develop preset previewed under them. Cases check exposure, contrast, whites and blacks at
 * known grey levels. They also check that exposure is rounded to hundredths and the other sliders
 * to whole numbers. Finally, they check that the curve without preset or adjustments is the
 * identity ramp and that a brightening preset lowers the proposed exposure.
 */
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

#include "models/DevelopPreset.h"
#include "utilities/AutoTone.h"
#include "utilities/Histogram.h"

namespace sorvela {
namespace {

using Slider = LightAdjustments::Slider;

// Every pixel has the same level, so all of the histogram's weight falls in a single bin.
Histogram histogramOfGrey(int level) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(qRgb(level, level, level));
    // Dereferences make's optional result on the assumption that this image always gives one.
    return *Histogram::make(image, 512);
}

// True when the value is a whole number of hundredths within floating-point noise: -0.23 passes,
// -0.235 does not.
bool isWholeHundredths(double value) {
    return std::abs(value * 100 - std::round(value * 100)) < 1e-9;
}

TEST(AutoTone, UniformMidGreyWithoutPreset) {
    const LightAdjustments result = AutoTone::adjustments(histogramOfGrey(128), std::nullopt);

    // Exposure moves 70 % of the way from 128/255 toward 0.42, found by bisection.
    const double exposure = result[Slider::exposure];
    EXPECT_LT(exposure, 0);
    EXPECT_TRUE(isWholeHundredths(exposure)) << exposure;
    LightAdjustments exposureOnly;
    exposureOnly.set(Slider::exposure, exposure);
    const double target = 128 / 255.0 + 0.7 * (0.42 - 128 / 255.0);
    // 128/255 is about 0.502, and moving 70 % of the way toward 0.42 gives about 0.445; the curve
    // at 128 with the proposed exposure must land within 0.005 of that.
    EXPECT_NEAR(AutoTone::curve(std::nullopt, exposureOnly)[128], target, 0.005);

    // σ 0 asks for 33, limited to 30; the 99.5 % and 0.5 % levels are both 128.
    EXPECT_EQ(result[Slider::contrast], 30);
    EXPECT_EQ(result[Slider::whites], 30);
    EXPECT_EQ(result[Slider::blacks], -30);
    // Highlights and shadows are left unset for this histogram rather than set to zero.
    EXPECT_FALSE(result.values().contains(Slider::highlights));
    EXPECT_FALSE(result.values().contains(Slider::shadows));
}

TEST(AutoTone, ProposalsFollowTheHistogram) {
    struct Case {
        const char* name;
        int level;
        double exposure;  // NaN: not checked
        double whites;
    };
    const Case cases[] = {
        // Dark photos get at most +0.7 and only 35 % of the way to middle grey.
        {"very dark", 10, 0.7, 30},
        // A 99.5 % level of 254 or 255 gives whites 0.
        {"white", 255, -1.5, 0},
        {"near white", 254, std::nan(""), 0},
    };
    for (const Case& c : cases) {
        const LightAdjustments result = AutoTone::adjustments(histogramOfGrey(c.level), std::nullopt);
        if (!std::isnan(c.exposure)) {
            EXPECT_DOUBLE_EQ(result[Slider::exposure], c.exposure) << c.name;
        }
        EXPECT_EQ(result[Slider::whites], c.whites) << c.name;
        for (const Slider slider : {Slider::contrast, Slider::highlights, Slider::shadows,
                                    Slider::whites, Slider::blacks}) {
            // Every slider other than exposure must come out a whole number.
            EXPECT_EQ(result[slider], std::round(result[slider])) << c.name;
        }
    }
}

TEST(AutoTone, CurveIsTheIdentityRampWithoutPresetOrAdjustments) {
    const AutoTone::Curve curve = AutoTone::curve(std::nullopt, LightAdjustments());
    for (int i = 0; i < 256; ++i) {
        ASSERT_DOUBLE_EQ(curve[i], i / 255.0);
    }
    Histogram::Bins bins{};
    // An all-zero histogram has deviation 0. Half the weight at each end of the ramp (0 and 1) has
    // mean 0.5 and deviation 0.5.
    EXPECT_EQ(AutoTone::standardDeviation(bins, curve), 0);
    bins[0] = 0.5;
    bins[255] = 0.5;
    EXPECT_DOUBLE_EQ(AutoTone::standardDeviation(bins, curve), 0.5);
}

// The proposal measures the preset as previewed: a preset that already brightens the
// photo leaves less exposure to add.
TEST(AutoTone, AllowsForThePreviewedPreset) {
    const Histogram histogram = histogramOfGrey(60);
    const DevelopPreset bright(QStringLiteral("b.xmp"), QStringLiteral("Bright"), std::nullopt,
                               {{"Exposure2012", 1.0}});
    const double alone = AutoTone::adjustments(histogram, std::nullopt)[Slider::exposure];
    const double withPreset = AutoTone::adjustments(histogram, bright)[Slider::exposure];
    const double atHalf = AutoTone::adjustments(histogram, bright.atAmount(0.5))[Slider::exposure];
    // The stronger the previewed preset, the less exposure is proposed: full preset, then half
    // amount, then no preset.
    EXPECT_LT(withPreset, atHalf);
    EXPECT_LT(atHalf, alone);
}

}  // namespace
}  // namespace sorvela
