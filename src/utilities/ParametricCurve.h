#pragma once

#include "models/PresetValue.h"

#include <array>
#include <span>

namespace sorvela {

// The four-zone parametric tone curve of a preset: each non-zero region (shadows, darks,
// lights, highlights) adds a sine-shaped bump over its stretch of tones. Immutable after
// construction and cheap to evaluate: it runs three times for every colour of a cube.
class ParametricCurve {
public:
    struct Zone {
        double lower = 0;   // tone where the bump starts
        double upper = 0;   // tone where the bump ends
        double amount = 0;  // the region's setting / 100

        bool operator==(const Zone&) const = default;
    };

    // No zones: the curve only clamps to 0 … 1.
    ParametricCurve() = default;
    // Reads the three splits and four region amounts of the parametric tone curve.
    explicit ParametricCurve(const PresetSettings& settings);

    // The curved tone, always within 0 … 1 (NaN gives 0).
    double operator()(double x) const;

    // Shadows, darks, lights, highlights, each present only when its amount is not zero.
    std::span<const Zone> zones() const { return {zones_.data(), zoneCount_}; }

private:
    std::array<Zone, 4> zones_{};
    size_t zoneCount_ = 0;
};

}  // namespace sorvela
