/*
 * Runs one colour through a preset's look, mixed linearly with the input when the amount is below
 * 1, then through its light adjustments.
 */
#include "utilities/PresetColor.h"

#include "models/DevelopPreset.h"

namespace sorvela {

RGBColor presetColor(const DevelopPreset& preset, RGBColor c) {
    const double amount = preset.amount();
    if (amount > 0 && !preset.look().isIdentity()) {
        const RGBColor looked = preset.look().apply(c);
        if (amount < 1) {
            // With amount 0.25, a red of 0.4 that the look turns into 0.8 becomes 0.4 + 0.4 × 0.25
            // = 0.5.
            c.red += (looked.red - c.red) * amount;
            c.green += (looked.green - c.green) * amount;
            c.blue += (looked.blue - c.blue) * amount;
        } else {
            c = looked;
        }
    }
    if (const PresetLook* adjustments = preset.adjustments()) {
        c = adjustments->apply(c);
    }
    return c;
}

}  // namespace sorvela
