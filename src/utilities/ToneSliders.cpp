#include "utilities/ToneSliders.h"

#include "utilities/UnitInterval.h"

#include <cmath>
#include <numbers>

namespace sorvela {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double twoPi = 6.283185307179586;

}  // namespace

double ToneSliders::operator()(double x) const {
    if (contrast != 0) {
        // An S-curve about 0.5 that keeps 0, 0.5 and 1 in place.
        x = x + ((x - std::sin(x * twoPi) / twoPi) - x) * (contrast * 0.6);
    }

    // A slider at zero adds exactly nothing, so its sine is skipped: the cube build calls
    // this three times per colour and sine dominates its cost.
    if (highlights != 0 && 0.35 < x && x < 1.05) {
        // 0.7000000000000001 is 1.05 − 0.35 as computed in doubles.
        const double t = std::sin((x - 0.35) * pi / 0.7000000000000001);
        x = x + (t * t) * (highlights * 0.18);
    }
    if (shadows != 0 && -0.05 < x && x < 0.6) {
        const double t = std::sin((x + 0.05) * pi / 0.65);
        x = x + (t * t) * (shadows * 0.18);
    }
    if (whites != 0) {
        const double t = clampToUnit((x - 0.45) / 0.55);
        x = x + whites * 0.12 * smoothstep(t);
    }
    if (blacks != 0) {
        const double t = clampToUnit(x / 0.55);
        x = x + blacks * 0.12 * (1 - smoothstep(t));
    }
    return x;
}

}  // namespace sorvela
