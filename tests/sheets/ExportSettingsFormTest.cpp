/*
 * Tests the export settings form in three ways: the static note text chosen by format and bit
 * depth, the rounding of quality to a whole percent, and the live form. The live form emits
 * settingsChanged at once for each user choice. It swaps rows by format and shows the look row
 * only when setValue is given a look name. Showing a value through setValue emits nothing. Widgets
 * are looked up by object name, so those names are part of what the form has to keep.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

#include "views/sheets/ExportSettingsForm.h"
#include "views/sheets/SegmentedControl.h"

namespace sorvela {
namespace {

// Only quality, location and look are set, so format, bit depth and long edge keep whatever
// ExportSettings starts with; the first note check relies on that starting format.
ExportSettings defaults() {
    ExportSettings settings;
    settings.quality = 0.92;
    settings.keepsLocation = true;
    settings.appliesLook = true;
    return settings;
}

TEST(ExportSettingsForm, NotesFollowTheFormatAndBitDepth) {
    // The RAW sentence is appended to every format's note, so each expectation below ends with it.
    const QString raw = "RAW files are exported from the camera's full-size embedded preview.";
    ExportSettings settings = defaults();
    EXPECT_EQ(
        ExportSettingsForm::note(settings),
        "Smallest files, readable everywhere. 90 or above keeps compression hard to see. " + raw);
    settings.format = ExportSettings::Format::heif;
    EXPECT_EQ(ExportSettingsForm::note(settings),
              "About half the size of a JPEG at the same quality; best for Apple devices. " + raw);
    settings.format = ExportSettings::Format::png;
    EXPECT_EQ(ExportSettingsForm::note(settings),
              "Lossless, no compression artifacts. Around 10–35 MB per photo at full size. " + raw);
    // Sixteen-bit changes only the size range, so this checks a substring and leaves the rest of
    // the note free.
    settings.uses16Bit = true;
    EXPECT_TRUE(ExportSettingsForm::note(settings).contains("Around 25–70 MB per photo"));
}

TEST(ExportSettingsForm, QualityShowsAsAWholePercentage) {
    EXPECT_EQ(ExportSettingsForm::qualityPercent(0.92), 92);
    EXPECT_EQ(ExportSettingsForm::qualityPercent(0.5), 50);
    EXPECT_EQ(ExportSettingsForm::qualityPercent(1.0), 100);
    // The expected 93 shows the value is rounded; truncating 92.5 would give 92.
    EXPECT_EQ(ExportSettingsForm::qualityPercent(0.925), 93);
}

TEST(ExportSettingsForm, EveryChoiceIsAnnouncedAtOnceAndTheRowsFollowTheFormat) {
    ExportSettingsForm form;
    // The value is set before connecting, so the initial setup is never counted among the
    // announcements.
    form.setValue(defaults(), std::nullopt);
    // isVisible is true only once the window is shown, and the row checks below depend on it.
    form.show();
    QList<ExportSettings> announced;
    QObject::connect(&form, &ExportSettingsForm::settingsChanged,
                     [&](const ExportSettings& settings) { announced.append(settings); });

    auto* quality = form.findChild<QSlider*>("quality");
    auto* value = form.findChild<QLabel*>("qualityValue");
    auto* bitDepth = form.findChild<SegmentedControl*>("bitDepth");
    EXPECT_EQ(value->text(), "92");
    EXPECT_TRUE(quality->isVisible());
    EXPECT_FALSE(bitDepth->isVisible());
    // Without a look there is no look row.
    EXPECT_FALSE(form.findChild<QCheckBox*>("appliesLook")->isVisible());

    // PNG swaps quality for bit depth and keeps the quality.
    form.findChild<SegmentedControl*>("format")->findChildren<QToolButton*>()[2]->click();
    // Exactly one announcement: the format click emits once, immediately, not on some later
    // commit.
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.last().format, ExportSettings::Format::png);
    // Quality survives the switch to PNG even though its row is hidden.
    EXPECT_DOUBLE_EQ(announced.last().quality, 0.92);
    EXPECT_FALSE(quality->isVisible());
    EXPECT_TRUE(bitDepth->isVisible());
    // Button 1 of the bit-depth control is the 16-bit choice, as the next check shows.
    bitDepth->findChildren<QToolButton*>()[1]->click();
    EXPECT_TRUE(announced.last().uses16Bit);

    auto* size = form.findChild<QComboBox*>("size");
    QStringList sizes;
    for (int i = 0; i < size->count(); ++i) {
        sizes.append(size->itemText(i));
    }
    EXPECT_EQ(sizes, QStringList({"Full Size", "4096 px long edge", "3072 px long edge",
                                  "2048 px long edge", "1600 px long edge"}));
    // The signal is emitted directly; item 4, "1600 px long edge", becomes longEdge 1600.
    size->activated(4);
    EXPECT_EQ(announced.last().longEdge, 1600);
    size->activated(0);
    // "Full Size" is stored as no long edge at all rather than a number.
    EXPECT_FALSE(announced.last().longEdge.has_value());

    form.findChild<QCheckBox*>("keepsLocation")->click();
    EXPECT_FALSE(announced.last().keepsLocation);

    // A look name as the second argument brings the look row back, labelled "Apply " followed by
    // the name.
    form.setValue(announced.last(), QString("“Film” + Edits"));
    auto* look = form.findChild<QCheckBox*>("appliesLook");
    EXPECT_TRUE(look->isVisible());
    EXPECT_EQ(look->text(), "Apply “Film” + Edits");
    look->click();
    EXPECT_FALSE(announced.last().appliesLook);
    // Showing a value announces nothing.
    const auto count = announced.size();
    form.setValue(defaults(), std::nullopt);
    // The count is unchanged even though setValue reset every field and the label back to 92.
    EXPECT_EQ(announced.size(), count);
    EXPECT_EQ(value->text(), "92");
}

}  // namespace
}  // namespace sorvela
