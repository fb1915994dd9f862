#pragma once

#include <span>
#include <vector>

namespace sorvela {

// A preset's point tone curve: a natural cubic spline through its points, flat beyond the
// first and last point. Immutable after construction; evaluation reads the stored lists
// only and allocates nothing, as it runs six times for every colour of a cube.
class PointCurve {
public:
    // The straight line y = x.
    PointCurve();
    // Builds the curve from the flat list x0, y0, x1, y1, … in 0 … 255 units. Points are
    // sorted by x, near-duplicates (closer than 0.000001 in x) keep the first, a trailing
    // odd number is ignored and points that are not finite are dropped; fewer than two
    // points left give the straight line.
    explicit PointCurve(std::span<const double> flatPoints);

    // The second derivatives of the natural cubic spline through the points (zero at both
    // ends; all zero for fewer than three points).
    static std::vector<double> secondDerivatives(std::span<const double> xs,
                                                 std::span<const double> ys);

    // The curved tone, not clamped: the spline may overshoot between points.
    double operator()(double x) const;

    const std::vector<double>& xs() const { return xs_; }
    const std::vector<double>& ys() const { return ys_; }
    const std::vector<double>& m() const { return m_; }

private:
    std::vector<double> xs_;
    std::vector<double> ys_;
    std::vector<double> m_;
};

}  // namespace sorvela
