#pragma once

#include <optional>

namespace sorvela::ApertureStops {

// The f-number a camera names for an APEX aperture value (Av = 2 log2 N), as the
// standard series of full, third and half stops writes it: Av 7 (N = 11.31) is f/11,
// Av 11/3 (N = 3.56) is f/3.5. None for a value not within a sixteenth of a stop of that
// series from f/1 to f/90: a lens may stop at f/2.9 on its way through a zoom.
std::optional<double> nominalFNumber(double apertureValue);

}  // namespace sorvela::ApertureStops
