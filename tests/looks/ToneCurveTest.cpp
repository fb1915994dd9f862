#include <gtest/gtest.h>

#include "utilities/ParametricCurve.h"
#include "utilities/PointCurve.h"

#include "support/TestSupport.h"

#include <cmath>
#include <ctime>
#include <limits>
#include <random>

namespace sorvela {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(PointCurve, BuildsFromFlatPoints) {
    const struct {
        const char* name;
        std::vector<double> flat;
        std::vector<double> xs;
        std::vector<double> ys;
    } cases[] = {
        {"empty list", {}, {0, 1}, {0, 1}},
        {"single pair", {64, 80}, {0, 1}, {0, 1}},
        {"pairs collapsing to one x", {100, 10, 100, 200, 100.0001, 50}, {0, 1}, {0, 1}},
        {"straight line", {0, 0, 255, 255}, {0, 1}, {0, 1}},
        {"reversed points", {255, 255, 0, 0}, {0, 1}, {0, 1}},
        {"near-duplicate keeps the first",
         {0, 0, 128, 128, 128, 200, 255, 255},
         {0, 128.0 / 255, 1},
         {0, 128.0 / 255, 1}},
        {"trailing odd number ignored", {0, 0, 255, 255, 12}, {0, 1}, {0, 1}},
        {"values not clamped", {-51, 0, 510, 300}, {-0.2, 2}, {0, 300.0 / 255}},
        {"non-finite points dropped",
         {0, 0, nan, 100, 128, inf, 64, 32, 255, 255},
         {0, 64.0 / 255, 1},
         {0, 32.0 / 255, 1}},
    };
    for (const auto& c : cases) {
        const PointCurve curve(c.flat);
        EXPECT_EQ(curve.xs(), c.xs) << c.name;
        EXPECT_EQ(curve.ys(), c.ys) << c.name;
        EXPECT_EQ(curve.m().size(), c.xs.size()) << c.name;
    }
}

TEST(PointCurve, StraightLinesEvaluateToTheirInput) {
    const std::vector<double> lists[] = {{}, {64, 80}, {0, 0, 255, 255}, {255, 255, 0, 0}};
    for (const auto& list : lists) {
        const PointCurve curve(list);
        EXPECT_DOUBLE_EQ(curve(0.3), 0.3);
        EXPECT_EQ(curve.m(), (std::vector<double>{0, 0}));
    }
    EXPECT_DOUBLE_EQ(PointCurve()(0.3), 0.3);
}

TEST(PointCurve, EvaluatesTheSpline) {
    // (0, 0), (0.5, 0.75), (1, 1), given in 0 … 255 units.
    const PointCurve curve(std::vector<double>{0, 0, 127.5, 191.25, 255, 255});
    const struct {
        double x;
        double expected;
    } cases[] = {
        {-0.5, 0},               // flat before the first point
        {0, 0},    {0.5, 0.75},  // passes exactly through its points
        {1, 1},    {1.7, 1},     // flat after the last point
    };
    for (const auto& c : cases) {
        EXPECT_EQ(curve(c.x), c.expected) << c.x;
    }
    // Natural spline: zero curvature at both ends, bending down in the middle.
    ASSERT_EQ(curve.m().size(), 3u);
    EXPECT_EQ(curve.m()[0], 0);
    EXPECT_EQ(curve.m()[2], 0);
    EXPECT_NEAR(curve.m()[1], -3, 1e-12);
    EXPECT_GT(curve(0.25), 0.375);  // above the chord between the first two points
    EXPECT_TRUE(std::isnan(curve(nan)));
}

TEST(PointCurve, SecondDerivativesOfShortLists) {
    EXPECT_TRUE(PointCurve::secondDerivatives({}, {}).empty());
    const std::vector<double> one{0.5};
    EXPECT_EQ(PointCurve::secondDerivatives(one, one), std::vector<double>{0});
    const std::vector<double> xs{0, 0.25, 0.5, 1};
    const std::vector<double> ys{0, 0.25, 0.5, 1};
    for (double m : PointCurve::secondDerivatives(xs, ys)) {
        EXPECT_NEAR(m, 0, 1e-15);  // a straight line has no curvature anywhere
    }
}

TEST(PointCurve, OverflowingSplineFallsBackToStraightSegments) {
    const double huge = std::numeric_limits<double>::max();
    const PointCurve curve(std::vector<double>{0, 0, 0.0003, huge, 0.0006, -huge, 255, 255});
    for (double m : curve.m()) {
        EXPECT_TRUE(std::isfinite(m));
    }
    // Between (0.0006, -huge) and (255, 255) the curve is now the straight segment.
    const double x0 = 0.0006 / 255;
    const double h = 1 - x0;
    EXPECT_DOUBLE_EQ(curve(0.5), (-huge / 255) * ((1 - 0.5) / h) + (0.5 - x0) / h);
}

// The spline's value on the segment ending at the first point (from the second on) that
// is not left of x, that point found by walking from the start.
double evaluatedByScan(const PointCurve& curve, double x) {
    const std::vector<double>& xs = curve.xs();
    const std::vector<double>& ys = curve.ys();
    const std::vector<double>& m = curve.m();
    const size_t n = xs.size();
    if (x <= xs[0]) {
        return ys[0];
    }
    if (x >= xs[n - 1]) {
        return ys[n - 1];
    }
    size_t k = 1;
    while (k < n - 1 && xs[k] < x) {
        ++k;
    }
    const double h = xs[k] - xs[k - 1];
    const double a = (xs[k] - x) / h;
    const double b = (x - xs[k - 1]) / h;
    return (ys[k - 1] * a + ys[k] * b) +
           (h * (h * ((a * (a * a) - a) * m[k - 1] + (b * (b * b) - b) * m[k]))) / 6;
}

// A curve through `count` points with random spacing (some closer than the spacing kept)
// and random outputs, in 0 … 255 units.
std::vector<double> randomPoints(std::mt19937& random, int count) {
    std::uniform_real_distribution<double> unit(0, 255);
    std::vector<double> flat;
    for (int i = 0; i < count; ++i) {
        flat.push_back(i % 5 == 4 ? flat[flat.size() - 2] + 1e-5 : unit(random));
        flat.push_back(unit(random));
    }
    return flat;
}

TEST(PointCurve, FindsTheSameSegmentAsAScanFromTheStart) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> tone(-0.1, 1.1);
    for (const int count : {2, 3, 4, 7, 16, 50}) {
        const PointCurve curve(randomPoints(random, count));
        std::vector<double> tones = curve.xs();  // exactly on the points, too
        for (int i = 0; i < 2000; ++i) {
            tones.push_back(tone(random));
        }
        for (const double x : tones) {
            EXPECT_EQ(curve(x), evaluatedByScan(curve, x)) << count << " points at " << x;
        }
        EXPECT_TRUE(std::isnan(curve(nan)));
    }
}

TEST(PointCurve, ManyPointsEvaluateInLittleTime) {
    // A preset of some megabytes may carry a curve of this many points; a colour cube
    // evaluates it for each of its colours, again at every slider step.
    std::mt19937 random(11);
    const PointCurve curve(randomPoints(random, 200'000));
    ASSERT_GT(curve.xs().size(), 100'000u);
    const std::clock_t start = std::clock();
    double sum = 0;
    constexpr int cubeColours = 33 * 33 * 33;
    for (int i = 0; i < cubeColours; ++i) {
        sum += curve(double(i) / cubeColours);
    }
    EXPECT_TRUE(std::isfinite(sum));
    // Walked from the start each time, these take seconds.
    EXPECT_LT(double(std::clock() - start) / CLOCKS_PER_SEC, 0.5 * test::slowdown);
}

PresetSettings numbers(std::initializer_list<std::pair<const char*, double>> entries) {
    PresetSettings settings;
    for (const auto& [key, value] : entries) {
        settings.insert(key, value);
    }
    return settings;
}

TEST(ParametricCurve, BuildsZonesFromSplitsAndAmounts) {
    using Zone = ParametricCurve::Zone;
    const struct {
        const char* name;
        PresetSettings settings;
        std::vector<Zone> zones;
    } cases[] = {
        {"no amounts", {}, {}},
        {"all regions, default splits",
         numbers({{"ParametricShadows", 100},
                  {"ParametricDarks", -50},
                  {"ParametricLights", 20},
                  {"ParametricHighlights", 10}}),
         {{0, 0.375, 1}, {0.125, 0.625, -0.5}, {0.375, 0.875, 0.2}, {0.625, 1, 0.1}}},
        {"moved splits",
         numbers({{"ParametricDarks", 40},
                  {"ParametricShadowSplit", 10},
                  {"ParametricMidtoneSplit", 30},
                  {"ParametricHighlightSplit", 90}}),
         {{0.05, 0.6, 0.4}}},
        {"amount of the wrong case",
         PresetSettings{{"ParametricShadows", QStringLiteral("100")}},
         {}},
    };
    for (const auto& c : cases) {
        const ParametricCurve curve(c.settings);
        const std::vector<Zone> zones(curve.zones().begin(), curve.zones().end());
        ASSERT_EQ(zones.size(), c.zones.size()) << c.name;
        for (size_t i = 0; i < zones.size(); ++i) {
            EXPECT_DOUBLE_EQ(zones[i].lower, c.zones[i].lower) << c.name << i;
            EXPECT_DOUBLE_EQ(zones[i].upper, c.zones[i].upper) << c.name << i;
            EXPECT_DOUBLE_EQ(zones[i].amount, c.zones[i].amount) << c.name << i;
        }
    }
}

TEST(ParametricCurve, Evaluates) {
    const ParametricCurve none;
    const ParametricCurve shadows(numbers({{"ParametricShadows", 100}}));
    const ParametricCurve overlapping(
        numbers({{"ParametricDarks", 100}, {"ParametricLights", 100}}));
    // Splits out of order make the darks zone run backwards (0.4 … 0.25): it never applies.
    const ParametricCurve reversed(numbers({{"ParametricDarks", 100},
                                            {"ParametricShadowSplit", 80},
                                            {"ParametricMidtoneSplit", 20},
                                            {"ParametricHighlightSplit", 30}}));
    const struct {
        const char* name;
        const ParametricCurve& curve;
        double x;
        double expected;
    } cases[] = {
        {"clamps above", none, 1.2, 1},
        {"clamps below", none, -0.1, 0},
        {"NaN becomes 0", none, nan, 0},
        {"identity inside", none, 0.3, 0.3},
        {"shadows peak", shadows, 0.1875, 0.1875 + 0.375 * 0.35},
        {"shadows lower edge", shadows, 0, 0},
        {"shadows upper edge", shadows, 0.375, 0.375},
        // Both zones cover 0.5 and both add, each judged on the input tone.
        {"overlap", overlapping, 0.5, 0.5 + 2 * 0.5 * 0.5 * 0.35},
        {"reversed zone", reversed, 0.3, 0.3},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.curve(c.x), c.expected, 1e-15) << c.name;
    }
}

}  // namespace
}  // namespace sorvela
