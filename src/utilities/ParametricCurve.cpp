/*
 * Turns a preset's parametric tone curve settings into zones and evaluates them. The constructor
 * reads three split percentages and four region amounts, and builds one overlapping zone for each
 * non-zero amount. The call operator adds a squared-sine bump for every zone that strictly
 * contains the input tone, then clamps the sum to 0 … 1.
 */
#include "utilities/ParametricCurve.h"

#include "utilities/UnitInterval.h"

#include <cmath>
#include <numbers>

namespace sorvela {

ParametricCurve::ParametricCurve(const PresetSettings& settings) {
    using PresetValues::number;
    // Region i runs from bounds[i] to bounds[i + 1]; with the default splits the regions are
    // 0–0.25, 0.25–0.5, 0.5–0.75 and 0.75–1.
    const double bounds[5] = {
        0,
        number(settings, "ParametricShadowSplit", 25) / 100,
        number(settings, "ParametricMidtoneSplit", 50) / 100,
        number(settings, "ParametricHighlightSplit", 75) / 100,
        1,
    };
    const double amounts[4] = {
        number(settings, "ParametricShadows", 0) / 100,
        number(settings, "ParametricDarks", 0) / 100,
        number(settings, "ParametricLights", 0) / 100,
        number(settings, "ParametricHighlights", 0) / 100,
    };
    for (size_t i = 0; i < 4; ++i) {
        if (amounts[i] == 0) {
            continue;
        }
        // Each zone reaches halfway into the neighbouring regions, so zones overlap.
        const double lower = i == 0 ? 0 : bounds[i] + (bounds[i] - bounds[i - 1]) * -0.5;
        const double upper = i == 3 ? 1 : bounds[i + 1] + (bounds[i + 2] - bounds[i + 1]) * 0.5;
        zones_[zoneCount_++] = Zone{lower, upper, amounts[i]};
    }
}

double ParametricCurve::operator()(double x) const {
    double y = x;
    for (size_t i = 0; i < zoneCount_; ++i) {
        const Zone& zone = zones_[i];
        // Tested on the input tone, so overlapping zones all add at the same x.
        if (zone.lower < x && x < zone.upper) {
            const double width = zone.upper - zone.lower;
            const double s = std::sin(((x - zone.lower) / width) * std::numbers::pi);
            // At the zone's middle s is 1, so the bump peaks at width × amount × 0.35; width 0.5
            // and amount 0.2 add 0.035. Squaring the sine makes the bump start and end with zero
            // slope.
            y += width * (s * (s * zone.amount)) * 0.35;
        }
    }
    return clampToUnit(y);
}

}  // namespace sorvela
