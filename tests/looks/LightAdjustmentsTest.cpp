/*
 * Tests LightAdjustments as a sparse map from Slider to value. set() clamps a value to the
 * slider's range and ignores non-finite input. It stores nothing when the magnitude is below the
 * slider's threshold, erasing any earlier entry. Equality and qHash depend only on the stored
 * entries, so sets built in any order or from zeros compare equal to fresh ones. JSON decoding
 * follows the same clamp-and-drop rules. Formatting and slider metadata are checked against the
 * same step and range values.
 */
#include <gtest/gtest.h>

#include "models/LightAdjustments.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

namespace sorvela {
namespace {

using Slider = LightAdjustments::Slider;

// Each slider's threshold is half its step and is itself kept. Exposure drops 0.004 but keeps
// 0.005, and clamps 7 to 5. Contrast drops 0.49, keeps 0.5, and clamps 150 and -250 to ±100. A
// blacks value of -0.3 is under its threshold.
TEST(LightAdjustments, WritesClampAndDropNearZero) {
    const struct {
        Slider slider;
        double written;
        double expected;  // 0 means no entry is stored
    } cases[] = {
        {Slider::exposure, 0.004, 0},       {Slider::exposure, 0.005, 0.005},
        {Slider::exposure, -0.005, -0.005}, {Slider::exposure, 7, 5},
        {Slider::contrast, 0.49, 0},        {Slider::contrast, 0.5, 0.5},
        {Slider::contrast, 150, 100},       {Slider::contrast, -250, -100},
        {Slider::blacks, -0.3, 0},          {Slider::whites, 42, 42},
    };
    for (const auto& c : cases) {
        LightAdjustments adjustments;
        adjustments.set(c.slider, c.written);
        // operator[] reads 0 for a slider with no entry.
        EXPECT_EQ(adjustments[c.slider], c.expected) << c.written;
        EXPECT_EQ(adjustments.values().count(c.slider), c.expected != 0 ? 1u : 0u) << c.written;
        // Each case writes once into a fresh set, so there is at most one entry.
        EXPECT_EQ(adjustments.values().size(), adjustments.isEmpty() ? 0u : 1u);
    }
}

TEST(LightAdjustments, RemovedWriteClearsAnOldValue) {
    LightAdjustments adjustments;
    adjustments.set(Slider::shadows, 30);
    // A below-threshold write erases the earlier 30 instead of being skipped.
    adjustments.set(Slider::shadows, 0.2);
    EXPECT_EQ(adjustments[Slider::shadows], 0);
    EXPECT_TRUE(adjustments.isEmpty());
}

TEST(LightAdjustments, AllZeroSetEqualsFreshSet) {
    LightAdjustments adjustments;
    for (Slider slider : LightAdjustments::allSliders) {
        // Exact zeros store nothing, so the result must also hash like a fresh set.
        adjustments.set(slider, 0);
    }
    EXPECT_TRUE(adjustments.isEmpty());
    EXPECT_EQ(adjustments, LightAdjustments());
    EXPECT_EQ(qHash(adjustments), qHash(LightAdjustments()));
}

TEST(LightAdjustments, RefusesNonFiniteValues) {
    const double refused[] = {std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()};
    for (double value : refused) {
        LightAdjustments adjustments;
        adjustments.set(Slider::exposure, 1.25);
        // NaN and ±infinity are ignored. Exposure keeps 1.25, and contrast gains no entry.
        adjustments.set(Slider::exposure, value);
        adjustments.set(Slider::contrast, value);
        EXPECT_EQ(adjustments[Slider::exposure], 1.25) << value;
        EXPECT_EQ(adjustments.values().size(), 1u) << value;
    }
}

TEST(LightAdjustments, EqualSetsHashAlike) {
    LightAdjustments first;
    first.set(Slider::exposure, 0.35);
    first.set(Slider::shadows, 20);
    LightAdjustments second;
    second.set(Slider::shadows, 20);
    // The same entries written in reverse order give an equal set and an equal hash.
    second.set(Slider::exposure, 0.35);
    EXPECT_EQ(first, second);
    EXPECT_EQ(qHash(first), qHash(second));
    second.set(Slider::shadows, 21);
    EXPECT_NE(first, second);
}

// In the first case, exposure 7 clamps to 5, contrast 0.2 falls under its threshold, and a numeric
// vibrance is left out of the result. A non-number under the same vibrance key fails, as do null
// and a top-level array. So value types are checked for every key.
TEST(LightAdjustments, DecodesJson) {
    const struct {
        const char* json;
        std::optional<std::map<Slider, double>> expected;  // nothing: decoding fails
    } cases[] = {
        {R"({"exposure": 7, "contrast": 0.2, "vibrance": 30})",
         std::map<Slider, double>{{Slider::exposure, 5}}},
        {R"({})", std::map<Slider, double>{}},
        {R"({"shadows": 20, "blacks": -101})",
         std::map<Slider, double>{{Slider::shadows, 20}, {Slider::blacks, -100}}},
        {R"({"exposure": "high"})", std::nullopt},
        {R"({"vibrance": "x"})", std::nullopt},
        {R"({"exposure": null})", std::nullopt},
        {R"([1, 2])", std::nullopt},
    };
    for (const auto& c : cases) {
        const QJsonDocument document = QJsonDocument::fromJson(c.json);
        // An array document is passed as an array value, so fromJson receives a non-object.
        const QJsonValue json =
            document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        QString error;
        const auto decoded = LightAdjustments::fromJson(json, &error);
        ASSERT_EQ(decoded.has_value(), c.expected.has_value()) << c.json;
        // The error text is filled in exactly when decoding fails.
        EXPECT_EQ(error.isEmpty(), c.expected.has_value()) << c.json;
        if (decoded) {
            EXPECT_EQ(decoded->values(), *c.expected) << c.json;
        }
    }
}

TEST(LightAdjustments, EncodesOnlyStoredSliders) {
    LightAdjustments adjustments;
    EXPECT_EQ(QJsonDocument(adjustments.toJson()).toJson(QJsonDocument::Compact), "{}");
    adjustments.set(Slider::exposure, 0.35);
    adjustments.set(Slider::shadows, 20);
    // 0.1 is under the contrast threshold, so only exposure and shadows are encoded.
    adjustments.set(Slider::contrast, 0.1);
    EXPECT_EQ(QJsonDocument(adjustments.toJson()).toJson(QJsonDocument::Compact),
              R"({"exposure":0.35,"shadows":20})");
    // Decoding the encoded form gives back an equal set.
    EXPECT_EQ(LightAdjustments::fromJson(adjustments.toJson()), adjustments);
}

// Exposure shows two decimals and the other sliders shown here whole numbers. Positive values get
// a "+", while a value that rounds to zero gets no sign: 0.004 gives "0.00" and shadows 0.4 gives
// "0".
TEST(LightAdjustments, FormatsSliderTexts) {
    const struct {
        Slider slider;
        double value;
        const char* expected;
    } cases[] = {
        {Slider::exposure, 0.004, "0.00"}, {Slider::exposure, -0.5, "-0.50"},
        {Slider::exposure, 1, "+1.00"},    {Slider::exposure, 0.35, "+0.35"},
        {Slider::shadows, 0.4, "0"},       {Slider::shadows, -12, "-12"},
        {Slider::highlights, 100, "+100"}, {Slider::contrast, 25, "+25"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LightAdjustments::format(c.slider, c.value).toStdString(), c.expected) << c.value;
    }
}

TEST(LightAdjustments, SlidersDescribeThemselves) {
    EXPECT_EQ(LightAdjustments::allSliders.front(), Slider::exposure);
    EXPECT_EQ(LightAdjustments::allSliders.back(), Slider::blacks);
    for (Slider slider : LightAdjustments::allSliders) {
        EXPECT_EQ(LightAdjustments::sliderFromRawValue(LightAdjustments::rawValue(slider)), slider);
        // The threshold is half the step for every slider.
        EXPECT_EQ(LightAdjustments::threshold(slider), LightAdjustments::step(slider) / 2);
    }
    EXPECT_EQ(LightAdjustments::title(Slider::highlights), "Highlights");
    // Raw values are case-sensitive, so "Exposure" is not a slider.
    EXPECT_EQ(LightAdjustments::sliderFromRawValue("Exposure"), std::nullopt);
    EXPECT_EQ(LightAdjustments::range(Slider::exposure).upper, 5);
    EXPECT_EQ(LightAdjustments::range(Slider::whites).lower, -100);
}

}  // namespace
}  // namespace sorvela
