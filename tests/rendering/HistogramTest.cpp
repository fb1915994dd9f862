/*
 * Checks Histogram::make on small images whose counts are known. Channel bins are divided by the
 * largest count in bins 1…254, one divisor shared by all three channels, or by 1 when those bins
 * are empty. The luminance bins hold the fraction of sampled pixels at each level. Large images
 * are sampled down before counting, and a null image gives no histogram.
 */
#include <QImage>

#include <gtest/gtest.h>

#include <numeric>

#include "utilities/Histogram.h"

namespace sorvela {
namespace {

QImage filled(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TEST(Histogram, CountsUniformImages) {
    struct Case {
        const char* name;
        QImage image;
        int level;       // the one level each channel lands on
        double channel;  // its normalised count
        int lumaLevel;
    };
    // Mid grey has 600 pixels at level 128, which is also the inner peak, so it divides to 1.0;
    // black and white fall outside the inner bins and keep raw counts of 100 and 16.
    const Case cases[] = {
        // Bins 1…254 are empty, so the divisor is 1 and bin 0 holds every pixel.
        {"black", filled(10, 10, qRgb(0, 0, 0)), 0, 100.0, 0},
        {"mid grey", filled(30, 20, qRgb(128, 128, 128)), 128, 1.0, 128},
        {"white", filled(4, 4, qRgb(255, 255, 255)), 255, 16.0, 255},
        {"single pixel", filled(1, 1, qRgb(200, 200, 200)), 200, 1.0, 200},
    };
    for (const Case& c : cases) {
        const auto histogram = Histogram::make(c.image, 512);
        ASSERT_TRUE(histogram.has_value()) << c.name;
        EXPECT_DOUBLE_EQ(histogram->red[c.level], c.channel) << c.name;
        EXPECT_DOUBLE_EQ(histogram->green[c.level], c.channel) << c.name;
        EXPECT_DOUBLE_EQ(histogram->blue[c.level], c.channel) << c.name;
        // Every uniform image puts all its pixels on one luma level, so that bin is 1.0 whatever
        // the size.
        EXPECT_DOUBLE_EQ(histogram->luminance[c.lumaLevel], 1.0) << c.name;
        EXPECT_DOUBLE_EQ(std::accumulate(histogram->red.begin(), histogram->red.end(), 0.0),
                         c.channel)
            << c.name;
    }
}

TEST(Histogram, UsesIntegerLumaWeights) {
    struct Case {
        QRgb colour;
        int luma;
    };
    // Each pure primary lands on its own luma level, and the dark mixed colour checks that the
    // weighted sum of all three is rounded as the integer weights give.
    const Case cases[] = {
        {qRgb(255, 0, 0), 76}, {qRgb(0, 255, 0), 149}, {qRgb(0, 0, 255), 28}, {qRgb(10, 20, 30), 18}};
    for (const Case& c : cases) {
        const auto histogram = Histogram::make(filled(3, 3, c.colour), 512);
        ASSERT_TRUE(histogram.has_value());
        EXPECT_DOUBLE_EQ(histogram->luminance[c.luma], 1.0) << c.luma;
    }
}

TEST(Histogram, NormalisesChannelsByThePeakOfTheInnerLevels) {
    // Half the pixels at level 0 (left out of the peak), a quarter at 60, a quarter at 90.
    QImage image(4, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(0, 0, 0));
    image.setPixel(1, 0, qRgb(0, 0, 0));
    image.setPixel(2, 0, qRgb(60, 60, 90));
    image.setPixel(3, 0, qRgb(90, 60, 90));
    // Red has one pixel each at 60 and 90, green two at 60, blue two at 90; the shared peak of 2
    // halves red's inner bins, and the two black pixels give luminance 2 of 4.
    const auto histogram = Histogram::make(image, 512);
    ASSERT_TRUE(histogram.has_value());
    // The peak is green's 2 at level 60.
    EXPECT_DOUBLE_EQ(histogram->green[60], 1.0);
    EXPECT_DOUBLE_EQ(histogram->red[60], 0.5);
    EXPECT_DOUBLE_EQ(histogram->blue[90], 1.0);
    EXPECT_DOUBLE_EQ(histogram->red[0], 1.0);
    EXPECT_DOUBLE_EQ(histogram->luminance[0], 0.5);
}

TEST(Histogram, SamplesLargeImagesAtTheSampleSizeAndNeverEnlarges) {
    struct Case {
        int width, height, sample;
        double pixels;
    };
    // 2048×1024 is scaled so its long side is 512, keeping the aspect as 512×256; 100×40 is
    // smaller than the sample and kept whole; 1000×3 becomes 512 wide and one row high.
    const Case cases[] = {{2048, 1024, 512, 512.0 * 256}, {100, 40, 512, 4000}, {1000, 3, 512, 512}};
    for (const Case& c : cases) {
        const auto histogram = Histogram::make(filled(c.width, c.height, qRgb(0, 0, 0)), c.sample);
        ASSERT_TRUE(histogram.has_value());
        // A black image divides by 1, so bin 0 holds the sample's pixel count.
        EXPECT_DOUBLE_EQ(histogram->red[0], c.pixels) << c.width << "x" << c.height;
    }
    EXPECT_FALSE(Histogram::make(QImage(), 512).has_value());
}

}  // namespace
}  // namespace sorvela
