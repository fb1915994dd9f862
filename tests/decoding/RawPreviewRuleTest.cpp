#include <gtest/gtest.h>

#include "decoding/GeneratedDng.h"
#include "decoding/GeneratedImages.h"
#include "platform/imagesource/RawImageSource.h"
#include "utilities/ImageDecoder.h"

#include <QPainter>
#include <QTemporaryDir>

namespace sorvela {
namespace {

// The previews are red; the raw data decodes to grey.
bool isPreview(const QImage& image) {
    const QColor mean = test::meanColor(image);
    return mean.red() > 200 && mean.green() < 60 && mean.blue() < 60;
}

bool isRawData(const QImage& image) {
    const QColor mean = test::meanColor(image);
    return std::abs(mean.red() - mean.green()) < 30 && std::abs(mean.blue() - mean.green()) < 30;
}

QImage redPreview(int width, int height) {
    return test::filled(width, height, Qt::red);
}

TEST(RawPreviewChoice, SmallestPreviewReachingNineTenthsElseLargest) {
    const std::vector<RawImageSource::Preview> previews{
        {160, 120, 0}, {1620, 1080, 1}, {1024, 683, 2}};
    const struct {
        std::optional<int> maximum;
        int expectedLongSide;
    } cases[] = {
        {256, 1024},  {1024, 1024}, {1137, 1024},         {1138, 1620},
        {1800, 1620}, {2048, 1620}, {std::nullopt, 1620}, {100, 160},
    };
    for (const auto& c : cases) {
        const auto chosen = RawImageSource::choosePreview(previews, c.maximum);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->longSide(), c.expectedLongSide) << c.maximum.value_or(-1);
    }
    EXPECT_FALSE(RawImageSource::choosePreview({}, 512));
}

class RawPreviewRule : public ::testing::Test {
protected:
    QString write(const test::DngFile& dng) {
        const QString path = folder.filePath(QString("photo%1.dng").arg(++count));
        EXPECT_TRUE(dng.write(path));
        return path;
    }

    QTemporaryDir folder;
    int count = 0;
};

TEST_F(RawPreviewRule, PreviewIsUsedWhenItReachesNineTenthsOfTheTarget) {
    const struct {
        const char* name;
        QSize raw;
        QSize preview;
        std::optional<int> maximum;
        bool expectPreview;
        QSize expectedSize;
    } cases[] = {
        // 1800 is below 0.9 × 2048 = 1843.2: the raw data is decoded at 2048.
        {"too small for 2048", {2048, 1366}, {1800, 1200}, 2048, false, {2048, 1366}},
        {"large enough for 2048", {2048, 1366}, {1900, 1267}, 2048, true, {1900, 1267}},
        // No maximum: the target is the raw size; only a full-size preview will do.
        {"full size, no maximum", {600, 400}, {600, 400}, std::nullopt, true, {600, 400}},
        {"small, no maximum", {600, 400}, {162, 108}, std::nullopt, false, {600, 400}},
        // A thumbnail request is served by scaling the preview down.
        {"thumbnail", {600, 400}, {600, 400}, 256, true, {256, 171}},
    };
    for (const auto& c : cases) {
        const QString path = write({c.raw, {redPreview(c.preview.width(), c.preview.height())}});
        const auto image = ImageDecoder::decodeOriginal(path, c.maximum);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->size(), c.expectedSize) << c.name;
        EXPECT_TRUE(c.expectPreview ? isPreview(*image) : isRawData(*image)) << c.name;
    }
}

TEST_F(RawPreviewRule, TurnedRawComesOutUprightFromEitherPath) {
    // The preview's left half is red; turned a quarter clockwise it lies on top.
    QImage preview = test::filled(300, 200, Qt::blue);
    QPainter(&preview).fillRect(0, 0, 150, 200, Qt::red);
    const QString path = write({{300, 200}, {preview}, 6});
    const auto fromPreview = ImageDecoder::decodeOriginal(path, 150);
    ASSERT_TRUE(fromPreview);
    EXPECT_EQ(fromPreview->size(), QSize(100, 150));
    EXPECT_GT(qRed(fromPreview->pixel(50, 10)), 200);
    EXPECT_GT(qBlue(fromPreview->pixel(50, 140)), 200);

    const QString withoutPreview = write({{300, 200}, {}, 6});
    const auto fromRaw = ImageDecoder::decodeOriginal(withoutPreview);
    ASSERT_TRUE(fromRaw);
    EXPECT_EQ(fromRaw->size(), QSize(200, 300));
}

TEST_F(RawPreviewRule, RawGivesNoEmbeddedThumbnail) {
    const QString path = write({{600, 400}, {redPreview(160, 120), redPreview(600, 400)}});
    EXPECT_FALSE(ImageDecoder::embeddedThumbnail(path));
}

}  // namespace
}  // namespace sorvela
