/*
 * Loads every plain file in the lrtemplate and xmp subfolders of the "presets" test data folder
 * through DevelopPreset::load. Each result is compared with a hand-written table keyed by relative
 * path. A file with an entry is checked for its title or its error text, an id equal to its file
 * name, the listed settings, the exact unsupported list and, when given, the number of settings. A
 * file without an entry only has to load. No loaded preset may keep a Look setting.
 */
#include "PresetReaderSupport.h"
#include "models/DevelopPreset.h"
#include "support/TestSupport.h"

#include <QDir>

#include <map>

namespace sorvela {
namespace {

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

PresetValue list(std::initializer_list<double> numbers) {
    return PresetValue(std::vector<double>(numbers));
}

// What each shared preset file holds, read from the file by hand.
struct Expectation {
    // The title, or for a file that is no develop preset, the error text.
    const char* titleOrError;
    // When false, the load must fail, titleOrError is compared with the error's localized text,
    // and the other fields are not checked.
    bool loads;
    // Only these keys are compared, so a file may hold more settings than are listed.
    std::vector<std::pair<const char*, PresetValue>> settings;
    // Compared as a whole list, so both the entries and their order must match
    // unsupportedSettings().
    QStringList unsupported;
    // When set, the total number of settings must match; when empty, the count is not checked.
    std::optional<qsizetype> settingCount;
};

const std::map<QString, Expectation>& expectations() {
    // Built once on first use; keys use forward slashes and the subfolder name, the same form
    // sharedPresetFiles produces.
    static const std::map<QString, Expectation> table = {
        {text("lrtemplate/robertdebock_classic_chrome.lrtemplate"),
         {"Classic Chrome",
          true,
          {{"CameraProfile", PresetValue(text("Camera CLASSIC CHROME"))},
           {"EnableCalibration", PresetValue(true)},
           {"ProcessVersion", PresetValue(text("6.7"))}},
          {text("Profile (Camera CLASSIC CHROME)")},
          3}},
        {text("lrtemplate/robertdebock_sky_enhancer_local.lrtemplate"),
         {"robertdebock_sky_enhancer_local.lrtemplate isn't a Develop preset.", false, {}, {}, {}}},
        {text("lrtemplate/synaptic_bangkok_1.lrtemplate"),
         {"Bangkok 1",
          true,
          {{"Clarity2012", PresetValue(22.0)},
           {"HueAdjustmentBlue", PresetValue(-5.0)},
           {"RedSaturation", PresetValue(-16.0)},
           {"AutoTone", PresetValue(true)},
           {"ToneCurvePV2012Red", list({0, 0, 255, 255})},
           {"Vibrance", PresetValue(21.0)}},
          {text("Calibration")},
          {}}},
        {text("lrtemplate/synaptic_dark_vignette_3.lrtemplate"),
         {"Dark Vignette 3",
          true,
          {{"PostCropVignetteAmount", PresetValue(-37.0)},
           {"PostCropVignetteFeather", PresetValue(66.0)},
           {"PostCropVignetteRoundness", PresetValue(-21.0)},
           {"EnableEffects", PresetValue(true)}},
          {},
          7}},
        {text("lrtemplate/synaptic_lens_correction_plus.lrtemplate"),
         {"Lens Correction Plus",
          true,
          {{"LensProfileSetup", PresetValue(text("Auto"))},
           {"orientation", PresetValue(text("AB"))},
           {"PerspectiveScale", PresetValue(100.0)},
           {"Sharpness", PresetValue(20.0)}},
          {},
          35}},
        {text("lrtemplate/synaptic_ossington_1.lrtemplate"),
         {"Ossington 1",
          true,
          {{"CameraProfile", PresetValue(text("Adobe Standard"))},
           {"Clarity2012", PresetValue(29.0)},
           {"ShadowTint", PresetValue(6.0)},
           {"ToneCurveName2012", PresetValue(text("Custom"))},
           {"ToneCurvePV2012", list({0,   0,   17,  11,  34,  27,  51,  45,  68,  63,  85,
                                     81,  102, 99,  119, 118, 136, 137, 153, 156, 170, 175,
                                     187, 193, 204, 210, 221, 226, 238, 241, 255, 255})}},
          {text("Calibration")},
          {}}},
        {text("xmp/peva3_cinematic_teal_orange.xmp"),
         {"02 Cinematic Teal and Orange",
          true,
          {{"Exposure2012", PresetValue(-0.1)},
           {"Contrast2012", PresetValue(23.75)},
           {"GrainAmount", PresetValue(15.0)},
           {"CameraProfile", PresetValue(text("Adobe Color"))}},
          {},
          {}}},
        {text("xmp/peva3_cross_process_e6_c41_unicode_name.xmp"),
         {"23 Cross Process E6\u2192C41",
          true,
          {{"Contrast2012", PresetValue(38.0)},
           {"HueAdjustmentGreen", PresetValue(40.0)},
           {"HueAdjustmentBlue", PresetValue(-15.0)}},
          {},
          {}}},
        {text("xmp/peva3_holga.xmp"),
         {"16 Holga",
          true,
          {{"PresetType", PresetValue(text("Normal"))},
           {"Name", PresetValue(text("16 Holga"))},
           {"SupportsAmount", PresetValue(true)},
           {"Contrast2012", PresetValue(40.0)},
           {"Highlights2012", PresetValue(-50.0)},
           {"PostCropVignetteAmount", PresetValue(-65.0)},
           {"Group", PresetValue(text("Alternative Process"))},
           {"CameraProfile", PresetValue(text("Adobe Color"))},
           {"ToneCurvePV2012", list({0, 20, 64, 55, 128, 128, 192, 196, 255, 235})}},
          {},
          {}}},
        {text("xmp/peva3_kodak_portra_400.xmp"),
         {"02 Kodak Portra 400",
          true,
          {{"Exposure2012", PresetValue(0.5)},
           {"Contrast2012", PresetValue(-7.5)},
           {"GrainAmount", PresetValue(28.0)},
           {"ToneCurvePV2012", list({0, 0, 255, 255})}},
          {},
          {}}},
        {text("xmp/peva3_kodak_trix_400_bw.xmp"),
         {"05 Kodak Tri-X 400",
          true,
          {{"ConvertToGrayscale", PresetValue(true)},
           {"Treatment", PresetValue(text("Monochrome"))},
           {"GrainAmount", PresetValue(55.0)},
           {"CameraProfile", PresetValue(text("Adobe Monochrome"))}},
          {},
          {}}},
    };
    return table;
}

// The lrtemplate files come first, then the xmp files, each sorted by name. Subfolders are
// skipped, and a subfolder that does not exist adds nothing, since entryList then returns an empty
// list.
QStringList sharedPresetFiles(const QString& folder) {
    QStringList files;
    for (const char* kind : {"lrtemplate", "xmp"}) {
        const QDir dir(folder + u'/' + QLatin1String(kind));
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
            files << QLatin1String(kind) + u'/' + name;
        }
    }
    return files;
}

TEST(RealPresets, EverySharedPresetLoadsWithTheSettingsItHolds) {
    QString folder;
    SORVELA_REQUIRE_TESTDATA("presets", folder);
    const QStringList files = sharedPresetFiles(folder);
    // Without this check, an empty or wrongly placed folder would let the loop run zero times and
    // the test pass.
    ASSERT_FALSE(files.isEmpty()) << "no presets in " << folder.toStdString();
    for (const QString& relative : files) {
        // Tags every failure inside this iteration with the file's relative path.
        SCOPED_TRACE(relative.toStdString());
        const DevelopPreset::LoadResult result = DevelopPreset::load(folder + u'/' + relative);
        const auto expectation = expectations().find(relative);
        if (expectation == expectations().end()) {
            // A file added to the shared folder later: it must at least load.
            EXPECT_TRUE(result) << result.error().localizedDescription().toStdString();
            continue;
        }
        const Expectation& expected = expectation->second;
        if (!expected.loads) {
            // ASSERT returns from the whole test, so a file that loads when it should not stops
            // the checks of all later files.
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().localizedDescription(), text(expected.titleOrError));
            continue;
        }
        ASSERT_TRUE(result) << result.error().localizedDescription().toStdString();
        const DevelopPreset& preset = result.value();
        EXPECT_EQ(preset.title(), text(expected.titleOrError));
        // The id is the last path segment, so "xmp/a.xmp" must give the id "a.xmp".
        EXPECT_EQ(preset.id(), relative.section(u'/', -1));
        for (const auto& [key, value] : expected.settings) {
            EXPECT_EQ(preset.settings().value(text(key)), value) << key;
        }
        EXPECT_EQ(preset.unsupportedSettings(), expected.unsupported);
        if (expected.settingCount) {
            EXPECT_EQ(preset.settings().size(), *expected.settingCount);
        }
        // Checked for every file that has an expectation and loads, whatever else its table lists.
        EXPECT_FALSE(preset.settings().contains(text("Look")));
    }
}

}  // namespace
}  // namespace sorvela
