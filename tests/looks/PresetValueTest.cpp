/*
 * Checks how JSON values decode into PresetValue, and that the PresetValues readers return a
 * setting only when it holds the requested type. It also checks the text of PresetLoadError
 * messages. A helper wraps each JSON snippet in an array so that scalars parse, and the decoded
 * values, readers and messages are then compared with tables of expected results.
 */
#include <gtest/gtest.h>

#include "models/PresetLoadError.h"
#include "models/PresetValue.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

namespace sorvela {
namespace {

// Wraps the text in an array so that bare scalars parse as JSON documents.
QJsonValue parse(const char* json) {
    const QByteArray wrapped = QByteArray("[") + json + "]";
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    // A parse error marks the test as failed but still returns the array's first element, which is
    // Undefined when the array is empty.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.array().at(0);
}

TEST(PresetValue, DecodesJsonInNumberFlagListTextOrder) {
    const struct {
        const char* json;
        std::optional<PresetValue> expected;
    } cases[] = {
        {"1", PresetValue(1.0)},
        {"-12.5", PresetValue(-12.5)},
        {"true", PresetValue(true)},
        {"false", PresetValue(false)},
        {"\"1\"", PresetValue(QStringLiteral("1"))},
        {"\"Adobe Vivid\"", PresetValue(QStringLiteral("Adobe Vivid"))},
        {"[0, 0, 255, 255]", PresetValue(std::vector<double>{0, 0, 255, 255})},
        {"[]", PresetValue(std::vector<double>{})},
        {"[1, \"2\"]", std::nullopt},
        {"[true]", std::nullopt},
        {"null", std::nullopt},
        {"{\"a\": 1}", std::nullopt},
    };
    // A quoted "1" stays text and is not read as a number. A list decodes only when every element
    // is a number, so mixed or boolean lists are rejected, while an empty list is accepted. Null
    // and objects are rejected too.
    for (const auto& c : cases) {
        QString error;
        const auto decoded = PresetValues::fromJson(parse(c.json), &error);
        EXPECT_EQ(decoded, c.expected) << c.json;
        // The error text must be set exactly when decoding fails, and must stay empty when it
        // succeeds.
        EXPECT_EQ(error.isEmpty(), c.expected.has_value()) << c.json;
    }
}

TEST(PresetValue, ReadsSettingsOnlyInTheirOwnCase) {
    const PresetSettings settings = {
        {"Exposure2012", 1.5},
        {"Contrast2012", QStringLiteral("20")},
        {"ConvertToGrayscale", true},
        {"ToneCurvePV2012", std::vector<double>{0, 0, 255, 255}},
        {"Whites2012", std::numeric_limits<double>::quiet_NaN()},
        {"Blacks2012", -std::numeric_limits<double>::infinity()},
    };
    // Each reader matches only its own type: the string "20" under Contrast2012 is not read as a
    // number, and a number is not read as text.
    EXPECT_EQ(PresetValues::number(settings, "Exposure2012"), 1.5);
    EXPECT_EQ(PresetValues::number(settings, "Contrast2012"), std::nullopt);
    // The default is returned both for a missing key and, below, for a non-finite number. Without
    // a default, both cases give nullopt.
    EXPECT_EQ(PresetValues::number(settings, "Missing", 50), 50);
    // Non-finite numbers count as absent so they never reach a look.
    EXPECT_EQ(PresetValues::number(settings, "Whites2012"), std::nullopt);
    EXPECT_EQ(PresetValues::number(settings, "Blacks2012", 3), 3);

    EXPECT_EQ(PresetValues::text(settings, "Contrast2012"), QStringLiteral("20"));
    EXPECT_EQ(PresetValues::text(settings, "Exposure2012"), std::nullopt);
    EXPECT_EQ(PresetValues::flag(settings, "ConvertToGrayscale"), true);
    EXPECT_EQ(PresetValues::flag(settings, "Contrast2012"), std::nullopt);
    // list returns a pointer, which is null when the value under the key is not a list.
    ASSERT_NE(PresetValues::list(settings, "ToneCurvePV2012"), nullptr);
    EXPECT_EQ(PresetValues::list(settings, "ToneCurvePV2012")->size(), 4u);
    EXPECT_EQ(PresetValues::list(settings, "Exposure2012"), nullptr);
}

TEST(PresetLoadError, DescriptionNamesTheFile) {
    const struct {
        PresetLoadError error;
        const char* expected;
    } cases[] = {
        {PresetLoadError::unreadable("Warm.dng"),
         "Warm.dng isn't a Lightroom preset this app can read."},
        {PresetLoadError::notADevelopPreset("Old.lrtemplate"),
         "Old.lrtemplate isn't a Develop preset."},
        {PresetLoadError::unreadable("100% %@.xmp"),
         "100% %@.xmp isn't a Lightroom preset this app can read."},
    };
    // File names containing percent signs and %@ must appear literally in the message text.
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.localizedDescription().toStdString(), c.expected);
    }
}

}  // namespace
}  // namespace sorvela
