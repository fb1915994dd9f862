#pragma once

#include <optional>

#include "models/LightAdjustments.h"
#include "utilities/Histogram.h"

namespace sorvela {

class DevelopPreset;

// Proposes the six light sliders for a photo from its luminance histogram. It looks at
// no pixels: it runs 256 neutral greys through the same per-colour sequence as the
// renderer (the previewed preset at its amount, then the trial adjustments) and fits
// the resulting tone curve to the histogram, so the proposal allows for the preset.
class AutoTone {
public:
    // `preset` is the preset being previewed at its current amount, without the
    // photo's own adjustments. The result replaces the photo's adjustments as a whole.
    static LightAdjustments adjustments(const Histogram& histogram,
                                        const std::optional<DevelopPreset>& preset);

    // The tone curve: what luma level i / 255 (as a neutral grey) becomes through the
    // preset and `adjustments`, for i from 0 to 255.
    using Curve = std::array<double, 256>;
    static Curve curve(const std::optional<DevelopPreset>& preset,
                       const LightAdjustments& adjustments);
    // The spread of the curve's values over the histogram's luminance.
    static double standardDeviation(const Histogram::Bins& bins, const Curve& curve);

    AutoTone() = delete;
};

}  // namespace sorvela
