/*
 * Checks how LoupeInfoBar renders a Contents value. Each setContents call gets a fuller copy of
 * the same struct, and the test checks which labels, stars and indicators become visible and what
 * text they carry. The static zoomText and presetHelp builders are checked on their own, without a
 * bar.
 */
#include <QLabel>

#include <gtest/gtest.h>

#include "views/common/BusyIndicator.h"
#include "views/common/RatingStarsView.h"
#include "views/loupe/LoupeInfoBar.h"

using namespace sorvela;

namespace {

// Builds a preset whose title holds markup, so the expected texts below show that the title passes
// through literally; only the summary and settings differ between callers.
DevelopPreset preset(std::optional<QString> summary, PresetSettings settings = {}) {
    return DevelopPreset("test.xmp", "Warm <b>Film</b>", std::move(summary), std::move(settings));
}

TEST(LoupeInfoBarTest, ShowsEachElementOnlyUnderItsCondition) {
    LoupeInfoBar bar;
    LoupeInfoBar::Contents contents;
    // The angle brackets in the name, together with the PlainText check, show that the name is
    // never read as rich text.
    contents.fileName = "IMG_<0003>.JPG";
    contents.position = 3;
    contents.total = 120;
    bar.setContents(contents);
    EXPECT_EQ(bar.nameLabel()->text(), "IMG_<0003>.JPG");
    EXPECT_EQ(bar.nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(bar.positionLabel()->text(), "3 / 120");
    // isVisibleTo(&bar) is used because the bar itself is never shown; it reports whether the
    // child would be visible once the bar is.
    EXPECT_FALSE(bar.markLabel()->isVisibleTo(&bar));
    EXPECT_FALSE(bar.stars()->isVisibleTo(&bar));
    EXPECT_FALSE(bar.zoomLabel()->isVisibleTo(&bar));
    EXPECT_FALSE(bar.presetLabel()->isVisibleTo(&bar));
    EXPECT_FALSE(bar.loadingIndicator()->isVisibleTo(&bar));
    EXPECT_FALSE(bar.unavailableLabel()->isVisibleTo(&bar));

    contents.isChecked = true;
    contents.rating = *Rating::fromRawValue(4);
    contents.zoom = ZoomState{100, true};
    // The amount of 0.5 is what becomes the 50% suffix checked below.
    contents.preset = preset(std::nullopt).atAmount(0.5);
    contents.isLoadingFullResolution = true;
    bar.setContents(contents);
    EXPECT_TRUE(bar.markLabel()->isVisibleTo(&bar));
    EXPECT_TRUE(bar.stars()->isVisibleTo(&bar));
    EXPECT_EQ(bar.stars()->rating().rawValue(), 4);
    EXPECT_EQ(bar.zoomLabel()->text(), "Fit (100%)");
    EXPECT_EQ(bar.presetLabel()->text(), "Warm <b>Film</b> 50%");
    EXPECT_TRUE(bar.loadingIndicator()->isVisibleTo(&bar));
    EXPECT_EQ(bar.loadingIndicator()->toolTip(), "Loading full resolution…");

    // The full decode failed: the preview is all there is.
    contents.isLoadingFullResolution = false;
    // Both flags change at once here, so the indicator must hide and the label must appear in the
    // same update.
    contents.isFullResolutionUnavailable = true;
    bar.setContents(contents);
    EXPECT_FALSE(bar.loadingIndicator()->isVisibleTo(&bar));
    EXPECT_TRUE(bar.unavailableLabel()->isVisibleTo(&bar));
    EXPECT_EQ(bar.unavailableLabel()->toolTip(), "Full resolution unavailable");
}

TEST(LoupeInfoBarTest, ZoomAndPresetTexts) {
    // ZoomState's second field marks fit mode: {13, true} reads Fit (13%), while {250, false}
    // reads just 250%.
    EXPECT_EQ(LoupeInfoBar::zoomText({250, false}), "250%");
    EXPECT_EQ(LoupeInfoBar::zoomText({13, true}), "Fit (13%)");

    EXPECT_EQ(LoupeInfoBar::presetHelp(preset(std::nullopt)),
              "Previewing preset “Warm <b>Film</b>” (approximate) · \\ shows before / after");
    PresetSettings calibrated;
    calibrated.insert("RedHue", PresetValue(10.0));  // calibration is not previewed
    const DevelopPreset partial = preset(QString("Soft light"), calibrated);
    // This is asserted first because the expected text below needs at least one setting that is
    // not previewed.
    ASSERT_FALSE(partial.unsupportedSettings().isEmpty());
    EXPECT_EQ(LoupeInfoBar::presetHelp(partial),
              "Previewing preset “Warm <b>Film</b>” (approximate) · \\ shows before / after\n"
              "Soft light\nNot previewed: " +
                  partial.unsupportedSettings().join(", "));
}

}  // namespace
