/*
 * Tests a zoom controller and a gate for numbered zoom requests. The table test drives the
 * controller through a series of commands and feeds each move's magnification back with setTarget,
 * as a view would, then checks the target after every step. The other tests call the static
 * helpers directly: fit magnification, whole percent and eased animation. They also check the
 * change-only report, scroll zoom, toggle anchors and refitting after layout. The last test checks
 * that the gate carries out each new request serial once.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <vector>

#include "views/loupe/ZoomController.h"

using namespace sorvela;

namespace {

enum class Op { zoomIn, zoomOut, fit, toggle };

// One scenario: a fit and a starting magnification, then the ops and the target expected after
// each one. The two lists must be the same length, which the test asserts before stepping.
struct StepCase {
    const char* name;
    double fit;
    double start;
    std::vector<Op> ops;
    std::vector<double> expected;  // the target after each op
};

class ZoomStepTable : public testing::TestWithParam<StepCase> {};

TEST_P(ZoomStepTable, GoesThroughTheExpectedTargets) {
    const StepCase& c = GetParam();
    ZoomController zoom;
    zoom.setFit(c.fit);
    zoom.setTarget(c.start);
    ASSERT_EQ(c.ops.size(), c.expected.size());
    for (size_t i = 0; i < c.ops.size(); ++i) {
        ZoomController::Move move{};
        switch (c.ops[i]) {
            case Op::zoomIn:
                move = zoom.move(ZoomRequest::Command::zoomIn);
                break;
            case Op::zoomOut:
                move = zoom.move(ZoomRequest::Command::zoomOut);
                break;
            case Op::fit:
                move = zoom.move(ZoomRequest::Command::fit);
                break;
            case Op::toggle:
                move = zoom.move(ZoomRequest::Command::toggle);
                break;
        }
        // Every command move is animated, whereas scroll moves below are not.
        EXPECT_TRUE(move.animated) << c.name << " step " << i;
        // move() only proposes a magnification, so the test commits it here and the next op starts
        // from it. Without this, each op would start from c.start.
        zoom.setTarget(move.magnification);
        EXPECT_DOUBLE_EQ(zoom.target(), c.expected[i]) << c.name << " step " << i;
    }
}

// Zoom in and zoom out walk a fixed series of stops bounded by the fit and 8.0. For example, with
// a fit of 0.4 zooming out from 1.0 gives 0.67, then 0.5, then stops at 0.4. With a fit of 0.3,
// zooming in lands on the next stop above, 0.33. Toggle goes from below 100 % to 1.0 and back to
// the fit, but when the fit is already 1.0 it goes to 2.0.
INSTANTIATE_TEST_SUITE_P(
    Steps, ZoomStepTable,
    testing::Values(
        StepCase{"in from 100", 0.25, 1.0, {Op::zoomIn}, {1.5}},
        StepCase{"in from an odd fit", 0.3, 0.3, {Op::zoomIn}, {0.33}},
        StepCase{"in at the top stays", 0.25, 8.0, {Op::zoomIn, Op::zoomIn}, {8.0, 8.0}},
        StepCase{"out stops at the fit",
                 0.4,
                 1.0,
                 {Op::zoomOut, Op::zoomOut, Op::zoomOut, Op::zoomOut},
                 {0.67, 0.5, 0.4, 0.4}},
        StepCase{"toggle below 100 then back", 0.25, 0.5, {Op::toggle, Op::toggle}, {1.0, 0.25}},
        StepCase{"small image toggles to 200", 1.0, 1.0, {Op::toggle, Op::toggle}, {2.0, 1.0}},
        StepCase{"small image out from 150 is the fit", 1.0, 1.5, {Op::zoomOut}, {1.0}},
        StepCase{"fit from deep in", 0.2, 6.0, {Op::fit}, {0.2}}),
    [](const testing::TestParamInfo<StepCase>& info) {
        // The descriptive names contain spaces, which gtest does not allow in parameter names, so
        // the cases are named by index.
        return "case" + std::to_string(info.index);
    });

// Sizes are image then view, and the result is the smaller per-side ratio capped at 1.0. For
// 4000x1000 in 800x600 that is min(0.2, 0.6) = 0.2. A zero side on either size gives 1.0.
TEST(ZoomControllerTest, FitNeverEnlargesAndNeedsPositiveSides) {
    EXPECT_DOUBLE_EQ(ZoomController::fitMagnification({8000, 6000}, {800, 600}), 0.1);
    EXPECT_DOUBLE_EQ(ZoomController::fitMagnification({4000, 1000}, {800, 600}), 0.2);
    EXPECT_DOUBLE_EQ(ZoomController::fitMagnification({100, 100}, {800, 600}), 1.0);
    EXPECT_DOUBLE_EQ(ZoomController::fitMagnification({0, 100}, {800, 600}), 1.0);
    EXPECT_DOUBLE_EQ(ZoomController::fitMagnification({100, 100}, {800, 0}), 1.0);
}

// 0.125 is 12.5 % and comes out as 13. report() returns a state only when the percent or the
// at-fit flag differs from the last one returned. So a repeat at 0.25, or a zoom in that stays at
// 8.0, yields nullopt.
TEST(ZoomControllerTest, ReportsWholePercentOnlyWhenItChanges) {
    EXPECT_EQ(ZoomController::percent(0.125), 13);
    EXPECT_EQ(ZoomController::percent(0.1), 10);
    EXPECT_EQ(ZoomController::percent(2.5), 250);

    ZoomController zoom;
    zoom.setFit(0.25);
    zoom.setTarget(0.25);
    EXPECT_EQ(zoom.report(0.25), (ZoomState{25, true}));
    EXPECT_EQ(zoom.report(0.25), std::nullopt);
    zoom.setTarget(8.0);
    EXPECT_EQ(zoom.report(8.0), (ZoomState{800, false}));
    zoom.setTarget(zoom.zoomIn().magnification);
    EXPECT_EQ(zoom.report(zoom.target()), std::nullopt) << "zoom in at 800 % says nothing new";

    ZoomController fitted;
    fitted.setFit(1.0);
    fitted.setTarget(1.0);
    EXPECT_EQ(fitted.report(1.0), (ZoomState{100, true}));
}

// A zero delta yields no move. Results are clamped to the fit and 8.0, are not animated, and
// anchor at a point. The flag picks the scale: e^(0.01 per unit) when true, e^(0.15 per unit) when
// false. scroll() leaves the target alone, so all three later calls start from 7.0.
TEST(ZoomControllerTest, ScrollZoomStaysBetweenFitAndEightAndIsNotAnimated) {
    ZoomController zoom;
    zoom.setFit(0.3);
    zoom.setTarget(0.3);
    EXPECT_EQ(zoom.scroll(0, false), std::nullopt);

    const auto out = zoom.scroll(-50, false);
    ASSERT_TRUE(out);
    EXPECT_DOUBLE_EQ(out->magnification, 0.3);
    EXPECT_FALSE(out->animated);
    EXPECT_EQ(out->anchor, ZoomController::Anchor::point);

    zoom.setTarget(7.0);
    EXPECT_DOUBLE_EQ(zoom.scroll(50, false)->magnification, 8.0);
    EXPECT_NEAR(zoom.scroll(10, true)->magnification, 7.0 * std::exp(0.1), 1e-9);
    EXPECT_NEAR(zoom.scroll(-1, false)->magnification, 7.0 * std::exp(-0.15), 1e-9);
}

// With the pointer flag set, only a toggle that zooms in anchors at the point. Toggling out to the
// fit anchors at the image middle.
TEST(ZoomControllerTest, ToggleAroundAPointOnlyWhenZoomingIn) {
    ZoomController zoom;
    zoom.setFit(0.25);
    zoom.setTarget(0.25);
    EXPECT_EQ(zoom.toggle(true), (ZoomController::Move{1.0, ZoomController::Anchor::point, true}));
    zoom.setTarget(1.0);
    EXPECT_EQ(zoom.toggle(true),
              (ZoomController::Move{0.25, ZoomController::Anchor::imageMiddle, true}));
}

// refitAfterLayout is given the old fit. It returns true only when the target equalled that old
// fit and the fit has since changed, so a fitted view follows the new fit. A zoomed-in target
// stays put, but the minimum still follows the fit.
TEST(ZoomControllerTest, LayoutKeepsAFittedViewFitted) {
    ZoomController zoom;
    zoom.setFit(0.2);
    zoom.setTarget(0.2);
    EXPECT_FALSE(zoom.refitAfterLayout(0.2));
    zoom.setFit(0.3);  // the view grew
    EXPECT_TRUE(zoom.refitAfterLayout(0.2));

    zoom.setTarget(2.0);
    zoom.setFit(0.1);
    EXPECT_FALSE(zoom.refitAfterLayout(2.0));
    EXPECT_DOUBLE_EQ(zoom.minimumMagnification(), 0.1);
}

TEST(ZoomControllerTest, AnimationEasesOutOnALogScale) {
    EXPECT_DOUBLE_EQ(ZoomController::animatedMagnification(0.5, 2.0, 0.0), 0.5);
    EXPECT_DOUBLE_EQ(ZoomController::animatedMagnification(0.5, 2.0, 0.18), 2.0);
    EXPECT_DOUBLE_EQ(ZoomController::animatedMagnification(0.5, 2.0, 1.0), 2.0);
    // Halfway in time is 7/8 of the way on the log scale.
    EXPECT_NEAR(ZoomController::animatedMagnification(0.5, 2.0, 0.09), 0.5 * std::pow(4.0, 0.875),
                1e-9);
}

// The serial pending when the gate was made is never carried out. Nullopt is ignored, and each
// later serial is accepted once only.
TEST(ZoomRequestGateTest, CarriesOutEachNewSerialOnce) {
    using Command = ZoomRequest::Command;
    ZoomRequestGate pending(ZoomRequest{Command::zoomIn, 4});
    EXPECT_EQ(pending.accept(ZoomRequest{Command::zoomIn, 4}), std::nullopt)
        << "a request pending when the view was made is never carried out";
    EXPECT_EQ(pending.accept(std::nullopt), std::nullopt);
    EXPECT_EQ(pending.accept(ZoomRequest{Command::toggle, 5}), Command::toggle);
    EXPECT_EQ(pending.accept(ZoomRequest{Command::toggle, 5}), std::nullopt);
    EXPECT_EQ(pending.accept(ZoomRequest{Command::toggle, 6}), Command::toggle);

    ZoomRequestGate fresh(std::nullopt);
    EXPECT_EQ(fresh.accept(ZoomRequest{Command::fit, 1}), Command::fit);
}

}  // namespace
