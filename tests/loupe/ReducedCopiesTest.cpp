/*
 * Tests of ReducedCopies, which halves an image by averaging each 2 × 2 block and picks, for a
 * drawing scale, the smallest copy still at least as wide as what is drawn.
 */
#include <QImage>

#include <gtest/gtest.h>

#include "views/loupe/ReducedCopies.h"

using namespace sorvela;

namespace {

TEST(ReducedCopiesTest, HalvingAveragesFourPixels) {
    QImage image(4, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(0, 0, 0));
    image.setPixel(1, 0, qRgb(255, 255, 255));
    image.setPixel(0, 1, qRgb(255, 0, 0));
    image.setPixel(1, 1, qRgb(0, 0, 255));
    image.setPixel(2, 0, qRgb(10, 20, 30));
    image.setPixel(3, 0, qRgb(10, 20, 30));
    image.setPixel(2, 1, qRgb(10, 20, 30));
    image.setPixel(3, 1, qRgb(10, 20, 30));
    const QImage half = ReducedCopies::halved(image);
    ASSERT_EQ(half.size(), QSize(2, 1));
    // Each channel is the mean of four pixels, rounded: red (0+255+255+0)/4 = 127.5 → 128, green
    // 255/4 = 63.75 → 64, blue (0+255+0+255)/4 = 127.5 → 128.
    EXPECT_EQ(half.pixel(0, 0), qRgb(128, 64, 128));
    EXPECT_EQ(half.pixel(1, 0), qRgb(10, 20, 30));
    // An image one pixel wide cannot be halved, so the result is null.
    EXPECT_TRUE(ReducedCopies::halved(QImage(1, 8, QImage::Format_RGB32)).isNull());
}

TEST(ReducedCopiesTest, PicksTheSmallestCopyStillAsLargeAsWhatIsDrawn) {
    QImage image(4096, 2048, QImage::Format_RGB32);
    image.fill(Qt::gray);
    const ReducedCopies copies(image);
    EXPECT_EQ(copies.sourceKey(), image.cacheKey());
    struct Case {
        double scale;
        int width;
    };
    // At 0.3 the photo is drawn 1228.8 wide, so 2048 is the smallest copy large enough; at 0.01
    // the answer is 256, the smallest copy kept for this image.
    for (const Case& c : {Case{0.9, 4096}, Case{0.5, 2048}, Case{0.3, 2048}, Case{0.25, 1024},
                          Case{0.1, 512}, Case{0.01, 256}}) {
        EXPECT_EQ(copies.forScale(image, c.scale).width(), c.width) << c.scale;
    }
}

}  // namespace
