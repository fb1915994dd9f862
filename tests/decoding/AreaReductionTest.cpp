/*
 * Checks AreaReduction::reduced against a floating-point box filter on seeded noise. Across
 * several shrink ratios, every channel must come within 1 of the reference, and the result must be
 * opaque RGB32 of the asked size. A flat colour must come out exactly, with its colour space kept.
 * Sizes that would enlarge or are empty are refused with a null image, and so is a
 * three-byte-per-pixel source.
 */
#include <gtest/gtest.h>

#include "decoding/GeneratedImages.h"
#include "platform/imagesource/AreaReduction.h"

#include <QColorSpace>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sorvela {
namespace {

QImage noise(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed seed makes the noise, and so every expected result, the same on each run.
    QRandomGenerator random(11);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Red takes the full random range, green is a steady diagonal ramp and blue stays
            // below 64, so each channel differs in detail.
            row[x] = qRgb(int(random.bounded(256)), (x * 7 + y) % 256, int(random.bounded(64)));
        }
    }
    return image;
}

// The exact box filter in floating point: each target pixel averages the source area
// it covers, partly covered pixels by their covered share.
QImage boxReference(const QImage& source, QSize size) {
    // Source pixels per target pixel on each axis, for example 1512 / 1024 = 1.4765625 across.
    const double rx = double(source.width()) / size.width();
    const double ry = double(source.height()) / size.height();
    // Lists the source indices a target pixel covers, each weighted by its covered share of the
    // span. With ratio 1.5, target 1 spans 1.5 to 3.0, which gives index 1 a weight of 0.5 / 1.5
    // and index 2 a weight of 1.0 / 1.5. The weights sum to 1.
    const auto weights = [](int target, double ratio, int limit) {
        std::vector<std::pair<int, double>> list;
        const double begin = target * ratio;
        const double end = (target + 1) * ratio;
        // The upper bound is capped at the source size so that rounding in ceil cannot reach past
        // the last row or column.
        for (int s = int(std::floor(begin)); s < std::min(limit, int(std::ceil(end))); ++s) {
            list.emplace_back(s, (std::min(end, s + 1.0) - std::max(begin, double(s))) / ratio);
        }
        return list;
    };
    QImage target(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        const auto down = weights(y, ry, source.height());
        for (int x = 0; x < size.width(); ++x) {
            const auto across = weights(x, rx, source.width());
            double r = 0, g = 0, b = 0;
            for (const auto& [sy, wy] : down) {
                for (const auto& [sx, wx] : across) {
                    const QRgb p = source.pixel(sx, sy);
                    r += wx * wy * qRed(p);
                    g += wx * wy * qGreen(p);
                    b += wx * wy * qBlue(p);
                }
            }
            // Rounding to the nearest value here is why the test allows the reduction to differ by
            // 1.
            target.setPixel(x, y,
                            qRgb(int(std::lround(r)), int(std::lround(g)), int(std::lround(b))));
        }
    }
    return target;
}

// Both images are taken to be the same size; this is only called after the size check has passed.
int largestChannelDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

TEST(AreaReduction, AveragesTheCoveredAreaAtEveryRatio) {
    const struct {
        const char* name;
        QSize source;
        QSize target;
    } cases[] = {
        {"a scaled decode to the loupe's preview", {1512, 1134}, {1024, 768}},
        {"just under half", {2016, 1512}, {1024, 768}},
        {"exactly half", {800, 600}, {400, 300}},
        {"a tenth, as from the smallest scale", {2500, 1875}, {256, 192}},
        {"one axis kept", {900, 300}, {450, 300}},
        {"down to a single pixel", {37, 23}, {1, 1}},
        {"a thin strip", {3000, 2}, {7, 1}},
    };
    // The cases cover non-integer ratios, exact halving, a kept axis and a collapse to one pixel,
    // so that partly covered edge pixels are exercised.
    for (const auto& c : cases) {
        const QImage source = noise(c.source.width(), c.source.height());
        const QImage reduced = AreaReduction::reduced(source, c.target);
        ASSERT_EQ(reduced.size(), c.target) << c.name;
        EXPECT_EQ(reduced.format(), QImage::Format_RGB32) << c.name;
        EXPECT_LE(largestChannelDifference(reduced, boxReference(source, c.target)), 1) << c.name;
        // An opaque alpha shows that the RGB32 result does not carry padding or averaged alpha.
        EXPECT_EQ(qAlpha(reduced.pixel(0, 0)), 255) << c.name;
    }
}

TEST(AreaReduction, KeepsFlatColoursExactlyAndTheColourSpace) {
    // 4032 / 1024 = 3.9375 is a non-integer ratio, so partly covered pixels are mixed, yet weights
    // that sum to 1 must still give back the exact colour.
    QImage source = test::filled(4032, 3024, QColor(201, 13, 255));
    source.setColorSpace(QColorSpace::DisplayP3);
    const QImage reduced = AreaReduction::reduced(source, {1024, 768});
    ASSERT_EQ(reduced.size(), QSize(1024, 768));
    EXPECT_EQ(reduced.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    for (const QPoint at : {QPoint(0, 0), QPoint(511, 400), QPoint(1023, 767)}) {
        EXPECT_EQ(reduced.pixel(at), qRgb(201, 13, 255)) << at.x() << "," << at.y();
    }
}

TEST(AreaReduction, RefusesWhatItCannotShrink) {
    const QImage source = noise(40, 30);
    // The width of 41 is larger than the source's 40, which makes this an enlargement even though
    // the height shrinks.
    EXPECT_TRUE(AreaReduction::reduced(source, {41, 20}).isNull()) << "wider than the source";
    EXPECT_TRUE(AreaReduction::reduced(source, {0, 10}).isNull()) << "empty";
    EXPECT_TRUE(
        AreaReduction::reduced(source.convertToFormat(QImage::Format_RGB888), {20, 15}).isNull())
        << "three bytes a pixel";
}

}  // namespace
}  // namespace sorvela
