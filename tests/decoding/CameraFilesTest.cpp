#include <gtest/gtest.h>

#include "decoding/GeneratedImages.h"
#include "platform/imagesource/ImageSource.h"
#include "services/DecodeSteps.h"
#include "support/TestSupport.h"
#include "utilities/ImageDecoder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace sorvela {
namespace {

// Real RAW files of each make whose embedded preview is large enough for a 512
// thumbnail: the preview is used, upright and with the photo's shape.
TEST(CameraFiles, RawThumbnailsComeFromTheEmbeddedPreview) {
    const struct {
        const char* file;
        QSize expected;
    } cases[] = {
        {"raw/canon_eos_r6_pruned.cr3", {512, 341}},
        // exiv2 gives up on this one; its previews are read from the boxes directly.
        {"raw/canon_eos_r6_gps_pruned.cr3", {512, 341}},
        {"raw/canon_eos_d30_full.crw", {512, 341}},
        {"raw/canon_eos_6d_lossy.dng", {512, 342}},
    };
    for (const auto& c : cases) {
        QString path;
        SORVELA_REQUIRE_TESTDATA(c.file, path);
        const auto image = ImageDecoder::decodeOriginal(path, 512);
        ASSERT_TRUE(image) << c.file;
        EXPECT_EQ(image->size(), c.expected) << c.file;
        // The same pixels as the stored preview alone: no raw data was decoded.
        const auto source = ImageSource::open(path);
        ASSERT_TRUE(source) << c.file;
        const auto preview = source->thumbnail(ThumbnailSource::storedOnly, 512);
        ASSERT_TRUE(preview) << c.file;
        EXPECT_EQ(image->convertToFormat(QImage::Format_RGB32),
                  preview->convertToFormat(QImage::Format_RGB32))
            << c.file;
    }
}

// Raw data LibRaw cannot decode (raw track removed, JPEG XL compression): the
// camera's preview is used although it is smaller than wanted.
TEST(CameraFiles, PreviewStandsInWhenTheRawDataCannotBeDecoded) {
    const struct {
        const char* file;
        std::optional<int> maximum;
        QSize expected;
    } cases[] = {
        {"raw/canon_eos_r6_pruned.cr3", std::nullopt, {1620, 1080}},
        {"raw/canon_eos_r6_pruned.cr3", 2048, {1620, 1080}},
        {"raw/nikon_z9_jxl_dng17.dng", 512, {256, 171}},
    };
    for (const auto& c : cases) {
        QString path;
        SORVELA_REQUIRE_TESTDATA(c.file, path);
        const auto image = ImageDecoder::decodeOriginal(path, c.maximum);
        ASSERT_TRUE(image) << c.file;
        EXPECT_EQ(image->size(), c.expected) << c.file;
    }
}

// Raw data LibRaw finds damaged as it unpacks is not the photo, though LibRaw goes on and
// reports success: the M50's pixel data was cut from the file, and unpacked to a black
// frame shown as the photo. Its preview is a placeholder, so nothing stands in for it.
TEST(CameraFiles, RawDataFoundDamagedGivesNoPicture) {
    QString path;
    SORVELA_REQUIRE_TESTDATA("raw/canon_eos_m50_stripped.cr3", path);
    for (const std::optional<int> maximum : {std::optional<int>(), std::optional<int>(256)}) {
        EXPECT_FALSE(ImageDecoder::decodeOriginal(path, maximum)) << maximum.value_or(-1);
    }
}

TEST(CameraFiles, FullRawDecodeWhenThePreviewIsTooSmall) {
    QString path;
    SORVELA_REQUIRE_TESTDATA("raw/canon_eos_6d_lossy.dng", path);
    // The stored preview is 1024 pixels wide; the raw data is 1224 × 816.
    const auto image = ImageDecoder::decodeOriginal(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(1224, 816));
}

// Stripped, truncated and unsupported RAW files fail cleanly, whatever is asked.
TEST(CameraFiles, EveryRawFileDecodesOrFailsCleanly) {
    QString folder;
    SORVELA_REQUIRE_TESTDATA("raw", folder);
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        const QString path = folder + "/" + name;
        const auto image = ImageDecoder::decodeOriginal(path, 256);
        if (image) {
            EXPECT_FALSE(image->isNull()) << name.toStdString();
            EXPECT_LE(std::max(image->width(), image->height()), 256) << name.toStdString();
        }
        EXPECT_FALSE(ImageDecoder::embeddedThumbnail(path)) << name.toStdString();
    }
}

TEST(CameraFiles, HeifComesOutUprightAndIsNotTurnedTwice) {
    const struct {
        const char* file;
        QSize expected;
    } cases[] = {
        // Stored sideways with a rotation in the container and the same in EXIF.
        {"heif/apple_iphonexr_orient6_gps.heic", {384, 512}},
        // Stored upright by the camera, which wrote its orientation elsewhere.
        {"heif/sony_a7cii_orient6_right_top.hif", {341, 512}},
        {"heif/canon_eos_r5.hif", {512, 341}},
        {"heif/nikon_d5300_small_gps.heic", {300, 200}},
    };
    for (const auto& c : cases) {
        QString path;
        SORVELA_REQUIRE_TESTDATA(c.file, path);
        const auto image = ImageDecoder::decodeOriginal(path, 512);
        ASSERT_TRUE(image) << c.file;
        EXPECT_EQ(image->size(), c.expected) << c.file;
        EXPECT_EQ(image->format(), QImage::Format_RGB32) << c.file;
    }
}

TEST(CameraFiles, HeifStoredThumbnailsAreUpright) {
    const struct {
        const char* file;
        bool portrait;
    } cases[] = {
        {"heif/apple_iphonexr_orient6_gps.heic", true},
        {"heif/xiaomi_m2012k11ag_gps.heic", false},
        {"heif/sony_a7siii.hif", false},
    };
    for (const auto& c : cases) {
        QString path;
        SORVELA_REQUIRE_TESTDATA(c.file, path);
        const auto thumbnail = ImageDecoder::embeddedThumbnail(path);
        ASSERT_TRUE(thumbnail) << c.file;
        EXPECT_EQ(thumbnail->height() > thumbnail->width(), c.portrait) << c.file;
        EXPECT_LE(std::max(thumbnail->width(), thumbnail->height()), 512) << c.file;
    }
}

// Cameras code their thumbnail items larger than the picture those declare (the Canon's
// 320 × 214 as 320 × 320, the Sony's 320 × 212 as 320 × 256), and libheif decodes them
// whole: the grid's and the filmstrip's thumbnails show the photo, with its shape, and
// none of the padding.
TEST(CameraFiles, HeifThumbnailItemsShowNoCodedPadding) {
    for (const char* file : {"heif/canon_eos_r5.hif", "heif/sony_a7siii.hif"}) {
        SCOPED_TRACE(file);
        QString path;
        SORVELA_REQUIRE_TESTDATA(file, path);
        const auto source = ImageSource::open(path);
        ASSERT_TRUE(source);
        const auto decoded = source->thumbnail(ThumbnailSource::decodedImage, std::nullopt);
        ASSERT_TRUE(decoded);
        const QImage photo = ImageDecoder::prepareForDisplay(*decoded);
        const QImage grid = DecodeSteps{}.displayImage(path, 256);
        const auto quick = ImageDecoder::embeddedThumbnail(path);
        ASSERT_TRUE(quick);
        EXPECT_EQ(grid.width(), 256);
        for (const QImage& thumbnail : {grid, *quick}) {
            EXPECT_NEAR(thumbnail.height(), double(thumbnail.width()) * photo.height() / photo.width(), 1.0);
            EXPECT_LT(test::largestDifference(thumbnail, photo), 24);
        }
    }
}

}  // namespace
}  // namespace sorvela

namespace sorvela {
namespace {

// Camera files cut short, as an interrupted copy or a pulled card leaves them.
TEST(CameraFiles, TruncatedFilesGiveNoImageAndNoCrash) {
    const struct {
        const char* file;
        bool mayStillHoldAPreview;  // RAW previews sit near the start of the file
    } cases[] = {
        {"jpeg/camera/canon_eos450d_12mp.jpg", false},
        {"heif/apple_iphonexr_orient6_gps.heic", false},
        {"heif/nikon_d5300_small_gps.heic", false},
        {"raw/canon_eos_r6_pruned.cr3", true},
        {"raw/canon_eos_d30_full.crw", true},
        {"raw/canon_eos_6d_lossy.dng", true},
    };
    QTemporaryDir folder;
    for (const auto& c : cases) {
        QString path;
        SORVELA_REQUIRE_TESTDATA(c.file, path);
        const QByteArray whole = test::readFile(path);
        for (const double share : {0.02, 0.5, 0.9}) {
            const QString cut =
                folder.filePath(QString("cut%1_").arg(int(share * 100)) + QFileInfo(path).fileName());
            test::writeFile(cut, whole.left(qsizetype(whole.size() * share)));
            const auto image = ImageDecoder::decodeOriginal(cut, 256);
            if (!c.mayStillHoldAPreview) {
                EXPECT_FALSE(image) << c.file << " cut at " << share;
            } else if (image) {
                EXPECT_FALSE(image->isNull()) << c.file << " cut at " << share;
            }
            ImageDecoder::embeddedThumbnail(cut);
        }
    }
}

}  // namespace
}  // namespace sorvela
