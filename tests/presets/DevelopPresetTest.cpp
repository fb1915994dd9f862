/*
 * Covers loading Develop presets from .lrtemplate and .xmp files and how the preset value behaves:
 * reader choice by extension, error wording, title rules, non-finite numbers, which settings are
 * flagged unsupported, amount clamping and labels, and combining a preset with light-slider
 * adjustments. The fixture writes each file into a temporary folder and loads it by path, so a
 * loaded preset's id is its file name.
 */
#include "PresetReaderSupport.h"
#include "models/DevelopPreset.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <cmath>

namespace sorvela {
namespace {

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Builds a Lua-table preset; titleEntry is spliced in before type, so it must end with a comma or
// be empty, and settings defaults to one exposure value.
QByteArray luaPreset(const QByteArray& titleEntry,
                     const QByteArray& settings = "Exposure2012 = 0.5") {
    return "s = { " + titleEntry + " type = 'Develop', value = { settings = { " + settings +
           " } } }";
}

// Wraps `inside` in an XMP packet whose description already carries PresetType Normal and Exposure
// 0.5, so every load has one known setting.
QByteArray xmpPreset(const QByteArray& inside) {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
           "xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\">"
           "<rdf:Description crs:PresetType=\"Normal\" crs:Exposure2012=\"0.5\">" +
           inside + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

class DevelopPresetFiles : public testing::Test {
protected:
    // Writes `bytes` under `fileName` in a fresh folder and loads it.
    DevelopPreset::LoadResult load(const QString& fileName, const QByteArray& bytes) {
        const QString path = folder_.filePath(fileName);
        test::writeFile(path, bytes);
        return DevelopPreset::load(path);
    }

    // Each test gets its own folder, removed when the test ends.
    QTemporaryDir folder_;
};

TEST_F(DevelopPresetFiles, ChoosesTheReaderByExtensionInLowerCase) {
    // Upper-case LRTEMPLATE still picks the Lua reader, and the id keeps the name's case.
    const DevelopPreset::LoadResult upper = load(text("Warm.LRTEMPLATE"), luaPreset(""));
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->id(), text("Warm.LRTEMPLATE"));
    EXPECT_EQ(upper->settings().value(text("Exposure2012")), PresetValue(0.5));

    const DevelopPreset::LoadResult xmp = load(text("Warm.Xmp"), xmpPreset(""));
    ASSERT_TRUE(xmp);
    EXPECT_EQ(xmp->settings().value(text("Exposure2012")), PresetValue(0.5));

    const struct {
        const char* fileName;
        const char* message;
    } refused[] = {
        {"Warm.dng", "Warm.dng isn't a Lightroom preset this app can read."},
        {"Warm", "Warm isn't a Lightroom preset this app can read."},
        {"Warm.lrtemplate.txt", "Warm.lrtemplate.txt isn't a Lightroom preset this app can read."},
    };
    // Unknown, missing or non-final extensions are refused as unreadable, with the whole file name
    // in the message.
    for (const auto& test : refused) {
        const DevelopPreset::LoadResult result = load(text(test.fileName), luaPreset(""));
        ASSERT_FALSE(result) << test.fileName;
        EXPECT_EQ(result.error().kind(), PresetLoadError::Kind::unreadable);
        EXPECT_EQ(result.error().localizedDescription(), text(test.message));
    }
}

TEST_F(DevelopPresetFiles, MissingFilesAndFoldersAreUnreadable) {
    // Folders named like presets fail exactly as missing files do.
    ASSERT_TRUE(QDir(folder_.path()).mkdir(text("Folder.xmp")));
    ASSERT_TRUE(QDir(folder_.path()).mkdir(text("Folder.lrtemplate")));
    for (const char* name :
         {"Folder.xmp", "Folder.lrtemplate", "Missing.xmp", "Missing.lrtemplate"}) {
        const DevelopPreset::LoadResult result = DevelopPreset::load(folder_.filePath(text(name)));
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error(), PresetLoadError::unreadable(text(name)));
    }
}

TEST_F(DevelopPresetFiles, ReportsAnotherPresetTypeByFileName) {
    // A Lua preset of type Metadata gets its own refusal naming the file.
    const DevelopPreset::LoadResult result =
        load(text("Old.lrtemplate"), "s = { type = 'Metadata', value = { settings = {} } }");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().localizedDescription(),
              text("Old.lrtemplate isn't a Develop preset."));
}

TEST_F(DevelopPresetFiles, Titles) {
    // A "$$$/key=text" title keeps what follows its first "="; a key with no "=" and plain text
    // stay whole, an empty title stays empty, and only a missing title falls back to the file name
    // without its extension.
    const struct {
        const char* fileName;
        QByteArray contents;
        const char* title;
    } cases[] = {
        {"A.lrtemplate", luaPreset("title = '$$$/CRS/Presets/Warm=Warm Tones',"), "Warm Tones"},
        {"B.lrtemplate", luaPreset("title = '$$$/CRS/Presets/Warm',"), "$$$/CRS/Presets/Warm"},
        {"C.lrtemplate", luaPreset("title = '$$$/A=B=C',"), "B=C"},
        {"D.lrtemplate", luaPreset("title = 'Plain=Text',"), "Plain=Text"},
        {"E.lrtemplate", luaPreset("title = '',"), ""},
        {"Warm Film.lrtemplate", luaPreset(""), "Warm Film"},
        {"Warm Film.xmp", xmpPreset(""), "Warm Film"},
        {"F.xmp",
         xmpPreset("<crs:Name><rdf:Alt><rdf:li>$$$/CRS/Presets/Cool=Cool Tones</rdf:li>"
                   "</rdf:Alt></crs:Name>"),
         "Cool Tones"},
        {"G.xmp", xmpPreset("<crs:Name><rdf:Alt><rdf:li/></rdf:Alt></crs:Name>"), ""},
    };
    for (const auto& test : cases) {
        const DevelopPreset::LoadResult result = load(text(test.fileName), test.contents);
        ASSERT_TRUE(result) << test.fileName;
        EXPECT_EQ(result->title(), text(test.title)) << test.fileName;
        EXPECT_EQ(result->id(), text(test.fileName));
    }
}

TEST_F(DevelopPresetFiles, AFreshPresetCarriesItsLookAndANewRevision) {
    const QByteArray contents =
        luaPreset("title = 'Warm',", "Contrast2012 = 30, CameraProfile = 'Adobe Landscape'");
    // Loading the same bytes twice gives two revisions, so a revision marks each load, not the
    // content.
    const DevelopPreset::LoadResult first = load(text("Warm.lrtemplate"), contents);
    const DevelopPreset::LoadResult second = load(text("Warm.lrtemplate"), contents);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->summary().has_value());
    EXPECT_EQ(first->amount(), 1.0);
    EXPECT_EQ(first->adjustments(), nullptr);
    EXPECT_EQ(first->look().contrast(), PresetLook(first->settings()).contrast());
    EXPECT_FALSE(first->look().isIdentity());
    // An unsupported camera profile is reported as "Profile (name)".
    EXPECT_EQ(first->unsupportedSettings(), QStringList{text("Profile (Adobe Landscape)")});
    EXPECT_FALSE(first->revision().isNull());
    EXPECT_NE(first->revision(), second->revision());
}

TEST_F(DevelopPresetFiles, NumbersThatAreNotFiniteLoadButChangeNothing) {
    const DevelopPreset::LoadResult lua =
        load(text("Huge.lrtemplate"), luaPreset("",
                                                "Exposure2012 = 1e999, Contrast2012 = -inf, "
                                                "Saturation = -nan"));
    const DevelopPreset::LoadResult xmp =
        load(text("Huge.xmp"),
             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
             "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
             "xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\"><rdf:Description "
             "crs:Exposure2012=\"1e999\" crs:Contrast2012=\"-inf\" crs:Saturation=\"nan\"/>"
             "</rdf:RDF></x:xmpmeta>");
    // Infinite values are kept in the settings as read, yet the look built from them is identity.
    for (const DevelopPreset::LoadResult* result : {&lua, &xmp}) {
        ASSERT_TRUE(*result);
        const PresetSettings& settings = result->value().settings();
        EXPECT_EQ(settings.value(text("Exposure2012")), PresetValue(INFINITY));
        EXPECT_EQ(settings.value(text("Contrast2012")), PresetValue(-INFINITY));
        EXPECT_TRUE(result->value().look().isIdentity());
    }
}

TEST(DevelopPreset, FileExtensions) {
    EXPECT_EQ(DevelopPreset::fileExtensions(), (QStringList{text("lrtemplate"), text("xmp")}));
}

TEST(DevelopPreset, UnsupportedFeatures) {
    const QString profile = text("CameraProfile");
    // Calibration is listed once however many calibration keys are non-zero; zero, negative zero
    // and text values don't count, a numeric profile is ignored, and profile names compare with
    // case.
    const struct {
        const char* label;
        PresetSettings settings;
        QStringList expected;
    } cases[] = {
        {"profile then calibration",
         {{profile, PresetValue(text("Adobe Landscape"))},
          {text("RedHue"), PresetValue(10.0)},
          {text("BlueSaturation"), PresetValue(-5.0)}},
         {text("Profile (Adobe Landscape)"), text("Calibration")}},
        {"profile names compare with case",
         {{profile, PresetValue(text("adobe color"))}},
         {text("Profile (adobe color)")}},
        {"supported profile", {{profile, PresetValue(text("Camera Monochrome"))}}, {}},
        {"zero calibration", {{text("RedHue"), PresetValue(0.0)}}, {}},
        {"negative zero calibration", {{text("ShadowTint"), PresetValue(-0.0)}}, {}},
        {"profile as a number", {{profile, PresetValue(3.0)}}, {}},
        {"calibration as text", {{text("GreenHue"), PresetValue(text("5"))}}, {}},
        {"shadow tint alone", {{text("ShadowTint"), PresetValue(6.0)}}, {text("Calibration")}},
        {"other keys", {{text("Exposure2012"), PresetValue(1.0)}}, {}},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(DevelopPreset::unsupported(test.settings), test.expected) << test.label;
    }
}

// Returns Warm at full amount, or a copy made through atAmount for any other amount.
DevelopPreset warm(double amount = 1) {
    PresetSettings settings;
    settings.insert(text("Exposure2012"), PresetValue(0.3));
    const DevelopPreset preset(text("Warm.xmp"), text("Warm"), std::nullopt, settings);
    return amount == 1 ? preset : preset.atAmount(amount);
}

TEST(DevelopPreset, TitleWithAmount) {
    // Amounts round to whole percent, so 0.125 gives 13% and 0.004 gives 0%; 0.999 still shows
    // 100%, since only an amount of exactly 1 leaves the percentage out.
    const struct {
        double amount;
        const char* expected;
    } cases[] = {
        {1, "Warm"},          {0.5, "Warm 50%"},   {0, "Warm 0%"},
        {0.999, "Warm 100%"}, {0.125, "Warm 13%"}, {0.004, "Warm 0%"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(warm(test.amount).titleWithAmount(), text(test.expected)) << test.amount;
    }
}

TEST(DevelopPreset, AtAmountClampsAndRenewsTheRevision) {
    const DevelopPreset preset = warm();
    const struct {
        double amount;
        double expected;
    } cases[] = {{0.3, 0.3}, {-1, 0}, {0, 0}, {1, 1}, {2, 1}, {NAN, 0}};
    // Amounts clamp into 0 to 1 with NaN becoming 0; each copy gets a new revision but shares the
    // same look object.
    for (const auto& test : cases) {
        const DevelopPreset copy = preset.atAmount(test.amount);
        EXPECT_EQ(copy.amount(), test.expected) << test.amount;
        EXPECT_NE(copy.revision(), preset.revision()) << test.amount;
        EXPECT_EQ(&copy.look(), &preset.look()) << "the look is shared, not rebuilt";
    }
}

// Builds LightAdjustments by setting each listed slider in turn.
LightAdjustments adjustments(
    std::initializer_list<std::pair<LightAdjustments::Slider, double>> values) {
    LightAdjustments result;
    for (const auto& [slider, value] : values) {
        result.set(slider, value);
    }
    return result;
}

// Empty adjustments give back the same preset, revision included; with no preset either, there is
// nothing to return.
TEST(DevelopPreset, CombiningWithEmptyAdjustmentsChangesNothing) {
    const DevelopPreset preset = warm(0.5);
    const std::optional<DevelopPreset> same = DevelopPreset::combining(preset, LightAdjustments());
    ASSERT_TRUE(same);
    EXPECT_EQ(same->revision(), preset.revision());
    EXPECT_EQ(same->adjustments(), nullptr);
    EXPECT_FALSE(DevelopPreset::combining(std::nullopt, LightAdjustments()));
}

TEST(DevelopPreset, CombiningWithoutAPresetMakesTheEditPreset) {
    using Slider = LightAdjustments::Slider;
    // Sliders alone make a preset with id "edit" and title "Edit", whose settings use the 2012
    // setting names.
    const std::optional<DevelopPreset> edit =
        DevelopPreset::combining(std::nullopt, adjustments({{Slider::exposure, 0.5}}));
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->id(), text("edit"));
    EXPECT_EQ(edit->title(), text("Edit"));
    EXPECT_EQ(edit->settings(), (PresetSettings{{text("Exposure2012"), PresetValue(0.5)}}));
    EXPECT_EQ(edit->amount(), 1.0);
    EXPECT_EQ(edit->adjustments(), nullptr);
    EXPECT_TRUE(edit->unsupportedSettings().isEmpty());
    EXPECT_FALSE(edit->look().isIdentity());

    // Each of the six sliders maps to its own 2012 setting with the value unchanged.
    const std::optional<DevelopPreset> all =
        DevelopPreset::combining(std::nullopt, adjustments({{Slider::exposure, -1},
                                                            {Slider::contrast, 10},
                                                            {Slider::highlights, -20},
                                                            {Slider::shadows, 30},
                                                            {Slider::whites, -40},
                                                            {Slider::blacks, 50}}));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->settings(), (PresetSettings{{text("Exposure2012"), PresetValue(-1.0)},
                                               {text("Contrast2012"), PresetValue(10.0)},
                                               {text("Highlights2012"), PresetValue(-20.0)},
                                               {text("Shadows2012"), PresetValue(30.0)},
                                               {text("Whites2012"), PresetValue(-40.0)},
                                               {text("Blacks2012"), PresetValue(50.0)}}));
}

// With a preset, the sliders become a second look while id, title, settings, look and amount stay
// the preset's; only the revision is new.
TEST(DevelopPreset, CombiningWithAPresetAddsASecondLook) {
    const DevelopPreset preset = warm(0.5);
    const std::optional<DevelopPreset> combined =
        DevelopPreset::combining(preset, adjustments({{LightAdjustments::Slider::contrast, 20}}));
    ASSERT_TRUE(combined);
    EXPECT_NE(combined->revision(), preset.revision());
    ASSERT_NE(combined->adjustments(), nullptr);
    const PresetLook expected(PresetSettings{{text("Contrast2012"), PresetValue(20.0)}});
    EXPECT_EQ(combined->adjustments()->contrast(), expected.contrast());
    EXPECT_NE(combined->adjustments()->contrast(), 0.0);
    EXPECT_EQ(combined->id(), preset.id());
    EXPECT_EQ(combined->title(), preset.title());
    EXPECT_EQ(combined->settings(), preset.settings());
    EXPECT_EQ(&combined->look(), &preset.look());
    EXPECT_EQ(combined->amount(), 0.5);
    EXPECT_EQ(preset.adjustments(), nullptr) << "the original stays as it was";
}

}  // namespace
}  // namespace sorvela
