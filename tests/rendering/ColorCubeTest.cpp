#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "utilities/ColorCube.h"

namespace sorvela {
namespace {

ColorCube::Color identity(const ColorCube::Color& c) { return c; }

TEST(ColorCube, EntriesAreOrderedRedFastestThenGreenThenBlue) {
    const auto cube = ColorCube::build(identity);
    ASSERT_EQ(cube->data().size(), 143'748u);

    struct Case {
        int r, g, b;
        int index;
    };
    const Case cases[] = {
        {0, 0, 0, 0}, {32, 0, 0, 32}, {0, 1, 0, 33}, {0, 0, 1, 1089}, {32, 32, 32, 35'936},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorCube::index(c.r, c.g, c.b), c.index);
        const float* e = cube->entry(c.index);
        EXPECT_FLOAT_EQ(e[0], c.r / 32.0f) << c.index;
        EXPECT_FLOAT_EQ(e[1], c.g / 32.0f) << c.index;
        EXPECT_FLOAT_EQ(e[2], c.b / 32.0f) << c.index;
        EXPECT_EQ(e[3], 1.0f) << c.index;
    }
}

TEST(ColorCube, BuildEvaluatesEveryGridColourOnce) {
    std::atomic<int> calls{0};
    const auto cube = ColorCube::build([&](const ColorCube::Color& c) {
        calls++;
        return ColorCube::Color{c[2], c[0], c[1]};
    });
    EXPECT_EQ(calls.load(), ColorCube::entryCount);
    const float* e = cube->entry(ColorCube::index(4, 8, 16));
    EXPECT_FLOAT_EQ(e[0], 16 / 32.0f);
    EXPECT_FLOAT_EQ(e[1], 4 / 32.0f);
    EXPECT_FLOAT_EQ(e[2], 8 / 32.0f);
}

// Tetrahedral interpolation reproduces any affine map exactly, whichever of the six
// tetrahedra of a cell the colour falls in; clamping happens before the look-up.
TEST(ColorCube, LookupIsExactForAffineMapsInEveryTetrahedron) {
    const auto affine = [](const ColorCube::Color& c) {
        return ColorCube::Color{1.0 - c[0], 0.5 * c[1] + 0.25 * c[2], 0.2 + 0.3 * c[0] + 0.1 * c[2]};
    };
    const auto cube = ColorCube::build(affine);
    const float colours[][3] = {
        {0.51f, 0.31f, 0.12f}, {0.51f, 0.12f, 0.31f}, {0.31f, 0.12f, 0.51f},
        {0.12f, 0.31f, 0.51f}, {0.12f, 0.51f, 0.31f}, {0.31f, 0.51f, 0.12f},
        {0.5f, 0.5f, 0.5f},    {0.0f, 0.0f, 0.0f},    {1.0f, 1.0f, 1.0f},
        {0.999f, 0.001f, 0.77f},
    };
    for (const auto& in : colours) {
        const Float4 out = cube->lookup(Float4{in[0], in[1], in[2], 0.0f});
        const auto expected = affine({in[0], in[1], in[2]});
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(out[c], expected[c], 1e-5) << in[0] << "," << in[1] << "," << in[2];
        }
    }
    const Float4 out =
        cube->lookup(Float4{-0.5f, 1.7f, std::numeric_limits<float>::quiet_NaN(), 0.0f});
    const auto expected = affine({0.0, 1.0, 0.0});
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(out[c], expected[c], 1e-5);
    }
}

// A coarse table evaluates only the even grid colours, agrees with the full table there,
// and between them stays close to a smooth look (a gamma-like curve with a channel mix).
TEST(ColorCube, ACoarseTableEvaluatesAnEighthAndStaysCloseToTheFullOne) {
    const auto look = [](const ColorCube::Color& c) {
        return ColorCube::Color{std::pow(c[0], 0.8), 0.7 * c[1] + 0.3 * c[0] * c[2],
                                1.0 - std::pow(1.0 - c[2], 1.3)};
    };
    std::atomic<int> calls{0};
    const auto coarse = ColorCube::build(
        [&](const ColorCube::Color& c) {
            calls++;
            return look(c);
        },
        ColorCube::Resolution::coarse);
    const auto full = ColorCube::build(look);
    EXPECT_EQ(calls.load(), 17 * 17 * 17);

    float largestGap = 0;
    for (int b = 0; b < ColorCube::dimension; ++b) {
        for (int g = 0; g < ColorCube::dimension; ++g) {
            for (int r = 0; r < ColorCube::dimension; ++r) {
                const int index = ColorCube::index(r, g, b);
                const float* c = coarse->entry(index);
                const float* f = full->entry(index);
                for (int channel = 0; channel < 3; ++channel) {
                    if (r % 2 == 0 && g % 2 == 0 && b % 2 == 0) {
                        ASSERT_EQ(c[channel], f[channel]) << r << "," << g << "," << b;
                    }
                    largestGap = std::max(largestGap, std::abs(c[channel] - f[channel]));
                }
                ASSERT_EQ(c[3], 1.0f);
            }
        }
    }
    // A few levels of 8-bit output at most, where the curve is steepest near black: a
    // difference no one sees in a tile.
    EXPECT_LT(largestGap, 3.0f / 255);
    EXPECT_GT(largestGap, 0.0f);
}

}  // namespace
}  // namespace sorvela
