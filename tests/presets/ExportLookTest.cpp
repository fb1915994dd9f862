/*
 * Tests how an ExportLook combines an optional develop preset with per-shot light adjustments
 * keyed by a sidecar path. It checks two things: the title it shows, and the preset it hands out
 * for each photo. Helpers build a photo from a path, a "Warm" preset scaled to an amount, and
 * adjustments with only exposure set. The per-photo cases check three rules. Files that share the
 * keyed shot's folder and base name share one derived revision. Other photos get the base preset
 * untouched. With no preset, only adjusted shots get an "edit" preset.
 */
#include "models/ExportLook.h"

#include <gtest/gtest.h>

namespace sorvela {
namespace {

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

PhotoItem photo(const QString& path) {
    PhotoItem item;
    item.url = path;
    return item;
}

DevelopPreset warm(double amount) {
    PresetSettings settings;
    settings.insert(text("Exposure2012"), PresetValue(0.3));
    const DevelopPreset preset(text("Warm.xmp"), text("Warm"), std::nullopt, settings);
    // An amount of exactly 1 returns the preset itself instead of calling atAmount, so the warm(1)
    // cases expect the plain quoted title with no percentage.
    return amount == 1 ? preset : preset.atAmount(amount);
}

LightAdjustments exposure(double value) {
    LightAdjustments adjustments;
    adjustments.set(LightAdjustments::Slider::exposure, value);
    return adjustments;
}

// Photos ending in .CR3, .JPG or .ARW with this folder and base name are expected to find these
// adjustments, while IMG_0002 files are not.
const QString shotKey = text("/card/DCIM/IMG_0001.xmp");

TEST(ExportLook, Titles) {
    const QHash<QString, LightAdjustments> none;
    const QHash<QString, LightAdjustments> some = {{shotKey, exposure(0.5)}};
    // Without a preset the title is "Edits" even when the map is empty; with a preset, " + Edits"
    // is added only when the map has an entry.
    const struct {
        std::optional<DevelopPreset> preset;
        QHash<QString, LightAdjustments> adjustments;
        const char* expected;
    } cases[] = {
        {warm(0.5), none, "\u201CWarm 50%\u201D"},
        {warm(0.5), some, "\u201CWarm 50%\u201D + Edits"},
        {warm(1), none, "\u201CWarm\u201D"},
        {warm(1), some, "\u201CWarm\u201D + Edits"},
        {std::nullopt, some, "Edits"},
        {std::nullopt, none, "Edits"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(ExportLook(test.preset, test.adjustments).title(), text(test.expected));
    }
}

TEST(ExportLook, FilesOfOneShotShareTheirAdjustmentsAndRevision) {
    const DevelopPreset preset = warm(0.5);
    const ExportLook look(preset, {{shotKey, exposure(0.5)}});
    const std::optional<DevelopPreset> raw = look.preset(photo(text("/card/DCIM/IMG_0001.CR3")));
    const std::optional<DevelopPreset> jpeg = look.preset(photo(text("/card/DCIM/IMG_0001.JPG")));
    ASSERT_TRUE(raw && jpeg);
    ASSERT_NE(raw->adjustments(), nullptr);
    // The adjusted preset needs its own revision, different from the base preset's, but the raw
    // and JPEG files of the same shot must get the same one.
    EXPECT_NE(raw->revision(), preset.revision());
    EXPECT_EQ(raw->revision(), jpeg->revision());
    // Asking again gives the same revision, so renders and colour tables are reused.
    EXPECT_EQ(look.preset(photo(text("/card/DCIM/IMG_0001.CR3")))->revision(), raw->revision());
}

TEST(ExportLook, PhotoWithoutAdjustmentsGetsThePresetUnchanged) {
    const DevelopPreset preset = warm(0.5);
    const ExportLook look(preset, {{shotKey, exposure(0.5)}});
    const std::optional<DevelopPreset> other = look.preset(photo(text("/card/DCIM/IMG_0002.JPG")));
    ASSERT_TRUE(other);
    // An equal revision and null adjustments show that the base preset is passed through without
    // deriving a new one.
    EXPECT_EQ(other->revision(), preset.revision());
    EXPECT_EQ(other->adjustments(), nullptr);
}

TEST(ExportLook, AdjustmentsAloneGiveTheEditPreset) {
    const ExportLook look(std::nullopt, {{shotKey, exposure(0.5)}});
    const std::optional<DevelopPreset> edited = look.preset(photo(text("/card/DCIM/IMG_0001.ARW")));
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->id(), text("edit"));
    // The exposure slider value 0.5 is expected to reach the edit preset as the Exposure2012
    // setting with the same number.
    EXPECT_EQ(edited->settings().value(text("Exposure2012")), PresetValue(0.5));
    // With no preset and no adjustments for this shot, there is nothing to apply, so no preset is
    // returned.
    EXPECT_FALSE(look.preset(photo(text("/card/DCIM/IMG_0002.ARW"))));
}

}  // namespace
}  // namespace sorvela
