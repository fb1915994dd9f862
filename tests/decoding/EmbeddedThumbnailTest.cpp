#include <gtest/gtest.h>

#include "decoding/GeneratedImages.h"
#include "support/TestSupport.h"
#include "utilities/ImageDecoder.h"
#include "utilities/LetterboxCrop.h"

#include <QPainter>
#include <QTemporaryDir>

namespace sorvela {
namespace {

TEST(LetterboxCrop, CutsTheBarsAroundThePhoto) {
    const struct {
        QSize thumbnail;
        QSize photo;
        std::optional<int> orientation;
        std::optional<QRect> expected;
    } cases[] = {
        // A 4:3 thumbnail of a 3:2 photo: bars above and below.
        {{160, 120}, {6000, 4000}, 1, QRect(0, 7, 160, 106)},
        // The same photo turned a quarter: the thumbnail is upright, bars at the sides.
        {{120, 160}, {6000, 4000}, 6, QRect(7, 0, 106, 160)},
        {{120, 160}, {6000, 4000}, 8, QRect(7, 0, 106, 160)},
        // Already the photo's shape: itself.
        {{150, 100}, {6000, 4000}, std::nullopt, QRect(0, 0, 150, 100)},
        // Rounded to the nearest row when stored, the kept side rounds down: one row less.
        {{160, 107}, {5760, 3840}, 1, QRect(0, 1, 160, 106)},
        // Orientations that do not turn leave the photo's shape alone.
        {{160, 120}, {6000, 4000}, 3, QRect(0, 7, 160, 106)},
        // Nothing to go by.
        {{160, 120}, {0, 4000}, 1, std::nullopt},
        {{160, 120}, {6000, 0}, std::nullopt, std::nullopt},
        // A photo so wide the kept height rounds down to nothing.
        {{160, 120}, {100000, 1}, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LetterboxCrop::rect(c.thumbnail, c.photo, c.orientation), c.expected)
            << c.thumbnail.width() << "x" << c.thumbnail.height() << " of " << c.photo.width()
            << "x" << c.photo.height();
    }
}

class EmbeddedThumbnail : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        test::writeFile(path, bytes);
        return path;
    }

    QTemporaryDir folder;
};

// A 160 × 120 camera thumbnail of a 3:2 photo: white picture, black bars of 7 rows.
QImage letterboxedThumbnail() {
    QImage thumbnail = test::filled(160, 120, Qt::black);
    QPainter(&thumbnail).fillRect(0, 7, 160, 106, Qt::white);
    return thumbnail;
}

TEST_F(EmbeddedThumbnail, StoredThumbnailIsCutToThePhotosShape) {
    const QString path = write("photo.jpg", test::jpegFile(test::filled(600, 400, Qt::gray),
                                                           {.thumbnail = letterboxedThumbnail()}));
    const auto thumbnail = ImageDecoder::embeddedThumbnail(path);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->size(), QSize(160, 106));
    EXPECT_EQ(thumbnail->format(), QImage::Format_RGB32);
    // The bars are gone: the picture is white from edge to edge.
    EXPECT_GT(qGray(thumbnail->pixel(80, 0)), 200);
    EXPECT_GT(qGray(thumbnail->pixel(80, 105)), 200);
}

// Some writers leave stray bytes between segments; libjpeg skips them, and so must the
// walk over the header that finds the stored thumbnail.
TEST_F(EmbeddedThumbnail, StrayBytesBetweenSegmentsAreSkipped) {
    QByteArray jpeg =
        test::jpegFile(test::filled(600, 400, Qt::gray), {.thumbnail = letterboxedThumbnail()});
    // After the first segment (the EXIF one), whose length follows its marker.
    const int afterExif = 4 + (uchar(jpeg[4]) << 8 | uchar(jpeg[5]));
    jpeg.insert(afterExif, QByteArray("\0\0\0", 3));
    const QString path = write("stray.jpg", jpeg);
    const auto thumbnail = ImageDecoder::embeddedThumbnail(path);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->size(), QSize(160, 106));
    const auto decoded = ImageDecoder::decodeOriginal(path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), QSize(600, 400));
}

TEST_F(EmbeddedThumbnail, TurnedPhotoGivesAnUprightCutThumbnail) {
    const QString path = write(
        "turned.jpg", test::jpegFile(test::filled(600, 400, Qt::gray),
                                     {.orientation = 6, .thumbnail = letterboxedThumbnail()}));
    const auto thumbnail = ImageDecoder::embeddedThumbnail(path);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->size(), QSize(106, 160));
}

TEST_F(EmbeddedThumbnail, NoneWithoutAStoredThumbnailOrForRaw) {
    const QByteArray withThumbnail =
        test::jpegFile(test::filled(600, 400, Qt::gray), {.thumbnail = letterboxedThumbnail()});
    EXPECT_FALSE(ImageDecoder::embeddedThumbnail(
        write("plain.jpg", test::jpegOf(test::filled(600, 400, Qt::gray)))));
    // RAW files never give one, whatever they hold.
    EXPECT_FALSE(ImageDecoder::embeddedThumbnail(write("photo.dng", withThumbnail)));
    EXPECT_FALSE(ImageDecoder::embeddedThumbnail(write("photo.CR3", withThumbnail)));
}

TEST_F(EmbeddedThumbnail, RealCameraFiles) {
    const struct {
        const char* file;
        QSize expected;  // none: the file stores no thumbnail
    } cases[] = {
        {"jpeg/camera/canon_eos450d_12mp.jpg", {160, 106}},
        {"jpeg/camera/samsung_s7edge_12mp_gps.jpg", {512, 384}},
        {"jpeg/camera/leica_t_16mp_orient8.jpg", {105, 160}},
        {"jpeg/camera/kodak_pixpro_s1_16mp.jpg", {}},
    };
    for (const auto& c : cases) {
        QString path;
        SORVELA_REQUIRE_TESTDATA(c.file, path);
        const auto thumbnail = ImageDecoder::embeddedThumbnail(path);
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(thumbnail) << c.file;
            continue;
        }
        ASSERT_TRUE(thumbnail) << c.file;
        EXPECT_EQ(thumbnail->size(), c.expected) << c.file;
    }
}

}  // namespace
}  // namespace sorvela
