/*
 * Holds the zoom arithmetic apart from any widget. Static helpers compute the fit, the rounded
 * percent and the animation curve. An instance keeps the fit, the target, whether the target is
 * the fit, and the pinch minimum, and turns commands, toggles and scroll deltas into Moves. The
 * caller sets the fit, asks for a move and passes its magnification to setTarget, and report()
 * holds back states already sent. ZoomRequestGate lets a request through only when its serial
 * differs from the last one seen.
 */
#include "views/loupe/ZoomController.h"

#include <algorithm>
#include <cmath>

namespace sorvela {

double ZoomController::fitMagnification(QSizeF frame, QSizeF content) {
    if (frame.width() <= 0 || frame.height() <= 0 || content.width() <= 0 ||
        content.height() <= 0) {
        return 1.0;
    }
    // A 4000×3000 frame in 1000×900 content gives min(0.25, 0.3, 1.0) = 0.25; a 500×400 frame
    // there gives 1.0, because the fit never enlarges.
    return std::min({content.width() / frame.width(), content.height() / frame.height(), 1.0});
}

int ZoomController::percent(double magnification) {
    return static_cast<int>(std::lround(magnification * 100.0));
}

double ZoomController::animatedMagnification(double from, double to, double elapsed) {
    const double progress = std::clamp(elapsed / animationSeconds, 0.0, 1.0);
    if (progress >= 1.0 || from <= 0 || to <= 0) {
        return to;
    }
    // The cubic ease is applied to the exponent, so the zoom moves by equal ratios: from 0.25 to
    // 1.0 at half time, eased = 0.875 and the result is 0.25 × 4^0.875 ≈ 0.84.
    const double eased = 1.0 - std::pow(1.0 - progress, 3.0);
    return from * std::pow(to / from, eased);
}

ZoomController::Move ZoomController::move(ZoomRequest::Command command) const {
    switch (command) {
        case ZoomRequest::Command::toggle:
            return toggle(false);
        case ZoomRequest::Command::zoomIn:
            return zoomIn();
        case ZoomRequest::Command::zoomOut:
            return zoomOut();
        case ZoomRequest::Command::fit:
            break;
    }
    return fitMove();
}

ZoomController::Move ZoomController::zoomIn() const {
    const auto next = std::find_if(steps.begin(), steps.end(),
                                   [&](double step) { return step > target_ + stepTolerance; });
    return {next == steps.end() ? maximumMagnification : *next, Anchor::visibleMiddle, true};
}

ZoomController::Move ZoomController::zoomOut() const {
    const auto previous = std::find_if(steps.rbegin(), steps.rend(), [&](double step) {
        // A step must lie below the target and above the fit. With a fit of 0.3 and a target of
        // 0.5, the step 0.33 is taken; with a target of 0.33, none qualifies and the view goes to
        // the fit.
        return step < target_ - stepTolerance && step > fit_ + stepTolerance;
    });
    if (previous == steps.rend()) {
        return fitMove();
    }
    return {*previous, Anchor::visibleMiddle, true};
}

ZoomController::Move ZoomController::fitMove() const {
    return {fit_, Anchor::imageMiddle, true};
}

ZoomController::Move ZoomController::toggle(bool aroundPoint) const {
    const Anchor around = aroundPoint ? Anchor::point : Anchor::visibleMiddle;
    // Below 100 % the toggle goes to 100 %; at or above it but off the fit, it goes to the fit; at
    // the fit, which is then 1.0, it goes to 200 %.
    if (target_ < toggleThreshold) {
        return {1.0, around, true};
    }
    if (!isAtFit_) {
        return fitMove();
    }
    return {2.0, around, true};
}

std::optional<ZoomController::Move> ZoomController::scroll(double deltaY,
                                                           bool preciseDeltas) const {
    if (deltaY == 0) {
        return std::nullopt;
    }
    const double factor = preciseDeltas ? preciseScrollFactor : lineScrollFactor;
    // Exponential, so equal deltas scale by equal ratios: a line delta of 1 multiplies the target
    // by e^0.15 ≈ 1.16, and -1 divides it by the same amount.
    double magnification = target_ * std::exp(deltaY * factor);
    // Scroll zoom stops at the fit, even when the target was below it.
    if (magnification <= fit_) {
        magnification = fit_;
    } else if (magnification > maximumMagnification) {
        magnification = maximumMagnification;
    }
    return Move{magnification, Anchor::point, false};
}

void ZoomController::setTarget(double magnification) {
    isAtFit_ = std::abs(magnification - fit_) < atFitTolerance;
    target_ = magnification;
    // The minimum is the lower of the target and the fit, so a pinch can reach a zoom that a
    // command went to below the fit.
    minimum_ = std::min(magnification, fit_);
}

void ZoomController::endLiveMagnify(double magnification) {
    target_ = magnification;
    isAtFit_ = std::abs(magnification - fit_) < atFitTolerance;
}

bool ZoomController::refitAfterLayout(double magnification) {
    if (isAtFit_) {
        // A fitted view is refitted when its magnification has drifted from the new fit, or when
        // the minimum still holds a value other than the new fit.
        return std::abs(magnification - fit_) > layoutTolerance || minimum_ != fit_;
    }
    minimum_ = std::min(magnification, fit_);
    return false;
}

std::optional<ZoomState> ZoomController::report(double magnification) {
    const ZoomState state{percent(magnification), isAtFit_};
    if (lastReported_ == state) {
        return std::nullopt;
    }
    lastReported_ = state;
    return state;
}

std::optional<ZoomRequest::Command> ZoomRequestGate::accept(
    const std::optional<ZoomRequest>& request) {
    // No request, or the serial just seen, gives nothing; a new serial is recorded and its command
    // returned.
    if (!request || request->serial == lastSerial_) {
        return std::nullopt;
    }
    lastSerial_ = request->serial;
    return request->command;
}

}  // namespace sorvela
