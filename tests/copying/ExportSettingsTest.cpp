/*
 * Checks the JSON form of ExportSettings. toJSON and fromJSON must round-trip a sample with and
 * without a long edge. fromJSON must give an empty optional for each malformed case listed.
 * Equality must tell long edges apart, and format raw values must map back to their format. The
 * sample helper gives each test the same settings, so a field the encoder drops or the comparison
 * ignores shows as a mismatch.
 */
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "models/ExportSettings.h"

namespace sorvela {
namespace {

// Sets all six fields the JSON carries, so the round trip and the key count of six cover each of
// them.
ExportSettings sample() {
    ExportSettings settings;
    settings.format = ExportSettings::Format::heif;
    settings.quality = 0.8;
    settings.uses16Bit = true;
    settings.longEdge = 2048;
    settings.keepsLocation = false;
    settings.appliesLook = true;
    return settings;
}

TEST(ExportSettings, RoundTripsThroughJSON) {
    const ExportSettings settings = sample();
    EXPECT_EQ(ExportSettings::fromJSON(settings.toJSON()), settings);
    EXPECT_EQ(QJsonDocument::fromJson(settings.toJSON()).object().size(), 6);

    ExportSettings unlimited = settings;
    // An unset long edge is left out of the object rather than written as null, so the count drops
    // from six to five, and fromJSON must read its absence back as nullopt.
    unlimited.longEdge.reset();
    const QJsonObject object = QJsonDocument::fromJson(unlimited.toJSON()).object();
    EXPECT_EQ(object.size(), 5);
    EXPECT_FALSE(object.contains("longEdge"));
    EXPECT_EQ(ExportSettings::fromJSON(unlimited.toJSON()), unlimited);
}

TEST(ExportSettings, DecodesOnlyTheExactForm) {
    // The extra key is one fromJSON does not know; it is ignored and does not make decoding fail.
    const QByteArray full =
        R"({"format":"png","quality":0.5,"uses16Bit":false,"longEdge":1000,"keepsLocation":true,"appliesLook":false,"extra":1})";
    const auto decoded = ExportSettings::fromJSON(full);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->format, ExportSettings::Format::png);
    EXPECT_EQ(decoded->quality, 0.5);
    EXPECT_EQ(decoded->longEdge, 1000);
    EXPECT_TRUE(decoded->keepsLocation);
    EXPECT_FALSE(decoded->appliesLook);

    // decodes says whether fromJSON should give a value; longEdge is what that value should then
    // hold, and is checked only for cases that decode.
    struct Case {
        const char* json;
        bool decodes;
        std::optional<qint64> longEdge;
    };
    // Only longEdge may be absent or null; the other keys here are required with their exact JSON
    // types, so a quoted quality, 0 for a bool, a string or fractional long edge, an upper-case or
    // unknown format, a top-level array or non-JSON text all fail.
    const Case cases[] = {
        {R"({"format":"jpeg","quality":1,"uses16Bit":false,"keepsLocation":true,"appliesLook":true})", true, std::nullopt},
        {R"({"format":"jpeg","quality":1,"uses16Bit":false,"longEdge":null,"keepsLocation":true,"appliesLook":true})", true, std::nullopt},
        {R"({"format":"JPEG","quality":1,"uses16Bit":false,"keepsLocation":true,"appliesLook":true})", false, std::nullopt},
        {R"({"format":"tiff","quality":1,"uses16Bit":false,"keepsLocation":true,"appliesLook":true})", false, std::nullopt},
        {R"({"format":"jpeg","uses16Bit":false,"keepsLocation":true,"appliesLook":true})", false, std::nullopt},
        {R"({"format":"jpeg","quality":1,"keepsLocation":true,"appliesLook":true})", false, std::nullopt},
        {R"({"format":"jpeg","quality":1,"uses16Bit":false,"appliesLook":true})", false, std::nullopt},
        {R"({"format":"jpeg","quality":1,"uses16Bit":false,"keepsLocation":true})", false, std::nullopt},
        {R"({"format":"jpeg","quality":"1","uses16Bit":false,"keepsLocation":true,"appliesLook":true})", false, std::nullopt},
        {R"({"format":"jpeg","quality":1,"uses16Bit":0,"keepsLocation":true,"appliesLook":true})", false, std::nullopt},
        {R"({"format":"jpeg","quality":1,"uses16Bit":false,"longEdge":"big","keepsLocation":true,"appliesLook":true})", false, std::nullopt},
        {R"({"format":"jpeg","quality":1,"uses16Bit":false,"longEdge":1.5,"keepsLocation":true,"appliesLook":true})", false, std::nullopt},
        {R"(["jpeg"])", false, std::nullopt},
        {"not json", false, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto settings = ExportSettings::fromJSON(c.json);
        EXPECT_EQ(settings.has_value(), c.decodes) << c.json;
        if (settings) {
            EXPECT_EQ(settings->longEdge, c.longEdge) << c.json;
        }
    }
}

// Setting b's long edge to 0 makes it differ from the sample's 2048, and an unset long edge still
// differs from 0, so the comparison tells a zero long edge from none.
TEST(ExportSettings, EqualityIncludesTheLongEdge) {
    ExportSettings a = sample();
    ExportSettings b = sample();
    EXPECT_EQ(a, b);
    b.longEdge = 0;
    EXPECT_NE(a, b);
    a.longEdge.reset();
    EXPECT_NE(a, b);
    b.longEdge.reset();
    EXPECT_EQ(a, b);
}

// Each of the three formats maps to its raw string and back; lookup is case-sensitive, so "Heif"
// and the empty string find nothing.
TEST(ExportSettings, FormatsByRawValue) {
    EXPECT_EQ(ExportFormats::all().size(), 3);
    for (const auto format : ExportFormats::all()) {
        EXPECT_EQ(ExportFormats::fromRawValue(ExportFormats::rawValue(format)), format);
    }
    EXPECT_FALSE(ExportFormats::fromRawValue("Heif"));
    EXPECT_FALSE(ExportFormats::fromRawValue(""));
}

}  // namespace
}  // namespace sorvela
