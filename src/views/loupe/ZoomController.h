#pragma once

#include <QSizeF>

#include <array>
#include <optional>

#include "models/ZoomRequest.h"
#include "views/loupe/ZoomState.h"

namespace sorvela {

// The zoom rules of the loupe's image view, apart from any widget: the magnification
// steps, the fit, the toggle, scroll zoom and the report to the host. The view asks it
// where to go and tells it where it went.
//
// Magnification 1.0 shows one image pixel per device pixel; the fit never enlarges.
class ZoomController {
public:
    static constexpr std::array<double, 11> steps{0.25, 0.33, 0.5, 0.67, 1.0, 1.5,
                                                  2.0,  3.0,  4.0, 6.0,  8.0};
    static constexpr double maximumMagnification = 8.0;
    // A step must lie more than this beyond the target (and, zooming out, the fit).
    static constexpr double stepTolerance = 0.001;
    static constexpr double atFitTolerance = 0.002;
    // A fitted view whose magnification is off the fit by more is fitted again.
    static constexpr double layoutTolerance = 0.0001;
    // Below it the toggle goes to 100 %.
    static constexpr double toggleThreshold = 0.999;
    // Above it image pixels are shown as sharp squares.
    static constexpr double nearestNeighbourThreshold = 1.001;
    static constexpr double animationSeconds = 0.18;
    // Scroll zoom: the exponent per unit of vertical delta.
    static constexpr double preciseScrollFactor = 0.01;
    static constexpr double lineScrollFactor = 0.15;

    // The point a move keeps in place on screen.
    enum class Anchor {
        point,          // the point the user clicked or scrolled at
        visibleMiddle,  // the middle of what is visible
        imageMiddle,    // the middle of the image
    };
    struct Move {
        double magnification;
        Anchor anchor;
        bool animated;
        bool operator==(const Move&) const = default;
    };

    // The magnification that shows an image of `frame` points whole in `content`
    // points, never above 1.0; 1.0 when a side is not positive.
    static double fitMagnification(QSizeF frame, QSizeF content);
    // The magnification in whole percent, halves away from zero.
    static int percent(double magnification);
    static bool usesNearestNeighbour(double magnification) {
        return magnification > nearestNeighbourThreshold;
    }
    // The magnification `elapsed` seconds into an animated move: a cubic ease-out on a
    // logarithmic scale.
    static double animatedMagnification(double from, double to, double elapsed);

    double fit() const { return fit_; }
    void setFit(double fit) { fit_ = fit; }
    double target() const { return target_; }
    bool isAtFit() const { return isAtFit_; }
    // The least magnification a pinch may reach: the fit, or the target when below it.
    double minimumMagnification() const { return minimum_; }

    Move move(ZoomRequest::Command command) const;
    Move zoomIn() const;
    Move zoomOut() const;
    Move fitMove() const;
    // Between fit and 100 % (2.0 when the whole image fits at 100 %), around the
    // clicked point when there is one.
    Move toggle(bool aroundPoint) const;
    // Zoom by a vertical scroll around the pointer; none for a delta of 0.
    std::optional<Move> scroll(double deltaY, bool preciseDeltas) const;

    // Takes `magnification` as the target; called for every move, before the view
    // moves there.
    void setTarget(double magnification);
    // A pinch ended at `magnification`; the minimum stays.
    void endLiveMagnify(double magnification);
    // After a resize: whether a fitted view must be fitted again. A view that is not at
    // fit keeps its magnification, and the minimum follows the new fit.
    bool refitAfterLayout(double magnification);

    // The state to send to the host after a move to `magnification`, or none when the
    // host already has it.
    std::optional<ZoomState> report(double magnification);

private:
    double fit_ = 1.0;
    double target_ = 1.0;
    bool isAtFit_ = true;
    double minimum_ = 1.0;
    std::optional<ZoomState> lastReported_;
};

// Lets each zoom request through once. A request already pending when the view is made
// counts as done: opening the loupe again does not repeat the last zoom command.
class ZoomRequestGate {
public:
    explicit ZoomRequestGate(const std::optional<ZoomRequest>& pending)
        : lastSerial_(pending ? pending->serial : 0) {}

    std::optional<ZoomRequest::Command> accept(const std::optional<ZoomRequest>& request);

private:
    int lastSerial_;
};

}  // namespace sorvela
