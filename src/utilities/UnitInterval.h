#pragma once

namespace sorvela {

// Clamps to 0 … 1. Written so that NaN lands on 0: a value that is not above 0 becomes 0,
// which keeps any arithmetic accident out of the pixels.
constexpr double clampToUnit(double value) {
    if (!(value > 0)) {
        return 0;
    }
    return value > 1 ? 1 : value;
}

// The smooth 0 … 1 ramp t²(3 − 2t) used for band weights, tone windows and grade masks.
constexpr double smoothstep(double t) { return t * t * (3 - 2 * t); }

}  // namespace sorvela
