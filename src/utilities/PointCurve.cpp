#include "utilities/PointCurve.h"

#include <algorithm>
#include <cmath>

namespace sorvela {

namespace {

constexpr double minimumSpacing = 0.000001;

struct Point {
    double x;
    double y;
};

}  // namespace

PointCurve::PointCurve() : xs_{0, 1}, ys_{0, 1}, m_{0, 0} {}

PointCurve::PointCurve(std::span<const double> flatPoints) {
    std::vector<Point> points;
    if (flatPoints.size() >= 2) {
        points.reserve(flatPoints.size() / 2);
        for (size_t i = 0; i + 1 < flatPoints.size(); i += 2) {
            const Point point{flatPoints[i] / 255, flatPoints[i + 1] / 255};
            // "nan" or "inf" in a preset file would poison the whole spline.
            if (std::isfinite(point.x) && std::isfinite(point.y)) {
                points.push_back(point);
            }
        }
    }
    std::stable_sort(points.begin(), points.end(),
                     [](const Point& a, const Point& b) { return a.x < b.x; });
    for (const Point& point : points) {
        if (xs_.empty() || !(point.x - xs_.back() < minimumSpacing)) {
            xs_.push_back(point.x);
            ys_.push_back(point.y);
        }
    }
    if (xs_.size() < 2) {
        xs_ = {0, 1};
        ys_ = {0, 1};
    }
    m_ = secondDerivatives(xs_, ys_);
    // Points crowded together with extreme outputs can overflow the slopes; straight
    // segments between the same points are the sound fallback.
    if (!std::all_of(m_.begin(), m_.end(), [](double value) { return std::isfinite(value); })) {
        std::fill(m_.begin(), m_.end(), 0.0);
    }
}

std::vector<double> PointCurve::secondDerivatives(std::span<const double> x,
                                                  std::span<const double> y) {
    const size_t n = x.size();
    std::vector<double> y2(n, 0.0);
    if (n < 3) {
        return y2;
    }
    std::vector<double> u(n, 0.0);
    for (size_t i = 1; i + 1 < n; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * y2[i - 1] + 2;
        y2[i] = (sig - 1) / p;
        const double d =
            (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = ((d * 6) / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    y2[n - 1] = 0;
    for (size_t k = n - 1; k-- > 0;) {
        y2[k] = y2[k] * y2[k + 1] + u[k];
    }
    return y2;
}

double PointCurve::operator()(double x) const {
    const size_t n = xs_.size();
    if (x <= xs_[0]) {
        return ys_[0];
    }
    if (x >= xs_[n - 1]) {
        return ys_[n - 1];
    }
    // The first point from the second on that is not left of the tone; the search stops
    // at the last point, so a NaN tone (left of nothing) lands on the first segment. A
    // preset may hold thousands of points, and a colour cube asks for every colour.
    const size_t k = size_t(std::lower_bound(xs_.begin() + 1, xs_.end() - 1, x) - xs_.begin());
    const double h = xs_[k] - xs_[k - 1];
    const double a = (xs_[k] - x) / h;
    const double b = (x - xs_[k - 1]) / h;
    return (ys_[k - 1] * a + ys_[k] * b) +
           (h * (h * ((a * (a * a) - a) * m_[k - 1] + (b * (b * b) - b) * m_[k]))) / 6;
}

}  // namespace sorvela
