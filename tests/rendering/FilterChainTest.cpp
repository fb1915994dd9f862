/*
 * Checks FilterChain and LowPassImage. A chain with no steps must reproduce the source byte for
 * byte in each output format. Vignette, grain and local contrast are checked on flat or two-tone
 * images, where their effect can be measured against known levels. The geometry helpers are
 * checked against worked numbers. Every render goes through renderWhole, which fills an image of
 * the chain's output format in one call, and the low-pass is checked by blurring a single bright
 * pixel and by the size it shrinks to for large radii.
 */
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "utilities/FilterChain.h"

namespace sorvela {
namespace {

// A photo-like test card: smooth gradients with fine stripes, so local contrast,
// vignette and grain all have something to change.
QImage testCard(int width, int height, QImage::Format format = QImage::Format_RGB32) {
    // The card is always drawn in RGB32 and converted at the end, so one pixel loop serves every
    // format the cases ask for.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Alternate cells, 3 pixels wide and 5 high, add 24 to every channel; the % 256 keeps
            // red and green within a byte, while blue stays between 60 and 149 for any size.
            const int stripe = (x / 3 + y / 5) % 2 ? 24 : 0;
            row[x] = qRgb((x * 200 / width + stripe) % 256, (y * 220 / height + stripe) % 256,
                          ((x + y) * 90 / (width + height) + 60));
        }
    }
    return image.convertToFormat(format);
}

QImage renderWhole(const FilterChain& chain, bool sixteenBit) {
    // Draws every row of the chain in a single call, so strip boundaries play no part in these
    // tests.
    QImage out(chain.width(), chain.height(), FilterChain::outputFormat(sixteenBit));
    chain.render(out, 0, chain.height());
    return out;
}

bool sameBytes(const QImage& a, const QImage& b) {
    // Once size and format match, both images have the same bytesPerLine, so one length serves for
    // both rows.
    if (a.size() != b.size() || a.format() != b.format()) {
        return false;
    }
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), a.bytesPerLine()) != 0) {
            return false;
        }
    }
    return true;
}

TEST(FilterChain, AChainWithoutStepsCopiesThePixels) {
    struct Case {
        QImage::Format in;
        bool sixteenBit;
    };
    const Case cases[] = {
        {QImage::Format_RGB32, false},
        {QImage::Format_RGB32, true},
        {QImage::Format_ARGB32, false},
        {QImage::Format_RGB888, false},
        {QImage::Format_RGBX64, true},
        {QImage::Format_RGBX64, false},
    };
    // The expected image is Qt's own conversion of the source, so an empty chain must add no
    // rounding of its own, including when 16-bit input is rendered to 8-bit output.
    for (const Case& c : cases) {
        const QImage source = testCard(37, 23, c.in);
        const FilterChain chain(source, {});
        EXPECT_FALSE(chain.hasEffect());
        const QImage out = renderWhole(chain, c.sixteenBit);
        const QImage expected = source.convertToFormat(FilterChain::outputFormat(c.sixteenBit));
        EXPECT_TRUE(sameBytes(out, expected)) << "format " << c.in << " 16-bit " << c.sixteenBit;
    }
}

double meanLevel(const QImage& image, QRect area) {
    double sum = 0;
    // QRect's right() and bottom() are inclusive, hence the <= bounds; the sum is divided by the
    // full area.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            sum += qGray(image.pixel(x, y));
        }
    }
    return sum / (area.width() * area.height());
}

TEST(FilterChain, VignetteChangesTheCornersAndSparesTheCentre) {
    // A flat grey gives the vignette the only reason for any level to change; the centre box sits
    // at the middle of the 300×200 image and the corner box at its top left.
    QImage grey(300, 200, QImage::Format_RGB32);
    grey.fill(qRgb(128, 128, 128));
    const QRect centre(140, 90, 20, 20);
    const QRect corner(0, 0, 20, 20);
    struct Case {
        double amount;
        int cornerSign;  // −1 darker, +1 lighter
    };
    for (const Case c : {Case{-0.8, -1}, Case{0.8, +1}}) {
        FilterChain::Settings settings;
        settings.vignette = FilterChain::Vignette{c.amount, 0.5, 0.5};
        const QImage out = renderWhole(FilterChain(grey, settings), false);
        EXPECT_NEAR(meanLevel(out, centre), 128, 0.5) << c.amount;
        // Multiplying by cornerSign turns both cases into one check: the corner moves more than 20
        // levels away from 128 in the expected direction.
        EXPECT_GT(c.cornerSign * (meanLevel(out, corner) - 128), 20) << c.amount;
    }
}

TEST(FilterChain, VignetteGeometryFollowsTheImageHeight) {
    // For a height of 2000, reach is 1000·√2 ≈ 1414.2, so the inner radius is 0.385·reach ≈ 544.5
    // and the outer 0.865·reach ≈ 1223.3.
    const auto g = FilterChain::vignetteGeometry({-0.5, 0.5, 0.5}, 2000);
    const double reach = 2000 * 0.5 * 1.4142135623730951;
    EXPECT_DOUBLE_EQ(g.innerRadius, 0.7 * 0.55 * reach);
    EXPECT_DOUBLE_EQ(g.outerRadius, (0.55 * 1.3 + 0.15) * reach);
    EXPECT_DOUBLE_EQ(g.strength, 0.425);
    // A hard vignette still has a ramp at least one pixel wide, and full strength caps at 1.
    const auto hard = FilterChain::vignetteGeometry({2.0, -0.416666, 0.0}, 10);
    EXPECT_GE(hard.outerRadius, hard.innerRadius + 1.0);
    EXPECT_DOUBLE_EQ(hard.strength, 1.0);
}

TEST(FilterChain, GrainGeometryGrowsWithTheImageAndNeverTurnsNaN) {
    struct Case {
        double amount, size;
        int longSide;
        double cell, strength;
    };
    // At size 0.25 the cell scales with the long side (1.0 at 4000, 0.25 at 1000), and the
    // strength halves between those two sizes.
    const Case cases[] = {
        {0.25, 0.25, 4000, 1.0, 0.25 * 0.14},
        {0.5, 0.25, 1000, 0.25, 0.5 * 0.14 * 0.5},
        {1.0, 1.0, 8000, 4.4, 0.14},
        {1.0, -1.0, 4000, -1.0, 0.0},  // a negative size gives no grain, not NaN
    };
    for (const Case& c : cases) {
        const auto g = FilterChain::grainGeometry({c.amount, c.size}, c.longSide);
        EXPECT_NEAR(g.cellSize, c.cell, 1e-12) << c.size;
        EXPECT_NEAR(g.strength, c.strength, 1e-12) << c.size;
    }
    // The geometry case with a negative size is rendered too, to show that zero strength leaves
    // the grey untouched.
    QImage grey(50, 40, QImage::Format_RGB32);
    grey.fill(qRgb(128, 128, 128));
    FilterChain::Settings settings;
    settings.grain = FilterChain::Grain{1.0, -1.0};
    const QImage out = renderWhole(FilterChain(grey, settings), false);
    EXPECT_EQ(out.pixel(10, 10), qRgb(128, 128, 128));
}

TEST(FilterChain, GrainKeepsTheMeanAndStaysWithinItsStrength) {
    QImage grey(400, 300, QImage::Format_RGB32);
    grey.fill(qRgb(128, 128, 128));
    FilterChain::Settings settings;
    settings.grain = FilterChain::Grain{1.0, 0.25};
    // The bound is computed from the same settings and a long side of 400, the image's width, so
    // it matches what the render uses.
    const auto geometry = FilterChain::grainGeometry(*settings.grain, 400);
    const QImage out = renderWhole(FilterChain(grey, settings), false);
    int changed = 0;
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = out.pixel(x, y);
            ASSERT_EQ(qRed(p), qGreen(p));  // monochrome grain
            ASSERT_EQ(qRed(p), qBlue(p));
            // The extra level allows for rounding the grain back to 8 bits.
            ASSERT_LE(std::abs(qRed(p) - 128), geometry.strength * 255 + 1);
            changed += qRed(p) != 128;
        }
    }
    // More than half of the pixels must move, yet the average may drift by at most one level.
    EXPECT_GT(changed, out.width() * out.height() / 2);
    EXPECT_NEAR(meanLevel(out, out.rect()), 128, 1.0);
}

// An edge between two greys: positive local contrast widens the step next to it, a
// negative amount narrows it, and far from the edge nothing changes.
TEST(FilterChain, LocalContrastSharpensOrSoftensAnEdge) {
    // The left half is 100 and the right half 150, so the step across the edge starts at 50.
    QImage edge(200, 50, QImage::Format_RGB32);
    edge.fill(qRgb(100, 100, 100));
    for (int y = 0; y < 50; ++y) {
        for (int x = 100; x < 200; ++x) {
            edge.setPixel(x, y, qRgb(150, 150, 150));
        }
    }
    struct Case {
        bool clarity;
        double amount;
        int stepSign;  // +1 wider step, −1 narrower
    };
    const Case cases[] = {{false, 0.5, +1}, {false, -0.5, -1}, {true, 0.5, +1}, {true, -0.5, -1}};
    // The conditional picks which of the two settings is assigned; the other stays unset, so each
    // case tests one filter alone.
    for (const Case& c : cases) {
        FilterChain::Settings settings;
        (c.clarity ? settings.clarity : settings.texture) = {c.amount, 4.0};
        const QImage out = renderWhole(FilterChain(edge, settings), false);
        // The two pixels lie on either side of the edge at x = 100; a step above 50 means the
        // contrast was widened there.
        const int step = qGray(out.pixel(101, 25)) - qGray(out.pixel(98, 25));
        EXPECT_EQ(c.stepSign > 0 ? step > 50 : step < 50, true) << c.clarity << " " << c.amount;
        // Columns 10 and 190 are far enough from the edge that their levels must be exactly as
        // before.
        EXPECT_EQ(qGray(out.pixel(10, 25)), 100);
        EXPECT_EQ(qGray(out.pixel(190, 25)), 150);
    }
}

// The low-pass of a single bright pixel is its blur kernel: it keeps the pixel's
// energy, is symmetric, and spreads with the standard deviation asked for.
TEST(FilterChain, LowPassSpreadsAnImpulseLikeAGaussian) {
    // The 81×81 image is large enough that a kernel with sigma 6 is not cut off at the border, so
    // none of its energy is lost.
    for (const double sigma : {1.5, 3.0, 6.0}) {
        const int size = 81, centre = 40;
        QImage impulse(size, size, QImage::Format_RGB32);
        impulse.fill(qRgb(0, 0, 0));
        impulse.setPixel(centre, centre, qRgb(255, 255, 255));
        const auto lowPass = LowPassImage::make(impulse, sigma);
        ASSERT_TRUE(lowPass.has_value());
        ASSERT_EQ(lowPass->width(), size);  // radii below 8 are not reduced
        double total = 0, spread = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                // The white pixel of 255 becomes 1.0 in the float planes, so the blurred values
                // sum to 1 and can be read as weights.
                const float v = lowPass->row(y)[x][0];
                total += v;
                // spread is the second moment along x; its root, divided by the total, is the
                // measured standard deviation.
                spread += v * (x - centre) * (x - centre);
                EXPECT_NEAR(v, lowPass->row(x)[y][0], 1e-6);  // symmetric about the diagonal
                // 2·centre − x mirrors x about the centre column and stays within 0…80.
                EXPECT_NEAR(v, lowPass->row(y)[2 * centre - x][0], 1e-6);
            }
        }
        EXPECT_NEAR(total, 1.0, 1e-3) << sigma;
        EXPECT_NEAR(std::sqrt(spread / total), sigma, sigma * 0.1) << sigma;
    }
}

TEST(FilterChain, LowPassIsSkippedForRadiiBelowHalfAPixel) {
    const QImage source = testCard(120, 80);
    // NaN fails every comparison, so it takes the same path as a radius that is too small.
    EXPECT_FALSE(LowPassImage::make(source, 0.49).has_value());
    EXPECT_FALSE(LowPassImage::make(source, std::nan("")).has_value());
    EXPECT_TRUE(LowPassImage::make(source, 0.5).has_value());

    struct Case {
        double radius;
        int width, height;
    };
    // Radii of 8 and more reduce by radius / 8; the size is rounded, at least 1.
    const Case cases[] = {{4, 120, 80}, {8, 120, 80}, {24, 40, 27}, {2000, 1, 1}};
    // Radius 24 reduces by 3, giving 40×27 (80/3 ≈ 26.7 rounds up); radius 2000 reduces by 250,
    // which rounds both sides to 0 before the minimum of 1 applies.
    for (const Case& c : cases) {
        const auto lowPass = LowPassImage::make(source, c.radius);
        ASSERT_TRUE(lowPass.has_value());
        EXPECT_EQ(lowPass->width(), c.width) << c.radius;
        EXPECT_EQ(lowPass->height(), c.height) << c.radius;
    }
}

}  // namespace
}  // namespace sorvela
