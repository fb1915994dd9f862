#include "platform/ApertureStops.h"

#include <array>
#include <cmath>

namespace sorvela::ApertureStops {

namespace {

// What cameras and lenses print for each stop from f/1 on: the full stop, then a third,
// a half and two thirds of a stop past it. The labels are rounded by convention, not by
// arithmetic (2^(9/2) = 22.63 is f/22, 2^(11/6) = 3.56 is f/3.5).
constexpr std::array<std::array<double, 4>, 13> labels{{
    {1.0, 1.1, 1.2, 1.2},
    {1.4, 1.6, 1.7, 1.8},
    {2.0, 2.2, 2.4, 2.5},
    {2.8, 3.2, 3.3, 3.5},
    {4.0, 4.5, 4.8, 5.0},
    {5.6, 6.3, 6.7, 7.1},
    {8, 9, 9.5, 10},
    {11, 13, 13, 14},
    {16, 18, 19, 20},
    {22, 25, 27, 29},
    {32, 36, 38, 40},
    {45, 51, 54, 57},
    {64, 72, 76, 80},
}};
constexpr double lastFullStop = 90;  // Av 13
constexpr std::array<double, 4> positions{0.0, 1.0 / 3, 0.5, 2.0 / 3};
constexpr double tolerance = 1.0 / 16;

}  // namespace

std::optional<double> nominalFNumber(double apertureValue) {
    constexpr int fullStops = int(labels.size());
    if (!std::isfinite(apertureValue) || apertureValue < -tolerance ||
        apertureValue > fullStops + tolerance) {
        return std::nullopt;
    }
    const auto label = [](int stop, size_t position) {
        return stop == fullStops ? lastFullStop : labels[size_t(stop)][position];
    };
    const int stop = int(std::floor(apertureValue));
    const double within = apertureValue - stop;
    if (within >= 1 - tolerance) {
        return label(stop + 1, 0);
    }
    for (size_t position = 0; position < positions.size(); ++position) {
        if (std::abs(within - positions[position]) <= tolerance) {
            return label(stop, position);
        }
    }
    return std::nullopt;
}

}  // namespace sorvela::ApertureStops
