#pragma once

#include "models/RGBColor.h"

namespace sorvela {

class DevelopPreset;

// The per-colour part of a preset: its look blended in at the preset's amount (skipped
// at amount 0 and for an identity look), then the look of the photo's light
// adjustments at full strength whatever the amount. The renderer's colour cube and
// automatic tone both go through this one sequence, so the tone curve automatic tone
// measures is the one the renderer draws.
RGBColor presetColor(const DevelopPreset& preset, RGBColor color);

}  // namespace sorvela
