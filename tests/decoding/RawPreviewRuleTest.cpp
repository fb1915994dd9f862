#include <gtest/gtest.h>

#include "decoding/GeneratedDng.h"
#include "decoding/GeneratedImages.h"
#include "platform/imagesource/RawImageSource.h"
#include "support/TestSupport.h"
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

// `dng` with its first directory, the raw image, declaring `side` × `side` pixels.
QByteArray declaringRawSize(QByteArray dng, quint16 side) {
    const auto number = [&dng](qsizetype at, int bytes) {
        quint32 value = 0;
        for (int i = bytes - 1; i >= 0; --i) {
            value = value << 8 | uchar(dng.at(at + i));
        }
        return value;
    };
    if (dng.size() < 8 || !dng.startsWith("II*")) {
        return {};
    }
    const qsizetype directory = number(4, 4);
    const int entries = directory + 2 <= dng.size() ? int(number(directory, 2)) : 0;
    for (int i = 0; i < entries && directory + 2 + 12 * (i + 1) <= dng.size(); ++i) {
        const qsizetype entry = directory + 2 + 12 * i;
        const quint32 tag = number(entry, 2);
        if (tag == 0x0100 || tag == 0x0101) {  // image width and length
            // Little-endian: the same bytes for a short and a long value.
            dng[entry + 8] = char(side & 0xFF);
            dng[entry + 9] = char(side >> 8);
            dng[entry + 10] = dng[entry + 11] = 0;
        }
    }
    return dng;
}

// Raw data the file is too short to hold, at one bit a pixel, is never unpacked: a file
// of some kilobytes declaring 20000 pixels a side would otherwise cost gigabytes and give
// noise. The preview stands in for it, as for other raw data that cannot be decoded.
TEST_F(RawPreviewRule, RawDataTheFileCannotHoldIsNotDecoded) {
    const QString sound = write({{256, 256}, {redPreview(160, 160)}});
    const auto decoded = ImageDecoder::decodeOriginal(sound);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(isRawData(*decoded));

    const QString huge = folder.filePath("huge.dng");
    test::writeFile(huge, declaringRawSize(test::readFile(sound), 20000));
    const auto instead = ImageDecoder::decodeOriginal(huge);
    ASSERT_TRUE(instead);
    EXPECT_EQ(instead->size(), QSize(160, 160));
    EXPECT_TRUE(isPreview(*instead));
}

TEST_F(RawPreviewRule, RawGivesNoEmbeddedThumbnail) {
    const QString path = write({{600, 400}, {redPreview(160, 120), redPreview(600, 400)}});
    EXPECT_FALSE(ImageDecoder::embeddedThumbnail(path));
}

}  // namespace
}  // namespace sorvela
